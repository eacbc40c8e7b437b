/*
 * Draws a sprite frame at another size by cutting it into three by three cells at four insets, so
 * that the corners keep their size while the edges and the centre fill the rest. When all tile
 * modes are stretch, Draw writes nine quads directly. Otherwise DrawTiled rebuilds a cached
 * triangle list if the size, frame, sprite or settings changed, and DrawCachedGeometry places it
 * with the current position, angle and colour. Scripts reach the insets and modes through native
 * properties, whose setters mark the cache dirty. Sprite_GCProxy ties the data's lifetime to the
 * garbage collector.
 */
#include "engine/render/nine_slice.h"

#include <algorithm>
#include <cmath>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/native_property.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/sprite.h"

namespace {

constexpr int kTriangleList = 4;

// The class's shared prototype, made by the first object's set-up.
PLObjectBase* g_nineSlicePrototype = nullptr;

// The type tag decides whether the cast is allowed; null and objects of another type give null.
CNineSliceData* AsNineSlice(PLObjectBase* object) {
    return object && object->objectType == OBJECT_TYPE_NINE_SLICE ? static_cast<CNineSliceData*>(object) : nullptr;
}

// The native property accessors of one property; on any other object they do nothing.
template <int32_t Property>
RValue& GetNineSliceProperty(PLObjectBase* self, PLObjectBase*, RValue& result, int argc, RValue** args) {
    // The property id is a template argument, so each property gets its own plain function for the
    // table. On a foreign object the result is returned as it came in.
    if (CNineSliceData* d = AsNineSlice(self)) d->GetProperty(Property, NativeProperty_GetterIndex(argc, args), &result);
    return result;
}
template <int32_t Property>
RValue& SetNineSliceProperty(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue** args) {
    // The setter also needs args, because the new value is read from args[0].
    if (CNineSliceData* d = AsNineSlice(self); d && args) d->SetProperty(Property, NativeProperty_SetterIndex(args), args[0]);
    return result;
}
template <int32_t Property>
constexpr NativePropertyEntry Entry(const char* name) {
    return {name, GetNineSliceProperty<Property>, SetNineSliceProperty<Property>};
}

// PropertyName indexes this table with the property id, so each entry must stand at the position
// of its constant.
constexpr NativePropertyEntry kProperties[CNineSliceData::kPropertyCount] = {
    Entry<CNineSliceData::kLeft>("left"),       Entry<CNineSliceData::kTop>("top"),
    Entry<CNineSliceData::kRight>("right"),     Entry<CNineSliceData::kBottom>("bottom"),
    Entry<CNineSliceData::kEnabled>("enabled"), Entry<CNineSliceData::kTileMode>("tilemode"),
};

// Which tile mode each cell (column c, row r) uses: the corners always stretch.
int32_t CellMode(const CNineSliceData& d, int c, int r) {
    // The order of the tests matters. Once corners are ruled out, column 0 or 2 can only be in the
    // middle row and row 2 only in the middle column, so the later tests check a single
    // coordinate.
    if (c != 1 && r != 1) return kNineSliceStretch;
    if (c == 1 && r == 0) return d.tileModes[kNineSliceTop];
    if (c == 0) return d.tileModes[kNineSliceLeft];
    if (c == 2) return d.tileModes[kNineSliceRight];
    if (r == 2) return d.tileModes[kNineSliceBottom];
    return d.tileModes[kNineSliceCentre];
}

// Where a frame's pixels come from: the page texture, the rectangle's place on it (px, py), the
// cropped area inside the frame (xo, yo, cw, ch) and one texel's size.
struct FrameSource {
    // The defaults of 0 serve frames with a texture of their own, for which SourceOf sets only the
    // cropped size and the texel size.
    GRTexture* texture = nullptr;
    float px = 0, py = 0, xo = 0, yo = 0, cw = 0, ch = 0;
    float texelWidth = 0, texelHeight = 0;
};

// Finds the pixels of frame i, which the callers have wrapped already. False when the frame has no
// page entry or its texture does not exist; out may then be partly filled and must not be used.
bool SourceOf(const CSprite& s, int32_t i, FrameSource* out) {
    int id = -1;
    if (!s.entries.empty()) {
        const TexturePageEntry* e = s.Entry(i);
        if (!e) return false;
        id = e->texture;
        out->px = e->sourceX;
        out->py = e->sourceY;
        out->xo = e->targetX;
        out->yo = e->targetY;
        out->cw = e->targetWidth;
        out->ch = e->targetHeight;
    } else {
        // A negative index turns into a huge size_t and fails the same test as one past the end,
        // so both give id -1.
        id = static_cast<size_t>(i) < s.textureIds.size() ? s.textureIds[static_cast<size_t>(i)] : -1;
        out->cw = static_cast<float>(s.width);
        out->ch = static_cast<float>(s.height);
    }
    if (!Texture_Exists(id)) return false;
    const TexturePage* page = Texture_GetPage(id);
    out->texture = page->texture;
    const GRTexture* t = page->texture;
    // The texture's real size is preferred; the page's texel size is used when there is no texture
    // or its size is 0.
    out->texelWidth = t && t->width > 0 ? 1.0f / static_cast<float>(t->width) : page->texelWidth;
    out->texelHeight = t && t->height > 0 ? 1.0f / static_cast<float>(t->height) : page->texelHeight;
    return true;
}

// The drawn size and the middle scales. Insets that fill the frame leave the middle without source
// pixels: its scale is 0 then, so that the corners keep their size and every position stays finite.
struct Layout {
    float W, H, hs, vs, originX, originY;
};

Layout LayoutOf(const CNineSliceData& d, const CSprite& s, float width, float height) {
    Layout l{};
    const float w0 = static_cast<float>(s.width), h0 = static_cast<float>(s.height);
    // The insets come from scripts and may be any int32, so they are added as floats, where the
    // sum cannot overflow.
    const float lr = static_cast<float>(d.left) + static_cast<float>(d.right);
    const float tb = static_cast<float>(d.top) + static_cast<float>(d.bottom);
    // The drawn size never goes below the two insets together, so the corners do not overlap. For
    // a sprite 48 wide with insets of 16, a width of 100 gives hs = (100 - 32) / (48 - 32) = 4.25,
    // while a width of 20 gives W = 32 and hs = 0.
    l.W = std::max(width, lr);
    l.H = std::max(height, tb);
    l.hs = w0 - lr != 0.0f ? (l.W - lr) / (w0 - lr) : 0.0f;
    l.vs = h0 - tb != 0.0f ? (l.H - tb) / (h0 - tb) : 0.0f;
    // The origin keeps its relative place: 24 of 48 becomes 50 at a drawn width of 100. The
    // division needs a sprite size above 0, which both callers check first.
    l.originX = static_cast<float>(s.xOrigin) * l.W / w0;
    l.originY = static_cast<float>(s.yOrigin) * l.H / h0;
    return l;
}

// Places points of the drawn rectangle: moved by (x, y) - scaled origin, or turned about the origin
// point by the angle first.
struct Placement {
    float x, y, ox, oy, c = 1, s = 0;
    bool rotate;
    Placement(float px, float py, float originX, float originY, float angle)
        : x(px), y(py), ox(originX), oy(originY), rotate(angle != 0.0f) {
        // At angle 0 the matrix is not built and At only adds, so unturned positions pick up no
        // rounding from a rotation.
        if (rotate) {
            float m[16];
            Matrix_BuildRotationZ(m, angle);
            c = m[0];
            s = m[4];
        }
    }
    void At(float px, float py, float* outX, float* outY) const {
        // Distances are taken from the origin, so the origin point itself lands on (x, y) at any
        // angle.
        const float dx = px - ox, dy = py - oy;
        if (rotate) {
            *outX = dx * c + dy * s + x;
            *outY = -dx * s + dy * c + y;
        } else {
            *outX = dx + x;
            *outY = dy + y;
        }
    }
};

// alpha x 255 truncated, 0 below 0 (and for NaN), 255 above 255.
uint32_t VertexColour(uint32_t colour, float alpha) {
    const float scaled = alpha * 255.0f;
    // The cast is reached only for values between 0 and 255, where it is defined: alpha 0.5 gives
    // 127.5 and so 127. The colour's own top byte is dropped to make room for the alpha.
    const uint32_t a = scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
    return a << 24 | (colour & 0xFFFFFFu);
}

} // namespace

