/*
 * Resets a sprite, computes its culling radius and bounding box, builds its collision masks and
 * answers pixel-level tests against points, rectangles, ellipses, lines and other sprites. Masks
 * come from frame alpha, from a shape fitted to the box, from packed bits or from run-length data,
 * and masksBuilt tells the tests whether they can be used. The tests decode packed masks on
 * demand, which is why they are not const, then choose a mask with MaskFor and map room pixels
 * back into the frame. Order matters when masks are built: shapes are inscribed in bbox, so bbox
 * has to be settled before FillMask runs.
 */
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/profiler.h"
#include "engine/gpu/bitmap32.h"
#include "engine/render/vector_sprite.h"
#include "engine/render/skeleton.h"

namespace {

// The alpha stays in the top byte instead of being shifted down, so tolerances use the same scale:
// 0x80000000 lets alpha 0x81 and above count as visible, and 0 lets any non-zero alpha count.
uint32_t AlphaBits(uint32_t pixel) { return pixel & 0xFF000000u; }

// A real frame coordinate as an integer; false for NaN or a value outside the int range.
bool ToIndex(double value, int64_t* out) {
    // The comparison is written as a negated range because NaN fails both halves. It has to come
    // before the cast, which is undefined for such values; a zero scale in the mappings below
    // yields infinity or NaN and ends here as a miss.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *out = static_cast<int64_t>(value);
    return true;
}

// Reads the mask byte at (u, v); false outside the frame.
bool MaskHit(const std::vector<uint8_t>& mask, int32_t width, int32_t height, double u, double v) {
    int64_t iu = 0, iv = 0;
    if (!ToIndex(u, &iu) || !ToIndex(v, &iv)) return false;
    // Both coordinates are checked before they are combined. In a 16-pixel-wide frame, (16, 0)
    // would otherwise become index 16, which is the first pixel of row 1.
    if (iu < 0 || iu >= width || iv < 0 || iv >= height) return false;
    const size_t at = static_cast<size_t>(iv * width + iu);
    // The size check matters because width and height are plain fields that can differ from the
    // size the mask was built with.
    return at < mask.size() && mask[at] == 1;
}

// The reverse mapping of a room point into the frame for the rotated forms of the single-sprite tests.
struct RotatedMapping {
    float s, c, ox, oy, xscale, yscale, xOrigin, yOrigin;
    RotatedMapping(int32_t x, int32_t y, float xs, float ys, float angle, int32_t xo, int32_t yo) {
        // The negated angle makes positive degrees turn counter-clockwise on a y-down screen. With
        // angle 90, s is -1 and c about 0, so with scale 1 and origin 0 the room pixel ten above
        // the position has dy = -9.5 and maps to column 9, row 0.
        const float a = angle * (-3.1415927f) / 180.0f;
        s = std::sin(a);
        c = std::cos(a);
        // Moving the reference back by half a pixel samples each room pixel at its centre. At
        // scale 2 and origin 0, the pixels at x and x + 1 give 0.25 and 0.75, both column 0, and x
        // + 2 gives 1.25, column 1.
        ox = static_cast<float>(x) - 0.5f;
        oy = static_cast<float>(y) - 0.5f;
        xscale = xs;
        yscale = ys;
        xOrigin = static_cast<float>(xo);
        yOrigin = static_cast<float>(yo);
    }
    void Map(double i, double j, double* u, double* v) const {
        // The steps undo the drawing transform in reverse: remove the position, rotate back,
        // divide by the scale, add the origin. Rounding down rather than toward zero turns -0.3
        // into -1, which MaskHit rejects, instead of into column 0.
        const float dx = static_cast<float>(i) - ox, dy = static_cast<float>(j) - oy;
        *u = std::floor(static_cast<double>((dx * c + dy * s) / xscale + xOrigin));
        *v = std::floor(static_cast<double>((dy * c - dx * s) / yscale + yOrigin));
    }
};

// Only angles near zero qualify. A full turn such as 360 takes the rotated path, which gives
// nearly the same coordinates through sine and cosine.
bool IsUnrotated(float angle) { return std::fabs(angle) < 0.0001f; }

} // namespace

// The in-class initialisers have already run, so Free meets null pointers and empty containers
// here.
CSprite::CSprite() { Free(); }

