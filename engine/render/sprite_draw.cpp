// Sprite drawing: one frame-index rule, one visibility test against the current view and one dispatch
// by kind. Bitmap frames go to the textured quads (the entry forms when the sprite has texture-page
// entries, the texture-id forms otherwise), bitmap sprites with nine-slice drawing enabled to the
// nine-slice grid, vector frames to the vector art drawing, skeleton sprites to the skeleton drawing
// (engine/render/skeleton.h).
#include <algorithm>
#include <cmath>

#include "engine/base/debug_console.h"
#include "engine/core/instance.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textured_quads.h"
#include "engine/render/skeleton.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"
#include "engine/render/surfaces.h"
#include "engine/world/camera.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer_draw_depth.h"

namespace {

// Turns a sprite, a frame number and a placement into draw calls. Draw and DrawInstance share
// PassesCull and Dispatch, while the two simple forms share PassesSimpleCull and DrawSimpleAt. The
// general form has its own culling circle, and the part, corner, stretched and tiled forms make no
// view test here. Every drawing method leaves early on a sprite without frames and sends the frame
// number through WrapFrame before it picks an entry or texture id, so the helpers expect an index
// that is already wrapped. When a quad call returns false, the failure only goes to the debug
// console and the game carries on.
constexpr float kPi = 3.1415927f;
// Raised by the general, part, corner and tiled forms. Draw, the simple forms and DrawStretched
// hand such sprites to the nine-slice grid instead.
constexpr const char* kNineSliceRefused = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// The quad calls take radians, but DrawVectorFrame and the nine-slice Draw are given the angle in
// degrees, so convert only on the way to a quad: 90 becomes about 1.5708.
float Radians(float degrees) { return degrees * kPi / 180.0f; }

// A real frame number as an integer: floored (Draw) or truncated (instances); NaN and values beyond
// the integer range count as 0.
int64_t FrameFromReal(double value, bool floor) {
    // The two roundings differ only below zero: -0.5 gives -1 when floored and 0 when truncated.
    const double v = floor ? std::floor(value) : std::trunc(value);
    // Written as a negated range test because NaN fails both comparisons and so lands in the
    // return. The bound lies just under 2^63, beyond which the cast would be undefined.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return static_cast<int64_t>(v);
}

// A perspective camera draws what falls outside the 2D view bounds.
bool PerspectiveCameraActive() {
    // Outside version-two mode no camera is asked and the 2D bounds alone decide; a missing active
    // camera has the same effect.
    if (!Run_IsVersionTwoMode()) return false;
    const CCamera* camera = CameraManager().GetActive();
    return camera && !camera->Is2D();
}

// The circle of radius r about (x, y) touches the view bounds.
bool InsideView(float x, float y, float r) {
    const ViewBounds& b = Graphics_UpdateViewBounds();
    // Each axis is tested on its own, so this is really the square around the circle, and near a
    // corner a sprite may pass without touching the view. That errs towards drawing. Exact contact
    // counts as inside: with maxX 640 and x 700, a radius of 60 passes and 50 does not.
    return static_cast<float>(b.minY) - y <= r && y - static_cast<float>(b.maxY) <= r &&
           static_cast<float>(b.minX) - x <= r && x - static_cast<float>(b.maxX) <= r;
}

bool CullBypass() { return Surface_GetSpriteCullBypass() != 0; }

// The name may be null, and passing null to %s would be undefined.
void ReportFailure(const CSprite& s) { DebugConsole->Output("Error attempting to draw sprite %s\n", s.name ? s.name : ""); }

// A negative index turns into a huge size_t, so the one comparison guards both ends; -1 means the
// frame has no texture id.
int TextureIdOf(const CSprite& s, int32_t i) {
    return static_cast<size_t>(i) < s.textureIds.size() ? s.textureIds[static_cast<size_t>(i)] : -1;
}

} // namespace

// ---- the textured frame ---------------------------------------------------------------------------

