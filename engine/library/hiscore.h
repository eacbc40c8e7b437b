// The high-score table: the ten best scores, each with a player name, best first. Loaded from
// "hiscore.dat" in the save area at start-up and written back at shutdown when an insertion changed it.
//
// hiscore.dat (integers 32-bit little-endian): the bytes "HISC"; the file's total length (header
// included); then ten entry records, rank 1 first. A record with a name: its byte length n, the n
// bytes, (4 - n mod 4) mod 4 padding bytes 0xF0, the score (int32). A record without a name: two
// 32-bit zeros.
//
// Reading: a missing or foreign file (magic not "HISC") or one shorter than its stored length leaves
// the table as it is; a name length above 256, or a record that runs past the data, ends the reading
// there (that entry and the ones after it keep their values). Every load and save attempt clears the
// changed mark.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kHighScoreEntries = 10;

struct HighScoreEntry {
    bool hasName = false;
    std::string name;
    int32_t score = 0;
};

// Every entry becomes "<nobody>" with score 0.
void HighScore_Clear();
// The same, for early initialisation.
void HighScore_Reset();
// Reads hiscore.dat of the save area (when present and valid).
void HighScore_Load();
// Writes hiscore.dat into the save area when the table changed.
void HighScore_Save();
// Replaces the entries from the file at a resolved path (see above).
void HighScore_ReadFile(const char* path);
// Writes the table to the resolved path (its folder created); nothing when it cannot be opened.
void HighScore_WriteFile(const char* path);
// Inserts before the first entry whose score is strictly lower (equal scores stay ahead); the tenth
// drops out. Nothing changes when no entry is lower. A null name stores an entry without a name.
void HighScore_Insert(const char* name, int32_t score);

// Ranks 1 to 10; other ranks give null and 0.
const char* HighScore_Name(int rank);
int32_t HighScore_Value(int rank);
bool HighScore_IsChanged();
// The index (0-based) of the last inserted entry; -1 before any insertion.
int HighScore_LastInserted();

struct RValue;
class PLObjectBase;

// highscore_add (name, score): HighScore_Insert. No result.
void F_HighscoreAdd(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// highscore_clear (): HighScore_Clear. No result.
void F_HighscoreClear(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// highscore_name (rank) -> the name (a string without text for an entry without a name or another rank).
void F_HighscoreName(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// highscore_value (rank) -> the score as a real (0 for another rank).
void F_HighscoreValue(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
