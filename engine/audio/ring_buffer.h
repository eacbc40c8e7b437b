// RingBuffer: the capture ring between the recording thread (writer) and the main thread (reader).
//
// A byte ring of a fixed size with a read and a write index. One byte always stays unused, so a ring
// of `size` bytes holds at most size - 1. Every operation takes the ring's own lock.
#pragma once

#include <cstdint>

#include "engine/base/mutex.h"

class RingBuffer {
public:
    // A ring of `size` bytes, zeroed. A size of 0 makes a ring that never holds anything.
    explicit RingBuffer(uint32_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Copies min(bytes, Available()) bytes into `destination`, wrapping at the end; answers the count.
    uint32_t Read(void* destination, uint32_t bytes);
    // Copies min(bytes, free space) bytes from `source`, wrapping; answers the count. The rest is dropped.
    uint32_t Write(const void* source, uint32_t bytes);
    // Bytes waiting to be read: (write - read + size) mod size.
    uint32_t Available();
    // Bytes that can still be written: (read - write - 1 + size) mod size.
    uint32_t FreeSpace();

    uint32_t Size() const { return m_size; }

private:
    uint32_t AvailableLocked() const;
    uint32_t FreeSpaceLocked() const;

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    Mutex m_mutex{"PLRingBufferMutex"};
};