// The type tag must be set for the property accessors to accept the object. Nothing else refers to
// the object yet, so the root scope protects it should the class set-up start a collection.
CNineSliceData::CNineSliceData() : PLObjectBase(0, VALUE_UNSET) {
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_NINE_SLICE;
    GCRootScope root(this);
    PLObjectBase_SetupNativeClass(this, &g_nineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties,
                                  kPropertyCount);
}

CNineSliceData::~CNineSliceData() = default;

void CNineSliceData::Free(bool keepMap) {
    // The slots are released while the object is still intact. As it then deletes itself, it must
    // live on the heap and must not be touched after this call.
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void CNineSliceData::FreeOnThread(bool keepMap, void* deferList) {
    // Same order as Free, but the slot release gets the list it was handed instead of null.
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

const char* CNineSliceData::PropertyName(int32_t property) {
    // An unknown id gives an empty string, not null, so the result can be used as text without a
    // test.
    return property >= 0 && property < kPropertyCount ? kProperties[property].name : "";
}

bool CNineSliceData::GetProperty(int32_t property, int32_t index, RValue* out) {
    // Only tilemode is an array. An index on another property is an error, and out is left
    // unwritten.
    if (property != kTileMode && index != kNoArrayIndex) {
        Error_Runtime("trying to index a property which is not an array");
        return false;
    }
    switch (property) {
    case kLeft: *out = RValue_MakeReal(left); return true;
    case kTop: *out = RValue_MakeReal(top); return true;
    case kRight: *out = RValue_MakeReal(right); return true;
    case kBottom: *out = RValue_MakeReal(bottom); return true;
    case kEnabled: *out = RValue_MakeReal(enabled ? 1.0 : 0.0); return true;
    case kTileMode:
        // Without an index the script gets an array built from copies of the modes, so changing
        // that array does not change this object.
        if (index == kNoArrayIndex) {
            double modes[kNineSliceTileModeCount];
            for (int k = 0; k < kNineSliceTileModeCount; ++k) modes[k] = tileModes[k];
            Array_SetRealsResult(*out, modes, kNineSliceTileModeCount);
            return true;
        }
        // The unsigned cast folds two tests into one: -1 becomes 4294967295 and fails like an
        // index past the end.
        if (static_cast<uint32_t>(index) >= kNineSliceTileModeCount) {
            Error_Runtime("trying to access index %d from an array with %d elements", index, kNineSliceTileModeCount);
            return false;
        }
        *out = RValue_MakeReal(tileModes[index]);
        return true;
    default: return false;
    }
}

// Returns false when the property is unknown or an error was raised. Cases that change the
// geometry leave the switch by break to reach the dirty flag at the end.
bool CNineSliceData::SetProperty(int32_t property, int32_t index, const RValue* value) {
    if (property != kTileMode && index != kNoArrayIndex) {
        Error_Runtime("trying to index a property which is not an array");
        return false;
    }
    switch (property) {
    case kLeft: left = RValue_ToInt32(value); break;
    case kTop: top = RValue_ToInt32(value); break;
    case kRight: right = RValue_ToInt32(value); break;
    case kBottom: bottom = RValue_ToInt32(value); break;
    // Returns early without setting dirty, because the cached geometry does not depend on enabled.
    case kEnabled: enabled = RValue_ToBool(value); return true;
    case kTileMode: {
        if (index != kNoArrayIndex) {
            if (static_cast<uint32_t>(index) >= kNineSliceTileModeCount) {
                Error_Runtime("trying to access index %d from an array with %d elements", index,
                              kNineSliceTileModeCount);
                return false;
            }
            // A mode set by index is stored as it is; BuildTiledGeometry draws a mode it does not
            // know as blank.
            tileModes[index] = RValue_ToInt32(value);
            break;
        }
        RefDynamicArrayOfRValue* array = RValue_GetArray(value);
        // Without an array the modes stay as they are, and the call still counts as handled.
        if (!array) return true;
        const int32_t length = Array_GetLength(array);
        if (length > 0 && !array->items) {
            Error_Runtime("Invalid array passed to tilemode property");
            return false;
        }
        // The length is checked before the first mode is written, so a short array changes
        // nothing. Extra elements are ignored.
        if (length < kNineSliceTileModeCount) {
            Error_Runtime("Array passed to tilemode property is too small - should have %d elements",
                          kNineSliceTileModeCount);
            return false;
        }
        for (int k = 0; k < kNineSliceTileModeCount; ++k) {
            int32_t mode = RValue_ToInt32(&array->items[k]);
            // Here an unknown mode is replaced by stretch with a console message, and the
            // remaining elements are still taken.
            if (mode < kNineSliceStretch || mode > kNineSliceHide) {
                DebugConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                                     mode);
                mode = kNineSliceStretch;
            }
            tileModes[k] = mode;
        }
        break;
    }
    default: return false;
    }
    // The next tiled draw rebuilds the geometry because of this flag, even when size, frame and
    // sprite are the same.
    dirty = true;
    return true;
}

// Builds the object from a sprite's stored settings. The modes are copied without a range test.
// The collector owns the result, so the caller must make it reachable, as Sprite_GCProxy::Mark
// does for a sprite's data.
CNineSliceData* NineSlice_FromWords(const SpriteNineSliceWords& words) {
    auto* d = new CNineSliceData();
    d->SetInsets(words.left, words.top, words.right, words.bottom);
    d->enabled = words.enabled;
    for (int k = 0; k < kNineSliceTileModeCount; ++k) d->tileModes[k] = words.tileModes[k];
    return d;
}

void CNineSliceData::SetInsets(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    dirty = true;
}

void CNineSliceData::SetTileMode(int32_t which, int32_t mode) {
    // An index out of range is ignored without an error, unlike in SetProperty.
    if (which < 0 || which >= kNineSliceTileModeCount) return;
    tileModes[which] = mode;
    dirty = true;
}

// False means that nothing could be drawn for this sprite. A batch without room still gives true,
// because the sprite itself was fine.
bool CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int32_t frame, const CSprite* sprite) {
    if (!sprite || sprite->kind != kSpriteBitmap || sprite->frameCount <= 0 || sprite->width <= 0 ||
        sprite->height <= 0)
        return false;
    const int32_t i = sprite->WrapFrame(frame);
    // One mode other than stretch is enough to send the whole sprite through the cached path, its
    // stretched cells included.
    for (int32_t mode : tileModes)
        if (mode != kNineSliceStretch) return DrawTiled(x, y, width, height, angle, colour, alpha, i, sprite);

    FrameSource src;
    if (!SourceOf(*sprite, i, &src)) return false;
    const Layout l = LayoutOf(*this, *sprite, width, height);
    // An infinite or NaN size from a script would otherwise reach the vertices.
    if (!std::isfinite(l.W) || !std::isfinite(l.H)) return false;
    const float w0 = static_cast<float>(sprite->width), h0 = static_cast<float>(sprite->height);
    // The cut lines in frame pixels, pulled into the cropped area because there are no page pixels
    // outside it. A sprite 48 wide with insets of 16, cropped to 4 to 44, gets 4, 16, 32 and 44.
    float sx[4] = {0, static_cast<float>(left), w0 - static_cast<float>(right), w0};
    float sy[4] = {0, static_cast<float>(top), h0 - static_cast<float>(bottom), h0};
    for (float& e : sx) {
        if (src.xo > 0 && e < src.xo) e = src.xo;
        if (w0 > src.xo + src.cw && e > src.xo + src.cw) e = src.xo + src.cw;
    }
    for (float& e : sy) {
        if (src.yo > 0 && e < src.yo) e = src.yo;
        if (h0 > src.yo + src.ch && e > src.yo + src.ch) e = src.yo + src.ch;
    }
    float u[4], v[4], X[4], Y[4];
    for (int k = 0; k < 4; ++k) {
        // From frame pixels to page pixels, by taking off the crop offset and adding the place on
        // the page, then to texture units.
        u[k] = (sx[k] - src.xo + src.px) * src.texelWidth;
        v[k] = (sy[k] - src.yo + src.py) * src.texelHeight;
    }
    X[0] = sx[0];
    X[1] = sx[1];
    X[2] = X[1] + (sx[2] - sx[1]) * l.hs;
    X[3] = X[2] + (sx[3] - sx[2]);
    Y[0] = sy[0];
    Y[1] = sy[1];
    Y[2] = Y[1] + (sy[2] - sy[1]) * l.vs;
    Y[3] = Y[2] + (sy[3] - sy[2]);

    const Placement place(x, y, l.originX, l.originY, angle);
    // The sixteen grid points are placed once and shared, so neighbouring cells meet at exactly
    // the same positions, also when turned.
    float gx[4][4], gy[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) place.At(X[c], Y[r], &gx[r][c], &gy[r][c]);

    // Nine cells of six vertices make 54. Cells without area are written too, since the whole
    // reservation has to be filled.
    auto* out = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleList, src.texture, kVertexFormatTextured, 54));
    if (!out) return true;
    const float z = Draw_GetDepth();
    const uint32_t rgba = VertexColour(colour, alpha);
    // Moves out forward with each call, so the calls below fill the reservation in order, as
    // top-left, top-right, bottom-left and bottom-left, top-right, bottom-right.
    auto put = [&](int c, int r) { *out++ = {u[c], v[r], rgba, gx[r][c], gy[r][c], z}; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            put(c, r), put(c + 1, r), put(c, r + 1);
            put(c, r + 1), put(c + 1, r), put(c + 1, r + 1);
        }
    return true;
}

