/*
 * Keeps fonts and their names in two parallel vectors inside one function-local static, so an
 * index means the same slot in both. Slots are either laid out by Font_ResetSlots and filled by
 * Font_FillSlot, or appended at run time through Append. A font built here from a sprite or a font
 * file is completed first and enters the table only if it reports itself valid. An index stays
 * with its slot until the whole table is reset, because deletion empties a slot without closing
 * the gap.
 */
#include "engine/render/font_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/utf8.h"
#include "engine/render/font.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

namespace {

struct FontTable {
    std::vector<std::unique_ptr<CFontTW>> fonts;
    std::vector<std::unique_ptr<std::string>> names; // null: no name
    bool addAntialias = true;
};

FontTable& Table() {
    static FontTable table;
    return table;
}

// Font_FillSlot and the replace calls use this test, which accepts an empty slot; Font_Exists is
// the stricter one that also wants a font there.
bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < Table().fonts.size(); }

// Appends a slot for a new font (growing the capacity by 5 when full); keeps the font when it is usable.
int32_t Append(std::unique_ptr<CFontTW> font) {
    FontTable& t = Table();
    if (!font || !font->IsValid()) return -1;
    // Steps the capacity by hand so that Font_Capacity follows the rule of five: a full table of 5
    // asks for 10. The names reserve reads the fonts' capacity after it has grown, which keeps the
    // two vectors in step.
    if (t.fonts.size() == t.fonts.capacity()) {
        t.fonts.reserve(t.fonts.capacity() + 5);
        t.names.reserve(t.fonts.capacity());
    }
    // The new index is the old size, so slots emptied by Font_Delete are not reused: with three
    // slots, one of them empty, the new font gets index 3 and the name "__newfont3".
    const auto index = static_cast<int32_t>(t.fonts.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    t.fonts.push_back(std::move(font));
    t.names.push_back(std::make_unique<std::string>(name));
    return index;
}

// The map text of the first-code-point forms: first, first + 1, ... one per frame of the sprite.
std::string MapFrom(int32_t sprite, int32_t first) {
    const CSprite* s = Sprite_Data(sprite);
    const int32_t frames = s ? s->frameCount : 0;
    std::string map;
    if (frames <= 0 || frames > 0x110000) return map;
    // A code point takes at most four bytes in UTF-8, so this is room for the longest case; the
    // resize after the loop cuts it to what was written. With first 65 and three frames, 13 bytes
    // shrink to the 3 of "ABC".
    map.resize(static_cast<size_t>(frames) * 4 + 1);
    char* cursor = map.data();
    for (int32_t k = 0; k < frames; ++k)
        Utf8_Encode(&cursor, static_cast<uint32_t>(first) + static_cast<uint32_t>(k));
    map.resize(static_cast<size_t>(cursor - map.data()));
    return map;
}

std::unique_ptr<CFontTW> SpriteFont(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    auto font = std::make_unique<CFontTW>();
    font->CreateFromSprite(sprite, map, proportional, separation);
    return font;
}

} // namespace

void Font_Init() {
    // The rasteriser's library starts when the first font file is rasterised (FontRaster_StartLibrary):
    // a game that rasterises none never loads it.
    FontTable& t = Table();
    // Only the slots go; addAntialias keeps its setting through a reset.
    t.fonts.clear();
    t.fonts.shrink_to_fit();
    t.names.clear();
    t.names.shrink_to_fit();
}

void Font_FreeAll() {
    for (auto& f : Table().fonts)
        if (f) f->FreeTexture();
    // This destroys the font objects, so the textures have to be freed before it.
    Font_Init();
}

void Font_ResetSlots(uint32_t count) {
    FontTable& t = Table();
    t.fonts.clear();
    t.names.clear();
    t.fonts.shrink_to_fit();
    t.names.shrink_to_fit();
    // The clear above matters here: resize alone would keep the fonts already in the first slots.
    // The new elements are null in both vectors.
    t.fonts.resize(count);
    t.names.resize(count);
}

bool Font_FillSlot(int32_t index, std::unique_ptr<CFontTW> font, const char* name) {
    if (!InRange(index)) return false;
    FontTable& t = Table();
    // A null font is accepted and leaves the slot empty; Font_Find and Font_GetName then ignore
    // the name stored with it.
    t.fonts[static_cast<size_t>(index)] = std::move(font);
    t.names[static_cast<size_t>(index)] = std::make_unique<std::string>(name ? name : "");
    return true;
}

// The table keeps ownership. The pointer survives growth of the table, since each font is its own
// allocation, but not the replacement, deletion or reset of its slot.
CFontTW* Font_Data(int32_t index) { return InRange(index) ? Table().fonts[static_cast<size_t>(index)].get() : nullptr; }

bool Font_Exists(int32_t index) { return Font_Data(index) != nullptr; }

int32_t Font_Find(const char* name) {
    if (!name) return -1;
    FontTable& t = Table();
    for (size_t i = 0; i < t.fonts.size(); ++i)
        if (t.fonts[i] && t.names[i] && *t.names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

const char* Font_GetName(int32_t index) {
    if (!Font_Exists(index) || !Table().names[static_cast<size_t>(index)]) return "<undefined>";
    return Table().names[static_cast<size_t>(index)]->c_str();
}

int32_t Font_Number() { return static_cast<int32_t>(Table().fonts.size()); }

int32_t Font_CountLoaded() {
    int32_t loaded = 0;
    for (const auto& font : Table().fonts) loaded += font ? 1 : 0;
    return loaded;
}

int32_t Font_Capacity() { return static_cast<int32_t>(Table().fonts.capacity()); }

int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last) {
    auto font = std::make_unique<CFontTW>();
    font->CreateFromFontFile(file, size, bold, italic, first, last);
    return Append(std::move(font));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::string map = MapFrom(sprite, first);
    return Append(SpriteFont(sprite, map.c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    return Append(SpriteFont(sprite, map ? map : "", proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
    if (!InRange(index)) return false;
    std::unique_ptr<CFontTW> font = SpriteFont(sprite, map ? map : "", proportional, separation);
    if (!font->IsValid()) return false;
    // The old font is destroyed only here, after the new one has proved valid. An empty slot may
    // be filled this way too; if its name is null it stays null, so Font_GetName still gives
    // "<undefined>".
    Table().fonts[static_cast<size_t>(index)] = std::move(font);
    return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::string map = MapFrom(sprite, first);
    return Font_ReplaceSpriteExt(index, sprite, map.c_str(), proportional, separation);
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    // The slot itself remains, so the indices after it do not shift; Font_Number still counts it
    // while Font_CountLoaded does not.
    Table().fonts[static_cast<size_t>(index)].reset();
    Table().names[static_cast<size_t>(index)].reset();
    return true;
}

void Font_SetAddAntialias(bool on) { Table().addAntialias = on; }
bool Font_GetAddAntialias() { return Table().addAntialias; }
