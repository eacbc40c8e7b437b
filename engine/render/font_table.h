// The font table: every font by index with its name (owned by the table). The game data reader fills
// it from the font chunk; the font built-ins add sprite fonts and fonts rasterised from font files,
// replace sprite fonts and delete fonts at run time. Fonts added at run time are named
// "__newfont<index>". Deleting a font leaves its slot empty; the count never shrinks.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class CFontTW;

// Starts the font rasteriser's library (a failure is logged and start-up goes on), then deletes every
// font and name and empties the table.
void Font_Init();
// Shutdown: frees every font's own texture, then Font_Init.
void Font_FreeAll();

// Empties the table, then makes `count` empty slots (the chunk reader).
void Font_ResetSlots(uint32_t count);
// Puts a font and a copy of its name into a slot (replacing what it held). False outside the table.
bool Font_FillSlot(int32_t index, std::unique_ptr<CFontTW> font, const char* name);

// The font in a slot; null outside the table or for an empty slot.
CFontTW* Font_Data(int32_t index);
bool Font_Exists(int32_t index);
// Lowest index holding a font whose name equals the text exactly; -1 when none.
int32_t Font_Find(const char* name);
// The name, or "<undefined>" outside the table or for an empty slot.
const char* Font_GetName(int32_t index);
int32_t Font_Number();
// The slots that hold a font.
int32_t Font_CountLoaded();
// Slots allocated (grows by 5 when an append finds it full).
int32_t Font_Capacity();

// A rasterised font from a font file; its index, or -1 when the font is not usable.
int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
// A sprite font with one glyph per frame for the code points first, first + 1, ...; -1 when unusable.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// A sprite font for the code points of a UTF-8 map text; -1 when unusable.
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// Replaces a slot's font by a new sprite font, keeping the slot's name. False for an index outside the
// table or an unusable sprite font (the old font then stays).
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
// Deletes a slot's font and name; false outside the table or for an empty slot.
bool Font_Delete(int32_t index);

// The antialiasing switch for fonts added from font files later (initially on).
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
