/*
 * Turns the keyframes of a sequence's tracks into values at a head position. Keyframe lookups
 * bisect a store by time, while parameter tracks are first flattened into cached lists of points,
 * one row per channel, which are then sampled and rebuilt when keys change.
 * SequenceTrack_EvaluateParameters runs the parameter tracks under a track through this path and
 * writes the results to its TrackEvalNode, with a bit for each parameter handled.
 * TrackEvalNode_MergeWithParent then combines that node with its parent, relying on those bits to
 * tell which fields count, so it has to come after the evaluation.
 */
#include "engine/sequence/track_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>

#include "engine/base/debug_console.h"
#include "engine/gpu/matrices.h"
#include "engine/sequence/anim_curve.h"

// ---- Parameter ids -------------------------------------------------------------------------------------

namespace {

struct ParameterName {
    const char* name;
    int32_t id;
};
constexpr ParameterName kParameterNames[] = {
    {"gain", kParamGain},
    {"pitch", kParamPitch},
    {"falloff", kParamFalloff},
    {"rotation", kParamRotation},
    {"blend_add", kParamBlendAdd},
    {"blend_multiply", kParamBlendMultiply},
    {"mask", kParamMask},
    {"subject", kParamSubject},
    {"position", kParamPosition},
    {"scale", kParamScale},
    {"origin", kParamOrigin},
    {"image_speed", kParamImageSpeed},
    {"image_index", kParamImageIndex},
    {"image_angle", kParamImageAngle},
    {"image_blend", kParamImageBlend},
};

} // namespace

int32_t SequenceParameter_IdFromName(const char* name) {
    // A null name and an unknown name both give 0. Case is ignored, so "Position" finds the same
    // id as "position".
    if (!name) return 0;
    for (const ParameterName& p : kParameterNames)
        if (strcasecmp(p.name, name) == 0) return p.id;
    return 0;
}

void SequenceTrack_SetSubTypeFromName(CSequenceBaseTrack* track) {
    // The result is stored even when it is 0, so a track renamed to something unknown loses its
    // earlier sub-type.
    if (track) track->subType = SequenceParameter_IdFromName(track->name);
}

// ---- Key lookups -------------------------------------------------------------------------------------

namespace {

// Added to the start of a stretched last keyframe, which has no successor to end it, so that it
// stays in force for any practical head position.
constexpr float kEndOfTime = 2147483648.0f; // 2^31

float SpanEnd(const CKeyframeStore* store, int32_t i) {
    const CKeyframe* k = store->keyframes[static_cast<size_t>(i)];
    // The end is exclusive. A keyframe at 5 with length 3 ends at 8 even if the next one starts at
    // 6; a stretched one ignores its length and ends where the next begins. The index must be
    // valid, as nothing here checks it.
    if (!k->stretch) return k->frame + k->length;
    if (i + 1 < store->GetKeyframeCount()) return store->keyframes[static_cast<size_t>(i) + 1]->frame;
    return k->frame + kEndOfTime;
}

bool Covers(const CKeyframeStore* store, int32_t i, float p) {
    // The span is half open: a keyframe at 5 ending at 8 covers 5 and 7.9 but not 8. One of length
    // 0 that is not stretched covers nothing.
    return store->keyframes[static_cast<size_t>(i)]->frame <= p && p < SpanEnd(store, i);
}

// The bisection both lookups share: a covering keyframe, else the last one whose start is not after p
// (or 0), with *found telling which.
int32_t Search(const CKeyframeStore* store, float p, bool* found) {
    // Needs a store with at least one keyframe, sorted by start. With stretched keyframes at 0,
    // 10, 20 and 30 and p = 12, mid starts at 2; 20 is after p, so hi becomes 2 and mid 1, which
    // covers 10 up to 20.
    const int32_t n = store->GetKeyframeCount();
    int32_t lo = 0, hi = n, mid = n / 2;
    for (;;) {
        if (Covers(store, mid, p)) {
            *found = true;
            return mid;
        }
        if (store->keyframes[static_cast<size_t>(mid)]->frame > p) hi = mid;
        else lo = mid;
        const int32_t next = (lo + hi) / 2;
        // The midpoint equals lo once at most one candidate is left, which ends the loop. Keyframe
        // lo may not have been tested yet, hence the final Covers call.
        if (next == lo) {
            mid = next;
            break;
        }
        mid = next;
    }
    *found = Covers(store, mid, p);
    return mid;
}

} // namespace

