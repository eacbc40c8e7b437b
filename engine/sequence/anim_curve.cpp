/*
 * Turns curve points into cached samples and looks values up in them. Evaluate first calls
 * UpdateSamples, which rebuilds when the cache is empty or a point is newer than the channel;
 * BuildSamples picks the sampler, and a binary search then finds the two samples to interpolate
 * between. Change stamps, checked against SequenceChangeCounter, carry edits from points to
 * channels and from channels to curves. A static table hands out curve indices and keeps its
 * curves marked through a root hook that the first AnimCurve_Create registers.
 */
#include "engine/sequence/anim_curve.h"

#include <cmath>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/sequence/script_objects.h"

// ---- Points -----------------------------------------------------------------------------------------

CCurvePoint::CCurvePoint() {
    objectType = OBJECT_TYPE_CURVE_POINT;
    // Nothing refers to the new object yet, so it is rooted in case the setup triggers a
    // collection.
    GCRootScope root(this);
    SequenceScript_SetupPoint(this);
}

// ---- Channels ---------------------------------------------------------------------------------------

CAnimCurveChannel::CAnimCurveChannel() {
    objectType = OBJECT_TYPE_ANIM_CURVE_CHANNEL;
    GCRootScope root(this);
    SequenceScript_SetupChannel(this);
}

CAnimCurveChannel::~CAnimCurveChannel() { SequenceText_Free(name); }

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount) {
    // When the base class returns false the points are not queued from here.
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (CCurvePoint* p : points) Sequence_QueueChild(p);
    return true;
}

void CAnimCurveChannel::AddPoint(CCurvePoint* point) {
    points.push_back(point);
    GC_WriteBarrier(this, point);
    // The new point may carry an older stamp than the channel, which the stamp comparison would
    // miss; an empty cache forces the rebuild.
    samples.clear();
    MarkChanged();
}

bool CAnimCurveChannel::NeedsRebuild() {
    if (samples.empty()) return true;
    // derivedStamp is the counter value at the last scan. While the counter has not moved past it
    // there is no newer edit to find, so the points are not scanned again.
    if (derivedStamp >= SequenceChangeCounter) return false;
    bool changed = false;
    for (CCurvePoint* p : points) {
        if (p && p->ChangedSince(changeStamp)) {
            changed = true;
            break;
        }
    }
    // Recorded even when a change was found: a second call at the same counter value answers
    // false, so the caller must rebuild on the first true.
    derivedStamp = SequenceChangeCounter;
    return changed;
}

void CAnimCurveChannel::BuildSamples() {
    samples.clear();
    switch (curveType) {
    case kCatmullRom: SampleCatmullRom(); break;
    case kBezier: SampleBezier(); break;
    // Any other curveType counts as linear: the points themselves become the samples.
    default:
        for (CCurvePoint* p : points)
            if (p) samples.push_back({p->posx, p->value});
        break;
    }
    // Taking over the points' stamps keeps the edits just sampled from counting as new ones at the
    // next check.
    for (CCurvePoint* p : points)
        if (p) TakeStamp(p->changeStamp);
}

void CAnimCurveChannel::RefreshChangeStamp() {
    for (CCurvePoint* p : points) {
        if (p && p->ChangedSince(changeStamp)) {
            // One changed point is enough, because BuildSamples takes the stamps of all the
            // points.
            BuildSamples();
            return;
        }
    }
}

void CAnimCurveChannel::UpdateSamples() {
    if (!NeedsRebuild()) return;
    BuildSamples();
    // The rebuilt samples are a change of their own, and the counter moves on past it: a point edited
    // right after this takes a newer stamp than the channel, so the next read sees it.
    MarkChanged();
}

namespace {

// The points without the null entries, in order.
std::vector<const CCurvePoint*> Present(const std::vector<CCurvePoint*>& points) {
    // Without null entries the samplers can index neighbouring points directly.
    std::vector<const CCurvePoint*> out;
    out.reserve(points.size());
    for (const CCurvePoint* p : points)
        if (p) out.push_back(p);
    return out;
}

struct Pair {
    float x, y;
};

// The Catmull-Rom sampler's scratch array: grown when too small, never shrunk.
std::vector<Pair>& Scratch() {
    static std::vector<Pair>& scratch = *new std::vector<Pair>();
    return scratch;
}

// Knot interval of the centripetal spline: (squared distance, 0.0001 when 0) ^ 0.25.
double KnotInterval(const Pair& a, const Pair& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    double d = static_cast<double>(dx * dx + dy * dy);
    // Equal points would give an interval of 0, and the sampler divides by intervals. With 0.0001
    // the result is 0.1; points 4 apart give 16, then 4, then 2.
    if (d == 0.0) d = 0.0001;
    return std::pow(std::sqrt(d), 0.5);
}

// w1 * a + w2 * b, each coordinate rounded to single precision.
Pair Blend(double w1, const Pair& a, double w2, const Pair& b) {
    return {static_cast<float>(w1 * a.x + w2 * b.x), static_cast<float>(w1 * a.y + w2 * b.y)};
}

} // namespace