bool CNineSliceData::DrawTiled(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                               int32_t frame, const CSprite* sprite) {
    // Only what shapes the geometry is compared. Position, angle, colour and alpha are applied at
    // each draw, so a moving or fading sprite reuses the cache. The sprite must not be null here,
    // which Draw has checked.
    if (dirty || width != cachedWidth || height != cachedHeight || frame != cachedFrame ||
        sprite->index != cachedSpriteIndex)
        BuildTiledGeometry(width, height, frame, sprite);
    return DrawCachedGeometry(x, y, angle, colour, alpha, sprite);
}

namespace {

// Appends one quad (two triangles) of the drawn rectangle (x0, y0)-(x1, y1) with texture coordinates
// (u0, v0) at its top-left and (u1, v1) at its bottom-right.
void AppendQuad(CNineSliceData& d, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    // Positions and texture coordinates are parallel lists: entry k of both belongs to the same
    // vertex, so they must grow together and in the same corner order.
    const CNineSliceData::Point p[6] = {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}};
    const CNineSliceData::Point t[6] = {{u0, v0}, {u1, v0}, {u0, v1}, {u0, v1}, {u1, v0}, {u1, v1}};
    d.positions.insert(d.positions.end(), p, p + 6);
    d.uvs.insert(d.uvs.end(), t, t + 6);
}