CSprite::~CSprite() { Free(); }

// Shared by the constructor and destructor, and usable on a live sprite to empty it for reuse.
// Resources are released before the fields that refer to them are cleared, so keep that order when
// adding a field.
void CSprite::Free() {
    Skeleton_AttachToSprite(this, nullptr);
    FreeOwnedEntries();
    frameBitmaps.clear();
    // The frame sequence goes with the frames it played (the sequence table keeps the object until
    // the game's sequences are freed).
    frameSequence = nullptr;
    if (gcProxy || nineSliceData) SetNineSlice(nullptr);
    FreeTextures();
    // FreeTextures leaves the array in place filled with -1, so it is emptied separately, and only
    // after the ids have been used to free the textures.
    textureIds.clear();
    frameCount = 0;
    bbox = {};
    width = height = 1;
    removeBack = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    xOrigin = yOrigin = 0;
    // This drops pointers only. Records in the file image are not owned by the sprite, and its own
    // records were handled by FreeOwnedEntries above.
    entries.clear();
    FreeMasks();
    FreeVectorData();
    name = nullptr;
    index = 0;
    kind = kSpriteBitmap;
    hasNineSlice = false;
    nineSlice = {};
}

// Measures the distance from the origin to all four corners and keeps the largest, so the circle
// covers the frame at any rotation. A 32 x 16 frame with origin (16, 8) gives sqrt(256 + 64) =
// 17.9, rounded up to 18. The differences are 64-bit because an origin far outside the frame could
// overflow an int.
int32_t CSprite::CullRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin) {
    const int64_t dxs[2] = {xOrigin, int64_t{width} - xOrigin};
    const int64_t dys[2] = {yOrigin, int64_t{height} - yOrigin};
    int32_t best = 0;
    bool first = true;
    for (int64_t dx : dxs) {
        for (int64_t dy : dys) {
            const float sum = static_cast<float>(dx * dx) + static_cast<float>(dy * dy);
            const float root = static_cast<float>(std::sqrt(static_cast<double>(sum)));
            const float up = std::ceil(root);
            // The float constant rounds to 2147483648, so anything that reaches the cast is below
            // that and fits an int; larger values saturate.
            const int32_t r = up >= 2147483647.0f ? 2147483647 : static_cast<int32_t>(up);
            if (first || r > best) best = r;
            first = false;
        }
    }
    return best;
}

void CSprite::UpdateBoundingBox() {
    cullRadius = CullRadius(width, height, xOrigin, yOrigin);
    // A mode 2 box belongs to the caller, so only the culling radius is refreshed.
    if (bboxMode == 2) return;
    // This is a starting value. A bitmap sprite in mode 0 goes on to replace it with the opaque
    // bounds, and keeps it only when no frame bitmaps can be obtained.
    if (!removeBack || bboxMode == 1) bbox = {0, 0, width - 1, height - 1};
    if (frameCount == 0) bbox = {0, 0, 0, 0};
    // Vector bounds win in mode 1 as well as mode 0; without vector data the value set above
    // stands.
    if (kind == kSpriteVector && VectorTimelineBox(&bbox)) return;
    if (kind != kSpriteBitmap || bboxMode != 0) return;
    // Frames that live only on texture pages are read back first.
    if (frameBitmaps.empty()) ExtractFrameBitmaps();
    if (frameBitmaps.empty()) return;
    // The box starts inside out so that the first real frame replaces it, and a null frame
    // contributes the same neutral values. Frames with bounds (4, 6, 20, 25) and (2, 8, 18, 28)
    // end as (2, 6, 20, 28).
    bbox = {width - 1, height - 1, 0, 0};
    for (const auto& frame : frameBitmaps) {
        const BitmapRect r = frame ? frame->GetOpaqueBounds() : BitmapRect{width - 1, height - 1, 0, 0};
        bbox.left = std::min(bbox.left, r.left);
        bbox.top = std::min(bbox.top, r.top);
        bbox.right = std::max(bbox.right, r.right);
        bbox.bottom = std::max(bbox.bottom, r.bottom);
    }
}

