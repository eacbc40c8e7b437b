/*
 * Keeps sprites in numbered slots, with a parallel list of names and a hash map that leads from a
 * name back to its slot. Adding appends and deleting only empties, so an index handed out earlier
 * keeps its slot until the table is reset. An added file is loaded into its new slot, the sprite
 * is stamped with index and name, and the name enters the map last, so a failed load can drop the
 * slot without leaving a trace in the map. Static initialisers hand collision tests, sprite facts
 * and frame counts to other code as functions that look the sprite up by index.
 */
#include "engine/render/sprite_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/name_hash_map.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/world/collision_tree.h"
#include "engine/world/layer_animation.h"
#include "engine/storage/save_area.h"
#include "engine/world/instance_state.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

struct SpriteTable {
    // Runs in parallel with names: both vectors grow, shrink and resize together. A sprite sits
    // behind its own pointer, so its address holds while the vector grows.
    std::vector<std::unique_ptr<CSprite>> sprites;
    // Each text has its own allocation because Stamp, Sprite_GetName and the map inserts hand out
    // its c_str() pointer. A short std::string can keep its characters inside itself, so strings
    // stored directly in the vector would move them on growth and leave those pointers dangling.
    std::vector<std::unique_ptr<std::string>> names; // null: an empty slot
    NameHashMap nameMap;
};

// Built on first use, so static initialisers in other files can reach the table before this file's
// own have run.
SpriteTable& Table() {
    static SpriteTable table;
    return table;
}

// Copies plain values out, so the receiver needs no CSprite. On false nothing in *out has been
// written.
bool FactsOf(int32_t index, SpriteFacts* out) {
    const CSprite* s = Sprite_Data(index);
    if (!s) return false;
    out->width = s->width;
    out->height = s->height;
    out->xOrigin = s->xOrigin;
    out->yOrigin = s->yOrigin;
    out->frameCount = s->frameCount;
    out->skeleton = s->kind == kSpriteSkeleton;
    out->boxLeft = s->bbox.left;
    out->boxTop = s->bbox.top;
    out->boxRight = s->bbox.right;
    out->boxBottom = s->bbox.bottom;
    out->precise = s->precise;
    out->rotatedRectangle = s->rotatedRectangle;
    out->playbackSpeed = s->playbackSpeed;
    out->playbackSpeedType = s->playbackSpeedType;
    return true;
}

// An empty or unknown slot counts as no hit, here and in the shape tests below.
bool MaskContainsPoint(int32_t index, int32_t frame, const InstanceBounds& box, int32_t x, int32_t y, float xscale,
                       float yscale, float angle, int32_t px, int32_t py) {
    CSprite* s = Sprite_Data(index);
    return s && s->CollisionPoint(frame, SpriteRect{box.left, box.top, box.right, box.bottom}, x, y, xscale, yscale,
                                  angle, px, py);
}

SpriteRect RectOf(const InstanceBounds& b) { return SpriteRect{b.left, b.top, b.right, b.bottom}; }

bool MaskOverlapsRectangle(const SpriteMaskPlacement& p, const InstanceBounds& rect) {
    CSprite* s = Sprite_Data(p.sprite);
    return s && s->CollisionRectangle(p.frame, RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, RectOf(rect));
}

bool MaskOverlapsEllipse(const SpriteMaskPlacement& p, const InstanceBounds& rect) {
    CSprite* s = Sprite_Data(p.sprite);
    return s && s->CollisionEllipse(p.frame, RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, RectOf(rect));
}