int32_t KeyframeStore_FindAt(const CKeyframeStore* store, float p, float sequenceLength) {
    if (!store || store->keyframes.empty()) return -1;
    bool found = false;
    const int32_t mid = Search(store, p, &found);
    if (found) return mid;
    const CKeyframe* k = store->keyframes[static_cast<size_t>(mid)];
    // A head exactly on the sequence's end lies outside every half-open span that ends there. The
    // last keyframe still counts if it ends at that same point: start 50, length 10 and sequence
    // length 60 match p = 60.
    if (mid == store->GetKeyframeCount() - 1 && p == sequenceLength && k->frame + k->length == sequenceLength) return mid;
    return -1;
}

void KeyframeStore_FindAndNext(const CKeyframeStore* store, float p, int32_t* current, int32_t* next) {
    if (!store || store->keyframes.empty()) return;
    bool found = false;
    const int32_t mid = Search(store, p, &found);
    // Both outputs stay untouched when no keyframe covers p, and next also when the current one is
    // the last. Callers must set them beforehand, as SpriteFramesTrack_ImageIndexAt does with -1.
    if (!found) return;
    *current = mid;
    if (mid + 1 < store->GetKeyframeCount()) *next = mid + 1;
}

float KeyframeStore_KeyframeLength(const CKeyframeStore* store, int32_t index, float sequenceLength) {
    if (!store || index < 0 || index >= store->GetKeyframeCount()) return 0;
    const CKeyframe* k = store->keyframes[static_cast<size_t>(index)];
    if (!k->stretch) return k->length;
    // A stretched length comes out one less than the distance: keyframes at 10 and 20 give 9, and
    // a last keyframe at 50 in a sequence of 60 gives 9 as well.
    if (index + 1 < store->GetKeyframeCount()) return store->keyframes[static_cast<size_t>(index) + 1]->frame - k->frame - 1;
    return sequenceLength - k->frame - 1;
}

// ---- Parameter channels ------------------------------------------------------------------------------

