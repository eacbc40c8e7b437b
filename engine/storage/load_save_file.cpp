/*
 * Keeps a whole file in memory and lets callers read, write and seek in it much as a C stream
 * would. LoadSaveFile_Open fills the bytes, the BufferFile calls move one shared position through
 * them, and LoadSaveFile_Free hands the used part to the save area, so writes reach storage only
 * when the handle is freed. The position may lie past the end of the bytes, so code that indexes
 * them compares it with the size first.
 */
#include "engine/storage/load_save_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/base/memory_manager.h"
#include "engine/storage/save_area.h"

namespace {

constexpr int64_t kMaxFileSize = INT32_MAX;

bool IsCSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Bytes that can belong to a number strtod reads: signs, digits, point, exponent and hexadecimal
// letters, "inf", "infinity", "nan" and "nan(chars)".
bool MayBeInNumber(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '(' || c == ')' || c == '_';
}

locale_t CLocale() {
    // Made once, on the first call, and kept from then on; with it strtod_l takes '.' as the
    // decimal point whatever locale the program has set.
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode) {
    if (mode == nullptr) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool reading = std::strchr(mode, 'r') != nullptr || append;
    // "r+" reads and may write, "w+" writes without reading the old bytes, and "a" does both.
    const bool writable = std::strchr(mode, '+') != nullptr || std::strchr(mode, 'w') != nullptr || append;

    LoadSaveFile* file = nullptr;
    if (reading && name != nullptr) {
        int32_t size = 0;
        uint8_t* block = LoadSave_ReadBundleFile(name, &size);
        if (block == nullptr) block = LoadSave_ReadSaveFile(name, &size);
        if (block != nullptr) {
            file = new LoadSaveFile;
            file->bytes.assign(block, block + size);
            MemoryManager_Free(block);
            // Only the position steps over the mark; its three bytes stay in the buffer, so a
            // read-and-write handle still writes them back.
            if (text && size >= 3 && file->bytes[0] == 0xEF && file->bytes[1] == 0xBB && file->bytes[2] == 0xBF) {
                file->position = 3;
            }
            // Read and write: what was read is kept when the file is written back.
            if (writable) file->usedSize = size;
        }
    }
    if (writable) {
        if (file == nullptr) {
            file = new LoadSaveFile;
        } else if (append) {
            // Replaces the 3 set for a byte-order mark. Append only chooses the starting place: a
            // later seek moves where writes go.
            file->position = static_cast<int64_t>(file->bytes.size());
        }
        // A file of 10 bytes opened with "r+" keeps 10 here; a new handle gets 0, so freeing it
        // unwritten hands over zero bytes.
        file->usedSize = std::min<int64_t>(std::max(file->position, file->usedSize),
                                           static_cast<int64_t>(file->bytes.size()));
        file->hasName = name != nullptr;
        file->name = name != nullptr ? name : "";
        file->writable = true;
    }
    if (file != nullptr) file->text = text;
    return file;
}

LoadSaveFile* LoadSaveFile_FromBytes(const void* data, size_t size) {
    auto* file = new LoadSaveFile;
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        file->bytes.assign(bytes, bytes + size);
    }
    return file;
}

void LoadSaveFile_Free(LoadSaveFile* file) {
    if (file == nullptr) return;
    if (file->writable && file->hasName) {
        const int64_t used = std::min<int64_t>(file->usedSize, static_cast<int64_t>(file->bytes.size()));
        LoadSave_WriteSaveFile(file->name.c_str(), file->bytes.data(), static_cast<size_t>(used));
    }
    delete file;
}

