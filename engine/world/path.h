// A path: defining points, each a position and a speed factor (100 is full speed), and the polyline
// derived from them with the running length at every vertex, so that the position and speed at any
// fraction of the length are a scan and one interpolation away.
//
// Every edit of the points, the kind, the closed flag or the precision rebuilds the polyline and the
// length before it returns; lookups never rebuild.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PathPoint {
    float x = 0, y = 0, speed = 0;
};

struct PathPolylinePoint {
    float x = 0, y = 0, speed = 0;
    float distance = 0; // length of the polyline from its first vertex up to this one
};

// The point a lookup gives.
struct PathPosition {
    float x = 0, y = 0, speed = 0;
};

class CPath {
public:
    // Kind 0 is straight, 1 smooth; other stored values (from the game data) are drawn straight.
    static constexpr uint32_t kStraight = 0;
    static constexpr uint32_t kSmooth = 1;

    // ---- Point edits ----
    // Appends a point; returns its index.
    int32_t AddPoint(float x, float y, float speed);
    // Ignored outside 0 .. point count.
    void InsertPoint(int32_t index, float x, float y, float speed);
    // Ignored outside 0 .. point count - 1.
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void ClearPoints();
    // Copies of the other path's points after this one's (null or empty: nothing; itself: doubled).
    void Append(const CPath* other);
    // Kind, closed flag, precision and points of the other path.
    void Assign(const CPath& other);

    // ---- Whole-path transformations, about the centre of the points' bounding box ----
    void Shift(float dx, float dy);
    void Flip();
    void Mirror();
    void Rotate(float degrees);
    void Rescale(float sx, float sy);
    void Reverse();

    // ---- Settings ----
    void SetKind(uint32_t kind); // above 1 stores 0
    void SetClosed(bool closed);
    // The deepest a smooth path's corners are subdivided (each level doubles a corner's points).
    static constexpr int32_t kMaxPrecision = 8;
    void SetPrecision(int32_t precision); // clamped to 0 .. kMaxPrecision
    // A path as the game data stores it: kind and precision kept as given (a precision past
    // kMaxPrecision subdivides as kMaxPrecision does: a file's huge one would recurse without end
    // about a point at infinity and double the points with every level).
    void Load(uint32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

    // ---- Queries ----
    uint32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetNumber() const { return static_cast<int32_t>(m_points.size()); }
    float GetLength() const { return m_length; }
    // The defining point; out of range a point at (0, 0) with speed 1.
    PathPoint GetPoint(int32_t index) const;
    // The point at fraction t (clamped to 0 .. 1) of the length; (0, 0) speed 100 for an empty path.
    PathPosition GetPosition(float t) const;
    float GetX(float t) const { return GetPosition(t).x; }
    float GetY(float t) const { return GetPosition(t).y; }
    float GetSpeed(float t) const { return GetPosition(t).speed; }
    const std::vector<PathPoint>& Points() const { return m_points; }
    const std::vector<PathPolylinePoint>& Polyline() const { return m_polyline; }

private:
    void Recompute();
    void ComputeStraight();
    void ComputeSmooth();
    void Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    void ComputeLength();
    // Adds the leg ending at polyline vertex i (> 0) to the length; vertex 0 starts it at 0.
    void ExtendLength(size_t i);
    void AddPolylinePoint(float x, float y, float speed);
    // Runs `change` on every point about the centre: shifted there, changed, shifted back; recomputes.
    template <typename Change>
    void AboutCentre(Change change);

    std::vector<PathPoint> m_points;
    std::vector<PathPolylinePoint> m_polyline;
    uint32_t m_kind = kStraight;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
};