namespace {

// The origin is a parameter because callers differ: Dispatch passes the sprite's own,
// DrawStretched passes 0, 0 so that (x, y) is the top left corner. The angle comes in degrees.
void DrawFrameExt(CSprite& s, int32_t i, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) {
    // The choice depends on whether the sprite has any entries at all, not on frame i, so texture
    // ids are not a fallback for a single frame.
    const bool ok = !s.entries.empty()
                        ? TPE_DrawExt(s.Entry(i), xOrigin, yOrigin, x, y, xscale, yscale, Radians(angle), colour, alpha)
                        : Texture_DrawExt(TextureIdOf(s, i), xOrigin, yOrigin, x, y, xscale, yscale, Radians(angle),
                                          colour, alpha);
    if (!ok) ReportFailure(s);
}

// Draw and DrawInstance after the frame index and the visibility test.
void Dispatch(CSprite& s, int32_t i, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) {
    if (s.kind == kSpriteVector) {
        s.DrawVectorFrame(i, static_cast<float>(s.xOrigin), static_cast<float>(s.yOrigin), x, y, xscale, yscale, angle,
                          colour, alpha);
        return;
    }
    // Skeletons never get this far from Draw or DrawInstance, which hand them over before wrapping
    // the frame.
    if (s.kind != kSpriteBitmap) return;
    if (s.NineSliceEnabled()) {
        // The grid wants a finished size rather than a scale: a sprite 64 wide at xscale 1.5 is
        // passed as 96.
        s.nineSliceData->Draw(x, y, static_cast<float>(s.width) * xscale, static_cast<float>(s.height) * yscale, angle,
                              colour, alpha, i, &s);
        return;
    }
    DrawFrameExt(s, i, static_cast<float>(s.xOrigin), static_cast<float>(s.yOrigin), x, y, xscale, yscale, angle,
                 colour, alpha);
}

// The scaled culling circle of Draw and DrawInstance.
bool PassesCull(const CSprite& s, float x, float y, float xscale, float yscale) {
    if (Draw_GetZTestEnable() || CullBypass() || s.kind == kSpriteSkeleton) return true;
    // The larger scale covers both axes, and the absolute value keeps a mirrored sprite visible:
    // radius 50 with scales -2 and 1 gives 100, where a negative radius would fail the view test.
    const float r = static_cast<float>(s.cullRadius) * std::max(std::fabs(xscale), std::fabs(yscale));
    // The camera is asked only when the circle lies outside the bounds, which spares the lookup
    // for sprites in view.
    return InsideView(x, y, r) || PerspectiveCameraActive();
}

// The unscaled circle of the simple forms: no depth-test exemption.
bool PassesSimpleCull(const CSprite& s, float x, float y) {
    if (CullBypass() || s.kind == kSpriteSkeleton) return true;
    return InsideView(x, y, static_cast<float>(s.cullRadius)) || PerspectiveCameraActive();
}

// Takes two frame numbers because DrawInstanceSimple works out the grid's frame by different
// arithmetic from the quad's; DrawSimple passes the same one twice.
void DrawSimpleAt(CSprite& s, int32_t i, int32_t nineSliceFrame, float x, float y) {
    if (s.kind == kSpriteVector) {
        s.DrawVectorFrame(i, static_cast<float>(s.xOrigin), static_cast<float>(s.yOrigin), x, y, 1.0f, 1.0f, 0.0f,
                          0xFFFFFFFFu, 1.0f);
        return;
    }
    if (s.kind != kSpriteBitmap) return;
    if (s.NineSliceEnabled()) {
        s.nineSliceData->Draw(x, y, static_cast<float>(s.width), static_cast<float>(s.height), 0.0f, 0xFFFFFFFFu, 1.0f,
                              nineSliceFrame, &s);
        return;
    }
    // The simple quad calls have no origin parameter, so it is subtracted here: x 100 with an
    // origin of 16 puts the left edge at 84.
    const float dx = x - static_cast<float>(s.xOrigin), dy = y - static_cast<float>(s.yOrigin);
    const bool ok = !s.entries.empty() ? TPE_DrawSimple(s.Entry(i), dx, dy) : Texture_DrawSimple(TextureIdOf(s, i), dx, dy);
    if (!ok) ReportFailure(s);
}

} // namespace

