/*
 * Poses a skeleton from keyed timelines. Animation_Apply wraps the time and hands the timelines in
 * stored order to Timeline_Apply, which finds the key in force and switches on the kind.
 * Continuous properties go through the blending helpers, while attachments, draw order and
 * sequence frames switch in one step. Results are written into the skeleton passed in, so later
 * timelines blend over what earlier ones left. Deform and sequence timelines look at the slot's
 * current attachment, so an attachment timeline for that slot must run before them. Events are
 * passed over while posing and gathered by Animation_CollectEvents.
 */
#include "engine/skeleton/skeleton_animation.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

// Brings an angle into [-180, 180), so a blend can turn the short way round: 350 gives 350 - 360 *
// floor(530 / 360) = -10, and 180 itself becomes -180.
float WrapDegrees(float d) { return d - 360.0f * std::floor((d + 180.0f) / 360.0f); }

// A continuous property: v is the keyed value already turned into the property's own terms.
void Blend(float& prop, float setup, float v, float alpha, MixBlend blend) {
    // With setup 10, current value 20, v 30 and alpha 0.5, kSetup gives 10 + 20 * 0.5 = 20,
    // kReplace gives 20 + 10 * 0.5 = 25 and kAdd gives 20 + 20 * 0.5 = 30. kSetup does not read
    // the current value, so repeated calls do not build up.
    switch (blend) {
    case MixBlend::kSetup: prop = setup + (v - setup) * alpha; break;
    case MixBlend::kFirst:
    case MixBlend::kReplace: prop += (v - prop) * alpha; break;
    case MixBlend::kAdd: prop += (v - setup) * alpha; break;
    }
}

// Before the first key.
void Before(float& prop, float setup, float alpha, MixBlend blend) {
    // kSetup needs no alpha here, since a blend from setup to setup is setup at any weight.
    // kReplace and kAdd match neither test and leave the property alone.
    if (blend == MixBlend::kSetup) prop = setup;
    else if (blend == MixBlend::kFirst) prop += (setup - prop) * alpha;
}

void BlendAbsolute(float& prop, float setup, float v, float alpha, MixBlend blend) {
    // Colours and constraint mixes have nothing to add to: `add` acts as `replace`.
    Blend(prop, setup, v, alpha, blend == MixBlend::kAdd ? MixBlend::kReplace : blend);
}

// Here key is an offset from the setup angle, not the finished value that Blend takes. The
// replacing modes wrap the difference, so a bone at 170 heading for -170 turns by
// WrapDegrees(-340) = 20 degrees. The stored angle is not wrapped and may leave the [-180, 180)
// range.
void BlendRotation(float& prop, float setup, float key, float alpha, MixBlend blend) {
    switch (blend) {
    case MixBlend::kSetup: prop = setup + key * alpha; break;
    case MixBlend::kFirst:
    case MixBlend::kReplace: prop += WrapDegrees(setup + key - prop) * alpha; break;
    case MixBlend::kAdd: prop += key * alpha; break;
    }
}

// A slot whose setup data names no attachment yields null, the same value that an attachment key
// without a name hands to SetAttachment.
const Attachment* SetupAttachment(const Skeleton& skeleton, int32_t slot) {
    const SlotData& d = *skeleton.slots[static_cast<size_t>(slot)].data;
    return d.hasAttachment ? skeleton.GetAttachment(slot, d.attachment) : nullptr;
}

void SetupDrawOrder(Skeleton& skeleton) {
    for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = static_cast<int32_t>(i);
}

// The whole deform array of key i (listed offsets in place, zeros elsewhere) added to `out` times f.
void AddKeyDeform(const Timeline& t, size_t key, float f, std::vector<float>& out) {
    // A key stores one run of the array: a start of 4 with three values touches out[4] to out[6].
    // The size test drops values past the end of out. Adding instead of assigning lets the caller
    // sum two weighted keys in one buffer.
    const std::vector<float>& values = t.deforms[key];
    const size_t start = static_cast<size_t>(t.deformStarts[key]);
    for (size_t i = 0; i < values.size() && start + i < out.size(); ++i) out[start + i] += values[i] * f;
}

