// The sprite table: every sprite by index, with its name (owned by the table) and a map from name to
// index. The game data reader fills it from the sprite chunk; the sprite built-ins add, copy, replace
// and delete sprites at run time.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CSprite;

// Deletes every sprite and name and empties the table and its name map; the skeleton load errors of
// the sprites it held are forgotten (engine/render/skeleton.h).
void Sprite_Init();
// Shutdown: deletes every sprite and name and empties the table.
void Sprite_FreeAll();

// Empties the table, then makes `count` empty slots (used by the chunk reader).
void Sprite_ResetSlots(uint32_t count);
// Puts a sprite and a copy of its name into a slot (replacing what it held), enters the name in the
// name map, and stores the slot's index and name into the sprite. False outside 0 .. count - 1.
bool Sprite_FillSlot(int32_t index, std::unique_ptr<CSprite> sprite, const char* name);

// The sprite in a slot; null outside 0 .. count - 1 or for an empty slot.
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// Index of the slot with this name (the later one for equal names); -1 when absent.
int32_t Sprite_Find(const char* name);
// The slot's name, or "<undefined>" outside the table or for an empty slot.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Number();
int32_t Sprite_CountUsed();

// Textures and entries of every sprite, once the graphics device exists.
void Sprite_PrepareTextures();

// ---- Run-time changes -----------------------------------------------------------------------------
// Appending makes a new last slot named "__newsprite<index>" holding a new sprite.
//
// Loads an image file (save area first, then the program folder) into a new slot: its index, or -1
// (the table as it was) for a null name, a missing file or an image that does not decode. A URL
// ("http://", "https://") gets a new slot with an empty sprite, named at once, and starts the
// download through the URL loader (Sprite_SetUrlLoader); the image arrives later (Sprite_LoadUrlData)
// and the image-loaded event follows. Without a loader a URL gives -1.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool fourthFlag,
                   int32_t xOrigin, int32_t yOrigin);
// A new slot with an empty sprite, its name entered at once.
int32_t Sprite_AddEmpty();
// Loads an image file into an existing slot (an empty slot gets a new sprite). False for an index
// outside the table, a missing file or an image that does not decode (the old frames stay). A URL
// starts a download into the slot as in Sprite_Add and gives false (the load finishes later).
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool fourthFlag, int32_t xOrigin, int32_t yOrigin);
// What a download from a URL is to become: the slot and the load's arguments.
struct SpriteUrlLoad {
    int32_t index;
    int32_t frames;
    int32_t xOrigin;
    int32_t yOrigin;
    bool precise;
    bool removeBack;
    bool smooth;
};
// Starts the download of the URL for the load; false when it could not be started. Installed by the
// HTTP layer; null removes it.
using SpriteUrlLoader = bool (*)(const char* url, const SpriteUrlLoad& load);
void Sprite_SetUrlLoader(SpriteUrlLoader loader);
// A downloaded image for a slot: decoded into the slot's sprite (JPEG, GIF or PNG by its first bytes)
// and the instances showing it refreshed. False (after "Failed to decode data in Sprite_Add %s\n" on
// the debug console) when nothing decodes, or when the slot no longer holds a sprite.
bool Sprite_LoadUrlData(const char* url, const SpriteUrlLoad& load, const uint8_t* bytes, size_t size);

// A copy of a sprite in a new slot, with frame bitmaps and textures of its own when they can be read
// back from the texture pages; -1 for a slot outside the table or an empty one.
int32_t Sprite_Duplicate(int32_t index);
// Copies the source sprite over the destination (an empty destination slot gets a new sprite).
bool Sprite_Assign(int32_t destination, int32_t source);
// Deletes the slot's sprite and name; the slot stays. False outside the table or for an empty slot.
bool Sprite_Delete(int32_t index);
// Every instance of the current room (active and deactivated) showing the sprite gets its bounding box
// marked stale and its collision entry refreshed.
void Sprite_RefreshInstanceBounds(int32_t index);
