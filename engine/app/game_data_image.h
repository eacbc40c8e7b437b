// The bytes of a game data file as the loader keeps them (engine/app/game_data_file.h).
//
// An image is either handed over whole (a copy the caller made) or read from an open file by Read,
// which may read everything but the sound data of the audio chunk ("AUDO"): the whole pages between the
// end of that chunk's offset table and the end of its body stay on disk until ReadDeferred asks for
// them, one page at a time (most runs prepare no sound, and that data is most of the file). The image
// keeps the file open while pages are left to read. A file changed on disk after the read gives those
// pages as they are then; one that became shorter makes ReadDeferred fail for the pages it lost, and
// the sound whose bytes they are is simply not prepared.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class RegularFile;

class GameDataImage {
public:
    GameDataImage();
    explicit GameDataImage(std::vector<uint8_t> bytes);
    GameDataImage(GameDataImage&&) noexcept;
    GameDataImage& operator=(GameDataImage&&) noexcept;
    ~GameDataImage();

    // Reads an opened file of at least one byte (its size as it was opened) into the image: whole, or
    // with `leaveSoundData` all but the audio chunk's sound data as above. False, leaving the image
    // empty, when a read fails.
    bool Read(std::unique_ptr<RegularFile> file, bool leaveSoundData);

    uint8_t* Data() { return m_read ? m_read.get() : m_whole.data(); }
    const uint8_t* Data() const { return m_read ? m_read.get() : m_whole.data(); }
    size_t Size() const { return m_read ? m_size : m_whole.size(); }

    // Makes the bytes [at, at + length) present, reading the pages of them still on disk. True when
    // they are present, or lie outside this image; false when a page could not be read.
    bool ReadDeferred(const uint8_t* at, size_t length);
    // The bytes [from, to) of the file left on disk at the read (from == to when none were).
    size_t DeferredFrom() const { return m_deferredFrom; }
    size_t DeferredTo() const { return m_deferredTo; }

    static constexpr size_t kPageSize = 4096;

private:
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    // Finds the audio chunk's sound data by the chunk headers; sets the deferred range (empty when the
    // file has no such chunk, or headers that do not add up: the loader then reports them).
    void FindSoundData(const RegularFile& file);

    std::vector<uint8_t> m_whole;
    std::unique_ptr<uint8_t[], FreeBytes> m_read; // page-aligned, rounded up to whole pages
    size_t m_size = 0;
    std::unique_ptr<RegularFile> m_file; // open while pages are deferred
    size_t m_deferredFrom = 0;
    size_t m_deferredTo = 0;
    std::vector<bool> m_pageRead; // per page of the deferred range
};
