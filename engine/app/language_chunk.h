// The language table: the translated texts of the game data file (the LANG chunk). Entry keys, and
// per language its name, region and one text per key; all texts point into the loaded game data.
// The current language is 0 after a load with at least one language and one entry, else -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataView;

struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts; // one per entry key
};

struct LanguageTable {
    std::vector<const char*> keys;
    std::vector<LanguageRecord> languages;
    int32_t current = -1;
};

// Reads the LANG chunk: {u32 unread, u32 languages, u32 entries, the entry keys' text offsets, then per
// language its name, region and text offsets}. Counts are checked against the chunk and texts against
// the file; false with a message in `error` otherwise (the table is then empty).
bool Language_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
const LanguageTable& Language_Table();
void Language_Reset();