bool MaskOverlapsLine(const SpriteMaskPlacement& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CSprite* s = Sprite_Data(p.sprite);
    return s && s->CollisionLine(p.frame, RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
}

bool MaskOverlapsSprite(const SpriteMaskPlacement& p, const SpriteMaskPlacement& o) {
    CSprite* s = Sprite_Data(p.sprite);
    CSprite* other = Sprite_Data(o.sprite);
    return s && other &&
           s->CollisionSprite(p.frame, RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, other, o.frame,
                              RectOf(o.box), o.x, o.y, o.xscale, o.yscale, o.angle);
}

// Takes the name of a slot out of the map, when the map's entry for it names this slot (an equal name
// entered later by another slot belongs to that slot).
void ForgetName(SpriteTable& t, size_t i) {
    if (!t.names[i]) return;
    // Example: slots 2 and 5 share a name and 5 was entered later, so the entry's value is 5.
    // Forgetting slot 2 leaves the entry alone, and the name still finds 5.
    const int32_t position = t.nameMap.Find(t.names[i]->c_str());
    if (position >= 0 && t.nameMap.EntryAt(position).value == static_cast<int32_t>(i)) t.nameMap.RemoveAt(position);
}

// Gives the slot a copy of the name (or none) and enters it in the map when asked. The map never keeps
// a key that points at a freed text.
void SetName(SpriteTable& t, size_t i, const char* name, bool enter) {
    // An unchanged name keeps its text, so pointers already given out stay good. Otherwise the map
    // entry must go first, since ForgetName looks it up by the old text, which the assignment then
    // frees.
    if (!(t.names[i] && name && *t.names[i] == name)) {
        ForgetName(t, i);
        t.names[i] = name ? std::make_unique<std::string>(name) : nullptr;
    }
    if (t.names[i] && enter) t.nameMap.Insert(t.names[i]->c_str(), static_cast<int32_t>(i));
}

// Stores the slot's index and name into its sprite.
void Stamp(SpriteTable& t, size_t i) {
    CSprite* s = t.sprites[i].get();
    if (!s) return;
    s->index = static_cast<int32_t>(i);
    s->name = t.names[i] ? t.names[i]->c_str() : nullptr;
}

// A new last slot named "__newsprite<index>" holding a new sprite; the name is not entered yet.
size_t Append(SpriteTable& t) {
    // The size before the push is the new index, for example 3 when slots 0 to 2 exist. Deleted
    // slots still count, so their indices are not handed out again.
    const size_t i = t.sprites.size();
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", static_cast<int32_t>(i));
    t.sprites.push_back(std::make_unique<CSprite>());
    t.names.push_back(std::make_unique<std::string>(name));
    return i;
}

// Takes the last slot off again (its name was never entered).
void Unappend(SpriteTable& t) {
    // Valid only while the slot from Append is still the last one, and before its name goes into
    // the map, because no map entry is removed here.
    t.sprites.pop_back();
    t.names.pop_back();
}

SpriteUrlLoader g_UrlLoader = nullptr;

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool IsVectorFile(const char* name) {
    const size_t n = std::strlen(name);
    // Keeps name + n - 4 from pointing before the text. Below, OR with 0x20 turns an ASCII capital
    // into its small letter ('P' 0x50 into 'p' 0x70), so "a.PLS" matches as well as "a.pls".
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 's';
}

// A skeleton sprite's count comes from its skeleton data instead of the frameCount field; an empty
// slot counts as 0 frames.
int32_t FrameCountOf(int32_t index) {
    const CSprite* s = Sprite_Data(index);
    if (!s) return 0;
    return s->kind == kSpriteSkeleton ? Skeleton_DefaultFrameCount(*s) : s->frameCount;
}

// The comma operator runs the installers during static initialisation, and the final true only
// gives the constant a value to store.
[[maybe_unused]] const bool s_factsInstalled =
    (Sprite_SetFactsProvider(FactsOf), Sprite_SetMaskPointTest(MaskContainsPoint),
     Sprite_SetMaskShapeTests({MaskOverlapsRectangle, MaskOverlapsEllipse, MaskOverlapsLine, MaskOverlapsSprite}), true);
[[maybe_unused]] const bool s_frameCounterInstalled = (Layers_SetSpriteFrameCounter(FrameCountOf), true);

} // namespace

void Sprite_Init() {
    Spine_ClearErrors();
    SpriteTable& t = Table();
    // Sprites go before names because a stamped sprite holds a pointer to its name's text.
    t.sprites.clear();
    t.names.clear();
    t.nameMap.Init();
}

void Sprite_FreeAll() { Sprite_Init(); }

void Sprite_ResetSlots(uint32_t count) {
    Sprite_Init();
    SpriteTable& t = Table();
    // resize fills both vectors with null pointers, so the new slots count in Sprite_Number but
    // hold no sprite until Sprite_FillSlot supplies one.
    t.sprites.resize(count);
    t.names.resize(count);
}

bool Sprite_FillSlot(int32_t index, std::unique_ptr<CSprite> sprite, const char* name) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.sprites.size()) return false;
    const size_t i = static_cast<size_t>(index);
    // The name is set before Stamp, which takes the pointer to its text.
    SetName(t, i, name ? name : "", true);
    t.sprites[i] = std::move(sprite);
    Stamp(t, i);
    return true;
}

CSprite* Sprite_Data(int32_t index) {
    SpriteTable& t = Table();
    // The sign is tested before the cast, which would turn a negative index into a huge unsigned
    // number.
    if (index < 0 || static_cast<size_t>(index) >= t.sprites.size()) return nullptr;
    return t.sprites[static_cast<size_t>(index)].get();
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

int32_t Sprite_Find(const char* name) { return name ? Table().nameMap.FindValue(name) : -1; }

const char* Sprite_GetName(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.names.size() || !t.names[static_cast<size_t>(index)])
        return "<undefined>";
    return t.names[static_cast<size_t>(index)]->c_str();
}