void CAnimCurveChannel::SampleBezier() {
    const std::vector<const CCurvePoint*> p = Present(points);
    if (p.size() < 2) {
        DebugConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    // With 16 iterations each segment gets 32 steps, so three points give 2 * 32 + 1 = 65 samples.
    // Zero or negative iterations give no steps, which leaves only the last point as a sample. The
    // 64-bit type keeps the doubling from overflowing.
    const int64_t steps = iterations > 0 ? 2 * int64_t{iterations} : 0;
    const float step = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const Pair c0{p[i]->posx, p[i]->value};
        const Pair c1{c0.x + p[i]->outHandleX, c0.y + p[i]->outHandleY};
        const Pair c3{p[i + 1]->posx, p[i + 1]->value};
        const Pair c2{c3.x + p[i + 1]->inHandleX, c3.y + p[i + 1]->inHandleY};
        // t stops one step short of 1, because the segment's end is the first sample of the next
        // segment; the last point is added after the loop.
        for (int64_t j = 0; j < steps; ++j) {
            const float t = static_cast<float>(j) * step, u = 1.0f - t;
            // The cubic Bernstein weights, which sum to 1: at t = 0.5 they are 0.125, 0.375, 0.375
            // and 0.125.
            const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
            samples.push_back({a * c0.x + b * c1.x + c * c2.x + d * c3.x, a * c0.y + b * c1.y + c * c2.y + d * c3.y});
        }
    }
    samples.push_back({p.back()->posx, p.back()->value});
}

