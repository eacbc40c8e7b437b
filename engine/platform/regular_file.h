// Reading files that must be regular files: a FIFO, a folder, a device or a socket named where a file
// is expected is refused instead of being opened, since opening a FIFO for reading waits for a writer
// and reading a device may never end. The path is looked at first (stat, following links), opened
// without blocking, and the opened descriptor is looked at again: it must still be a regular file, and
// the same one (a path swapped between the two looks is refused).
//
// Paths are UTF-8 texts passed to the system unchanged. No locks: the calls are plain system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class RegularFileOpen {
    Opened,
    Missing, // nothing of that name, or it cannot be looked at or opened (no permission)
    Refused, // it exists but is no regular file; `why` says what it is
};

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens the path for reading. On Missing and Refused, `why` (when given) gets a sentence fragment
    // naming the path and the reason, e.g. "/tmp/x is a FIFO, not a regular file".
    RegularFileOpen Open(const char* path, std::string* why);
    bool IsOpen() const { return m_fd >= 0; }
    // The size the opened file had when it was opened.
    uint64_t Size() const { return m_size; }
    // Reads exactly `length` bytes at `offset`; false when the file ends first or a read fails.
    bool ReadAt(uint64_t offset, void* into, size_t length) const;
    void Close();

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// The whole file as text, when it is a regular file of at most `maxBytes` bytes (a larger one is
// Refused before anything is read). Opened: `out` holds the bytes.
RegularFileOpen RegularFile_ReadWhole(const char* path, uint64_t maxBytes, std::string* out, std::string* why);