void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    const ProfileScope profile(kProfileStage, kProfileSpriteDrawStage);
    if (frameCount <= 0) return;
    // The skeleton receives the real frame with its fraction, so this has to come before the
    // rounding below.
    if (kind == kSpriteSkeleton)
        return Skeleton_DrawSprite(*this, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
    // Floors, where DrawInstance truncates: frame -0.25 is wrapped from -1 here and from 0 there.
    const int32_t i = WrapFrame(FrameFromReal(frame, true));
    if (!PassesCull(*this, x, y, xscale, yscale)) return;
    Dispatch(*this, i, x, y, xscale, yscale, angle, colour, alpha);
}

void CSprite::DrawInstance(CInstance* instance) {
    const ProfileScope profile(kProfileStage, kProfileSpriteDrawStage);
    if (!instance || frameCount <= 0) return;
    if (kind == kSpriteSkeleton)
        return Skeleton_DrawSprite(*this, instance, instance->imageIndex, instance->x, instance->y,
                                   instance->imageXScale, instance->imageYScale, instance->imageAngle,
                                   instance->imageBlend, instance->imageAlpha);
    if (!PassesCull(*this, instance->x, instance->y, instance->imageXScale, instance->imageYScale)) return;
    const int32_t i = WrapFrame(FrameFromReal(instance->imageIndex, false));
    Dispatch(*this, i, instance->x, instance->y, instance->imageXScale, instance->imageYScale, instance->imageAngle,
             instance->imageBlend, instance->imageAlpha);
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
    const ProfileScope profile(kProfileStage, kProfileSimpleSpriteDrawStage);
    if (frameCount <= 0) return;
    if (kind == kSpriteSkeleton)
        return Skeleton_DrawSprite(*this, nullptr, static_cast<float>(frame), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    const int32_t i = WrapFrame(frame);
    // Unlike Draw, an enabled depth test does not exempt this form, so a sprite outside the 2D
    // bounds can be dropped here and still be drawn by Draw.
    if (!PassesSimpleCull(*this, x, y)) return;
    DrawSimpleAt(*this, i, i, x, y);
}

void CSprite::DrawInstanceSimple(CInstance* instance) {
    const ProfileScope profile(kProfileStage, kProfileSimpleSpriteDrawStage);
    if (!instance || frameCount <= 0) return;
    if (kind == kSpriteSkeleton)
        return Skeleton_DrawSprite(*this, instance, instance->imageIndex, instance->x, instance->y, 1, 1, 0,
                                   0xFFFFFFFFu, 1);
    if (!PassesSimpleCull(*this, instance->x, instance->y)) return;
    const int32_t i = WrapFrame(FrameFromReal(instance->imageIndex, false));
    // The nine-slice grid takes the image index wrapped as a real first.
    const double n = frameCount;
    // fmod keeps the sign of its first operand, so adding n and reducing again brings the value up
    // from below zero. With 4 frames, an image index of -0.5 becomes 3.5 and the grid shows frame
    // 3, while i above is truncated to 0.
    const float wrapped = static_cast<float>(std::fmod(std::fmod(static_cast<double>(instance->imageIndex), n) + n, n));
    const int32_t nineSliceFrame = static_cast<int32_t>(FrameFromReal(wrapped, false));
    DrawSimpleAt(*this, i, nineSliceFrame, instance->x, instance->y);
}

CSprite::CullCircle CSprite::GeneralCullCircle(float width, float height, float x, float y, float xscale,
                                               float yscale, float angle) {
    // A circle about the centre of the drawn rectangle.
    const float a = static_cast<float>(static_cast<double>(angle) * 3.141592653589793 / 180.0);
    const float c = std::cos(a), s = std::sin(a), m = std::max(xscale, yscale);
    // The centre is half the size away from (x, y), turned by the angle with y pointing down. For
    // a 30 by 40 region at angle 0 and both scales 2, it is (x + 30, y + 40) with radius 50, half
    // of the scaled diagonal.
    return CullCircle{x + (c * width / 2 + s * height / 2) * m, y - (s * width / 2 - c * height / 2) * m,
                      std::sqrt(width * width + height * height) * m / 2};
}

// Asks about the perspective camera up front, so DrawGeneral works out no circle when the answer
// could not matter.
bool Sprite_GeneralDrawsCull() { return !CullBypass() && !PerspectiveCameraActive(); }

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha) {
    if (kind != kSpriteBitmap || frameCount <= 0) return;
    const int32_t i = WrapFrame(frame);
    if (Sprite_GeneralDrawsCull()) {
        // Uses the size of the drawn region, not of the whole sprite. As this test precedes the
        // nine-slice check, a sprite outside the view returns without raising the error.
        const CullCircle circle = GeneralCullCircle(width, height, x, y, xscale, yscale, angle);
        if (!InsideView(circle.x, circle.y, circle.r)) return;
    }
    if (NineSliceEnabled()) {
        Error_Runtime(kNineSliceRefused);
        // Keeps the quad from being drawn if Error_Runtime comes back.
        return;
    }
    const bool ok = !entries.empty()
                        ? TPE_DrawGeneral(Entry(i), left, top, width, height, x, y, xscale, yscale, Radians(angle),
                                          colour1, colour2, colour3, colour4, alpha)
                        : Texture_DrawGeneral(TextureIdOf(*this, i), left, top, width, height, x, y, xscale, yscale,
                                              Radians(angle), colour1, colour2, colour3, colour4, alpha);
    if (!ok) ReportFailure(*this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
    if (kind != kSpriteBitmap || frameCount <= 0) return;
    if (NineSliceEnabled()) {
        Error_Runtime(kNineSliceRefused);
        return;
    }
    const int32_t i = WrapFrame(frame);
    // The sprite's origin is not applied: x and y go to the quad call as given, and the fixed 0 is
    // the angle.
    const bool ok = !entries.empty() ? TPE_DrawPart(Entry(i), left, top, width, height, x, y, xscale, yscale, 0.0f,
                                                    colour, alpha)
                                     : Texture_DrawPart(TextureIdOf(*this, i), left, top, width, height, x, y, xscale,
                                                        yscale, 0.0f, colour, alpha);
    if (!ok) ReportFailure(*this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    if (frameCount <= 0) return;
    if (NineSliceEnabled()) {
        Error_Runtime(kNineSliceRefused);
        return;
    }
    // The corner form exists only for texture-page entries, so a sprite with nothing but texture
    // ids draws nothing and reports nothing.
    if (entries.empty()) return;
    if (!TPE_DrawCorners(Entry(WrapFrame(frame)), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) ReportFailure(*this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
    // The negated tests also reject NaN. Because a negative size is refused, this form cannot
    // mirror, and the checks on the sprite's own size prevent a division by zero below.
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0 || frameCount <= 0) return;
    const int32_t i = WrapFrame(frame);
    if (kind == kSpriteVector) {
        // The target size becomes a scale of the sprite's own size: w 96 on a sprite 64 wide gives
        // 1.5.
        DrawVectorFrame(i, 0.0f, 0.0f, x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0.0f, colour,
                        alpha);
        return;
    }
    if (kind != kSpriteBitmap) return;
    if (NineSliceEnabled()) {
        // The grid gets the target size directly, with no detour through a scale.
        nineSliceData->Draw(x, y, w, h, 0.0f, colour, alpha, i, this);
        return;
    }
    DrawFrameExt(*this, i, 0.0f, 0.0f, x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0.0f, colour,
                 alpha);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    if (frameCount <= 0) return;
    if (kind == kSpriteVector) {
        DrawTiledVector(WrapFrame(frame), x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth,
                        areaHeight, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        Error_Runtime(kNineSliceRefused);
        return;
    }
    // Skeleton sprites have no tiled form and end here.
    if (kind != kSpriteBitmap) return;
    const int32_t i = WrapFrame(frame);
    const float xo = static_cast<float>(xOrigin), yo = static_cast<float>(yOrigin);
    // Position and origin go down separately with the area; the repetition itself is left to the
    // quad call, which is why no view test is made here.
    const bool ok = !entries.empty()
                        ? TPE_DrawTiled(Entry(i), xo, yo, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop,
                                        areaWidth, areaHeight, colour, alpha)
                        : Texture_DrawTiled(TextureIdOf(*this, i), xo, yo, x, y, xscale, yscale, tileAcross, tileDown,
                                            areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (!ok) ReportFailure(*this);
}
