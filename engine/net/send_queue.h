// The bytes a stream socket has taken from its sender but the system has not taken yet: sends never
// wait for a slow peer; what the system cannot take at once waits here, in order, and goes out as the
// peer reads (the network update flushes it each frame).
//
// Main thread, with the socket table's lock held (one queue per socket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SendQueue {
public:
    size_t Size() const { return m_bytes.size() - m_head; }
    bool Empty() const { return Size() == 0; }
    void Append(const uint8_t* bytes, size_t count);
    // Writes as much as the system takes without waiting. False when the connection failed (the queue
    // is then emptied: its bytes can no longer go anywhere).
    bool Flush(int handle);
    void Clear();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;
};

// One send that never waits, restarted when a signal cuts it short: the bytes the system took, 0 when
// it took none for now, -1 when the connection failed (errno tells why).
long Send_NoWait(int handle, const uint8_t* bytes, size_t count);
