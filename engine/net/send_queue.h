// The bytes a stream socket has taken from its sender but the system has not taken yet: sends never
// wait for a slow peer; what the system cannot take at once waits here, in order, and goes out as the
// peer reads (the network update flushes it each frame).
//
// The bytes wait in a list of blocks of at most kSendBlockBytes: a block is made as bytes come and
// given back as soon as the peer has taken it, so the memory a queue holds stays about the bytes that
// wait, however they came and however far the peer has read. Every queue adds its bytes to one total
// of the process (SendQueue_TotalBytes), which the sockets weigh against the process-wide budget.
//
// Main thread, with the socket table's lock held (one queue per socket); the total may be read from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

// The largest block of a queue; a smaller one holds a short remainder.
inline constexpr size_t kSendBlockBytes = 65536;
inline constexpr size_t kSendSmallBlockBytes = 4096;

class SendQueue {
public:
    SendQueue() = default;
    ~SendQueue() { Clear(); }
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    // The bytes the blocks hold, used or not (Size plus what is left over at each end).
    size_t HeldCapacity() const;
    // Adds the bytes after those waiting; std::bad_alloc leaves the queue as it was.
    void Append(const uint8_t* bytes, size_t count);
    // Writes as much as the system takes without waiting. False when the connection failed (the queue
    // is then emptied: its bytes can no longer go anywhere).
    bool Flush(int handle);
    void Clear();

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
        size_t begin = 0; // the first byte not sent yet
        size_t end = 0;   // one past the last byte appended
    };
    // Takes `count` sent bytes off the front, giving back the blocks they empty.
    void Consume(size_t count);

    std::deque<Block> m_blocks;
    size_t m_size = 0;
};

// The bytes waiting in every send queue of the process.
int64_t SendQueue_TotalBytes();

// One send that never waits, restarted when a signal cuts it short: the bytes the system took, 0 when
// it took none for now, -1 when the connection failed (errno tells why).
long Send_NoWait(int handle, const uint8_t* bytes, size_t count);
