/*
 * Moves bytes in and out of one circular block. Write advances only m_write and Read only m_read,
 * each limited by a Locked helper that expects m_mutex to be held already.
 */
#include "engine/audio/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"

RingBuffer::RingBuffer(uint32_t size) : m_size(size) {
    if (size > 0) m_data = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
    // A failed allocation becomes a ring of size 0, so the helpers answer 0 and no copy or modulo
    // by zero is reached.
    if (m_data == nullptr) m_size = 0;
}

RingBuffer::~RingBuffer() {
    if (m_data != nullptr) MemoryManager_Free(m_data);
}

uint32_t RingBuffer::AvailableLocked() const {
    if (m_size == 0) return 0;
    // The 64-bit sum cannot overflow for large sizes. With size 8, write 2 and read 6: (2 + 8 - 6)
    // % 8 = 4.
    return static_cast<uint32_t>((uint64_t{m_write} + m_size - m_read) % m_size);
}

uint32_t RingBuffer::FreeSpaceLocked() const {
    if (m_size == 0) return 0;
    // Equal indices mean empty, so the unused byte keeps a full ring distinguishable.
    return static_cast<uint32_t>((uint64_t{m_read} + m_size - m_write - 1) % m_size);
}

uint32_t RingBuffer::Available() {
    MutexLock lock(m_mutex);
    return AvailableLocked();
}

uint32_t RingBuffer::FreeSpace() {
    MutexLock lock(m_mutex);
    return FreeSpaceLocked();
}

uint32_t RingBuffer::Read(void* destination, uint32_t bytes) {
    MutexLock lock(m_mutex);
    const uint32_t count = std::min(bytes, AvailableLocked());
    uint8_t* out = static_cast<uint8_t*>(destination);
    // With size 8, read 6 and count 5, 2 bytes come from the end, 3 from the start, and m_read
    // becomes 3.
    const uint32_t first = std::min(count, m_size - m_read);
    if (first > 0) std::memcpy(out, m_data + m_read, first);
    if (count > first) std::memcpy(out + first, m_data, count - first);
    if (count > 0) m_read = static_cast<uint32_t>((uint64_t{m_read} + count) % m_size);
    return count;
}

uint32_t RingBuffer::Write(const void* source, uint32_t bytes) {
    MutexLock lock(m_mutex);
    const uint32_t count = std::min(bytes, FreeSpaceLocked());
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint32_t first = std::min(count, m_size - m_write);
    if (first > 0) std::memcpy(m_data + m_write, in, first);
    if (count > first) std::memcpy(m_data, in + first, count - first);
    if (count > 0) m_write = static_cast<uint32_t>((uint64_t{m_write} + count) % m_size);
    return count;
}
