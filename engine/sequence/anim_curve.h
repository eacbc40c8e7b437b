// Animation curves: a curve holds named channels; a channel maps a position x in 0..1 to a value
// through its points, joined by straight lines (type 0), a centripetal Catmull-Rom spline (1) or cubic
// Bezier segments shaped by the points' handles (2). A channel is evaluated from cached samples that
// are rebuilt only when the channel or one of its points changed.
//
// The curve table gives curves an index; the curves in it are kept alive by it (marked as roots)
// until AnimCurve_Destroy takes them out. Curves outside the table (embedded in keys) live as long as
// something refers to them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sequence/sequence_base.h"

class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint(); // all zeros
    float posx = 0, value = 0;
    float inHandleX = 0, inHandleY = 0;   // offset to the control point towards the previous point
    float outHandleX = 0, outHandleY = 0; // offset to the control point towards the next point
};

struct CurveSample {
    float x;
    float value;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    enum CurveType : int32_t { kLinear = 0, kCatmullRom = 1, kBezier = 2 };

    CAnimCurveChannel(); // linear, 16 iterations, no points, no samples
    ~CAnimCurveChannel() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void RefreshChangeStamp() override;

    // Whether the samples must be rebuilt: none built, or a point changed since the channel's stamp
    // (points are looked at at most once per counter value).
    bool NeedsRebuild();
    // Rebuilds the samples from the points by curve type; the stamp takes the newest point's.
    void BuildSamples();
    // Brings the samples up to date (NeedsRebuild, then BuildSamples and MarkChanged).
    void UpdateSamples();
    // The value at x (clamped to 0..1). With fewer than two samples nothing is interpolated: one
    // sample gives its value, none gives 0.
    float Evaluate(float x);

    // Appends a point (with the write barrier); the samples are rebuilt at the next read.
    void AddPoint(CCurvePoint* point);

    char* name = nullptr; // owned
    int32_t curveType = kLinear;
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points; // in the order given, never sorted
    std::vector<CurveSample> samples; // empty: not built

private:
    void SampleBezier();
    void SampleCatmullRom();
};

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve(); // index -1, no name, no channels
    ~CAnimCurve() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void PreFree() override;
    void RefreshChangeStamp() override;

    void AddChannel(CAnimCurveChannel* channel);

    int32_t index = -1; // slot in the curve table, -1 outside it
    char* name = nullptr; // owned
    std::vector<CAnimCurveChannel*> channels; // entries may be null
    bool fromGameData = false;
};

// ---- The curve table ------------------------------------------------------------------------------
// A new curve in the first free slot (the table doubles when full).
CAnimCurve* AnimCurve_Create();
// Takes the curve out of the table (nothing when it is in none); the collector frees it once nothing
// refers to it. Harmless twice.
void AnimCurve_Destroy(CAnimCurve* curve);
// The curve in a slot, or null.
CAnimCurve* AnimCurve_Data(int32_t index);
bool AnimCurve_Exists(int32_t index);
// Null for an empty or out-of-range slot or an unnamed curve.
const char* AnimCurve_GetName(int32_t index);
// The first curve in slot order with exactly that name (unnamed curves never match), or null / -1.
CAnimCurve* AnimCurve_FindByName(const char* name);
int32_t AnimCurve_Find(const char* name);
bool AnimCurve_Contains(const PLObjectBase* object);
int32_t AnimCurve_LiveCount();
int32_t AnimCurve_TableLength();
// Empties the table: its curves are left to the collector.
void AnimCurve_FreeAll();