// Counts empty slots too, so it is the bound for a loop over indices and also the index the next
// added sprite gets.
int32_t Sprite_Number() { return static_cast<int32_t>(Table().sprites.size()); }

int32_t Sprite_CountUsed() {
    int32_t used = 0;
    for (const auto& s : Table().sprites) used += s ? 1 : 0;
    return used;
}

void Sprite_PrepareTextures() {
    for (const auto& s : Table().sprites) {
        if (!s) continue;
        // Textures come first because BuildTPEntries writes their ids into the entries.
        s->CreateTextures();
        s->BuildTPEntries();
    }
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool,
                   int32_t xOrigin, int32_t yOrigin) {
    if (!name) return -1;
    SpriteTable& t = Table();
    if (IsUrl(name)) {
        if (!g_UrlLoader) return -1;
        // The slot must exist before the loader is called, because the load carries its index. If
        // the loader refuses, the slot is taken off again and the next sprite added gets the same
        // index.
        const size_t i = Append(t);
        const SpriteUrlLoad load{static_cast<int32_t>(i), frames, xOrigin, yOrigin, precise, removeBack, smooth};
        if (!g_UrlLoader(name, load)) {
            Unappend(t);
            return -1;
        }
        Stamp(t, i);
        t.nameMap.Insert(t.names[i]->c_str(), static_cast<int32_t>(i));
        return static_cast<int32_t>(i);
    }
    const size_t i = Append(t);
    CSprite& s = *t.sprites[i];
    // The load runs on the sprite already in its slot. Since the name is not in the map yet, a
    // failure needs nothing undone beyond Unappend.
    const bool loaded = IsVectorFile(name) ? s.LoadVectorSpriteFile(name, xOrigin, yOrigin)
                                           : s.LoadFromFile(name, frames, precise, removeBack, smooth, true, xOrigin,
                                                            yOrigin, !removeBack);
    if (!loaded) {
        Unappend(t);
        return -1;
    }
    Stamp(t, i);
    t.nameMap.Insert(t.names[i]->c_str(), static_cast<int32_t>(i));
    return static_cast<int32_t>(i);
}

void Sprite_SetUrlLoader(SpriteUrlLoader loader) { g_UrlLoader = loader; }

bool Sprite_LoadUrlData(const char* url, const SpriteUrlLoad& load, const uint8_t* bytes, size_t size) {
    // The slot may have been emptied while the download ran; the data is then dropped without a
    // message.
    CSprite* sprite = Sprite_Data(load.index);
    if (!sprite) return false;
    const bool loaded = sprite->LoadFromImageData(bytes, size, load.frames, load.precise, load.removeBack, load.smooth,
                                                  load.xOrigin, load.yOrigin, !load.removeBack);
    if (!loaded) DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    // This and the refresh run after a failed decode as well.
    Stamp(Table(), static_cast<size_t>(load.index));
    Sprite_RefreshInstanceBounds(load.index);
    return loaded;
}