// elapsed is the time since the key and index the frame it starts on. No frames gives -1;
// otherwise the final clamp keeps the result within 0 to count - 1, also for kHold, which uses the
// keyed index directly.
int32_t SequenceFrame(SequenceMode mode, int32_t index, float delay, float elapsed, int32_t count) {
    if (count <= 0) return -1;
    int32_t frame = index;
    if (mode != SequenceMode::kHold && delay > 0) {
        // Counts whole delays: an elapsed time of 0.25 with a delay of 0.1 is 2 steps, so index 1
        // moves on to 3. The cap of 1e9 in the next line comes before the cast, because a double
        // too large for int64_t has no defined conversion.
        const double steps = std::floor(static_cast<double>(elapsed) / delay);
        const int64_t f = static_cast<int64_t>(index) + static_cast<int64_t>(std::min(steps, 1e9));
        switch (mode) {
        case SequenceMode::kOnce:
        case SequenceMode::kOnceReverse: frame = static_cast<int32_t>(std::min<int64_t>(f, count - 1)); break;
        case SequenceMode::kLoop:
        case SequenceMode::kLoopReverse: frame = static_cast<int32_t>(f % count); break;
        default: {
            // Ping-pong repeats after count * 2 - 2 steps, as neither end frame is shown twice in
            // a row. With 4 frames n is 6, so f = 5 lies past the last frame and folds back to 6 -
            // 5 = 1, giving 0 1 2 3 2 1 and then 0 again. A single frame makes n zero, which must
            // not reach the modulo.
            const int64_t n = count * 2 - 2;
            int64_t g = n > 0 ? f % n : 0;
            if (g >= count) g = n - g;
            frame = static_cast<int32_t>(g);
            break;
        }
        }
        // Reverse modes count forward like the others and are mirrored afterwards: with 4 frames,
        // 0 becomes 3 and 1 becomes 2.
        if (mode == SequenceMode::kOnceReverse || mode == SequenceMode::kLoopReverse ||
            mode == SequenceMode::kPingpongReverse)
            frame = count - 1 - frame;
    }
    return std::clamp(frame, 0, count - 1);
}

// An empty slot and attachment types other than region and mesh give 0, which SequenceFrame turns
// into -1.
int32_t SequenceCount(const Attachment* a) {
    if (!a) return 0;
    if (a->type == AttachmentType::kRegion) return static_cast<int32_t>(static_cast<const RegionAttachment*>(a)->frames.size());
    if (a->type == AttachmentType::kMesh) return static_cast<int32_t>(static_cast<const MeshAttachment*>(a)->frameUVs.size());
    return 0;
}

} // namespace