void CSprite::SetBoundingBox(const SpriteRect& box) {
    if (bboxMode == 2) bbox = box;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
    // The unsigned cast rejects negative modes too, since -1 becomes 4294967295. An unchanged mode
    // returns early and avoids a possible read-back of the frames.
    if (static_cast<uint32_t>(mode) > 2 || mode == bboxMode) return;
    bboxMode = mode;
    UpdateBoundingBox();
}

void CSprite::FreeMasks() {
    masks.clear();
    masksBuilt = false;
}

// Writes one mask from scratch, then optionally merges another into it. An unknown mask kind, or a
// precise mask without a valid frame, leaves only the merged pixels, if any.
void CSprite::FillMask(const std::vector<uint8_t>* other, std::vector<uint8_t>& target, const CBitmap32* frame,
                       int32_t width, int32_t height, const SpriteRect& box, int32_t maskKind, uint32_t tolerance) {
    const size_t size = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    target.assign(size, 0);
    if (maskKind == 0) {
        if (frame && frame->IsValid()) {
            // The frame may be smaller or larger than the sprite; only the shared area is read and
            // the rest of the mask stays empty.
            const int32_t w = std::min(width, frame->GetWidth()), h = std::min(height, frame->GetHeight());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (AlphaBits(frame->Pixel(x, y)) > tolerance) target[static_cast<size_t>(y) * width + x] = 1;
        }
    } else if (maskKind >= 1 && maskKind <= 3) {
        // The half added to the radii keeps the outermost pixels inside. A box from 0 to 8 on both
        // axes has centre 4 and radius 4.5: pixel (0, 4) gives 0.79 and is solid for an ellipse,
        // while corner (0, 0) gives 1.58 and stays empty. The sums are 64-bit so that large box
        // values cannot overflow.
        const int32_t cx = static_cast<int32_t>((int64_t{box.left} + box.right) / 2);
        const int32_t cy = static_cast<int32_t>((int64_t{box.top} + box.bottom) / 2);
        const double rx = static_cast<double>(int64_t{cx} - box.left) + 0.5;
        const double ry = static_cast<double>(int64_t{cy} - box.top) + 0.5;
        // The shape is computed from the full box but written only where it meets the frame, which
        // keeps the index inside the target.
        const int32_t x0 = std::max(box.left, 0), x1 = std::min(box.right, width - 1);
        const int32_t y0 = std::max(box.top, 0), y1 = std::min(box.bottom, height - 1);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                bool solid = true;
                if (maskKind != 1) {
                    if (!(rx > 0 && ry > 0)) continue;
                    const double ex = (x - cx) / rx, ey = (y - cy) / ry;
                    solid = maskKind == 2 ? ex * ex + ey * ey < 1 : std::fabs(ey) + std::fabs(ex) < 1;
                }
                if (solid) target[static_cast<size_t>(y) * width + x] = 1;
            }
        }
    }
    if (other) {
        const size_t n = std::min(other->size(), target.size());
        for (size_t k = 0; k < n; ++k)
            if ((*other)[k] != 0) target[k] = 1;
    }
}

