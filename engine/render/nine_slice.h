// Nine-slice settings of a bitmap sprite: four insets (left, top, right, bottom) cut each frame into a
// 3 x 3 grid, so that a sprite drawn larger than its frame keeps its corners at their size and
// stretches, repeats, mirrors, places once or hides the edges and the centre.
//
// CNineSliceData is a script object (object type 20, class "NineSlice") that the collector owns; a
// sprite it is attached to keeps it reachable through its Sprite_GCProxy. Its script properties are
// "left", "top", "right", "bottom", "enabled" and "tilemode" (an array of five modes, indexed 0 left,
// 1 top, 2 right, 3 bottom, 4 centre): native properties of the shared prototype "NineSlicePrototype"
// (engine/core/script/native_property.h), so a script's `ns.left`, `ns.tilemode[2]` and their writes
// go through GetProperty and SetProperty.
//
// Tile modes: 0 stretch, 1 repeat, 2 mirror, 3 one unscaled tile, 4 hidden. The corners are always
// stretched (drawn at their size); the top edge uses mode 1, the left edge 0, the centre 4, the right
// edge 2, the bottom edge 3.
//
// Drawing with every mode 0 writes 54 vertices (nine cells of two triangles) straight into the batch;
// any other mode builds the cell tiles once per (size, frame, sprite) into a cache of triangles, which
// later draws reuse until the key or the settings change.
//
// Main thread only; the collector may free the object on its own thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object_base.h"

class CSprite;

inline constexpr int32_t kNineSliceStretch = 0;
inline constexpr int32_t kNineSliceRepeat = 1;
inline constexpr int32_t kNineSliceMirror = 2;
inline constexpr int32_t kNineSliceBlank = 3;
inline constexpr int32_t kNineSliceHide = 4;
inline constexpr int32_t kNineSliceTileModeCount = 5;
// Indices of the tile modes.
inline constexpr int32_t kNineSliceLeft = 0, kNineSliceTop = 1, kNineSliceRight = 2, kNineSliceBottom = 3,
                         kNineSliceCentre = 4;

class CNineSliceData : public PLObjectBase {
public:
    // Insets 0, disabled, every mode stretch, the cache dirty; registered with the collector.
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;

    // ---- script properties --------------------------------------------------------------------------
    // Property ids, in the order they are registered.
    enum Property : int32_t { kLeft = 0, kTop, kRight, kBottom, kEnabled, kTileMode, kPropertyCount };
    static const char* PropertyName(int32_t property);
    // Reads a property; index kNoArrayIndex (INT32_MIN) when the script gave none. False after raising
    // the runtime error of a wrong index.
    bool GetProperty(int32_t property, int32_t index, RValue* out);
    // Writes a property, as GetProperty. Insets and modes mark the cache dirty, "enabled" does not.
    bool SetProperty(int32_t property, int32_t index, const RValue* value);

    // Sets the insets (marks the cache dirty).
    void SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Sets one tile mode as stored (marks the cache dirty).
    void SetTileMode(int32_t which, int32_t mode);

    // ---- drawing ------------------------------------------------------------------------------------
    // Draws one frame of the sprite into a rectangle of width x height whose origin point (the sprite's
    // origin scaled to the rectangle) lies at (x, y), turned by angle degrees about it. False, drawing
    // nothing, when the sprite is missing, not a bitmap sprite, has no frames, or its texture is gone.
    bool Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
              const CSprite* sprite);
    bool DrawTiled(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                   int32_t frame, const CSprite* sprite);
    // Rebuilds the cached triangles for (width, height, frame, sprite).
    void BuildTiledGeometry(float width, float height, int32_t frame, const CSprite* sprite);
    bool DrawCachedGeometry(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite);

    // ---- fields -------------------------------------------------------------------------------------
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[kNineSliceTileModeCount] = {};
    bool dirty = true;
    // The key of the cached geometry and the scaled origin it was built with.
    float cachedWidth = 0, cachedHeight = 0;
    int32_t cachedSpriteIndex = 0, cachedFrame = 0;
    float scaledOriginX = 0, scaledOriginY = 0;
    // Cached triangle vertices: positions relative to the drawn rectangle's top-left, and texture
    // coordinates (equal counts).
    struct Point {
        float x, y;
    };
    std::vector<Point> positions;
    std::vector<Point> uvs;
};

// Keeps a sprite's nine-slice object reachable: sits in the object container while the sprite has one
// attached, and marks the object whenever it is marked itself.
class Sprite_GCProxy : public PLObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* owner);
    // A proxy freed while its sprite still holds it (the collector tearing everything down) lets the
    // sprite forget it and the nine-slice object that goes with it.
    ~Sprite_GCProxy() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;
    CSprite* sprite;
};
