/*
 * Cuts triangles down to the part inside a clipping polygon and carries their texture coordinates
 * along. ClipStart computes the polygon in world space and splits it into convex pieces, which
 * stay in force until one of the ClipEnd overloads drops them. In between, each ClipTriangles call
 * intersects its triangles with every piece and replaces the public output arrays, so a caller
 * must use the results before the next call.
 */
#include "engine/skeleton/skeleton_clipper.h"

#include <cmath>

namespace skel {

namespace {

// Output indices are 16-bit: with 65535 vertices the highest index is 65534, which still fits.
constexpr size_t kMaxOutputVertices = 65535;

// Twice the signed area of triangle a, b, c: positive when c lies left of the line from a to b, 0
// when the three are in line.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Shoelace sum, positive for counter-clockwise points. With no points j wraps around, but the loop
// body does not run.
double Area(const std::vector<float>& p) {
    double area = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += static_cast<double>(p[j * 2]) * p[i * 2 + 1] - static_cast<double>(p[i * 2]) * p[j * 2 + 1];
    return area / 2;
}

} // namespace

std::vector<std::vector<float>> SkeletonClipper::ConvexPieces(const std::vector<float>& input) {
    std::vector<std::vector<float>> pieces;
    std::vector<float> p = input;
    size_t n = p.size() / 2;
    if (n < 3) return pieces;
    // The left-of-edge tests here and in ClipTriangles need counter-clockwise order, so a
    // clockwise polygon is reversed, moving x and y together.
    if (Area(p) < 0) {
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(p[i * 2], p[(n - 1 - i) * 2]);
            std::swap(p[i * 2 + 1], p[(n - 1 - i) * 2 + 1]);
        }
    }
    bool convex = true;
    for (size_t i = 0; i < n && convex; ++i) {
        const size_t j = (i + 1) % n, k = (i + 2) % n;
        // One right turn makes the polygon concave; a straight corner (0) is allowed.
        if (Cross(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1], p[k * 2], p[k * 2 + 1]) < 0) convex = false;
    }
    if (convex) {
        pieces.push_back(std::move(p));
        return pieces;
    }
    // Ear clipping on the counter-clockwise polygon.
    std::vector<size_t> left(n);
    // Holds the indices into p of the corners not yet cut off; p itself stays unchanged.
    for (size_t i = 0; i < n; ++i) left[i] = i;
    auto px = [&](size_t i) { return static_cast<double>(p[i * 2]); };
    auto py = [&](size_t i) { return static_cast<double>(p[i * 2 + 1]); };
    // Each pass removes one corner, so n corners take n - 3 passes. In (0,0), (4,0), (4,4), (2,1),
    // (0,4) the point (2,1) lies inside the triangles at the first two corners, so (4,4) goes
    // first, then (4,0), and three triangles result.
    while (left.size() > 3) {
        const size_t m = left.size();
        size_t ear = m;
        for (size_t i = 0; i < m && ear == m; ++i) {
            const size_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            // A reflex or straight corner cannot be an ear.
            if (Cross(px(a), py(a), px(b), py(b), px(c), py(c)) <= 0) continue;
            bool empty = true;
            for (size_t k = 0; k < m && empty; ++k) {
                const size_t q = left[k];
                if (q == a || q == b || q == c) continue;
                // A point on the border counts as inside too, so an ear touching another corner is
                // passed over.
                if (Cross(px(a), py(a), px(b), py(b), px(q), py(q)) >= 0 &&
                    Cross(px(b), py(b), px(c), py(c), px(q), py(q)) >= 0 &&
                    Cross(px(c), py(c), px(a), py(a), px(q), py(q)) >= 0)
                    empty = false;
            }
            if (empty) ear = i;
        }
        if (ear == m) ear = 0; // not a simple polygon: cut anyway so that the loop ends
        const size_t a = left[(ear + m - 1) % m], b = left[ear], c = left[(ear + 1) % m];
        // Only triangles with positive area become pieces, which keeps each of them
        // counter-clockwise; a flat corner is just dropped.
        if (Cross(px(a), py(a), px(b), py(b), px(c), py(c)) > 0)
            pieces.push_back({p[a * 2], p[a * 2 + 1], p[b * 2], p[b * 2 + 1], p[c * 2], p[c * 2 + 1]});
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    const size_t a = left[0], b = left[1], c = left[2];
    if (Cross(px(a), py(a), px(b), py(b), px(c), py(c)) > 0)
        pieces.push_back({p[a * 2], p[a * 2 + 1], p[b * 2], p[b * 2 + 1], p[c * 2], p[c * 2 + 1]});
    return pieces;
}

void SkeletonClipper::ClipStart(const Skeleton& skeleton, int32_t slot, const ClippingAttachment& clip) {
    // The clip already running wins: a second one is ignored until the first has ended.
    if (clipping_) return;
    world_.resize(static_cast<size_t>(clip.worldVerticesLength));
    skeleton.ComputeWorldVertices(skeleton.slots[static_cast<size_t>(slot)], clip, 0, world_.size(), world_.data());
    pieces_ = ConvexPieces(world_);
    // With fewer than three corners there are no pieces, and IsClipping stays false.
    if (pieces_.empty()) return;
    clipping_ = true;
    endSlot_ = clip.endSlot;
}