// Replaces bbox and then the masks. The mode argument applies to this call alone: bboxMode is not
// changed, the box argument is read only in mode 2, and a mode outside 0 to 2 keeps the current
// bbox.
void CSprite::BuildCollisionMasks(bool separate, int32_t mode, const SpriteRect& box, int32_t maskKind,
                                  uint32_t tolerance) {
    if (kind != kSpriteBitmap) return;
    FreeMasks();
    // Sprites from the game data file get their packed masks decoded again on the next test.
    if (HasForeignEntries()) return;
    // The frame count and the number of bitmaps can differ, so a frame without a bitmap yields
    // null, which both the scan and FillMask accept.
    auto frameAt = [this](int32_t i) -> const CBitmap32* {
        return i >= 0 && static_cast<size_t>(i) < frameBitmaps.size() ? frameBitmaps[i].get() : nullptr;
    };
    if (mode == 1) {
        bbox = {0, 0, width - 1, height - 1};
    } else if (mode == 2) {
        // The upper limit is held at 0 or more because std::clamp requires its low bound not to
        // exceed its high bound.
        bbox = {std::clamp(box.left, 0, std::max(width - 1, 0)), std::clamp(box.top, 0, std::max(height - 1, 0)),
                std::clamp(box.right, 0, std::max(width - 1, 0)), std::clamp(box.bottom, 0, std::max(height - 1, 0))};
    } else if (mode == 0) {
        // Starting from the opposite extremes lets the first visible pixel set all four sides. The
        // flag is needed because these extremes would otherwise remain as the box when nothing is
        // visible. Unlike UpdateBoundingBox, this scan honours the tolerance.
        SpriteRect b{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
        bool any = false;
        for (int32_t f = 0; f < frameCount; ++f) {
            const CBitmap32* frame = frameAt(f);
            if (!frame || !frame->IsValid()) continue;
            for (int32_t y = 0; y < frame->GetHeight(); ++y) {
                for (int32_t x = 0; x < frame->GetWidth(); ++x) {
                    if (AlphaBits(frame->Pixel(x, y)) <= tolerance) continue;
                    any = true;
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
            }
        }
        bbox = any ? b : SpriteRect{0, 0, 0, 0};
        // Owned entries are trimmed to each frame's visible pixels.
        if (ownsEntries) {
            for (int32_t f = 0; f < frameCount; ++f) TrimEntry(f);
        }
    }
    // The vector gets its full size before filling starts, so the pointer to the first mask taken
    // in the loop stays valid. Frame 0 is also filled first, because without separate masks each
    // later mask merges that finished one into itself.
    masks.resize(static_cast<size_t>(std::max(frameCount, 0)));
    for (size_t i = 0; i < masks.size(); ++i) {
        const std::vector<uint8_t>* other = (separate || i == 0) ? nullptr : &masks[0];
        FillMask(other, masks[i], frameAt(static_cast<int32_t>(i)), width, height, bbox, maskKind, tolerance);
    }
    masksBuilt = true;
}

void CSprite::TrimEntry(int32_t f) {
    TexturePageEntry* e = Entry(f);
    const CBitmap32* frame = static_cast<size_t>(f) < frameBitmaps.size() ? frameBitmaps[static_cast<size_t>(f)].get()
                                                                          : nullptr;
    if (!e || !frame || !frame->IsValid()) return;
    const BitmapRect r = frame->GetOpaqueBounds();
    // Bounds that come back inside out mean there is nothing opaque. The entry then shrinks to a 1
    // x 1 target at the frame's corner and its source rectangle is left as it was.
    if (r.left > r.right || r.top > r.bottom) {
        e->targetWidth = e->targetHeight = 1;
        e->targetX = e->targetY = 0;
        return;
    }
    // Source and target receive the same offset, so the trimmed area keeps its place within the
    // frame. The bounds are inclusive, hence the + 1: opaque columns 4 to 19 give offset 4 and
    // width 16.
    e->sourceX = e->targetX = static_cast<int16_t>(r.left);
    e->sourceY = e->targetY = static_cast<int16_t>(r.top);
    e->sourceWidth = e->targetWidth = static_cast<int16_t>(r.right - r.left + 1);
    e->sourceHeight = e->targetHeight = static_cast<int16_t>(r.bottom - r.top + 1);
}

// When a condition fails, the old masks are gone and masksBuilt stays false, which the
// single-sprite tests treat as solid. The box passed to FillMask has no effect for the precise
// kind.
void CSprite::BuildDefaultMasks() {
    FreeMasks();
    if (!precise || !removeBack || frameCount == 0 || kind != kSpriteBitmap || HasForeignEntries()) return;
    masks.resize(static_cast<size_t>(std::max(frameCount, 0)));
    for (size_t i = 0; i < masks.size(); ++i)
        FillMask(nullptr, masks[i], i < frameBitmaps.size() ? frameBitmaps[i].get() : nullptr, width, height, bbox, 0,
                 0);
    masksBuilt = true;
}

void CSprite::DecodeChunkMasks() {
    // The masksBuilt check makes repeated calls cheap and keeps masks built by other means from
    // being overwritten.
    if (masksBuilt || chunkMaskCount <= 0 || !chunkMaskBits || width < 0 || height < 0) return;
    separateMasks = chunkMaskCount == frameCount;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes and the last 6 bits are ignored.
    // The masks follow each other without gaps, so the packed data must hold mask count x height x
    // rowBytes bytes.
    const size_t rowBytes = (w + 7) / 8;
    masks.assign(static_cast<size_t>(chunkMaskCount), std::vector<uint8_t>(w * h, 0));
    const uint8_t* p = chunkMaskBits;
    for (auto& mask : masks) {
        // Bits run from the highest down, so column 0 is 0x80 of the first byte and column 9 is
        // 0x40 of the second.
        for (size_t y = 0; y < h; ++y, p += rowBytes)
            for (size_t k = 0; k < w; ++k)
                if (p[k / 8] & (0x80u >> (k % 8))) mask[y * w + k] = 1;
    }
    masksBuilt = true;
}

// Null arguments leave the current masks alone, whereas an imprecise sprite or a count of zero or
// less ends with none.
void CSprite::DecodeRunLengthMasks(const uint8_t* const* data, const int32_t* lengths, int32_t count) {
    if (!data || !lengths) return;
    FreeMasks();
    if (!precise || count <= 0) return;
    const size_t size = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    masks.assign(static_cast<size_t>(count), std::vector<uint8_t>(size, 0));
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t>& mask = masks[static_cast<size_t>(i)];
        size_t at = 0;
        for (int32_t k = 0; data[i] && k < lengths[i] && at < size; ++k) {
            const uint8_t b = data[i][k];
            // A run may cross row ends but is cut at the end of the mask. Byte 0x85 writes 6 solid
            // pixels and 0x05 writes 6 empty ones; pixels the data does not reach stay empty.
            const size_t run = std::min<size_t>((b & 0x7Fu) + 1u, size - at);
            std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(at), run, static_cast<uint8_t>(b >> 7));
            at += run;
        }
    }
    masksBuilt = true;
}