int64_t BufferFile_Read(void* destination, int64_t size, int64_t count, LoadSaveFile* file) {
    if (file == nullptr || destination == nullptr || size <= 0 || count <= 0) return 0;
    // Dividing first keeps the product in range: with size 4 and count 2^30, count drops to
    // 536870911. The result is in bytes, not items as with fread.
    if (count > kMaxFileSize / size) count = kMaxFileSize / size;
    const int64_t end = static_cast<int64_t>(file->bytes.size());
    if (file->position >= end) return 0;
    const int64_t n = std::min(size * count, end - file->position);
    std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

int64_t BufferFile_Write(const void* source, int64_t size, int64_t count, LoadSaveFile* file) {
    if (file == nullptr || source == nullptr || size <= 0 || count <= 0) return 0;
    if (count > kMaxFileSize / size) return 0;
    const int64_t n = size * count;
    if (file->position > kMaxFileSize - n) return 0;
    const int64_t end = file->position + n;
    // With 4 bytes held and the position at 10, writing 2 makes the size 12 and leaves bytes 4 to
    // 9 zero.
    if (end > static_cast<int64_t>(file->bytes.size())) file->bytes.resize(static_cast<size_t>(end), 0);
    std::memcpy(file->bytes.data() + file->position, source, static_cast<size_t>(n));
    file->position = end;
    if (end > file->usedSize) file->usedSize = end;
    return n;
}

int64_t BufferFile_Seek(LoadSaveFile* file, int64_t offset, int origin) {
    if (file == nullptr) return 0;
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = static_cast<int64_t>(file->bytes.size()); break;
    default: return file->position;
    }
    // Both terms lie within +-2^62 here, so the sum cannot wrap.
    offset = std::clamp<int64_t>(offset, -kMaxFileSize * 4, kMaxFileSize * 4);
    file->position = std::clamp<int64_t>(base + offset, 0, kMaxFileSize);
    return file->position;
}

int64_t BufferFile_Tell(const LoadSaveFile* file) { return file != nullptr ? file->position : 0; }

int BufferFile_GetChar(LoadSaveFile* file) {
    if (file == nullptr) return 0xFF;
    // A stored 0xFF byte returns the same value as the end marker; BufferFile_AtEnd, asked
    // beforehand, tells them apart.
    if (file->position < static_cast<int64_t>(file->bytes.size())) return file->bytes[file->position++];
    if (file->position < kMaxFileSize) ++file->position;
    return 0xFF;
}

bool BufferFile_AtEnd(const LoadSaveFile* file) {
    return file == nullptr || file->position >= static_cast<int64_t>(file->bytes.size());
}

bool BufferFile_AtLineEnd(const LoadSaveFile* file) {
    // Also covers a null handle, so the index below is valid.
    if (BufferFile_AtEnd(file)) return true;
    const uint8_t c = file->bytes[file->position];
    return c == '\r' || c == '\n';
}

int64_t BufferFile_WriteText(LoadSaveFile* file, const char* text) {
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    std::string converted;
    const size_t length = std::strlen(text);
    converted.reserve(length + 16);
    for (size_t i = 0; i < length; ++i) {
        // "a\nb\r\n" becomes "a\r\nb\r\n": the second LF already has its CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted.push_back('\r');
        converted.push_back(text[i]);
    }
    return BufferFile_Write(converted.data(), 1, static_cast<int64_t>(converted.size()), file);
}

double BufferFile_ReadReal(LoadSaveFile* file) {
    if (file == nullptr) return 0.0;
    const int64_t end = static_cast<int64_t>(file->bytes.size());
    while (file->position < end && IsCSpace(file->bytes[file->position])) ++file->position;
    if (file->position >= end) return 0.0;
    std::string token;
    // strtod_l needs a terminated string, so the candidate run is copied out. It may be longer
    // than the number: for "12abc" all five characters are copied and strtod_l stops after two.
    for (int64_t i = file->position; i < end && MayBeInNumber(file->bytes[i]); ++i) token.push_back(static_cast<char>(file->bytes[i]));
    if (token.empty()) return 0.0;
    char* stop = nullptr;
    const double value = ::strtod_l(token.c_str(), &stop, CLocale());
    // When nothing parses, stop equals the start of the token, so the position stays and the value
    // is 0.
    file->position += stop - token.c_str();
    return value;
}
