/*
 * Unpacks a zip archive into the save area in two passes over its entries. The first adds up the
 * stated sizes and refuses the whole archive above the limit; the second reads, checks and writes
 * one entry at a time. Reading holds each entry to its stated size, so the total of the first pass
 * also bounds what the second writes. An entry that fails is reported and skipped, and the rest
 * still go on.
 */
#include "engine/storage/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"
#include "engine/storage/storage_limits.h"

namespace {

zip_uint64_t s_outputLimit = static_cast<zip_uint64_t>(kUnzipMaxBytes);

// The sizes the archive gives its entries, added up; stops counting once past `limit`.
zip_uint64_t ExtractedSize(zip_t* archive, zip_int64_t entries, zip_uint64_t limit) {
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries && total <= limit; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry without a stated size adds nothing here; Zip_Extract skips such an entry too,
        // so it cannot get past the limit uncounted.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        // Compares with the space left because total + size could wrap. The loop condition keeps
        // total at or below limit, so the subtraction cannot wrap either. With limit 100 and total
        // 60, a size of 50 exceeds 40 and total becomes 101, which ends the loop.
        total = stat.size > limit - total ? limit + 1 : total + stat.size;
    }
    return total;
}

// The entry's bytes, read in pieces up to the size the archive gives; false when the entry cannot be
// read or its bytes do not come to that size.
bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, std::string& bytes) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    char piece[65536];
    bool ok = true;
    while (ok) {
        const zip_int64_t got = zip_fread(file, piece, sizeof piece);
        if (got < 0) ok = false;
        if (got <= 0) break;
        // Checked before appending, so the string never grows past the stated size; an entry that
        // ends short fails in the final comparison.
        if (bytes.size() + static_cast<zip_uint64_t>(got) > size) ok = false;
        else bytes.append(piece, static_cast<size_t>(got));
    }
    zip_fclose(file);
    return ok && bytes.size() == size;
}

} // namespace

void Zip_SetOutputLimitForTest(int64_t bytes) {
    // A negative value, or one at or above the bound, also selects the bound, so this can never
    // raise it.
    s_outputLimit = static_cast<zip_uint64_t>(bytes > 0 && bytes < kUnzipMaxBytes ? bytes : kUnzipMaxBytes);
}

bool Zip_EntryNameStaysInside(const char* name) {
    if (!name || name[0] == '/' || name[0] == '\\') return false;
    const char* component = name;
    // The terminator counts as a separator, so a trailing ".." is caught as well. In "a/../b" the
    // second component is two dots and fails, while "a..b" and "..." pass.
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            if (c - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*c == '\0') return true;
            component = c + 1;
        }
    }
}

int32_t Zip_Extract(const std::string& archivePath, const std::string& destination) {
    int error = 0;
    // Opened beneath its root (the name was checked when it was resolved); the archive keeps the
    // descriptor.
    const int fd = RootedName(archivePath).Open(O_RDONLY);
    zip_t* archive = fd >= 0 ? zip_fdopen(fd, ZIP_RDONLY, &error) : nullptr;
    // The archive takes over the descriptor only when zip_fdopen succeeds; after a failure it
    // still has to be closed here.
    if (!archive && fd >= 0) ::close(fd);
    if (!archive) {
        DebugConsole->Output("Unable to open %s for decompression\n", archivePath.c_str());
        return 0;
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (const zip_uint64_t size = ExtractedSize(archive, entries, s_outputLimit); size > s_outputLimit) {
        DebugConsole->Output("UNZIP: %s would extract to more than %llu bytes; nothing was extracted\n",
                             archivePath.c_str(), static_cast<unsigned long long>(s_outputLimit));
        zip_discard(archive);
        return 0;
    }
    for (zip_int64_t i = 0; i < entries; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE)) {
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            continue;
        }
        // Comes before the name check, so folder entries pass without a debug line whatever their
        // name.
        if (stat.size == 0) continue;
        if (!Zip_EntryNameStaysInside(stat.name)) {
            DebugConsole->Output("UNZIP: skipped entry %s: its name leaves the destination folder\n", stat.name);
            continue;
        }
        std::string bytes;
        if (!ReadEntry(archive, index, stat.size, bytes)) {
            DebugConsole->Output("UNZIP: skipped entry %s: its bytes do not match its size\n", stat.name);
            continue;
        }
        const std::string name = destination + "/" + stat.name;
        if (!LoadSave_WriteSaveFile(name.c_str(), bytes.data(), bytes.size()))
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    zip_discard(archive);
    return entries > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entries < 0 ? 0 : entries);
}