const std::vector<uint8_t>* CSprite::MaskFor(int32_t frame) const {
    if (!masksBuilt || masks.empty()) return nullptr;
    const int64_t n = static_cast<int64_t>(masks.size());
    // The remainder takes the sign of the frame, so with 4 masks frame -1 gives -1 and is moved to
    // 3. A single mask serves all frames.
    int64_t m = frame % n;
    if (m < 0) m += n;
    return &masks[static_cast<size_t>(m)];
}

bool CSprite::CollisionPoint(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) {
    DecodeChunkMasks();
    // Without masks the answer is true whatever the point is. This comes before the frame count
    // check, so it also holds for a sprite without frames.
    if (!masksBuilt) return true;
    if (frameCount == 0) return false;
    const std::vector<uint8_t>* mask = MaskFor(frame);
    if (!mask) return false;
    double u = 0, v = 0;
    if (IsUnrotated(angle)) {
        const float ox = static_cast<float>(x) - 0.5f, oy = static_cast<float>(y) - 0.5f;
        u = std::floor(static_cast<double>((static_cast<float>(px) - ox) / xscale + static_cast<float>(xOrigin)));
        v = std::floor(static_cast<double>((static_cast<float>(py) - oy) / yscale + static_cast<float>(yOrigin)));
    } else {
        RotatedMapping(x, y, xscale, yscale, angle, xOrigin, yOrigin).Map(px, py, &u, &v);
    }
    return MaskHit(*mask, width, height, u, v);
}

