/*
 * Holds a game data file in memory and fetches its sound data on demand. Read allocates room for
 * the whole file, lets FindSoundData choose a range of whole pages, and reads what lies on either
 * side of it. ReadDeferred later fills pages of that range and marks them in m_pageRead. Offsets
 * in the buffer equal offsets in the file. Bytes of the deferred range hold nothing usable until
 * ReadDeferred has succeeded for them.
 */
#include "engine/app/game_data_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/platform/regular_file.h"

namespace {

constexpr size_t kChunkHeaderSize = 8;
// Chunk headers looked at for the audio chunk before the search gives up (the file is then read whole).
constexpr int kMostChunksSearched = 256;

uint32_t U32(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

} // namespace

// Defined here because destroying the unique_ptr to RegularFile needs the complete type, which the
// header only declares.
GameDataImage::GameDataImage() = default;
GameDataImage::GameDataImage(std::vector<uint8_t> bytes) : m_whole(std::move(bytes)) {}
GameDataImage::GameDataImage(GameDataImage&&) noexcept = default;
GameDataImage& GameDataImage::operator=(GameDataImage&&) noexcept = default;
GameDataImage::~GameDataImage() = default;

void GameDataImage::FindSoundData(const RegularFile& file) {
    m_deferredFrom = m_deferredTo = 0;
    uint64_t at = kChunkHeaderSize; // past the container's header
    for (int i = 0; i < kMostChunksSearched && at < m_size && m_size - at >= kChunkHeaderSize; ++i) {
        uint8_t header[kChunkHeaderSize];
        if (!file.ReadAt(at, header, sizeof header)) return;
        const uint64_t length = U32(header + 4);
        const uint64_t body = at + kChunkHeaderSize;
        // The loop condition keeps body at or below m_size, so this subtraction cannot wrap.
        if (length > m_size - body) return;
        if (std::memcmp(header, "AUDO", 4) == 0) {
            uint8_t countBytes[4];
            if (length < 4 || !file.ReadAt(body, countBytes, 4)) return;
            const uint64_t count = U32(countBytes);
            if (count > (length - 4) / 4) return;
            const uint64_t tableEnd = body + 4 + 4 * count;
            // The start rounds up and the end rounds down, so no deferred page holds bytes of the
            // table or of a following chunk. With body 5000, length 20000 and count 3, the table
            // ends at 5016 and the range is 8192 to 24576, four pages.
            const uint64_t from = (tableEnd + kPageSize - 1) / kPageSize * kPageSize;
            const uint64_t to = (body + length) / kPageSize * kPageSize;
            if (to > from) {
                m_deferredFrom = static_cast<size_t>(from);
                m_deferredTo = static_cast<size_t>(to);
            }
            return;
        }
        at = body + length;
    }
}

bool GameDataImage::Read(std::unique_ptr<RegularFile> file, bool leaveSoundData) {
    *this = GameDataImage();
    const size_t size = static_cast<size_t>(file->Size());
    const size_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
    // Fresh pages from the C heap: the deferred ones are not touched until they are read.
    m_read.reset(static_cast<uint8_t*>(std::aligned_alloc(kPageSize, rounded)));
    if (!m_read) throw std::bad_alloc();
    m_size = size;
    if (leaveSoundData) FindSoundData(*file);
    const bool read = m_deferredTo > m_deferredFrom
                          ? file->ReadAt(0, m_read.get(), m_deferredFrom) &&
                                file->ReadAt(m_deferredTo, m_read.get() + m_deferredTo, size - m_deferredTo)
                          : file->ReadAt(0, m_read.get(), size);
    if (!read) {
        *this = GameDataImage();
        return false;
    }
    if (m_deferredTo > m_deferredFrom) {
        m_pageRead.assign((m_deferredTo - m_deferredFrom) / kPageSize, false);
        // The file is kept only when pages are left to read; otherwise it is released when Read
        // returns.
        m_file = std::move(file);
    }
    return true;
}

bool GameDataImage::ReadDeferred(const uint8_t* at, size_t length) {
    if (!m_file || length == 0) return true;
    const auto address = reinterpret_cast<uintptr_t>(at), base = reinterpret_cast<uintptr_t>(m_read.get());
    if (address < base || address - base >= m_size) return true;
    const size_t from = std::max<size_t>(address - base, m_deferredFrom);
    // The length is cut to what remains of the image before it is added, so a huge length cannot
    // overflow.
    const size_t to = std::min<size_t>(address - base + std::min(length, m_size - (address - base)), m_deferredTo);
    if (from >= to) return true;
    // Using to - 1 keeps a range that ends on a page boundary from reading the next page. With
    // m_deferredFrom 8192, bytes 12000 to 12300 touch pages 0 and 1.
    for (size_t page = (from - m_deferredFrom) / kPageSize; page <= (to - 1 - m_deferredFrom) / kPageSize; ++page) {
        if (m_pageRead[page]) continue;
        const size_t offset = m_deferredFrom + page * kPageSize;
        if (!m_file->ReadAt(offset, m_read.get() + offset, kPageSize)) return false;
        // Marked only after a successful read, so a later call tries a failed page again.
        m_pageRead[page] = true;
    }
    return true;
}
