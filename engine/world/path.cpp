/*
 * Keeps a path's defining points and its polyline in step. An edit changes m_points or a setting
 * and then calls Recompute, which refills m_polyline with straight legs or subdivided corners and
 * has ComputeLength write the running distances. GetPosition searches those distances, so it
 * relies on the rebuild having finished. Adding a point at the end of an open straight path takes
 * a shorter route that extends the polyline and the length in place. Flip, Mirror, Rotate and
 * Rescale share AboutCentre and differ only in the change they pass to it.
 */
#include "engine/world/path.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

float SquaredLeg(const PathPoint& a, const PathPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

} // namespace

// ---- Point edits -------------------------------------------------------------------------------------

int32_t CPath::AddPoint(float x, float y, float speed) {
    InsertPoint(GetNumber(), x, y, speed);
    return GetNumber() - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // An index equal to the point count is valid and appends, which is how AddPoint uses it.
    if (index < 0 || index > GetNumber()) return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    // An open straight path that grows at its end extends its polyline by the one vertex, as the full
    // rebuild would (the planners add their points one by one).
    if (index + 1 == GetNumber() && m_kind != kSmooth && !m_closed && m_polyline.size() + 1 == m_points.size()) {
        AddPolylinePoint(x, y, speed);
        // m_length still ends at the previous last vertex, so adding the one new leg brings it up
        // to date.
        ExtendLength(m_polyline.size() - 1);
        return;
    }
    Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetNumber()) return;
    m_points[static_cast<size_t>(index)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetNumber()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

void CPath::ClearPoints() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<PathPoint>().swap(m_points);
    std::vector<PathPolylinePoint>().swap(m_polyline);
    Recompute();
}

void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    const std::vector<PathPoint> copy = other->m_points; // other may be this path
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Recompute();
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    m_points.shrink_to_fit();
    Recompute();
}

// ---- Transformations ---------------------------------------------------------------------------------

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

// Example: with x values 10 and 30 the centre is 20, so Mirror turns 10 into -10, then 10, then
// 30, and the two ends trade places. The centre is that of the bounding box, not the average of
// the points. Without points the loops do nothing.
template <typename Change>
void CPath::AboutCentre(Change change) {
    float maxX = -1e8f, maxY = -1e8f, minX = 1e8f, minY = 1e8f;
    for (const PathPoint& p : m_points) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    }
    const float cx = (maxX + minX) / 2, cy = (maxY + minY) / 2;
    for (PathPoint& p : m_points) {
        float x = p.x - cx, y = p.y - cy;
        change(x, y);
        p.x = x + cx;
        p.y = y + cy;
    }
    Recompute();
}