// The target is an index into whichever list the kind works on: bones, slots or one of the
// constraint lists. A negative key means the time lies before the first key, and cases that index
// arrays by key must return on that first, since the cast to size_t would make it a huge number.
void Timeline_Apply(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend,
                    MixDirection direction) {
    const int32_t key = t.KeyAt(time);
    const bool before = key < 0;
    const size_t target = static_cast<size_t>(t.target);
    switch (t.kind) {
    case TimelineKind::kRotate:
    case TimelineKind::kTranslate:
    case TimelineKind::kTranslateX:
    case TimelineKind::kTranslateY:
    case TimelineKind::kScale:
    case TimelineKind::kScaleX:
    case TimelineKind::kScaleY:
    case TimelineKind::kShear:
    case TimelineKind::kShearX:
    case TimelineKind::kShearY: {
        Bone& b = skeleton.bones[target];
        // An inactive bone keeps the values it holds, even in kSetup mode.
        if (!b.active) return;
        const BoneData& s = *b.data;
        // Which properties this timeline drives, in channel order.
        float* props[2] = {nullptr, nullptr};
        float setups[2] = {0, 0};
        bool scale = false;
        switch (t.kind) {
        // Rotation leaves through its own helpers because angles need wrapping; the other cases
        // only fill in pointers for the shared loop below.
        case TimelineKind::kRotate:
            if (before) return Before(b.rotation, s.rotation, alpha, blend);
            return BlendRotation(b.rotation, s.rotation, t.Value(0, time), alpha, blend);
        case TimelineKind::kTranslate: props[0] = &b.x, props[1] = &b.y, setups[0] = s.x, setups[1] = s.y; break;
        case TimelineKind::kTranslateX: props[0] = &b.x, setups[0] = s.x; break;
        case TimelineKind::kTranslateY: props[0] = &b.y, setups[0] = s.y; break;
        case TimelineKind::kScale: props[0] = &b.scaleX, props[1] = &b.scaleY, setups[0] = s.scaleX, setups[1] = s.scaleY, scale = true; break;
        case TimelineKind::kScaleX: props[0] = &b.scaleX, setups[0] = s.scaleX, scale = true; break;
        case TimelineKind::kScaleY: props[0] = &b.scaleY, setups[0] = s.scaleY, scale = true; break;
        case TimelineKind::kShear: props[0] = &b.shearX, props[1] = &b.shearY, setups[0] = s.shearX, setups[1] = s.shearY; break;
        case TimelineKind::kShearX: props[0] = &b.shearX, setups[0] = s.shearX; break;
        default: props[0] = &b.shearY, setups[0] = s.shearY; break;
        }
        // A null pointer ends the loop, so single-axis kinds run once. They read channel 0 even
        // when they drive y, because channels are numbered within the timeline.
        for (int c = 0; c < 2 && props[c]; ++c) {
            if (before) {
                Before(*props[c], setups[c], alpha, blend);
                continue;
            }
            // A scale key of 1.5 on a setup scale of 2 becomes 3, and a translate key of 5 on a
            // setup x of 10 becomes 15, so Blend receives a finished target either way.
            const float k = t.Value(static_cast<size_t>(c), time);
            // Translate and shear keys are offsets from the setup pose, scale keys factors of it.
            Blend(*props[c], setups[c], scale ? setups[c] * k : setups[c] + k, alpha, blend);
        }
        return;
    }
    case TimelineKind::kInherit: {
        Bone& b = skeleton.bones[target];
        // The inherit mode has no in-between values, so alpha plays no part. Mixing out restores
        // the setup mode under kSetup and otherwise leaves the current one standing.
        if (direction == MixDirection::kOut) {
            if (blend == MixBlend::kSetup) b.inherit = b.data->inherit;
            return;
        }
        if (before) {
            if (blend == MixBlend::kSetup || blend == MixBlend::kFirst) b.inherit = b.data->inherit;
            return;
        }
        b.inherit = t.inherits[static_cast<size_t>(key)];
        return;
    }
    case TimelineKind::kAttachment: {
        if (!skeleton.bones[static_cast<size_t>(skeleton.slots[target].bone)].active) return;
        if (direction == MixDirection::kOut) {
            if (blend == MixBlend::kSetup) skeleton.SetAttachment(t.target, SetupAttachment(skeleton, t.target));
            return;
        }
        if (before) {
            if (blend == MixBlend::kSetup || blend == MixBlend::kFirst)
                skeleton.SetAttachment(t.target, SetupAttachment(skeleton, t.target));
            return;
        }
        const size_t k = static_cast<size_t>(key);
        // hasName tells a key without an attachment from one with a name to look up; the former
        // passes null.
        skeleton.SetAttachment(t.target, t.hasName[k] ? skeleton.GetAttachment(t.target, t.names[k]) : nullptr);
        return;
    }
    case TimelineKind::kRGBA:
    case TimelineKind::kRGB:
    case TimelineKind::kAlpha:
    case TimelineKind::kRGBA2:
    case TimelineKind::kRGB2: {
        Slot& slot = skeleton.slots[target];
        const SlotData& s = *slot.data;
        // Entries must be added in the order in which the timeline numbers its channels: r, g, b,
        // then a if the kind has it, then dark r, g, b. Channel 3 is therefore alpha for kRGBA2
        // but dark red for kRGB2, and kAlpha reads its value from channel 0. kRGBA2 fills all
        // seven entries.
        float* props[7] = {};
        float setups[7] = {};
        int n = 0;
        auto add = [&](float* p, float setup) { props[n] = p, setups[n] = setup, ++n; };
        if (t.kind == TimelineKind::kAlpha) {
            add(&slot.colour.a, s.colour.a);
        } else {
            add(&slot.colour.r, s.colour.r), add(&slot.colour.g, s.colour.g), add(&slot.colour.b, s.colour.b);
            if (t.kind == TimelineKind::kRGBA || t.kind == TimelineKind::kRGBA2) add(&slot.colour.a, s.colour.a);
            if (t.kind == TimelineKind::kRGBA2 || t.kind == TimelineKind::kRGB2)
                add(&slot.dark.r, s.dark.r), add(&slot.dark.g, s.dark.g), add(&slot.dark.b, s.dark.b);
        }
        for (int c = 0; c < n; ++c) {
            if (before) Before(*props[c], setups[c], alpha, blend);
            else BlendAbsolute(*props[c], setups[c], t.Value(static_cast<size_t>(c), time), alpha, blend);
        }
        return;
    }
    case TimelineKind::kDeform: {
        Slot& slot = skeleton.slots[target];
        const Attachment* a = slot.attachment;
        // This must come before the cast below, which treats the attachment as a VertexAttachment.
        if (!a || a->type == AttachmentType::kRegion || a->type == AttachmentType::kPoint) return;
        // Comparing timelineAttachment instead of the attachment itself lets several attachments
        // follow the same deform timeline.
        if (static_cast<const VertexAttachment*>(a)->timelineAttachment != t.attachment) return;
        const size_t length = t.attachment->DeformLength();
        std::vector<float>& deform = slot.deform;
        // An empty array counts as no deformation, so a full return to setup just clears it. With
        // a smaller alpha kFirst shrinks the offsets instead: 0.25 keeps 0.75 of each.
        if (before) {
            if (blend == MixBlend::kSetup || (blend == MixBlend::kFirst && alpha >= 1)) deform.clear();
            else if (blend == MixBlend::kFirst && !deform.empty())
                for (float& v : deform) v *= 1 - alpha;
            return;
        }
        // Reused between calls: posing many skeletons a frame allocates nothing here.
        static thread_local std::vector<float> value;
        // The zeros are needed because AddKeyDeform adds, and the buffer still holds the numbers
        // of the previous call.
        value.assign(length, 0.0f);
        const size_t k = static_cast<size_t>(key);
        // The last key has no successor, so it counts in full. Between keys the weights are 1 - p
        // and p: at p = 0.25 an offset going from 8 to 4 gives 6 + 1 = 7.
        if (k + 1 >= t.Keys()) {
            AddKeyDeform(t, k, 1, value);
        } else {
            const float p = t.Percent(k, time);
            AddKeyDeform(t, k, 1 - p, value);
            AddKeyDeform(t, k + 1, p, value);
        }
        if (deform.size() != length) deform.assign(length, 0.0f);
        for (size_t i = 0; i < length; ++i) {
            // Deform values are offsets already, so their setup value is zero and drops out of the
            // formulas used in Blend.
            switch (blend) {
            case MixBlend::kSetup: deform[i] = value[i] * alpha; break;
            case MixBlend::kFirst:
            case MixBlend::kReplace: deform[i] += (value[i] - deform[i]) * alpha; break;
            case MixBlend::kAdd: deform[i] += value[i] * alpha; break;
            }
        }
        return;
    }
    case TimelineKind::kSequence: {
        Slot& slot = skeleton.slots[target];
        const Attachment* a = slot.attachment;
        if (!a) return;
        // A timeline can name its attachment by pointer or, when that is null, by names[0]. With
        // neither, it drives whatever the slot shows.
        if (t.attachment) {
            if (a->type == AttachmentType::kRegion || a->type == AttachmentType::kPoint ||
                static_cast<const VertexAttachment*>(a)->timelineAttachment != t.attachment)
                return;
        } else if (!t.names.empty() && a->name != t.names[0]) {
            return;
        }
        if (direction == MixDirection::kOut) {
            // Minus one clears the frame chosen by a timeline; SequenceFrame gives the same value
            // for an attachment without frames.
            if (blend == MixBlend::kSetup) slot.sequenceIndex = -1;
            return;
        }
        if (before) {
            if (blend == MixBlend::kSetup || blend == MixBlend::kFirst) slot.sequenceIndex = -1;
            return;
        }
        const size_t k = static_cast<size_t>(key);
        slot.sequenceIndex = SequenceFrame(t.modes[k], t.indices[k], t.delays[k], time - t.times[k], SequenceCount(a));
        return;
    }
    case TimelineKind::kDrawOrder: {
        if (direction == MixDirection::kOut) {
            if (blend == MixBlend::kSetup) SetupDrawOrder(skeleton);
            return;
        }
        if (before) {
            if (blend == MixBlend::kSetup || blend == MixBlend::kFirst) SetupDrawOrder(skeleton);
            return;
        }
        const std::vector<int32_t>& pairs = t.drawOrders[static_cast<size_t>(key)];
        std::vector<int32_t>& order = skeleton.drawOrder;
        const size_t n = order.size();
        if (pairs.empty()) {
            SetupDrawOrder(skeleton);
            return;
        }
        // Listed slots at setup place + offset; the others fill the remaining places in setup order.
        std::fill(order.begin(), order.end(), -1);
        std::vector<uint8_t> listed(n, 0);
        // With 4 slots and the single pair (0, 2), slot 0 goes to place 2 and slots 1, 2 and 3
        // fill places 0, 1 and 3, so the order becomes 1 2 0 3.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const size_t slot = static_cast<size_t>(pairs[i]);
            order[static_cast<size_t>(pairs[i] + pairs[i + 1])] = pairs[i];
            listed[slot] = 1;
        }
        // next only moves forward, so unlisted slots keep their order among themselves.
        size_t next = 0;
        for (size_t place = 0; place < n; ++place) {
            if (order[place] >= 0) continue;
            while (next < n && listed[next]) ++next;
            order[place] = static_cast<int32_t>(next++);
        }
        return;
    }
    case TimelineKind::kEvent: return;
    case TimelineKind::kIk: {
        IkConstraint& c = skeleton.ik[target];
        const IkData& d = *c.data;
        if (before) {
            Before(c.mix, d.mix, alpha, blend);
            Before(c.softness, d.softness, alpha, blend);
            if (blend == MixBlend::kSetup || blend == MixBlend::kFirst) {
                c.bendDirection = d.bendDirection, c.compress = d.compress, c.stretch = d.stretch;
            }
            return;
        }
        BlendAbsolute(c.mix, d.mix, t.Value(0, time), alpha, blend);
        BlendAbsolute(c.softness, d.softness, t.Value(1, time), alpha, blend);
        const size_t k = static_cast<size_t>(key);
        // Mix and softness blend in both directions, but the bend direction and the two flags can
        // only switch, so the key sets them just while mixing in.
        if (direction == MixDirection::kOut) {
            if (blend == MixBlend::kSetup) c.bendDirection = d.bendDirection, c.compress = d.compress, c.stretch = d.stretch;
        } else {
            c.bendDirection = t.bend[k], c.compress = t.compress[k] != 0, c.stretch = t.stretch[k] != 0;
        }
        return;
    }
    case TimelineKind::kTransform: {
        TransformConstraint& c = skeleton.transforms[target];
        const TransformData& d = *c.data;
        // This order is the channel order passed to Value, and setups must list the same six in
        // step with it.
        float* props[6] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
        const float setups[6] = {d.mixRotate, d.mixX, d.mixY, d.mixScaleX, d.mixScaleY, d.mixShearY};
        for (size_t i = 0; i < 6; ++i) {
            if (before) Before(*props[i], setups[i], alpha, blend);
            else BlendAbsolute(*props[i], setups[i], t.Value(i, time), alpha, blend);
        }
        return;
    }
    case TimelineKind::kPathPosition:
    case TimelineKind::kPathSpacing: {
        PathConstraint& c = skeleton.paths[target];
        float& prop = t.kind == TimelineKind::kPathPosition ? c.position : c.spacing;
        const float setup = t.kind == TimelineKind::kPathPosition ? c.data->position : c.data->spacing;
        // Position and spacing can be added to, so kAdd keeps its meaning here, unlike for the
        // mixes, which go through BlendAbsolute.
        if (before) Before(prop, setup, alpha, blend);
        else Blend(prop, setup, t.Value(0, time), alpha, blend);
        return;
    }
    case TimelineKind::kPathMix: {
        PathConstraint& c = skeleton.paths[target];
        float* props[3] = {&c.mixRotate, &c.mixX, &c.mixY};
        const float setups[3] = {c.data->mixRotate, c.data->mixX, c.data->mixY};
        for (size_t i = 0; i < 3; ++i) {
            if (before) Before(*props[i], setups[i], alpha, blend);
            else BlendAbsolute(*props[i], setups[i], t.Value(i, time), alpha, blend);
        }
        return;
    }
    }
}

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float time, bool loop, float alpha,
                     MixBlend blend, MixDirection direction) {
    if (loop && animation.duration > 0) {
        // fmod keeps the sign of the time, hence the correction after it: with a duration of 2,
        // -0.5 becomes 1.5. A time of exactly 2 wraps to 0, so a loop shows its start there and
        // not its end. The duration test above keeps a zero divisor out.
        time = std::fmod(time, animation.duration);
        if (time < 0) time += animation.duration;
    }
    for (const Timeline& t : animation.timelines) Timeline_Apply(t, skeleton, time, alpha, blend, direction);
}

// Passing the last `to` as the next `from` neither repeats nor skips a key. Times are not wrapped,
// so a looping caller has to split the range where the loop restarts. Results are appended to out,
// grouped by timeline, and point into the animation, which must outlive them.
void Animation_CollectEvents(const Animation& animation, float from, float to, std::vector<const Event*>* out) {
    for (const Timeline& t : animation.timelines) {
        if (t.kind != TimelineKind::kEvent) continue;
        for (const Event& e : t.events)
            if (e.time > from && e.time <= to) out->push_back(&e);
    }
}

} // namespace skel
