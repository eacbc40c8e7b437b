/*
 * Keeps a ranked score table in memory and moves it to and from a small binary file.
 * HighScore_Load and HighScore_Save work out the path and pass it to HighScore_ReadFile and
 * HighScore_WriteFile, while the script built-ins add to, clear or query the table. An insertion
 * sets the changed mark, without which HighScore_Save writes nothing.
 */
#include "engine/library/hiscore.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

constexpr const char* kDefaultName = "<nobody>";
constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kMaxNameLength = 256;

struct HighScoreTable {
    HighScoreEntry entries[kHighScoreEntries];
    bool changed = false;
    int lastInserted = -1;
};

// Built on the first call, so the default entries are in place whichever function runs first.
HighScoreTable& Table() {
    static HighScoreTable table = [] {
        HighScoreTable t;
        for (HighScoreEntry& e : t.entries) e = HighScoreEntry{true, kDefaultName, 0};
        return t;
    }();
    return table;
}

// Shifting puts the low byte first on any machine: 258 becomes 2, 1, 0, 0.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to unsigned before its shift, as a byte of 128 or more shifted by 24 would
// not fit a signed int. The caller makes sure four bytes are there.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string ResolvedFileName() {
    std::string path;
    LoadSave_SavePath(path, kFileName);
    return path;
}

} // namespace

// The changed mark and the last inserted index stay as they are, so clearing alone does not make
// HighScore_Save write.
void HighScore_Clear() {
    for (HighScoreEntry& e : Table().entries) e = HighScoreEntry{true, kDefaultName, 0};
}

void HighScore_Reset() { HighScore_Clear(); }

void HighScore_Load() {
    const std::string path = ResolvedFileName();
    if (path.empty()) {
        Table().changed = false;
        return;
    }
    HighScore_ReadFile(path.c_str());
}

void HighScore_Save() {
    if (!Table().changed) return;
    const std::string path = ResolvedFileName();
    if (path.empty()) {
        Table().changed = false;
        return;
    }
    HighScore_WriteFile(path.c_str());
}

void HighScore_ReadFile(const char* path) {
    HighScoreTable& t = Table();
    t.changed = false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(path, &size);
    if (data == nullptr) return;
    const size_t length = static_cast<size_t>(size);
    // The size test comes first, so the magic and the stored length are read only when all 8
    // header bytes exist. Data longer than the stored length is accepted.
    if (length >= 8 && std::memcmp(data, "HISC", 4) == 0 && GetU32(data + 4) <= length) {
        size_t pos = 8;
        for (HighScoreEntry& e : t.entries) {
            // pos never passes length, so this unsigned subtraction cannot wrap.
            if (length - pos < 4) break;
            const uint32_t n = GetU32(data + pos);
            // Tested before the rounding below, which keeps n + 3 from overflowing.
            if (n > kMaxNameLength) break;
            // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
            const size_t padded = (n + 3u) & ~3u;
            if (length - pos - 4 < padded + 4) break; // the record runs past the data
            pos += 4;
            if (n > 0) {
                e.hasName = true;
                e.name.assign(reinterpret_cast<const char*>(data + pos), n);
            } else {
                // The score is still read for an entry without a name, since its record has the
                // same layout with no name bytes.
                e.hasName = false;
                e.name.clear();
            }
            pos += padded;
            e.score = static_cast<int32_t>(GetU32(data + pos));
            pos += 4;
        }
    }
    MemoryManager_Free(data);
}

void HighScore_WriteFile(const char* path) {
    HighScoreTable& t = Table();
    t.changed = false;
    File_CreateFolderOf(path);
    FILE* file = SaveArea_OpenFile(path, "wb");
    if (file == nullptr) return;
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    // Holds the place of the total length, which is known only once the records are in and is
    // filled in below.
    PutU32(out, 0);
    for (const HighScoreEntry& e : t.entries) {
        if (!e.hasName) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        PutU32(out, static_cast<uint32_t>(e.name.size()));
        // The header is 8 bytes and every record a multiple of 4, so aligning the whole output
        // pads just this name: 5 bytes get 3 more.
        out.insert(out.end(), e.name.begin(), e.name.end());
        while (out.size() % 4 != 0) out.push_back(0xF0);
        PutU32(out, static_cast<uint32_t>(e.score));
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

void HighScore_Insert(const char* name, int32_t score) {
    HighScoreTable& t = Table();
    // With scores 50, 30, 30, 10 at the top, a new 30 passes the first three and lands at index 3.
    int place = 0;
    while (place < kHighScoreEntries && t.entries[place].score >= score) ++place;
    if (place == kHighScoreEntries) return;
    // Runs from the bottom up, so each entry is moved down before its place is overwritten.
    for (int i = kHighScoreEntries - 1; i > place; --i) t.entries[i] = std::move(t.entries[i - 1]);
    t.entries[place] = HighScoreEntry{name != nullptr, name != nullptr ? name : "", score};
    t.lastInserted = place;
    t.changed = true;
}

// The text belongs to the table, so the pointer is good only until that entry changes.
const char* HighScore_Name(int rank) {
    if (rank < 1 || rank > kHighScoreEntries) return nullptr;
    const HighScoreEntry& e = Table().entries[rank - 1];
    return e.hasName ? e.name.c_str() : nullptr;
}

int32_t HighScore_Value(int rank) {
    if (rank < 1 || rank > kHighScoreEntries) return 0;
    return Table().entries[rank - 1].score;
}

bool HighScore_IsChanged() { return Table().changed; }

int HighScore_LastInserted() { return Table().lastInserted; }

void F_HighscoreAdd(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Copied because reading the score may reuse the text scratch. The pointer passed on is never
    // null, so entries added here always have a name.
    const std::string name = Arg_GetString(args, 0);
    HighScore_Insert(name.c_str(), Arg_GetInt32(args, 1));
}

void F_HighscoreClear(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { HighScore_Clear(); }

void F_HighscoreName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, HighScore_Name(Arg_GetInt32(args, 0)));
}

void F_HighscoreValue(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, HighScore_Value(Arg_GetInt32(args, 0)));
}
