// The script classes of animation curves, their channels and points.
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/script_class.h"
#include "engine/sequence/script_objects.h"

namespace {

// ---- Points --------------------------------------------------------------------------------------------

template <float CCurvePoint::*Field> void SetPointFloat(CCurvePoint& p, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    p.*Field = static_cast<float>(RValue_ToReal(&value));
    // The point has no link to its channel. Its newer stamp is what the channel's NeedsRebuild
    // finds at the next evaluation.
    p.MarkChanged();
}

// Getter and setter are built from the same member pointer, so an entry cannot read one field and
// write another.
template <float CCurvePoint::*Field> constexpr NativePropertyEntry PointFloat(const char* name) {
    return SequenceProperty<CCurvePoint, SequenceScript_GetNumber<CCurvePoint, float, Field>,
                            SetPointFloat<Field>>(name);
}

// The handle offsets have no entry, so this table gives scripts no way to read or set them.
const NativePropertyEntry kPointProperties[] = {
    PointFloat<&CCurvePoint::posx>("posx"),
    PointFloat<&CCurvePoint::value>("value"),
};

// ---- Channels ------------------------------------------------------------------------------------------

void SetChannelName(CAnimCurveChannel& c, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    SequenceScript_ReplaceText(&c.name, value);
    // Must come before MarkChanged, which gives the channel a newer stamp than its edited points.
    // Without this rebuild, a point edit not yet sampled would look old afterwards and the stale
    // samples would stay in use.
    if (c.NeedsRebuild()) c.BuildSamples();
    c.MarkChanged();
}

// Type and iterations: no range check; the samples are rebuilt at the next evaluation.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelShape(CAnimCurveChannel& c, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    c.*Field = RValue_ToInt32(&value);
    // NeedsRebuild compares only the stamps of the points, so a new type or iteration count is
    // noticed only through the empty cache.
    c.samples.clear();
    c.MarkChanged();
}

template <int32_t CAnimCurveChannel::*Field> constexpr NativePropertyEntry ChannelShape(const char* name) {
    return SequenceProperty<CAnimCurveChannel, SequenceScript_GetNumber<CAnimCurveChannel, int32_t, Field>,
                            SetChannelShape<Field>>(name);
}

constexpr const char* kEntryOutOfRange = "Trying to access entry %d in an array with %d elements";

void GetPoints(CAnimCurveChannel& c, int32_t index, RValue& result) {
    SequenceScript_GetList(c.points, index, result, kEntryOutOfRange);
}

const SequenceListTexts kPointsTexts = {
    "Can't currently set an individual element of the points property",
    "Invalid array passed to points property",
    "Entry %d in array passed to points property is not a point",
};

void SetPoints(CAnimCurveChannel& c, int32_t index, const RValue& value) {
    // The list is collected in a local vector first, so a rejected array or an index leaves the
    // channel's points and samples untouched.
    std::vector<CCurvePoint*> points;
    if (!SequenceScript_TakeList(value, index, kPointsTexts, &points)) return;
    c.points = std::move(points);
    // The channel now refers to points that the collector may not have seen through it, so each
    // one is reported, as AddPoint does for a single point.
    for (CCurvePoint* p : c.points)
        GC_WriteBarrier(&c, p);
    // The new points can all be older than the channel's stamp, in which case the stamp check
    // alone would keep the samples of the previous list.
    c.samples.clear();
    c.MarkChanged();
}

// Scripts see curveType under the name "type": setting it to 2 clears the samples, and the next
// Evaluate builds them with the Bezier sampler.
const NativePropertyEntry kChannelProperties[] = {
    SequenceProperty<CAnimCurveChannel,
                     SequenceScript_GetTextField<CAnimCurveChannel, &CAnimCurveChannel::name>,
                     SetChannelName>("name"),
    ChannelShape<&CAnimCurveChannel::curveType>("type"),
    ChannelShape<&CAnimCurveChannel::iterations>("iterations"),
    SequenceProperty<CAnimCurveChannel, GetPoints, SetPoints>("points"),
};

// ---- Curves --------------------------------------------------------------------------------------------

// A curve's edits refresh its stamp from its parts first, then mark the curve itself.
void MarkCurveChanged(CAnimCurve& curve) {
    // The returned answer is not needed here; the call is made for the refresh.
    curve.ChangedSince(curve.changeStamp);
    curve.MarkChanged();
}

void SetCurveName(CAnimCurve& curve, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    SequenceScript_ReplaceText(&curve.name, value);
    MarkCurveChanged(curve);
}

void GetChannels(CAnimCurve& curve, int32_t index, RValue& result) {
    SequenceScript_GetList(curve.channels, index, result, kEntryOutOfRange);
}

const SequenceListTexts kChannelsTexts = {
    "Can't currently set an individual element of the channels property",
    "Invalid array passed to channels property",
    "Entry %d in array passed to channels property is not an animation curve channel",
};

void SetChannels(CAnimCurve& curve, int32_t index, const RValue& value) {
    std::vector<CAnimCurveChannel*> channels;
    // As with points, a rejected array leaves the curve's channels as they were.
    if (!SequenceScript_TakeList(value, index, kChannelsTexts, &channels)) return;
    curve.channels = std::move(channels);
    for (CAnimCurveChannel* c : curve.channels)
        GC_WriteBarrier(&curve, c);
    // A curve caches no samples of its own, so there is nothing to clear; the new stamp is the
    // only sign that its channels were replaced.
    MarkCurveChanged(curve);
}

const NativePropertyEntry kCurveProperties[] = {
    SequenceProperty<CAnimCurve, SequenceScript_GetTextField<CAnimCurve, &CAnimCurve::name>, SetCurveName>(
        "name"),
    SequenceProperty<CAnimCurve, GetChannels, SetChannels>("channels"),
};

// One shared record per script class, which the setup functions below apply to each object; it
// ties the class and prototype names to the property table above.
SequenceScriptClass g_curveClass =
    SequenceScriptClass_Make("AnimationCurve", "AnimationCurvePrototype", kCurveProperties);
SequenceScriptClass g_channelClass =
    SequenceScriptClass_Make("AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelProperties);
SequenceScriptClass g_pointClass =
    SequenceScriptClass_Make("CurvePoint", "CurvePointPrototype", kPointProperties);

} // namespace

// Called from the CAnimCurve constructor, when the fields already have their defaults and the
// curve is rooted. The channel and point versions below are called the same way, which keeps the
// property tables private to this code.
void SequenceScript_SetupCurve(CAnimCurve* curve) {
    SequenceScriptClass_Setup(curve, g_curveClass);
}
void SequenceScript_SetupChannel(CAnimCurveChannel* channel) {
    SequenceScriptClass_Setup(channel, g_channelClass);
}
void SequenceScript_SetupPoint(CCurvePoint* point) {
    SequenceScriptClass_Setup(point, g_pointClass);
}
