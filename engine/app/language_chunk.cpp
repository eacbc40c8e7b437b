/*
 * Fills the one process-wide language table from a chunk body, keeping pointers into the game file
 * rather than copies of the texts. Language_Load empties the table, compares the counts with the
 * chunk length, then resolves keys and languages in turn; a step that fails goes through Refuse,
 * which empties the table again. The file's bytes must stay in memory as long as the table's texts
 * are used.
 */
#include "engine/app/language_chunk.h"

#include "engine/app/game_data_bytes.h"

namespace {

LanguageTable& Table() {
    static auto* table = new LanguageTable();
    return *table;
}

bool Refuse(std::string* error, const char* what) {
    if (error) *error += std::string("Language chunk: ") + what + "\n";
    Language_Reset();
    return false;
}

} // namespace

void Language_Reset() {
    Table() = LanguageTable{};
}

const LanguageTable& Language_Table() {
    return Table();
}

bool Language_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Language_Reset();
    uint32_t languages = 0;
    uint32_t entries = 0;
    if (length == 0) return true;
    if (!GameDataView::U32(body, length, 4, &languages) || !GameDataView::U32(body, length, 8, &entries))
        return Refuse(error, "the chunk has no counts");
    if (languages < 1 || entries < 1) return true;
    // For 2 languages and 3 entries: 12 bytes of counts, 12 of key offsets and 2 x 5 x 4 = 40 of
    // language records, 64 in all.
    const uint64_t needed = 12 + uint64_t{entries} * 4 + uint64_t{languages} * (uint64_t{entries} + 2) * 4;
    if (needed > length) return Refuse(error, "the counts run past the end of the chunk");
    // A text offset of 0 is no text; any other must name a text inside the file.
    auto text = [&](size_t at, const char** out) {
        uint32_t ref = 0;
        GameDataView::U32(body, length, at, &ref);
        *out = file.Text(ref);
        return ref == 0 || *out != nullptr;
    };
    LanguageTable& table = Table();
    table.keys.resize(entries);
    for (uint32_t e = 0; e < entries; ++e)
        if (!text(12 + size_t{e} * 4, &table.keys[e])) return Refuse(error, "an entry key lies outside the file");
    table.languages.resize(languages);
    for (uint32_t i = 0; i < languages; ++i) {
        // With 3 entries, language 1 starts at 12 + 12 + 20 = 44: name at 44, region at 48, texts
        // from 52.
        const size_t at = 12 + size_t{entries} * 4 + size_t{i} * (size_t{entries} + 2) * 4;
        LanguageRecord& record = table.languages[i];
        record.texts.resize(entries);
        if (!text(at, &record.name) || !text(at + 4, &record.region))
            return Refuse(error, "a language name lies outside the file");
        for (uint32_t e = 0; e < entries; ++e)
            if (!text(at + 8 + size_t{e} * 4, &record.texts[e])) return Refuse(error, "a text lies outside the file");
    }
    // Reached only once all offsets have resolved; the earlier successful returns for an empty
    // chunk or zero counts leave -1.
    table.current = 0;
    return true;
}