// One axis of a cell: its source span (s0, s1) and drawn span (d0, d1).
struct Span {
    float s0, s1, d0, d1;
};

// Cuts a stretched cell's spans to the cropped area [lo, hi); false when nothing is left.
bool CutStretched(Span& a, float lo, float hi) {
    // The drawn edge moves by the same fraction as the source edge. For source 0 to 16 drawn at 0
    // to 32 and lo 4, a quarter is cut, giving source 4 to 16 and drawn 8 to 32. The caller makes
    // sure that s0 is below s1, so the division is defined.
    if (a.s0 < lo) {
        const float f = (lo - a.s0) / (a.s1 - a.s0);
        a.d0 += f * (a.d1 - a.d0);
        a.s0 = lo;
    }
    // Works on the span as left by the first cut, which may have emptied it; the second test then
    // prevents a division by zero.
    if (a.s1 > hi && a.s1 > a.s0) {
        const float f = (a.s1 - hi) / (a.s1 - a.s0);
        a.d1 -= f * (a.d1 - a.d0);
        a.s1 = hi;
    }
    return a.s0 < a.s1;
}

// One tile along an axis: where its visible part is drawn (p0, p1) and which source coordinates run
// across it (t0 at p0, t1 at p1; reversed when mirrored). False when it shows nothing.
bool TileAxis(const Span& cell, int index, bool mirror, float lo, float hi, float* p0, float* p1, float* t0,
              float* t1) {
    // Tiles keep the source size of the cell and are not scaled. The full size is the spacing even
    // when the crop hides part of the tile, so that gaps repeat as they would in the uncropped
    // frame.
    const float size = cell.s1 - cell.s0;
    const float a0 = std::max(cell.s0, lo), a1 = std::min(cell.s1, hi);
    if (a0 >= a1) return false;
    float o0 = a0 - cell.s0, o1 = a1 - cell.s0;
    *t0 = a0;
    *t1 = a1;
    // Mirroring also moves the visible part to the other side of the tile. For a cell 16 to 32
    // cropped at 28, offsets 0 to 12 become 4 to 16, and the source runs from 28 back to 16.
    if (mirror) {
        const float m0 = size - o1, m1 = size - o0;
        o0 = m0;
        o1 = m1;
        *t0 = a1;
        *t1 = a0;
    }
    const float start = cell.d0 + static_cast<float>(index) * size;
    *p0 = start + o0;
    *p1 = start + o1;
    if (*p0 >= cell.d1) return false;
    if (*p1 > cell.d1) {
        // Cuts the last tile at the cell's end and shortens its source by the same share. A tile
        // at 36 to 48 in a cell ending at 42 loses half: a source running from 28 to 16 then stops
        // at 22. The signed difference makes this work in both directions.
        const float f = (*p1 - cell.d1) / (*p1 - *p0);
        *t1 -= f * (*t1 - *t0);
        *p1 = cell.d1;
    }
    return *p0 < *p1;
}

} // namespace