void SkeletonClipper::ClipEnd(int32_t slot) {
    // An end slot of -1 matches no slot here; such a clip lasts until the overload without
    // arguments is called.
    if (clipping_ && endSlot_ >= 0 && slot == endSlot_) ClipEnd();
}

void SkeletonClipper::ClipEnd() {
    clipping_ = false;
    endSlot_ = -1;
    pieces_.clear();
}

void SkeletonClipper::ClipTriangles(const float* xy, const float* uv, size_t vertices, const uint16_t* triangles,
                                    size_t indices) {
    clippedXY.clear();
    clippedUV.clear();
    clippedTriangles.clear();
    // The bound t + 2 < indices ignores one or two leftover indices at the end.
    for (size_t t = 0; t + 2 < indices; t += 3) {
        const size_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
        const double ax = xy[i0 * 2], ay = xy[i0 * 2 + 1], bx = xy[i1 * 2], by = xy[i1 * 2 + 1];
        const double cx = xy[i2 * 2], cy = xy[i2 * 2 + 1];
        const double area = Cross(ax, ay, bx, by, cx, cy);
        // The weights below divide by this area, so a flat triangle has to be skipped.
        if (area == 0) continue;
        for (const std::vector<float>& piece : pieces_) {
            // Sutherland-Hodgman: keep what lies left of each edge of the counter-clockwise piece.
            polygon_ = {static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
                        static_cast<float>(by), static_cast<float>(cx), static_cast<float>(cy)};
            const size_t edges = piece.size() / 2;
            // Each edge trims the result of the one before; fewer than three points (6 floats)
            // means nothing is left.
            for (size_t e = 0; e < edges && polygon_.size() >= 6; ++e) {
                const double ex0 = piece[e * 2], ey0 = piece[e * 2 + 1];
                const double ex1 = piece[(e + 1) % edges * 2], ey1 = piece[(e + 1) % edges * 2 + 1];
                scratch_.clear();
                const size_t n = polygon_.size() / 2;
                for (size_t i = 0; i < n; ++i) {
                    const double px = polygon_[i * 2], py = polygon_[i * 2 + 1];
                    const double qx = polygon_[(i + 1) % n * 2], qy = polygon_[(i + 1) % n * 2 + 1];
                    const double sp = Cross(ex0, ey0, ex1, ey1, px, py), sq = Cross(ex0, ey0, ex1, ey1, qx, qy);
                    if (sp >= 0) scratch_.insert(scratch_.end(), {static_cast<float>(px), static_cast<float>(py)});
                    // The two ends lie on different sides, so sp - sq is not 0. With sp = 3 and sq
                    // = -1, f is 0.75, three quarters of the way from p to q.
                    if ((sp >= 0) != (sq >= 0)) {
                        const double f = sp / (sp - sq);
                        scratch_.push_back(static_cast<float>(px + (qx - px) * f));
                        scratch_.push_back(static_cast<float>(py + (qy - py) * f));
                    }
                }
                polygon_.swap(scratch_);
            }
            const size_t n = polygon_.size() / 2;
            if (n < 3) continue;
            // Stops the whole call, not just this triangle; what has been written so far is
            // complete and can be indexed.
            if (clippedXY.size() / 2 + n > kMaxOutputVertices) return;
            const size_t base = clippedXY.size() / 2;
            for (size_t i = 0; i < n; ++i) {
                const double px = polygon_[i * 2], py = polygon_[i * 2 + 1];
                // Barycentric weights in the source triangle carry the texture coordinates.
                const double w0 = Cross(bx, by, cx, cy, px, py) / area;
                // The area keeps its sign, so for a clockwise source triangle both signs cancel
                // and the weights come out the same.
                const double w1 = Cross(cx, cy, ax, ay, px, py) / area;
                const double w2 = 1 - w0 - w1;
                clippedXY.push_back(static_cast<float>(px));
                clippedXY.push_back(static_cast<float>(py));
                clippedUV.push_back(static_cast<float>(w0 * uv[i0 * 2] + w1 * uv[i1 * 2] + w2 * uv[i2 * 2]));
                clippedUV.push_back(
                    static_cast<float>(w0 * uv[i0 * 2 + 1] + w1 * uv[i1 * 2 + 1] + w2 * uv[i2 * 2 + 1]));
            }
            // The intersection of convex shapes is convex, so a fan from its first point covers
            // it: five points give (0,1,2), (0,2,3) and (0,3,4), offset by base.
            for (size_t i = 1; i + 1 < n; ++i) {
                clippedTriangles.push_back(static_cast<uint16_t>(base));
                clippedTriangles.push_back(static_cast<uint16_t>(base + i));
                clippedTriangles.push_back(static_cast<uint16_t>(base + i + 1));
            }
        }
    }
}

} // namespace skel
