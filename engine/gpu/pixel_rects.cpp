#include "engine/gpu/pixel_rects.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/viewport.h"

namespace {

// Render states (gpu_state.h): fill mode, cull mode, fog, lighting.
constexpr int kFillState = 2, kCullState = 8, kFogState = 13, kLightingState = 21;

// The rasteriser rounds positions to the nearest 1/256 pixel. The boundaries of its rules lie on that
// grid, so a position more than half a step from one (and from what the float arithmetic of the vertex
// shader may be off by, below) is rounded to a point on its own side.
constexpr double kSnapMargin = 1.0 / 512.0;

// A float's relative precision (2^-23), doubled for the few operations between a vertex and its
// pixel position.
constexpr double kFloatError = 2.4e-7;

// How far apart across its direction the two ends of a line along a row or a column may lie.
constexpr double kAcross = 1e-4;

// The distance of v from the nearest whole number.
double FromWhole(double v) {
    return std::fabs(v - std::round(v));
}

// The distance of v from the nearest pixel centre (a whole number plus a half).
double FromCentre(double v) {
    return std::fabs(v - (std::floor(v) + 0.5));
}

} // namespace

bool PixelGrid::Start() {
    m_ready = false;
    GpuBackend* backend = Gpu_Backend();
    if (!backend || !backend->HasDevice() || CurrentShader_Get().set) return false;
    const CGPUState& state = GPU_State();
    const uint32_t fill = state.GetRenderState(kFillState), cull = state.GetRenderState(kCullState);
    if (fill == 1 || fill == 2 || cull == 1 || cull == 2 || state.GetRenderState(kFogState) != 0 ||
        state.GetRenderState(kLightingState) != 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (const GRTexture* t = RenderTarget_Colour(i); t && t->multisampled) return false;
    const GpuViewport& vp = GR_Viewport();
    float m[16];
    if (!vp.set || vp.width <= 0 || vp.height <= 0 || !Matrix_Get(kMatrixWorldViewProjection, m))
        return false;
    // Row vectors times the row-major matrix: w must be 1, x and y must not depend on z, nor depth on x
    // or y (a triangle then carries the depth of the points and lines it stands for).
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f || m[8] != 0.0f || m[9] != 0.0f ||
        m[2] != 0.0f || m[6] != 0.0f)
        return false;
    const double halfWidth = vp.width * 0.5, halfHeight = vp.height * 0.5;
    m_a = m[0] * halfWidth;
    m_b = m[4] * halfWidth;
    m_e = vp.x + (m[12] + 1.0) * halfWidth;
    m_c = -m[1] * halfHeight;
    m_d = -m[5] * halfHeight;
    m_f = vp.y + (1.0 - m[13]) * halfHeight;
    m_det = m_a * m_d - m_b * m_c;
    if (!(std::fabs(m_det) > 1e-6) || !std::isfinite(m_det) || !std::isfinite(m_e) || !std::isfinite(m_f))
        return false;
    m_nudge = backend->PointLineNudge();
    m_vx = vp.x, m_vy = vp.y, m_vw = vp.width, m_vh = vp.height;
    m_ready = true;
    return true;
}

// The nudged position of an object point in target pixels; false for a position that is not finite.
bool PixelGrid::Picture(float x, float y, double* px, double* py) const {
    if (!m_ready || !std::isfinite(x) || !std::isfinite(y)) return false;
    *px = m_a * x + m_b * y + m_e - m_nudge;
    *py = m_c * x + m_d * y + m_f - m_nudge;
    return std::isfinite(*px) && std::isfinite(*py);
}

// How far from a rule's boundary a position this far from the target's origin must lie to stay on its
// side.
double PixelGrid::Margin(double x, double y) const {
    return kSnapMargin + (x + y + m_vw + m_vh) * kFloatError;
}