void CPath::Flip() {
    AboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Mirror() {
    AboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Rotate(float degrees) {
    const float radians = degrees * 3.1415927f / 180.0f;
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    AboutCentre([s, c](float& x, float& y) {
        // Both results are computed before either is stored, because each needs the old x and y.
        // At 90 degrees (1, 0) becomes (0, -1), which is counterclockwise where y grows downwards.
        const float nx = c * x + s * y, ny = c * y - s * x;
        x = nx;
        y = ny;
    });
}

void CPath::Rescale(float sx, float sy) {
    AboutCentre([sx, sy](float& x, float& y) {
        x *= sx;
        y *= sy;
    });
}

void CPath::Reverse() {
    const int32_t n = GetNumber();
    if (n <= 1) return;
    // Swaps pairs from the outside in: four points swap 0 with 3 and 1 with 2; with five, the
    // middle point meets itself and is skipped.
    for (int32_t i = 0; i <= (n - 1) / 2; ++i) {
        const int32_t j = n - 1 - i;
        if (i < j) std::swap(m_points[static_cast<size_t>(i)], m_points[static_cast<size_t>(j)]);
    }
    Recompute();
}

// ---- Settings ----------------------------------------------------------------------------------------

void CPath::SetKind(uint32_t kind) {
    m_kind = kind > 1 ? kStraight : kind;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Recompute();
}

// Unlike SetKind and SetPrecision, this stores the values unchecked. Recompute treats every kind
// but kSmooth as straight, and ComputeSmooth clamps the precision when it uses it.
void CPath::Load(uint32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    m_points = std::move(points);
    Recompute();
}

// ---- Queries -----------------------------------------------------------------------------------------

PathPoint CPath::GetPoint(int32_t index) const {
    if (index < 0 || index >= GetNumber()) return {0, 0, 1};
    return m_points[static_cast<size_t>(index)];
}

// Finds the leg holding distance d and interpolates along it. Example: vertex distances 0, 10 and
// 30 with t = 0.5 give d = 15; the scan stops at i = 1, and f = (15 - 10) / (30 - 10) = 0.25 of
// the way along the second leg.
PathPosition CPath::GetPosition(float t) const {
    PathPosition out{0, 0, 100};
    const size_t count = m_polyline.size();
    if (count == 0) return out;
    const auto at = [&out](const PathPolylinePoint& v) {
        out = {v.x, v.y, v.speed};
        return out;
    };
    if (count == 1 || m_length == 0) return at(m_polyline[0]);
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0) return at(m_polyline[0]);
    if (t == 1) return at(m_polyline[count - 1]);
    const float d = m_length * t;
    // The scan stops at the last leg at the latest, so vertex i + 1 exists. Because it moves on
    // when d equals a vertex's distance, it also steps over repeated vertices.
    size_t i = 0;
    while (i + 2 < count && d >= m_polyline[i + 1].distance) ++i;
    const PathPolylinePoint& a = m_polyline[i];
    const PathPolylinePoint& b = m_polyline[i + 1];
    at(a);
    // Two vertices at the same distance would divide by zero; the answer then stays at vertex a,
    // set just above.
    if (a.distance != b.distance) {
        const float f = (d - a.distance) / (b.distance - a.distance);
        out.x = a.x + (b.x - a.x) * f;
        out.y = a.y + (b.y - a.y) * f;
        out.speed = a.speed + (b.speed - a.speed) * f;
    }
    return out;
}

// ---- The polyline ------------------------------------------------------------------------------------

void CPath::Recompute() {
    m_polyline.clear();
    if (m_kind == kSmooth) {
        ComputeSmooth();
    } else {
        ComputeStraight();
    }
    // Comes last because it measures the finished polyline; AddPolylinePoint stores a distance of
    // 0 until then.
    ComputeLength();
}

void CPath::AddPolylinePoint(float x, float y, float speed) {
    m_polyline.push_back({x, y, speed, 0});
}

void CPath::ComputeStraight() {
    if (m_points.empty()) return;
    for (const PathPoint& p : m_points) AddPolylinePoint(p.x, p.y, p.speed);
    // Repeating the first point makes the closing leg part of the length: a closed square of four
    // points has five vertices.
    if (m_closed) AddPolylinePoint(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Each corner is a curve from the midpoint before a defining point to the midpoint after it, with
// that point pulling the curve towards itself. An open path runs this for its inner points and
// adds its two end points as they are; a closed one runs it for every point.
void CPath::ComputeSmooth() {
    const int32_t n = GetNumber();
    if (n <= 0) return;
    // Wraps the index both ways, so a closed path of four points reads points 4 and 5 as 0 and 1.
    const auto point = [this, n](int32_t i) -> const PathPoint& { return m_points[static_cast<size_t>(((i % n) + n) % n)]; };
    if (!m_closed) AddPolylinePoint(m_points[0].x, m_points[0].y, m_points[0].speed);
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        const PathPoint& p = point(i);
        Subdivide(std::clamp(m_precision, 0, kMaxPrecision), Mid(point(i - 1), p), p, Mid(p, point(i + 1)));
    }
    if (m_closed) {
        // With no curve point to close on (precision 0), the polyline is the first defining point alone.
        if (m_polyline.empty()) {
            AddPolylinePoint(m_points[0].x, m_points[0].y, m_points[0].speed);
        } else {
            const PathPolylinePoint first = m_polyline[0];
            AddPolylinePoint(first.x, first.y, first.speed);
        }
    } else {
        const PathPoint& end = m_points[static_cast<size_t>(n - 1)];
        AddPolylinePoint(end.x, end.y, end.speed);
    }
}

// Halves a quadratic curve with end points a and c and control point b. The middle is (a + 2b + c)
// / 4: for (0, 0), (10, 0), (10, 10) it is (7.5, 2.5). The left half is emitted before the middle
// and the right half after it, which keeps the vertices in path order. The end points a and c are
// not emitted, and depth 4 gives at most 15 vertices.
void CPath::Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
    if (depth <= 0) return;
    const PathPoint m{(a.x + 2 * b.x + c.x) * 0.25f, (a.y + 2 * b.y + c.y) * 0.25f,
                      (a.speed + 2 * b.speed + c.speed) * 0.25f};
    // The squared leg is compared with 16, so a side is split further only while its control leg
    // is longer than 4 units. Short corners therefore get fewer vertices than the precision
    // allows.
    if (SquaredLeg(a, b) > 16) Subdivide(depth - 1, a, Mid(a, b), m);
    AddPolylinePoint(m.x, m.y, m.speed);
    if (SquaredLeg(c, b) > 16) Subdivide(depth - 1, m, Mid(b, c), c);
}

void CPath::ComputeLength() {
    m_length = 0;
    if (m_polyline.empty()) return;
    m_polyline[0].distance = 0;
    for (size_t i = 1; i < m_polyline.size(); ++i) ExtendLength(i);
}

void CPath::ExtendLength(size_t i) {
    if (i == 0) {
        m_polyline[0].distance = 0;
        m_length = 0;
        return;
    }
    const float dx = m_polyline[i].x - m_polyline[i - 1].x;
    const float dy = m_polyline[i].y - m_polyline[i - 1].y;
    const float squared = dx * dx + dy * dy;
    // The running total serves twice: as the distance at vertex i and, after the last vertex, as
    // the path's length. Vertices must therefore be passed in order.
    m_length += static_cast<float>(std::sqrt(static_cast<double>(squared)));
    m_polyline[i].distance = m_length;
}