void CNineSliceData::BuildTiledGeometry(float width, float height, int32_t frame, const CSprite* sprite) {
    // The key is stored and dirty cleared before the early returns, so a build that ends early
    // counts as done, with empty lists that draw nothing.
    cachedWidth = width;
    cachedHeight = height;
    cachedSpriteIndex = sprite ? sprite->index : 0;
    cachedFrame = frame;
    positions.clear();
    uvs.clear();
    dirty = false;
    if (!sprite || sprite->width <= 0 || sprite->height <= 0) return;
    FrameSource src;
    if (!SourceOf(*sprite, sprite->WrapFrame(frame), &src)) return;
    const Layout l = LayoutOf(*this, *sprite, width, height);
    scaledOriginX = l.originX;
    scaledOriginY = l.originY;
    if (!std::isfinite(l.W) || !std::isfinite(l.H)) return;
    const float w0 = static_cast<float>(sprite->width), h0 = static_cast<float>(sprite->height);
    // Unlike in Draw, the cut lines are not pulled into the cropped area, because repeated tiles
    // need the full cell size as their spacing. CutStretched and TileAxis do the cropping for each
    // cell.
    const float sx[4] = {0, static_cast<float>(left), w0 - static_cast<float>(right), w0};
    const float sy[4] = {0, static_cast<float>(top), h0 - static_cast<float>(bottom), h0};
    const float X[4] = {sx[0], sx[1], sx[1] + (sx[2] - sx[1]) * l.hs, sx[1] + (sx[2] - sx[1]) * l.hs + (sx[3] - sx[2])};
    const float Y[4] = {sy[0], sy[1], sy[1] + (sy[2] - sy[1]) * l.vs, sy[1] + (sy[2] - sy[1]) * l.vs + (sy[3] - sy[2])};
    const float xLo = src.xo, xHi = src.xo + src.cw, yLo = src.yo, yHi = src.yo + src.ch;
    auto U = [&](float s) { return (s - src.xo + src.px) * src.texelWidth; };
    auto V = [&](float s) { return (s - src.yo + src.py) * src.texelHeight; };

    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            int32_t m = CellMode(*this, c, r);
            Span h{sx[c], sx[c + 1], X[c], X[c + 1]}, v{sy[r], sy[r + 1], Y[r], Y[r + 1]};
            // Cells without source pixels are skipped here, which also keeps the divisions by the
            // source spans below away from zero.
            if (m == kNineSliceHide || h.s0 >= h.s1 || v.s0 >= v.s1 || h.s1 <= xLo || v.s1 <= yLo) continue;
            if (m == kNineSliceStretch) {
                if (!CutStretched(h, xLo, xHi) || !CutStretched(v, yLo, yHi)) continue;
                AppendQuad(*this, h.d0, v.d0, h.d1, v.d1, U(h.s0), V(v.s0), U(h.s1), V(v.s1));
                continue;
            }
            // Any other mode is treated as blank: one tile at source size at the cell's top-left,
            // with the rest of the cell left empty.
            if (m != kNineSliceRepeat && m != kNineSliceMirror) m = kNineSliceBlank;
            // A drawn span of 68 over a source span of 16 gives 4.25, so 5 tiles, the last of
            // which TileAxis cuts to 4 units.
            const double across = m == kNineSliceBlank ? 1.0 : std::ceil((h.d1 - h.d0) / (h.s1 - h.s0));
            const double down = m == kNineSliceBlank ? 1.0 : std::ceil((v.d1 - v.d0) / (v.s1 - v.s0));
            // Written as a negated test so that NaN fails it too. The upper limit keeps the tile
            // indices within int for the casts below.
            if (!(across >= 0 && down >= 0 && across * down < 2147483647.0)) continue;
            const int64_t nx = static_cast<int64_t>(across), ny = static_cast<int64_t>(down);
            for (int64_t k = 0; k < ny; ++k) {
                float y0 = 0, y1 = 0, tv0 = 0, tv1 = 0;
                // Odd tiles are mirrored, so neighbours meet at the same source edge. The row's
                // span is worked out once and a row that shows nothing is skipped whole.
                if (!TileAxis(v, static_cast<int>(k), m == kNineSliceMirror && (k & 1), yLo, yHi, &y0, &y1, &tv0, &tv1))
                    continue;
                for (int64_t j = 0; j < nx; ++j) {
                    float x0 = 0, x1 = 0, tu0 = 0, tu1 = 0;
                    if (!TileAxis(h, static_cast<int>(j), m == kNineSliceMirror && (j & 1), xLo, xHi, &x0, &x1, &tu0,
                                  &tu1))
                        continue;
                    AppendQuad(*this, x0, y0, x1, y1, U(tu0), V(tv0), U(tu1), V(tv1));
                }
            }
        }
    }
}

