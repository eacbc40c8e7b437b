/*
 * Holds stream bytes the system would not take yet and writes them later, in order, without
 * blocking. Append fills the free end of the last block and then new blocks; Flush offers the
 * front blocks to the system and passes the count taken to Consume, which gives emptied blocks
 * back. Append, Consume and Clear change m_size and the process total by the same amount, so the
 * total stays the sum of the queues' sizes.
 */
#include "engine/net/send_queue.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int64_t> g_totalBytes{0};

// The blocks one flush hands the system at once.
constexpr size_t kFlushBlocks = 64;

long SendVector_NoWait(int handle, iovec* pieces, size_t count) {
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the process.
        const ssize_t r = ::sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

} // namespace

int64_t SendQueue_TotalBytes() { return g_totalBytes.load(std::memory_order_relaxed); }

long Send_NoWait(int handle, const uint8_t* bytes, size_t count) {
    for (;;) {
        const ssize_t r = ::send(handle, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

size_t SendQueue::HeldCapacity() const {
    size_t held = 0;
    for (const Block& block : m_blocks) held += block.capacity;
    return held;
}

void SendQueue::Append(const uint8_t* bytes, size_t count) {
    const size_t room = m_blocks.empty() ? 0 : m_blocks.back().capacity - m_blocks.back().end;
    // The blocks are made first; when one cannot be, those made go again and the queue stays as it was.
    const size_t before = m_blocks.size();
    try {
        for (size_t left = count > room ? count - room : 0; left > 0;) {
            // With 100 bytes of room and 70000 to add, 69900 are left: one block of 65536, then
            // one of 4364. A remainder of 10 still gets 4096, so small appends that follow share
            // the block.
            const size_t capacity = std::clamp(left, kSendSmallBlockBytes, kSendBlockBytes);
            m_blocks.push_back(Block{std::make_unique_for_overwrite<uint8_t[]>(capacity), capacity, 0, 0});
            left -= std::min(left, capacity);
        }
    } catch (...) {
        m_blocks.resize(before);
        throw;
    }
    size_t at = 0;
    // Starts in the old last block only when it had room; the blocks made above cover the rest, so
    // the index stays inside the deque.
    for (size_t i = room > 0 ? before - 1 : before; at < count; ++i) {
        Block& block = m_blocks[i];
        const size_t n = std::min(count - at, block.capacity - block.end);
        std::memcpy(block.bytes.get() + block.end, bytes + at, n);
        block.end += n;
        at += n;
    }
    m_size += count;
    g_totalBytes.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
}

void SendQueue::Consume(size_t count) {
    m_size -= count;
    g_totalBytes.fetch_sub(static_cast<int64_t>(count), std::memory_order_relaxed);
    // The count must not exceed m_size, or front() would be called on an empty deque.
    while (count > 0) {
        Block& front = m_blocks.front();
        const size_t n = std::min(count, front.end - front.begin);
        front.begin += n;
        count -= n;
        if (front.begin == front.end) m_blocks.pop_front();
    }
}

bool SendQueue::Flush(int handle) {
    while (!Empty()) {
        iovec pieces[kFlushBlocks];
        size_t used = 0;
        size_t offered = 0;
        for (auto it = m_blocks.begin(); it != m_blocks.end() && used < kFlushBlocks; ++it) {
            pieces[used].iov_base = it->bytes.get() + it->begin;
            pieces[used].iov_len = it->end - it->begin;
            offered += pieces[used].iov_len;
            ++used;
        }
        const long r = SendVector_NoWait(handle, pieces, used);
        if (r < 0) {
            Clear();
            return false;
        }
        // Nothing taken is no failure: the bytes stay queued for a later Flush.
        if (r == 0) return true;
        Consume(static_cast<size_t>(r));
        // The system took less than it was offered: it is full for now.
        if (static_cast<size_t>(r) < offered) return true;
    }
    return true;
}

void SendQueue::Clear() {
    g_totalBytes.fetch_sub(static_cast<int64_t>(m_size), std::memory_order_relaxed);
    m_size = 0;
    m_blocks.clear();
}
