#include "engine/net/send_queue.h"

#include <sys/socket.h>

#include <cerrno>

// Once the queue is used up, a block that grew past this is given back.
static constexpr size_t kKeepCapacity = 65536;

long Send_NoWait(int handle, const uint8_t* bytes, size_t count) {
    for (;;) {
        const ssize_t r = ::send(handle, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void SendQueue::Append(const uint8_t* bytes, size_t count) {
    // The bytes already sent go first when they are the larger part, so the block does not only grow.
    if (m_head > 0 && m_head >= Size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

bool SendQueue::Flush(int handle) {
    while (!Empty()) {
        const long r = Send_NoWait(handle, m_bytes.data() + m_head, Size());
        if (r < 0) {
            Clear();
            return false;
        }
        if (r == 0) return true;
        m_head += static_cast<size_t>(r);
    }
    Clear();
    return true;
}

void SendQueue::Clear() {
    if (m_bytes.capacity() > kKeepCapacity) std::vector<uint8_t>().swap(m_bytes);
    m_bytes.clear();
    m_head = 0;
}