bool CNineSliceData::DrawCachedGeometry(float x, float y, float angle, uint32_t colour, float alpha,
                                        const CSprite* sprite) {
    FrameSource src;
    // The frame is looked up again only for its texture; the coordinates come from the cache. It
    // must therefore be the sprite and frame the cache was built for, as DrawTiled ensures.
    if (!sprite || sprite->frameCount <= 0 || !SourceOf(*sprite, sprite->WrapFrame(cachedFrame), &src)) return false;
    const uint32_t rgba = VertexColour(colour, alpha);
    const Placement place(x, y, scaledOriginX, scaledOriginY, angle);
    const float z = Draw_GetDepth();
    // Rounded down to whole triangles, so that no triangle is split between two reservations; a
    // limit of 1000 would give 999.
    const size_t perBatch = static_cast<size_t>(kVertexBatchMaxVertices / 3) * 3;
    for (size_t at = 0; at < positions.size(); at += perBatch) {
        const size_t n = std::min(perBatch, positions.size() - at);
        auto* out = static_cast<QuadVertex*>(
            VertexBatch_Alloc(kTriangleList, src.texture, kVertexFormatTextured, static_cast<int>(n)));
        // Chunks written before this stay in the batch, and the result is still true, as in Draw.
        if (!out) return true;
        for (size_t k = 0; k < n; ++k) {
            float px = 0, py = 0;
            place.At(positions[at + k].x, positions[at + k].y, &px, &py);
            out[k] = {uvs[at + k].x, uvs[at + k].y, rgba, px, py, z};
        }
    }
    return true;
}

// Stands for a sprite in the garbage collector. The sprite pointer is followed by Mark and by the
// destructor, so it must be null or point to a live sprite for as long as the proxy exists.
Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : PLObjectBase(0, VALUE_UNSET), sprite(owner) {
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_CONTAINER;
    ObjectContainer_Add(this);
}

Sprite_GCProxy::~Sprite_GCProxy() {
    // Only the proxy the sprite still refers to may clear its fields, so an older one cannot take
    // the data from its successor. The data pointer goes too, because without this proxy's marks
    // the data may be collected.
    if (sprite && sprite->gcProxy == this) {
        sprite->gcProxy = nullptr;
        sprite->nineSliceData = nullptr;
    }
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    const bool marked = PLObjectBase::Mark(bitmap, bitCount);
    // Passes the mark on through the sprite to its nine-slice data, but only when the base call
    // reports true. Without this step the collector could free data that the sprite still uses.
    if (marked && sprite && sprite->nineSliceData) sprite->nineSliceData->Mark(bitmap, bitCount);
    return marked;
}

void Sprite_GCProxy::Free(bool keepMap) {
    // Deleting runs the destructor above, so the sprite loses its links to the proxy and the data
    // in this call.
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void Sprite_GCProxy::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}
