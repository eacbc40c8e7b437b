// CSprite: the sprite resource. An ordered list of frames with a common size, an origin, a bounding box
// and optional per-frame collision masks, of one of three kinds: bitmap (frames are images on texture
// pages), vector or skeleton.
//
// Sprites read from the game data file keep pointers into the file image: their frames' texture-page
// items and their packed collision masks, which are decoded on the first collision test. Masks are
// byte-per-pixel (1 solid, 0 empty), width x height bytes row-major; the mask of frame f is
// mask (f mod mask count), wrapped to be non-negative.
//
// The collision tests work in room pixels: the caller passes the instance's position rounded to
// integers, its scale and angle (degrees) and its bounding box in room pixels (inclusive); each test
// maps room pixels back into the frame and reads the mask.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/texture_pages.h"

class CBitmap32;
class TBitmap;
class CInstance;
class CNineSliceData;
class CSequence;
class Sprite_GCProxy;
struct VectorData;
struct VectorObject;
struct VectorItem;

// An inclusive pixel rectangle.
struct SpriteRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The nine-slice words of a sprite record: insets, the enabled flag and five tile modes.
struct SpriteNineSliceWords {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {};
};

enum SpriteKind : int32_t { kSpriteBitmap = 0, kSpriteVector = 1, kSpriteSkeleton = 2 };
inline constexpr int32_t kSkeletonFrameCount = 2147483647;

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Empties the sprite and restores its defaults: box 0, size 1 x 1, remove back, preload and
    // precise set, smooth cleared, mode 0, origin 0, no frames, entries, masks or frame sequence, kind
    // bitmap. Playback speed and type, rotated rectangle, separate masks, vector-from-chunk and the
    // packed-mask fields are kept.
    void Free();

    // ---- bounding box -------------------------------------------------------------------------------
    // The largest distance from the origin to a frame corner, each rounded up.
    static int32_t CullRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin);
    // Culling radius and bounding box by mode: a vector sprite's box is its timeline's bounds; a bitmap
    // sprite in mode 0 takes the opaque pixels of its frames, read back from the texture pages when it
    // has no frame bitmaps.
    void UpdateBoundingBox();
    // Stored only in mode 2.
    void SetBoundingBox(const SpriteRect& box);
    // Modes 0, 1 and 2 only; a change recomputes the box.
    void SetBoundingBoxMode(int32_t mode);

    // ---- masks --------------------------------------------------------------------------------------
    // Masks by shape from the frame bitmaps: kind 0 precise (alpha above tolerance), 1 rectangle,
    // 2 ellipse, 3 diamond. `tolerance` is compared with the alpha byte in the top 8 bits.
    void BuildCollisionMasks(bool separate, int32_t bboxMode, const SpriteRect& box, int32_t maskKind,
                             uint32_t tolerance);
    // Cuts an owned entry down to its frame's pixels with non-zero alpha.
    void TrimEntry(int32_t frame);
    // One mask per frame from alpha, for a precise sprite made from pixels.
    void BuildDefaultMasks();
    // Decodes the packed masks of the game data file once.
    void DecodeChunkMasks();
    // Masks from run-length data: each byte b is (b & 0x7F) + 1 pixels of value b >> 7.
    void DecodeRunLengthMasks(const uint8_t* const* data, const int32_t* lengths, int32_t count);
    void FreeMasks();
    static void FillMask(const std::vector<uint8_t>* other, std::vector<uint8_t>& target, const CBitmap32* frame,
                         int32_t width, int32_t height, const SpriteRect& box, int32_t maskKind, uint32_t tolerance);

    // ---- collision tests ----------------------------------------------------------------------------
    bool CollisionPoint(int32_t frame, const SpriteRect& instanceBox, int32_t x, int32_t y, float xscale,
                        float yscale, float angle, int32_t px, int32_t py);
    bool CollisionRectangle(int32_t frame, const SpriteRect& instanceBox, int32_t x, int32_t y, float xscale,
                            float yscale, float angle, const SpriteRect& rect);
    bool CollisionEllipse(int32_t frame, const SpriteRect& instanceBox, int32_t x, int32_t y, float xscale,
                          float yscale, float angle, const SpriteRect& ellipse);
    bool CollisionLine(int32_t frame, const SpriteRect& instanceBox, int32_t x, int32_t y, float xscale,
                       float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool CollisionSprite(int32_t frame, const SpriteRect& instanceBox, int32_t x, int32_t y, float xscale,
                         float yscale, float angle, CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                         int32_t otherX, int32_t otherY, float otherXscale, float otherYscale, float otherAngle);

    // The mask used for a frame; null when masks are not built.
    const std::vector<uint8_t>* MaskFor(int32_t frame) const;

    // ---- loading, copying and changing frames -------------------------------------------------------
    // Loads a sprite image file, read whole from the save area when it is there, else from the program
    // folder: JPEG and GIF by their first bytes, anything else (and data a matching decoder refuses) as
    // PNG. The strip is cut into `frames` frames (at least 1) across. False, the sprite untouched, when
    // the file is missing or does not decode.
    bool LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool preload,
                      int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // Image bytes in memory, told apart as LoadFromFile tells a file's bytes apart.
    bool LoadFromImageData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    bool LoadFromJPEGData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                          bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    bool LoadFromGIFData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    bool LoadFromPNGData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // RGBA pixels (bytes red, green, blue, alpha) as a strip of frames; then textures, entries, the
    // bounding box and the default masks.
    bool LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBack, bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // A one-frame sprite from grabbed surface pixels.
    void CreateFromSurface(TBitmap& image, bool precise, bool removeBack, bool smooth, bool preload,
                           int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // Appends grabbed surface pixels as a frame, resized to the sprite's size.
    void AddFrameFromSurface(TBitmap& image, bool removeBack, bool smooth, bool plainCopy);
    // Appends copies of the source's frames (both need frame bitmaps, else a runtime error).
    void MergeFrames(const CSprite& source);
    // A copy of a bitmap sprite (nothing for a source of another kind).
    void Assign(const CSprite& source);
    // Each frame's alpha becomes at most the brightness of the source frame (frame mod its count).
    void SetAlphaFromSprite(const CSprite& source);
    // Rebuilds one frame bitmap per frame from the texture pages; false when a frame cannot be read.
    bool ExtractFrameBitmaps();
    // A 32-bit copy of a frame bitmap; null outside the frames or without bitmaps.
    std::unique_ptr<TBitmap> GetFrameBitmap(int32_t frame) const;

    // ---- textures and texture-page entries -----------------------------------------------------------
    // One texture per frame bitmap (none while the sprite has entries it does not own).
    void CreateTextures();
    // Every texture id >= 0 is freed and becomes -1; the array stays.
    void FreeTextures();
    // One owned entry per frame bitmap covering the whole bitmap on its texture (none while the sprite
    // has entries it does not own).
    void BuildTPEntries();
    // The texture value scripts get for a frame (wrapped): the handle of its entry when the sprite has
    // entries, else its texture id; -1 for a vector sprite or a sprite without frames.
    int32_t GetTexture(int32_t frame) const;
    // Entry i, or null (no entries, index outside them, or a frame without one).
    TexturePageEntry* Entry(int32_t i) const;
    // Entries that point into the game data image.
    bool HasForeignEntries() const { return !entries.empty() && !ownsEntries; }
    // Frees the entries BuildTPEntries made (forgetting their texture handles).
    void FreeOwnedEntries();
    // A frame number wrapped into 0 .. frame count - 1 (0 without frames).
    int32_t WrapFrame(int64_t frame) const;

    // ---- drawing ------------------------------------------------------------------------------------
    // Frames wrap (remainder plus the frame count when negative). Colours are engine colours with -1
    // (0xFFFFFFFF) meaning white; angles are degrees. Draw and DrawInstance skip a sprite whose culling
    // circle lies wholly outside the view bounds (unless the depth test, the cull bypass or a
    // perspective camera says otherwise); the simple forms test the unscaled circle.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // Image index, position, scale, angle, blend and alpha of the instance.
    void DrawInstance(CInstance* instance);
    // Unscaled at (x, y) in the draw colour and alpha.
    void DrawSimple(int32_t frame, float x, float y);
    void DrawInstanceSimple(CInstance* instance);
    // A rectangle of the frame with four corner colours (top-left, top-right, bottom-right,
    // bottom-left). Bitmap sprites only; a nine-slice sprite raises a runtime error. Unless the cull
    // bypass or a perspective camera says otherwise, nothing is drawn when the circle
    // GeneralCullCircle gives lies wholly outside the view bounds.
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha);
    // The circle DrawGeneral tests against the view bounds for a rectangle of width x height drawn at
    // (x, y) with these scales and angle: its centre and radius.
    struct CullCircle {
        float x, y, r;
    };
    static CullCircle GeneralCullCircle(float width, float height, float x, float y, float xscale, float yscale,
                                        float angle);
    // A rectangle of the frame, unrotated. Bitmap sprites only; nine-slice raises a runtime error.
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    // The frame on four free corners (1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left); only
    // sprites with entries draw.
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    // The frame scaled to width x height with its top-left at (x, y); nothing for a size <= 0.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    // The frame repeated over an area.
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

    // ---- vector sprites ------------------------------------------------------------------------------
    // Reads vector data (a SPRT record's payload after its entries, or a ".pls" file) with the given
    // origin: items, timeline and collision masks, then size, bounding box and frame count. False with
    // `error` set (and the vector data dropped) for no data or data that overruns.
    bool ReadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin, std::string* error);
    // A ".pls" file, read whole from the save area, else the program folder; the kind becomes vector.
    // False when the file is missing or its data does not read (the message goes to the debug console).
    bool LoadVectorSpriteFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    void FreeVectorData();
    // The vector timeline's bounds as a box, each truncated; false without vector data.
    bool VectorTimelineBox(SpriteRect* box) const;
    // One frame of the vector art (frames wrap), masking with the stencil buffer for clip depths.
    void DrawVectorFrame(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
    // The frame repeated over an area, as DrawTiled.
    void DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);

    // ---- nine-slice ---------------------------------------------------------------------------------
    // Attaches a nine-slice object (the sprite owns it while the collector is not running; otherwise the
    // collector does and a Sprite_GCProxy keeps it reachable), or detaches with null.
    void SetNineSlice(CNineSliceData* data);
    CNineSliceData* GetNineSlice() const { return nineSliceData; }
    // Whether drawing goes through the nine-slice grid.
    bool NineSliceEnabled() const;

    // ---- fields -------------------------------------------------------------------------------------
    std::vector<int32_t> textureIds;                        // one per frame made from the bitmaps; -1 freed
    std::vector<std::unique_ptr<TexturePageEntry>> ownedEntries; // built by BuildTPEntries
    bool ownsEntries = false;                               // entries point at ownedEntries
    CNineSliceData* nineSliceData = nullptr;
    // The frame sequence the game data embeds in the record (in no slot of the sequence table, which
    // keeps it alive among its held sequences); null without one.
    CSequence* frameSequence = nullptr;
    Sprite_GCProxy* gcProxy = nullptr;
    std::vector<std::vector<uint8_t>> masks;               // mask count = masks.size()
    std::vector<std::unique_ptr<CBitmap32>> frameBitmaps;  // empty for sprites from the game data file
    std::vector<const uint8_t*> entries;                   // texture-page items: in the file image (not
                                                           // owned) or ownedEntries' records
    const uint8_t* chunkMaskBits = nullptr;                // packed masks in the file image
    int32_t chunkMaskCount = 0;
    const char* name = nullptr;                            // owned by the sprite table
    std::unique_ptr<VectorData> vector;                   // vector sprites only
    SpriteNineSliceWords nineSlice;
    bool hasNineSlice = false;
    int32_t bboxMode = 0;
    SpriteRect bbox;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t cullRadius = 0;
    int32_t index = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    int32_t kind = kSpriteBitmap;
    bool vectorFromChunk = false;
    bool precise = true;
    bool rotatedRectangle = false;
    bool masksBuilt = false;
    bool removeBack = true;
    bool smooth = false;
    bool preload = true;
    bool separateMasks = true;
};

// A new nine-slice object holding a sprite record's nine-slice words.
CNineSliceData* NineSlice_FromWords(const SpriteNineSliceWords& words);

// Whether CSprite::DrawGeneral tests its rectangles against the view bounds now: the cull bypass is
// off and no perspective camera is active.
bool Sprite_GeneralDrawsCull();

// The sprite module's step in the engine's shutdown order; it has nothing to release.
void Sprite_ShutdownHook();