void CAnimCurveChannel::SampleCatmullRom() {
    const std::vector<const CCurvePoint*> p = Present(points);
    const size_t n = p.size();
    if (n < 2) {
        DebugConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    float lowest = p[0]->value, highest = p[0]->value;
    for (const CCurvePoint* q : p) {
        if (q->value < lowest) lowest = q->value;
        if (q->value > highest) highest = q->value;
    }
    float range = highest - lowest;
    // Values are scaled so that a large value range does not outweigh x in the knot distances;
    // ranges up to 1 stay unscaled, which also avoids dividing by 0. For values from 10 to 60, 35
    // becomes 0.5, and 0.5 * 50 + 10 restores it when the sample is stored.
    if (!(range > 1.0f)) range = 1.0f;
    const float scale = 1.0f / range;
    std::vector<Pair>& s = Scratch();
    if (s.size() < n + 2) s.resize(n + 2);
    for (size_t k = 0; k < n; ++k) s[k + 1] = {p[k]->posx, (p[k]->value - lowest) * scale};
    // The points sit at 1..n. The ends are doubled so that the first and last segments also have
    // an outer neighbour on each side; KnotInterval keeps those zero distances usable.
    s[0] = s[1];
    s[n + 1] = s[n];
    for (size_t i = 0; i + 1 < n; ++i) {
        const Pair &p0 = s[i], &p1 = s[i + 1], &p2 = s[i + 2], &p3 = s[i + 3];
        // Knots add up along the four points; the curve between p1 and p2 is the part from t1 to
        // t2.
        const double t0 = 0.0, t1 = KnotInterval(p0, p1), t2 = t1 + KnotInterval(p1, p2), t3 = t2 + KnotInterval(p2, p3);
        float previous = p1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            const double t = t1 + j * (t2 - t1) / iterations;
            // Repeated linear blends: three between neighbouring points, two between those
            // results, and a last one that gives the curve point.
            const Pair a1 = Blend((t1 - t) / (t1 - t0), p0, (t - t0) / (t1 - t0), p1);
            const Pair a2 = Blend((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
            const Pair a3 = Blend((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
            const Pair b1 = Blend((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
            const Pair b2 = Blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const Pair c = Blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // Evaluate's binary search needs ascending x, but the spline can swing back or
            // overshoot. With points in ascending x, each sample is held between the previous one
            // and p2.x: after 0.40, a computed 0.38 becomes 0.40, and 0.52 before a p2.x of 0.50
            // becomes 0.50.
            float x = c.x > previous ? c.x : previous;
            if (!(p2.x > x)) x = p2.x;
            previous = x;
            samples.push_back({x, c.y * range + lowest});
        }
    }
    samples.push_back({p.back()->posx, p.back()->value});
}

float CAnimCurveChannel::Evaluate(float x) {
    UpdateSamples();
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const size_t n = samples.size();
    if (n == 0) return 0.0f;
    if (n == 1) return samples[0].value;
    // Narrows lo and hi until they are neighbours, so mid + 1 stays a valid index. With 5 samples
    // and x past the fourth, mid goes 2, 3, 3 and the last pair is used; with 2 samples mid is
    // already 0 and the loop is skipped.
    size_t lo = 0, hi = n - 1, mid = hi / 2;
    if (mid != 0) {
        do {
            if (samples[mid].x > x) hi = mid;
            else lo = mid;
            mid = (lo + hi) / 2;
        } while (mid != lo);
    }
    const CurveSample& a = samples[mid];
    const CurveSample& b = samples[mid + 1];
    // Two samples at the same x form a step, and the division below would be by 0.
    if (a.x == b.x) return a.value;
    // An x outside the sampled range continues the line of the nearest pair: samples (0.25, 1) and
    // (0.75, 3) give 0 at x = 0.
    return (x - a.x) / (b.x - a.x) * (b.value - a.value) + a.value;
}

// ---- Curves -----------------------------------------------------------------------------------------

CAnimCurve::CAnimCurve() {
    objectType = OBJECT_TYPE_ANIM_CURVE;
    GCRootScope root(this);
    SequenceScript_SetupCurve(this);
}

CAnimCurve::~CAnimCurve() { SequenceText_Free(name); }

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (CAnimCurveChannel* c : channels) Sequence_QueueChild(c);
    return true;
}

void CAnimCurve::PreFree() {
    // Removes the table's pointer before the curve goes away, so no slot is left leading to a
    // freed object.
    AnimCurve_Destroy(this);
    PLObjectBase::PreFree();
}

void CAnimCurve::RefreshChangeStamp() {
    // TakeStamp can change changeStamp during the loop; the copy lets every channel be compared
    // with the stamp from before it.
    const SequenceStamp s = changeStamp;
    for (CAnimCurveChannel* c : channels)
        if (c && c->ChangedSince(s)) TakeStamp(c->changeStamp);
}

void CAnimCurve::AddChannel(CAnimCurveChannel* channel) {
    channels.push_back(channel);
    GC_WriteBarrier(this, channel);
    MarkChanged();
}

// ---- The curve table --------------------------------------------------------------------------------

namespace {

struct CurveTable {
    std::vector<CAnimCurve*> slots;
    int32_t liveCount = 0;
    bool hooked = false;
};

CurveTable& Table() {
    static CurveTable& table = *new CurveTable();
    return table;
}

void MarkTable(void*) {
    for (CAnimCurve* c : Table().slots) Sequence_QueueChild(c);
}

} // namespace

CAnimCurve* AnimCurve_Create() {
    CurveTable& t = Table();
    if (!t.hooked) {
        GC_AddRootHook(MarkTable, nullptr);
        t.hooked = true;
    }
    auto* curve = new CAnimCurve();
    // Equal counts mean no free slot. The length goes 1, 2, 4, 8, so a fifth curve in a full table
    // of 4 lands in slot 4.
    if (t.liveCount == static_cast<int32_t>(t.slots.size())) t.slots.resize(t.slots.empty() ? 1 : t.slots.size() * 2, nullptr);
    for (size_t j = 0; j < t.slots.size(); ++j) {
        if (t.slots[j]) continue;
        t.slots[j] = curve;
        curve->index = static_cast<int32_t>(j);
        ++t.liveCount;
        return curve;
    }
    return nullptr; // cannot happen while liveCount counts the occupied slots; the collector takes it
}

void AnimCurve_Destroy(CAnimCurve* curve) {
    if (!curve) return;
    CurveTable& t = Table();
    // Searched by pointer, not by index, so a second call or a curve that was never listed leaves
    // liveCount alone.
    for (CAnimCurve*& slot : t.slots) {
        if (slot == curve) {
            slot = nullptr;
            --t.liveCount;
            break;
        }
    }
}

CAnimCurve* AnimCurve_Data(int32_t index) {
    const CurveTable& t = Table();
    return index >= 0 && index < static_cast<int32_t>(t.slots.size()) ? t.slots[static_cast<size_t>(index)] : nullptr;
}

bool AnimCurve_Exists(int32_t index) { return AnimCurve_Data(index) != nullptr; }

const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* c = AnimCurve_Data(index);
    return c ? c->name : nullptr;
}

CAnimCurve* AnimCurve_FindByName(const char* name) {
    if (!name) return nullptr;
    for (CAnimCurve* c : Table().slots)
        if (c && c->name && std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

int32_t AnimCurve_Find(const char* name) {
    const CAnimCurve* c = AnimCurve_FindByName(name);
    return c ? c->index : -1;
}

bool AnimCurve_Contains(const PLObjectBase* object) {
    if (!object) return false;
    for (const CAnimCurve* c : Table().slots)
        if (c == object) return true;
    return false;
}

int32_t AnimCurve_LiveCount() { return Table().liveCount; }
int32_t AnimCurve_TableLength() { return static_cast<int32_t>(Table().slots.size()); }

void AnimCurve_FreeAll() {
    CurveTable& t = Table();
    for (CAnimCurve* c : t.slots)
        if (c) c->index = -1;
    t.slots.clear();
    t.slots.shrink_to_fit();
    t.liveCount = 0;
}
