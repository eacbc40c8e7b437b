// Texture handles: the numbers scripts hold for texture-page entries (what the sprite, font, surface
// and tile-set built-ins hand out as a texture value). Every live entry that has been handed out gets
// one slot of one table; its handle is a number of a range of its own, far above any texture id:
//
//   handle = 2^30 + generation x 2^20 + slot      (slot 0 .. 2^20 - 1, generation 0 .. 1023)
//
// A handle is checked against the table on every use, so a value a script makes up, an entry that has
// been forgotten or a handle of an earlier occupant of its slot finds nothing. Forgetting an entry moves
// its slot to the next generation; a slot whose generations are used up is never handed out again, so an
// old handle can never come to name a newer entry. The owner of an entry forgets it before freeing it.
//
// A script texture value is a texture id (a slot of the texture-page table), -1 for none, or a handle.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;
struct TexturePageEntry;

inline constexpr int64_t kTextureHandleBase = int64_t{1} << 30;
inline constexpr int kTextureHandleSlotBits = 20;
inline constexpr uint32_t kTextureHandleSlots = 1u << kTextureHandleSlotBits;
inline constexpr uint32_t kTextureHandleGenerations = 1u << 10;

// The handle of an entry, registering it on first ask (the same handle until it is forgotten); -1 for
// no entry, or when every slot is live or used up.
int32_t TextureHandle_Of(const TexturePageEntry* entry);
// The live entry a value names; null for anything else.
const TexturePageEntry* TextureHandle_Find(int64_t value);
// Forgets an entry's handle (nothing when it has none).
void TextureHandle_Forget(const TexturePageEntry* entry);
// Forgets every entry (game data unloaded, shutdown). Slots keep their generations.
void TextureHandle_ForgetAll();
// Live handles.
int32_t TextureHandle_Count();

// The GPU texture a script texture value names: a texture id in use gives its page's texture; -1 and
// any other value below the page count give none; any other value is taken as a handle and gives the
// texture of its entry's page when both are live, else none.
GRTexture* Texture_FromScriptValue(int64_t value);