void Colour_Unpack(uint32_t c, float out[4]) {
    // Red is in the lowest byte and alpha in the highest, so 0xFF0000FF unpacks to 1, 0, 0, 1. The
    // output order is red, green, blue, alpha, unlike the channel rows of a colour track.
    out[0] = static_cast<float>(c & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

CSequenceBaseTrack* SequenceTrack_LinkEnd(CSequenceBaseTrack* track) {
    CSequenceBaseTrack* at = track;
    for (int32_t steps = 0; at; ++steps) {
        // Without the limit a ring of links would never end. The starting track is returned then,
        // so the caller still gets a usable track.
        if (steps > kMostTrackLinks) return track; // a chain that loops
        CSequenceBaseTrack* next = at->GetLinkedTrack();
        if (!next) return at;
        at = next;
    }
    return track;
}

namespace {

bool IsCurveKey(const CTrackKeyBase* key) {
    // These are the kinds that may be cast to CCurveKey; ParameterTrack_BuildChannelCache does
    // that cast on the strength of this test.
    return key && (key->kind == KeyKind::kReal || key->kind == KeyKind::kColour);
}

bool HasCurve(const CCurveKey* key) { return key->curveIndex != -1 || key->embedded != 0; }

// Channel r of a packed colour as 0..1: row 0 alpha, 1 red, 2 green, 3 blue.
float ColourChannel(uint32_t colour, int32_t r) {
    switch (r) {
    case 0: return static_cast<float>(colour >> 24) / 255.0f;
    case 1: return static_cast<float>(colour & 0xFF) / 255.0f;
    case 2: return static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    case 3: return static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    default: return 0;
    }
}

} // namespace

void ParameterTrack_BuildChannelCache(CSequenceParameterTrack* track, int32_t r, float sequenceLength) {
    if (!track || r < 0) return;
    auto& rows = track->cacheRows;
    // Growing the vector can move the rows, so references to a row must be taken after this point,
    // never kept across a call.
    if (static_cast<int32_t>(rows.size()) <= r) rows.resize(static_cast<size_t>(r) + 1);
    auto& row = rows[static_cast<size_t>(r)];
    // The points go but their storage stays for reuse. A count of 0 marks a row that was built and
    // came out empty, as opposed to -1 for one never built.
    row.points.clear();
    row.count = 0;
    const CKeyframeStore* store = track->keyframeStore;
    if (!store) return;
    const bool colour = track->type == kTrackColour;
    const float end = sequenceLength + 1;
    const int32_t n = store->GetKeyframeCount();
    auto add = [&](float x, float y) { row.points.push_back({x, y}); };
    for (int32_t i = 0; i < n; ++i) {
        const CKeyframe* k = store->keyframes[static_cast<size_t>(i)];
        CTrackKeyBase* any = k->channels.Get(r);
        // A missing channel falls back to the first key. For colours that key holds all four
        // channels; for a real track it is used only if it has a curve, since a curve can supply
        // several channels whereas a plain value belongs to its own channel alone.
        if (!any) {
            CTrackKeyBase* first = k->GetFirstChannelKey();
            if (colour || (IsCurveKey(first) && HasCurve(static_cast<CCurveKey*>(first)))) any = first;
        }
        if (!IsCurveKey(any)) continue;
        auto* key = static_cast<CCurveKey*>(any);
        const float t = k->frame;
        const bool last = i + 1 == n;
        const float nextTime = last ? 0 : store->keyframes[static_cast<size_t>(i) + 1]->frame;
        if (!HasCurve(key)) {
            const float v = key->kind == KeyKind::kReal ? static_cast<CRealTrackKey*>(key)->value
                            : ColourChannel(static_cast<CColorTrackKey*>(key)->colour, r);
            const float hold = colour ? 1.0f : 0.0f; // a held colour blends into the next key over its last frame
            // A held value becomes two points of equal height. A real key at 0 with length 10 and
            // value 5 gives (0, 5) and (10, 5); a colour key stops at 9, leaving one frame for the
            // blend. Spans of one frame or less get a single point.
            add(t, v);
            if (!k->stretch) {
                if (k->length > 1) add(t + k->length - hold, v);
            } else if (last) {
                if (end - t > 1) add(end, v);
            } else if (nextTime > t + 1) {
                add(nextTime - hold, v);
            }
            continue;
        }
        // Curves are laid over a whole number of frames. A stretched key runs to the next one or,
        // if last, to one frame past the sequence's length; if the next key does not start later,
        // the key's own length is used.
        float span = std::trunc(k->length);
        if (k->stretch) {
            if (last) {
                if (end <= 0) continue;
                span = std::trunc(end - t);
            } else {
                span = nextTime > t ? std::trunc(nextTime - t) : std::trunc(k->length);
            }
        }
        // An embedded curve takes precedence over the curve index.
        CAnimCurve* curve = key->embedded ? key->embeddedCurve : AnimCurve_Data(key->curveIndex);
        if (!curve) {
            DebugConsole->Output("Could not find anim curve.\n");
            continue;
        }
        if (curve->channels.empty()) continue;
        // A curve with too few channels repeats its last one, so a single-channel curve drives
        // both x and y of a scale.
        const size_t channel = std::min(static_cast<size_t>(r), curve->channels.size() - 1);
        CAnimCurveChannel* samples = curve->channels[channel];
        if (!samples) continue;
        // Has to come before the loop, which reads the sample list directly.
        samples->UpdateSamples();
        // Colour curves are scaled down by 255 to the same 0 to 1 range that ColourChannel gives
        // for plain keys.
        const float factor = colour ? 1.0f / 255.0f : 1.0f;
        for (const CurveSample& s : samples->samples) add(t + s.x * span, s.value * factor);
    }
    row.count = static_cast<int32_t>(row.points.size());
}

bool ParameterTrack_SampleChannel(CSequenceParameterTrack* track, int32_t channel, float p, float sequenceLength,
                                  float* out) {
    if (!out || !track || channel < 0) return false;
    auto& rows = track->cacheRows;
    bool rebuild = channel >= static_cast<int32_t>(rows.size()) || rows[static_cast<size_t>(channel)].count <= 0;
    // The global counter is a cheap first test: the track's keys are examined only if something
    // has changed since the last check.
    if (track->cacheCheckedAt < SequenceChangeCounter) {
        if (track->KeysChangedSince(track->cacheStamp)) rebuild = true;
        track->cacheCheckedAt = SequenceChangeCounter;
    }
    if (rebuild) {
        // A rebuild renews every row built so far, not just the one asked for, because all rows
        // share one cacheStamp. Renewing a single row would make the others look current while
        // they still held old keys.
        const int32_t upTo = std::max(static_cast<int32_t>(rows.size()), channel + 1);
        const int32_t had = static_cast<int32_t>(rows.size());
        for (int32_t i = 0; i < upTo; ++i) {
            // Rows never asked for stay unbuilt; the asked one is always built.
            if (i >= had || i == channel || rows[static_cast<size_t>(i)].count != -1)
                ParameterTrack_BuildChannelCache(track, i, sequenceLength);
        }
        track->cacheStamp = std::max(track->cacheStamp, track->KeysChangeStamp());
    }
    // Taken only after the rebuild, which may have moved the rows.
    const auto& row = rows[static_cast<size_t>(channel)];
    const int32_t n = row.count;
    if (n <= 0) return false;
    const auto& pts = row.points;
    // Outside the points the nearest end value is held; nothing is extrapolated.
    if (p < pts[0].x) {
        *out = pts[0].y;
        return true;
    }
    if (p > pts[static_cast<size_t>(n) - 1].x) {
        *out = pts[static_cast<size_t>(n) - 1].y;
        return true;
    }
    // Finds the last point whose x is not after p. Where two points share an x, as at the border
    // of two held keys, the later one wins, so the new key's value applies from its first frame
    // on.
    int32_t lo = 0, hi = n, c = n / 2;
    for (;;) {
        if (pts[static_cast<size_t>(c)].x > p) hi = c;
        else lo = c;
        const int32_t next = (lo + hi) / 2;
        if (next == lo) {
            c = next;
            break;
        }
        c = next;
    }
    const auto& a = pts[static_cast<size_t>(c)];
    // Points (0, 2) and (10, 6) give 4 at p = 5 with interpolation on and 2 with it off. Two
    // points at the same x would divide by zero, hence the span check.
    if (track->interpolation != 0 && c + 1 < n) {
        const auto& b = pts[static_cast<size_t>(c) + 1];
        const float span = b.x - a.x;
        const float t = span > 0 ? (p - a.x) / span : 0.0f;
        *out = (1 - t) * a.y + t * b.y;
    } else {
        *out = a.y;
    }
    return true;
}

bool ParameterTrack_EvaluateChannel(CSequenceParameterTrack* track, int32_t channel, float head, float sequenceLength,
                                    float* realOut, uint32_t* colourOut) {
    if (!track || !track->IsEnabled() || !track->keyframeStore || track->keyframeStore->keyframes.empty()) return false;
    if (track->type == kTrackReal) return realOut && ParameterTrack_SampleChannel(track, channel, head, sequenceLength, realOut);
    if (track->type != kTrackColour || !colourOut) return false;
    // In row order: alpha, red, green, blue. If any channel has no points the whole colour fails
    // and the output is left alone.
    uint32_t parts[4];
    for (int32_t c = 0; c < 4; ++c) {
        float v = 1.0f;
        if (!ParameterTrack_SampleChannel(track, c, head, sequenceLength, &v)) return false;
        // Truncated toward zero; anything not below 255 as an unsigned number (negatives too) is 255.
        const double scaled = std::trunc(static_cast<double>(v) * 255.0);
        // The range is checked first because converting an out-of-range double to int32_t is
        // undefined. So 0.5 gives 127, while -0.1 gives -25, which as an unsigned number is huge
        // and ends up as 255.
        const auto asInt = std::isfinite(scaled) && scaled > -2147483648.0 && scaled < 2147483648.0
                               ? static_cast<int32_t>(scaled)
                               : -1;
        parts[c] = static_cast<uint32_t>(asInt) < 255u ? static_cast<uint32_t>(asInt) : 255u;
    }
    *colourOut = parts[0] << 24 | parts[3] << 16 | parts[2] << 8 | parts[1];
    return true;
}

// ---- Nodes -------------------------------------------------------------------------------------------

namespace {

enum class Field { kNone, kGain, kPitch, kFalloff, kRotation, kColourAdd, kColourMultiply, kPosition, kScale, kOrigin,
                   kImageSpeed, kImageIndex, kWidth, kHeight };

// How one parameter is applied: the node field to write, the bits it sets in evaluatedParameters,
// whether the parameter track itself must be a real track, and the node flag it raises.
struct ParameterRow {
    Field field;
    uint32_t bits;
    bool realOnly;
    bool enabledOnly;
    uint8_t flag;
};

ParameterRow RowOf(int32_t id) {
    switch (id) {
    case kParamGain: return {Field::kGain, kEvalGain, true, false, 0};
    case kParamPitch: return {Field::kPitch, kEvalPitch, true, false, 0};
    case kParamFalloff: return {Field::kFalloff, kEvalFalloff, true, false, 0};
    case kParamRotation:
    // Two ids share one field and one bit here, as do blend_multiply and image_blend below, so
    // later code can't tell which name was used.
    case kParamImageAngle: return {Field::kRotation, kEvalRotation, false, false, 0};
    case kParamBlendAdd: return {Field::kColourAdd, kEvalColourAdd, false, false, 0};
    case kParamBlendMultiply:
    case kParamImageBlend: return {Field::kColourMultiply, kEvalColourMultiply, false, false, 0};
    case kParamPosition: return {Field::kPosition, kEvalPosition, false, false, 0};
    case kParamScale: return {Field::kScale, kEvalScale, false, false, 0};
    case kParamOrigin: return {Field::kOrigin, kEvalOrigin, false, false, 0};
    case kParamImageSpeed:
        return {Field::kImageSpeed, kEvalImageSpeed, true, true, TrackEvalNode::kImageSpeedAnimated};
    case kParamImageIndex:
        return {Field::kImageIndex, kEvalImageIndex, true, true, TrackEvalNode::kImageIndexAnimated};
    case kParamWidth: return {Field::kWidth, kEvalWidth, false, true, TrackEvalNode::kWidthAnimated};
    case kParamHeight: return {Field::kHeight, kEvalHeight, false, true, TrackEvalNode::kHeightAnimated};
    default: return {Field::kNone, 0, false, false, 0};
    }
}

// A numeric parameter reads only real tracks and a colour only colour tracks, so no value is read as
// the other kind.
bool LinkedReal(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* field) {
    CSequenceBaseTrack* end = SequenceTrack_LinkEnd(track);
    if (end->type != kTrackReal) return false;
    // Works on a copy, so the node keeps its previous value when the track is disabled, empty or
    // has no point for the channel.
    float v = *field;
    if (!ParameterTrack_EvaluateChannel(static_cast<CSequenceParameterTrack*>(end), channel, head, length, &v, nullptr))
        return false;
    *field = v;
    return true;
}

void LinkedColour(CSequenceBaseTrack* track, float head, float length, uint32_t start, float out[4]) {
    CSequenceBaseTrack* end = SequenceTrack_LinkEnd(track);
    // Unlike LinkedReal this always writes the output: if the chain does not end in a colour
    // track, or the evaluation fails, the start colour is unpacked instead.
    uint32_t packed = start;
    if (end->type == kTrackColour &&
        !ParameterTrack_EvaluateChannel(static_cast<CSequenceParameterTrack*>(end), 0, head, length, nullptr, &packed))
        packed = start;
    Colour_Unpack(packed, out);
}

} // namespace

void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* n,
                                      uint32_t parentMask) {
    const uint32_t mask = parentMask & ~kEvalOrigin;
    // Latches carry over from the previous step only where the mask still has their bit; the same
    // mask is applied again when they are stored at the end.
    uint32_t latched = n->latchedParameters & mask;
    // The bits, flags and origin start afresh on each call. The other fields keep what the last
    // step left, so evaluatedParameters has to be consulted to know which of them were handled
    // this time.
    n->evaluatedParameters = 0;
    n->nodeFlags = 0;
    n->xorigin = n->yorigin = 0;
    for (CSequenceBaseTrack* p = track->firstChild; p; p = p->nextSibling) {
        // Relies on the parameter track types lying together between kTrackReal and kTrackString
        // in the enumeration.
        if (p->type < kTrackReal || p->type > kTrackString || !p->IsEnabled()) continue;
        const int32_t id = p->subType;
        // Ids outside 0 to 31 get no bit, since shifting by such an amount is undefined.
        const uint32_t bit = id >= 0 && id < 32 ? 1u << id : 0u;
        // A track with evalFlag applies once: it sets the latch for its id and is skipped on later
        // steps while the latch holds. A track without the flag clears the latch and applies on
        // every step.
        if (p->evalFlag) {
            if (latched & bit) continue;
            if (!(n->evaluatedParameters & bit)) latched |= bit;
        } else {
            latched &= ~bit;
        }
        const ParameterRow row = RowOf(id);
        if (row.field == Field::kNone) continue;
        // A flagged track does not replace a value already handled in this pass. Unflagged tracks
        // do, so among them the last sibling wins.
        if (p->evalFlag && (n->evaluatedParameters & row.bits)) continue;
        if (row.realOnly && p->type != kTrackReal) continue;
        if (row.enabledOnly && !p->IsEnabled()) continue;
        switch (row.field) {
        case Field::kGain: LinkedReal(p, 0, head, length, &n->gain); break;
        case Field::kPitch: LinkedReal(p, 0, head, length, &n->pitch); break;
        case Field::kFalloff: LinkedReal(p, 0, head, length, &n->falloff); break;
        case Field::kRotation: LinkedReal(p, 0, head, length, &n->rotation); break;
        // The start colours are neutral for their operation: zero adds nothing, and opaque white
        // multiplies by 1.
        case Field::kColourAdd: LinkedColour(p, head, length, 0u, n->coloradd); break;
        case Field::kColourMultiply: LinkedColour(p, head, length, 0xFFFFFFFFu, n->colormultiply); break;
        case Field::kPosition:
            // Channel 0 is x and channel 1 is y. They are read separately, so one can change while
            // the other keeps its old value.
            LinkedReal(p, 0, head, length, &n->posx);
            LinkedReal(p, 1, head, length, &n->posy);
            break;
        case Field::kScale:
            LinkedReal(p, 0, head, length, &n->scalex);
            LinkedReal(p, 1, head, length, &n->scaley);
            break;
        case Field::kOrigin:
            LinkedReal(p, 0, head, length, &n->xorigin);
            LinkedReal(p, 1, head, length, &n->yorigin);
            break;
        case Field::kImageSpeed: LinkedReal(p, 0, head, length, &n->imagespeed); break;
        case Field::kImageIndex: LinkedReal(p, 0, head, length, &n->imageindex); break;
        case Field::kWidth: LinkedReal(p, 0, head, length, &n->width); break;
        case Field::kHeight: LinkedReal(p, 0, head, length, &n->height); break;
        case Field::kNone: break;
        }
        n->nodeFlags |= row.flag;
        // Set even when the read gave no value; the field then counts as evaluated with what it
        // held before.
        n->evaluatedParameters |= row.bits;
    }
    n->latchedParameters = latched & mask;
}

void Matrix_BuildTrackTransform(float m[16], float posx, float posy, float scalex, float scaley, float rotation,
                                float xorigin, float yorigin) {
    // Maps the origin point onto the position. With scale 2, no rotation, xorigin 4 and posx 100,
    // m[12] is -4 * 2 + 100 = 92, so a point at x = 4 lands on 8 + 92 = 100. The translation uses
    // the scaled and rotated entries, so those must be filled in first.
    float r[16];
    Matrix_BuildRotationZ(r, rotation);
    Matrix_Identity(m);
    // scale x rotation
    m[0] = scalex * r[0];
    m[1] = scalex * r[1];
    m[4] = scaley * r[4];
    m[5] = scaley * r[5];
    // the origin moves first, the position last
    m[12] = -xorigin * m[0] - yorigin * m[4] + posx;
    m[13] = -xorigin * m[1] - yorigin * m[5] + posy;
}

void TrackEvalNode_MergeWithParent(TrackEvalNode* n, const TrackEvalNode* parent) {
    // The parent's mask and values are used as they stand, so the parent must be merged with its
    // own parent first for inheritance to reach further down. Position, rotation, scale, origin
    // and size are not combined here; only their bits join the mask.
    const uint32_t own = n->evaluatedParameters, par = parent->evaluatedParameters;
    const uint32_t any = own | par, only = par & ~own;
    n->evaluatedParameters = any;
    // The parent's value, or the default when the parent does not have the parameter.
    auto from = [&](uint32_t bits, float value, float fallback) { return (par & bits) ? value : fallback; };
    if (any & kEvalColourMultiply) {
        for (int c = 0; c < 4; ++c) {
            const float pv = from(kEvalColourMultiply, parent->colormultiply[c], 1.0f);
            // A parameter that only the parent has is copied, because the node's own field may
            // still hold a value from an earlier step. If both have it they multiply: alpha 0.5
            // under alpha 0.5 gives 0.25.
            n->colormultiply[c] = (only & kEvalColourMultiply) ? pv : pv * n->colormultiply[c];
        }
    }
    if (any & kEvalColourAdd) {
        for (int c = 0; c < 4; ++c) {
            const float pv = from(kEvalColourAdd, parent->coloradd[c], 0.0f);
            n->coloradd[c] = (only & kEvalColourAdd) ? pv : pv + n->coloradd[c];
        }
    }
    struct Scalar {
        uint32_t bits;
        float TrackEvalNode::*field;
        float fallback;
        bool add;
    };
    static constexpr Scalar kScalars[] = {
        {kEvalGain, &TrackEvalNode::gain, 1.0f, false},
        {kEvalPitch, &TrackEvalNode::pitch, 1.0f, false},
        {kEvalFalloff, &TrackEvalNode::falloff, 0.0f, false},
        {kEvalImageSpeed, &TrackEvalNode::imagespeed, 1.0f, false},
        {kEvalImageIndex, &TrackEvalNode::imageindex, 0.0f, true},
    };
    for (const Scalar& s : kScalars) {
        if (!(any & s.bits)) continue;
        const float pv = from(s.bits, parent->*s.field, s.fallback);
        float& mine = n->*s.field;
        // The same rule as for colours: copied if only the parent has it, combined otherwise.
        // Gains of 0.5 and 0.5 give 0.25, while image indices add, so 2 and 3 give 5.
        mine = (only & s.bits) ? pv : (s.add ? pv + mine : pv * mine);
    }
}

// ---- Sprite frames ----------------------------------------------------------------------------------------

float SpriteFramesTrack_ImageIndexAt(CSequenceBaseTrack* track, float p) {
    const CKeyframeStore* store = track ? track->EffectiveKeyframeStore() : nullptr;
    if (!store) return -1;
    // Preset because KeyframeStore_FindAndNext leaves both alone when it finds nothing.
    int32_t current = -1, next = -1;
    KeyframeStore_FindAndNext(store, p, &current, &next);
    auto image = [&](int32_t i, float* out) {
        // An absent keyframe, one without a key and one of another kind all count as having no
        // image.
        if (i < 0) return false;
        const CTrackKeyBase* key = store->keyframes[static_cast<size_t>(i)]->GetFirstChannelKey();
        if (!key || key->kind != KeyKind::kSpriteFrames) return false;
        *out = static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex);
        return true;
    };
    float ic = 0, in = 0;
    const bool hasCurrent = image(current, &ic), hasNext = image(next, &in);
    // A covering keyframe without an image lets the next one's image show early; with neither, the
    // result is -1.
    if (!hasCurrent) return hasNext ? in : -1.0f;
    const CKeyframe* c = store->keyframes[static_cast<size_t>(current)];
    if (!hasNext) {
        // With no image to head for, the index rises by one over the keyframe's length: image 3 at
        // frame 10 with length 5 gives 3.4 at 12. A length of 0 is taken as 1 to avoid dividing by
        // zero.
        const float e = c->length == 0 ? c->frame + 1 : c->frame + c->length;
        return ic + (p - c->frame) / (e - c->frame);
    }
    const float tn = store->keyframes[static_cast<size_t>(next)]->frame;
    // Moves evenly from one image to the next: image 3 at frame 10 and image 5 at frame 20 give 4
    // at 15. The result is fractional, and rounding is left to the caller.
    return ic + (p - c->frame) / (tn - c->frame) * (in - ic);
}