bool CSprite::CollisionRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const SpriteRect& rect) {
    DecodeChunkMasks();
    if (!masksBuilt) return true;
    if (frameCount == 0) return false;
    const std::vector<uint8_t>* mask = MaskFor(frame);
    if (!mask) return false;
    // Only the overlap of the instance box and the given rectangle is scanned. When they do not
    // meet, a low edge exceeds its high edge, the loops do not run and the result is false.
    const int32_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int32_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    const bool plain = xscale == 1.0f && yscale == 1.0f && IsUnrotated(angle);
    const RotatedMapping rotated(x, y, xscale, yscale, angle, xOrigin, yOrigin);
    // The counters are 64-bit so that an edge of 2147483647 can still be passed and the loop ends.
    for (int64_t i = left; i <= right; ++i) {
        for (int64_t j = top; j <= bottom; ++j) {
            double u = 0, v = 0;
            if (plain) {
                u = std::trunc(static_cast<double>(i) - (static_cast<double>(x) - 0.5) + xOrigin);
                v = std::trunc(static_cast<double>(j) - (static_cast<double>(y) - 0.5) + yOrigin);
            } else {
                rotated.Map(static_cast<double>(i), static_cast<double>(j), &u, &v);
            }
            if (MaskHit(*mask, width, height, u, v)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SpriteRect& e) {
    DecodeChunkMasks();
    if (!masksBuilt) return true;
    if (frameCount == 0) return false;
    const std::vector<uint8_t>* mask = MaskFor(frame);
    if (!mask) return false;
    // Centre and radii are whole numbers from integer division. For a span of 0 to 10 both are 5,
    // so pixel 0 gives exactly 1 and still counts, because only values above 1 are skipped.
    const double cx = static_cast<double>((int64_t{e.left} + e.right) / 2);
    const double cy = static_cast<double>((int64_t{e.top} + e.bottom) / 2);
    const double rx = static_cast<double>((int64_t{e.right} - e.left) / 2);
    const double ry = static_cast<double>((int64_t{e.bottom} - e.top) / 2);
    // An ellipse without width or height covers no pixel.
    if (!(rx > 0 && ry > 0)) return false;
    const int32_t left = std::max(box.left, e.left), right = std::min(box.right, e.right);
    const int32_t top = std::max(box.top, e.top), bottom = std::min(box.bottom, e.bottom);
    const bool plain = xscale == 1.0f && yscale == 1.0f && IsUnrotated(angle);
    const RotatedMapping rotated(x, y, xscale, yscale, angle, xOrigin, yOrigin);
    for (int64_t i = left; i <= right; ++i) {
        for (int64_t j = top; j <= bottom; ++j) {
            const double ex = (static_cast<double>(i) - cx) / rx, ey = (static_cast<double>(j) - cy) / ry;
            if (ex * ex + ey * ey > 1) continue;
            double u = 0, v = 0;
            if (plain) {
                u = static_cast<double>(i - x + xOrigin);
                v = static_cast<double>(j - y + yOrigin);
            } else {
                rotated.Map(static_cast<double>(i), static_cast<double>(j), &u, &v);
            }
            if (MaskHit(*mask, width, height, u, v)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                  {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    DecodeChunkMasks();
    if (!masksBuilt) return true;
    if (frameCount == 0) return false;
    const std::vector<uint8_t>* mask = MaskFor(frame);
    if (!mask) return false;
    const RotatedMapping rotated(x, y, xscale, yscale, angle, xOrigin, yOrigin);
    double u = 0, v = 0;
    // Stepping along the longer axis moves the other coordinate by at most one pixel per step, so
    // the line has no gaps. From (0, 0) to (10, 4) the slope is 0.4 and column 5 samples row 2.
    if (std::llabs(int64_t{x2} - x1) >= std::llabs(int64_t{y2} - y1)) {
        // Both ends are swapped together, which keeps the same line while letting the loop count
        // upward.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = static_cast<double>(int64_t{y2} - y1) / static_cast<double>(int64_t{x2} - x1);
        // The box clips only the stepping axis; samples that leave the frame on the other axis are
        // rejected by MaskHit.
        for (int64_t i = std::max(x1, box.left); i <= std::min(x2, box.right); ++i) {
            rotated.Map(static_cast<double>(i), y1 + static_cast<double>(i - x1) * slope, &u, &v);
            if (MaskHit(*mask, width, height, u, v)) return true;
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double slope = static_cast<double>(int64_t{x2} - x1) / static_cast<double>(int64_t{y2} - y1);
        for (int64_t j = std::max(y1, box.top); j <= std::min(y2, box.bottom); ++j) {
            rotated.Map(x1 + static_cast<double>(j - y1) * slope, static_cast<double>(j), &u, &v);
            if (MaskHit(*mask, width, height, u, v)) return true;
        }
    }
    return false;
}

namespace {

// One side of a sprite-against-sprite test.
struct SpriteSide {
    const CSprite* sprite;
    const std::vector<uint8_t>* mask; // null: every pixel inside the frame is solid
    int32_t x, y;
    float xscale, yscale, angle;

    bool Solid(double u, double v) const {
        if (!(u >= 0 && u < sprite->width && v >= 0 && v < sprite->height)) return false;
        if (!mask) return true;
        const size_t at = static_cast<size_t>(static_cast<int64_t>(v) * sprite->width + static_cast<int64_t>(u));
        return at < mask->size() && (*mask)[at] != 0;
    }
    bool Plain(int64_t i, int64_t j) const {
        return Solid(static_cast<double>(i - x + sprite->xOrigin), static_cast<double>(j - y + sprite->yOrigin));
    }
    bool Scaled(int64_t i, int64_t j) const {
        // A mirrored sprite extends to the left of its position, so the reference moves by one
        // pixel. With x = 10, scale -1 and origin 0, room pixel 9 maps to column 0 and pixel 8 to
        // column 1.
        const float lx = static_cast<float>(xscale < 0 ? x - 1 : x), ly = static_cast<float>(yscale < 0 ? y - 1 : y);
        const double u = std::trunc(static_cast<double>((static_cast<float>(i) - lx) / xscale + sprite->xOrigin));
        const double v = std::trunc(static_cast<double>((static_cast<float>(j) - ly) / yscale + sprite->yOrigin));
        return Solid(u, v);
    }
    bool Rotated(int64_t i, int64_t j) const {
        const float lx = static_cast<float>(xscale < 0 ? x - 1 : x), ly = static_cast<float>(yscale < 0 ? y - 1 : y);
        const float a = angle * (-3.1415927f) / 180.0f, s = std::sin(a), c = std::cos(a);
        const float dx = static_cast<float>(i) - lx, dy = static_cast<float>(j) - ly;
        const double u = (dx * c + dy * s) / xscale + static_cast<float>(sprite->xOrigin);
        const double v = (dy * c - dx * s) / yscale + static_cast<float>(sprite->yOrigin);
        // The range is checked before the fraction is dropped, because -0.4 would truncate to zero
        // and pass as column 0.
        if (!(u >= 0 && u < sprite->width && v >= 0 && v < sprite->height)) return false;
        return Solid(std::trunc(u), std::trunc(v));
    }
};

} // namespace

bool CSprite::CollisionSprite(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                              float angle, CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                              int32_t otherX, int32_t otherY, float otherXscale, float otherYscale, float otherAngle) {
    const ProfileScope profile(kProfileStage, kProfilePreciseCollisionStage);
    if (!other || frameCount == 0 || other->frameCount == 0) return false;
    // A zero scale covers no pixels, and returning here keeps the divisions below from dividing by
    // zero.
    if (xscale == 0 || yscale == 0 || otherXscale == 0 || otherYscale == 0) return false;
    // Both sprites are decoded before any mask pointer is taken, since decoding reassigns the mask
    // vector. If both are the same sprite, the second call does nothing.
    DecodeChunkMasks();
    other->DecodeChunkMasks();
    // A missing mask gives a null pointer here, which makes that sprite solid across its frame;
    // the single-sprite tests return true outright instead.
    const SpriteSide a{this, MaskFor(frame), x, y, xscale, yscale, angle};
    const SpriteSide b{other, other->MaskFor(otherFrame), otherX, otherY, otherXscale, otherYscale, otherAngle};
    const int32_t left = std::max(box.left, otherBox.left), right = std::min(box.right, otherBox.right);
    const int32_t top = std::max(box.top, otherBox.top), bottom = std::min(box.bottom, otherBox.bottom);
    // One rotated sprite sends both through the rotated mapping, and one scaled sprite likewise
    // rules out the whole-pixel route for both.
    const bool unrotated = angle == 0 && otherAngle == 0;
    const bool unscaled = 1 / xscale == 1 && 1 / yscale == 1 && 1 / otherXscale == 1 && 1 / otherYscale == 1;
    for (int64_t i = left; i <= right; ++i) {
        for (int64_t j = top; j <= bottom; ++j) {
            bool hit = false;
            if (unrotated && unscaled) hit = a.Plain(i, j) && b.Plain(i, j);
            else if (unrotated) hit = a.Scaled(i, j) && b.Scaled(i, j);
            else hit = a.Rotated(i, j) && b.Rotated(i, j);
            if (hit) return true;
        }
    }
    return false;
}

void Sprite_ShutdownHook() {}