int32_t Sprite_AddEmpty() {
    SpriteTable& t = Table();
    const size_t i = Append(t);
    Stamp(t, i);
    t.nameMap.Insert(t.names[i]->c_str(), static_cast<int32_t>(i));
    return static_cast<int32_t>(i);
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool, int32_t xOrigin, int32_t yOrigin) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.sprites.size() || !name) return false;
    if (IsUrl(name)) {
        const size_t i = static_cast<size_t>(index);
        // An empty slot gets a sprite at once, since Sprite_LoadUrlData drops data for a slot
        // without one. An existing sprite is left as it is until the data arrives.
        if (!t.sprites[i]) {
            t.sprites[i] = std::make_unique<CSprite>();
            Stamp(t, i);
        }
        if (g_UrlLoader) g_UrlLoader(name, {index, frames, xOrigin, yOrigin, precise, removeBack, smooth});
        return false;
    }
    // Checked before the slot is touched, so a missing file does not leave a new sprite in an
    // empty slot.
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return false;
    const size_t i = static_cast<size_t>(index);
    if (!t.sprites[i]) t.sprites[i] = std::make_unique<CSprite>();
    bool loaded = false;
    if (IsVectorFile(name)) {
        // A vector file is read into a new sprite, which takes the slot only when it loads.
        auto fresh = std::make_unique<CSprite>();
        loaded = fresh->LoadVectorSpriteFile(name, xOrigin, yOrigin);
        if (loaded) t.sprites[i] = std::move(fresh);
    } else {
        loaded = t.sprites[i]->LoadFromFile(name, frames, precise, removeBack, smooth, true, xOrigin, yOrigin,
                                            !removeBack);
    }
    // Needed after a vector load, because the fresh sprite that took the slot has not been given
    // its index and name yet.
    Stamp(t, i);
    if (t.names[i]) t.nameMap.Insert(t.names[i]->c_str(), index);
    Sprite_RefreshInstanceBounds(index);
    return loaded;
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Data(index);
    if (!source) return -1;
    SpriteTable& t = Table();
    // source stays valid although Append may reallocate the vector: only the owning pointers move,
    // not the sprites.
    const size_t i = Append(t);
    CSprite& copy = *t.sprites[i];
    copy.Assign(*source);
    // Only a copy without frame bitmaps is rebuilt. If they cannot be read back, it stays as
    // Assign left it.
    if (copy.frameBitmaps.empty() && copy.ExtractFrameBitmaps()) {
        // The old entries are copied by value, because the rebuild replaces them while their sizes
        // are still needed for the scale.
        std::vector<TexturePageEntry> saved;
        for (int32_t f = 0; f < copy.frameCount; ++f) {
            const TexturePageEntry* e = copy.Entry(f);
            saved.push_back(e ? *e : TexturePageEntry{});
        }
        // CreateTextures and BuildTPEntries both return early while HasForeignEntries holds, so
        // entries the copy does not own are dropped first.
        if (!copy.ownsEntries) copy.entries.clear();
        copy.CreateTextures();
        copy.BuildTPEntries();
        for (int32_t f = 0; f < copy.frameCount && static_cast<size_t>(f) < saved.size(); ++f) {
            TexturePageEntry* e = copy.Entry(f);
            if (!e) continue;
            // The page's scale: target width over source width. A zero source width, or a page that
            // shows the frame larger than its target, counts as scale one.
            const TexturePageEntry& old = saved[static_cast<size_t>(f)];
            // The cast cuts off the fraction: target 64 over source 32 gives 2, 48 over 32 gives
            // 1, and 20 over 32 gives 0, which is raised to 1 below.
            int32_t scale = old.sourceWidth > 0 ? static_cast<int32_t>(static_cast<float>(old.targetWidth) /
                                                                       static_cast<float>(old.sourceWidth))
                                                : 1;
            if (scale < 1) scale = 1;
            // The rebuilt entry has the plain bitmap size, so the scale is applied again: 32 by 16
            // at scale 2 becomes 64 by 32. The height uses the ratio taken from the widths.
            const int16_t w = static_cast<int16_t>(e->targetWidth * scale);
            const int16_t h = static_cast<int16_t>(e->targetHeight * scale);
            e->targetWidth = e->boundingWidth = w;
            e->targetHeight = e->boundingHeight = h;
        }
    }
    Stamp(t, i);
    t.nameMap.Insert(t.names[i]->c_str(), static_cast<int32_t>(i));
    return static_cast<int32_t>(i);
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    SpriteTable& t = Table();
    const CSprite* from = Sprite_Data(source);
    if (!from || destination < 0 || static_cast<size_t>(destination) >= t.sprites.size()) return false;
    const size_t i = static_cast<size_t>(destination);
    // from stays valid here: an empty destination cannot be the source slot, which holds a sprite.
    if (!t.sprites[i]) t.sprites[i] = std::make_unique<CSprite>();
    t.sprites[i]->Assign(*from);
    // Gives the sprite the destination's own index and name, whatever Assign brought along from
    // the source.
    Stamp(t, i);
    return true;
}

bool Sprite_Delete(int32_t index) {
    SpriteTable& t = Table();
    if (!Sprite_Data(index)) return false;
    const size_t i = static_cast<size_t>(index);
    t.sprites[i]->Free();
    t.sprites[i].reset();
    // ForgetName needs the text to find the map entry, so the name is reset only afterwards.
    ForgetName(t, i);
    t.names[i].reset();
    return true;
}

void Sprite_RefreshInstanceBounds(int32_t index) {
    // Deactivated instances are included, or they could come back with a box measured for the old
    // picture.
    for (InstanceListKind list : {InstanceListKind::RoomActive, InstanceListKind::RoomDeactivated}) {
        const int32_t count = InstanceList_Count(list);
        for (int32_t k = 0; k < count; ++k) {
            auto* instance = static_cast<CInstance*>(InstanceList_At(list, k));
            if (!instance || instance->spriteIndex != index) continue;
            instance->flags |= kInstanceFlagBoundsStale;
            Instance_MarkCollisionDirty(instance);
        }
    }
}