bool PixelGrid::Inside(const PixelRect& r) const {
    return r.x0 >= m_vx && r.y0 >= m_vy && r.x1 <= m_vx + m_vw && r.y1 <= m_vy + m_vh && r.x0 < r.x1 &&
           r.y0 < r.y1;
}

bool PixelGrid::Point(float x, float y, PixelRect* out) const {
    double px, py;
    if (!Picture(x, y, &px, &py)) return false;
    const double margin = Margin(std::fabs(px), std::fabs(py));
    if (FromWhole(px) <= margin || FromWhole(py) <= margin) return false;
    const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
    const PixelRect r{x0, y0, x0 + 1, y0 + 1};
    if (!Inside(r)) return false;
    *out = r;
    return true;
}

bool PixelGrid::Line(float ax, float ay, float bx, float by, PixelRect* out) const {
    double pax, pay, pbx, pby;
    if (!Picture(ax, ay, &pax, &pay) || !Picture(bx, by, &pbx, &pby)) return false;
    double margin =
        Margin(std::max(std::fabs(pax), std::fabs(pbx)), std::max(std::fabs(pay), std::fabs(pby)));
    // Along a row (across: y, along: x) or a column (the other way round); a turned view may leave the
    // ends a rounding error apart across, which the margin then takes in.
    const bool row = std::fabs(pay - pby) <= kAcross, column = std::fabs(pax - pbx) <= kAcross;
    if (row == column) return false;
    const double across = row ? (pay + pby) * 0.5 : (pax + pbx) * 0.5;
    margin += row ? std::fabs(pay - pby) : std::fabs(pax - pbx);
    const double lo = row ? std::min(pax, pbx) : std::min(pay, pby);
    const double hi = row ? std::max(pax, pbx) : std::max(pay, pby);
    if (FromWhole(across) <= margin) return false;
    // The diamond of a pixel of the line's row reaches this far along the line from the pixel's centre;
    // an end within it (or near it) may or may not leave the diamond, so it is refused. Elsewhere the
    // line leaves the diamond of every pixel whose centre lies between its ends, and no other.
    const double reach = 0.5 - FromCentre(across);
    if (FromCentre(lo) <= reach + margin || FromCentre(hi) <= reach + margin) return false;
    const int first = static_cast<int>(std::floor(lo - 0.5)) + 1;
    const int last = static_cast<int>(std::ceil(hi - 0.5)) - 1;
    const int line = static_cast<int>(std::floor(across));
    if (last < first) return false;
    const PixelRect r =
        row ? PixelRect{first, line, last + 1, line + 1} : PixelRect{line, first, line + 1, last + 1};
    if (!Inside(r)) return false;
    *out = r;
    return true;
}

void PixelGrid::Place(double px, double py, float* x, float* y) const {
    const double u = px - m_e, v = py - m_f;
    *x = static_cast<float>((m_d * u - m_b * v) / m_det);
    *y = static_cast<float>((m_a * v - m_c * u) / m_det);
}

int PixelRects_Merge(PixelRect* rects, int count) {
    for (const bool rows : {true, false}) {
        bool merged = true;
        while (merged) {
            merged = false;
            for (int i = 0; i < count && !merged; ++i) {
                for (int j = i + 1; j < count && !merged; ++j) {
                    PixelRect& a = rects[i];
                    const PixelRect& b = rects[j];
                    if (rows && a.y0 == b.y0 && a.y1 == b.y1 && (a.x1 == b.x0 || b.x1 == a.x0)) {
                        a.x0 = std::min(a.x0, b.x0), a.x1 = std::max(a.x1, b.x1);
                    } else if (!rows && a.x0 == b.x0 && a.x1 == b.x1 && (a.y1 == b.y0 || b.y1 == a.y0)) {
                        a.y0 = std::min(a.y0, b.y0), a.y1 = std::max(a.y1, b.y1);
                    } else {
                        continue;
                    }
                    std::copy(rects + j + 1, rects + count, rects + j);
                    --count;
                    merged = true;
                }
            }
        }
    }
    return count;
}
