/*
 * Keeps a chain of entries on each track and turns it into a pose. Starting an animation puts the
 * replaced entry under the new one as mixingFrom, Update moves the clocks along the chain, and
 * Apply works from its oldest entry up to the current one. The two steps depend on each other
 * through flags in the entries: Apply sets applied, which decides whether a replaced entry is
 * mixed from or discarded, and mixedOut, without which Update keeps a finished mix. Events gather
 * in one list until TakeEvents.
 */
#include "engine/skeleton/skeleton_state.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

// Counts the current entry too, so at most seven mixing-from levels stay below it. This also
// bounds the recursion of ApplyMixingFrom.
constexpr int kMaxMixDepth = 8;

// One shared property is enough for a timeline to count as keyed. A null animation keys nothing.
bool KeyedBy(const Animation* animation, const Timeline& t) {
    if (!animation) return false;
    for (int32_t c = 0; c < Timeline_PropertyCount(t); ++c)
        if (animation->Keys(Timeline_Property(t, c))) return true;
    return false;
}

} // namespace

// The pair has a direction, so a mix from A to B says nothing about B to A. Pairs with a null are
// ignored, which lets Mixes read both names without a check.
void AnimationStateData::SetMix(const Animation* from, const Animation* to, float seconds) {
    if (from && to) mixes_[{from, to}] = seconds;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    const auto it = mixes_.find({from, to});
    return it == mixes_.end() ? defaultMix : it->second;
}

std::vector<std::tuple<std::string, std::string, float>> AnimationStateData::Mixes() const {
    std::vector<std::tuple<std::string, std::string, float>> out;
    for (const auto& [pair, seconds] : mixes_) out.emplace_back(pair.first->name, pair.second->name, seconds);
    return out;
}

float TrackEntry::AnimationTime() const {
    const float duration = animation ? animation->duration : 0;
    if (loop && duration > 0) {
        // fmod keeps the sign, so a negative time needs one duration added: with a duration of 1,
        // -0.25 becomes 0.75.
        const float t = std::fmod(trackTime, duration);
        return t < 0 ? t + duration : t;
    }
    return trackTime;
}

// The index must not be negative. Growing the vector moves the Track objects and ends references
// to them, but TrackEntry pointers stay valid because each entry has its own heap block.
AnimationState::Track& AnimationState::TrackAt(int32_t track) {
    if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(static_cast<size_t>(track) + 1);
    return tracks_[static_cast<size_t>(track)];
}

TrackEntry* AnimationState::Current(int32_t track) const {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
    return tracks_[static_cast<size_t>(track)].current.get();
}

std::unique_ptr<TrackEntry> AnimationState::NewEntry(int32_t track, const Animation* animation, bool loop) {
    auto e = std::make_unique<TrackEntry>();
    e->animation = animation;
    e->loop = loop;
    e->track = track;
    return e;
}

// Takes ownership of entry, which must not be null. The events come in the order interrupt, end
// (only when the old entry was never applied), start.
void AnimationState::SetCurrent(Track& t, std::unique_ptr<TrackEntry> entry) {
    std::unique_ptr<TrackEntry> old = std::move(t.current);
    if (old) {
        events_.push_back({StateEventType::kInterrupt, old->track, old->animation, nullptr});
        if (!old->applied) {
            // Never shown: replaced, not mixed from.
            entry->mixingFrom = std::move(old->mixingFrom);
            events_.push_back({StateEventType::kEnd, old->track, old->animation, nullptr});
        } else {
            old->mixedOut = false;
            entry->mixingFrom = std::move(old);
        }
    }
    // A long run of interrupted mixes keeps only the newest levels.
    TrackEntry* level = entry.get();
    for (int depth = 0; level && level->mixingFrom; ++depth, level = level->mixingFrom.get()) {
        // At depth 0 the level is the new entry itself, so at depth 7 it is the eighth of the
        // chain and what lies below it is freed.
        if (depth + 1 >= kMaxMixDepth) {
            level->mixingFrom.reset();
            break;
        }
    }
    events_.push_back({StateEventType::kStart, entry->track, entry->animation, nullptr});
    t.current = std::move(entry);
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    if (track < 0 || !animation) return nullptr;
    Track& t = TrackAt(track);
    t.queue.clear();
    auto entry = NewEntry(track, animation, loop);
    const TrackEntry* previous = t.current.get();
    // Matches SetCurrent, which discards an entry that was never applied: if A is showing and B,
    // then C are set before the next Apply, the duration is that of A to C.
    if (previous && !previous->applied) previous = previous->mixingFrom.get();
    entry->mixDuration = previous ? data_->GetMix(previous->animation, animation) : 0;
    TrackEntry* raw = entry.get();
    SetCurrent(t, std::move(entry));
    return raw;
}

TrackEntry* AnimationState::AddAnimation(int32_t track, const Animation* animation, bool loop, float delay) {
    if (track < 0 || !animation) return nullptr;
    Track& t = TrackAt(track);
    TrackEntry* last = t.queue.empty() ? t.current.get() : t.queue.back().get();
    // An empty track has no clock to wait on, so the entry becomes current at once and Update
    // counts its delay down.
    if (!last) {
        TrackEntry* e = SetAnimation(track, animation, loop);
        e->delay = std::max(delay, 0.0f);
        return e;
    }
    auto entry = NewEntry(track, animation, loop);
    entry->mixDuration = data_->GetMix(last->animation, animation);
    if (delay <= 0) {
        float end = last->animation->duration;
        // Only the current entry has a running clock to find the next loop end from. With a
        // duration of 2 and a trackTime of 5, floor(2.5) + 1 = 3 loops end at 6; a mix of 0.5 and
        // a delay of 0 then give a start at 5.5.
        if (last->loop && end > 0 && last == t.current.get())
            end *= std::floor(std::max(last->trackTime, 0.0f) / end) + 1;
        delay += end - entry->mixDuration;
    }
    entry->delay = std::max(delay, 0.0f);
    TrackEntry* raw = entry.get();
    t.queue.push_back(std::move(entry));
    return raw;
}

// The empty animation has no timelines, so it keys nothing and what played before fades out.
// Entries and events point to this member and must not be used after the state is gone.
TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mix) {
    emptyAnimation_.name = "<empty>";
    TrackEntry* e = SetAnimation(track, &emptyAnimation_, false);
    if (e) e->mixDuration = mix;
    return e;
}

TrackEntry* AnimationState::AddEmptyAnimation(int32_t track, float mix, float delay) {
    emptyAnimation_.name = "<empty>";
    Track& t = TrackAt(track);
    // Read before AddAnimation, which fills the track itself.
    const bool queued = t.current || !t.queue.empty();
    TrackEntry* e = AddAnimation(track, &emptyAnimation_, false, delay);
    if (!e) return nullptr;
    // AddAnimation already took off the pair's mix duration, so that is put back and mix taken off
    // instead: an end at 2 with a pair mix of 0.2 gave 1.8, and a mix of 0.5 makes it 1.5.
    if (queued && delay <= 0) e->delay = std::max(e->delay + e->mixDuration - mix, 0.0f);
    e->mixDuration = mix;
    return e;
}

void AnimationState::ClearTrack(int32_t track) {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return;
    Track& t = tracks_[static_cast<size_t>(track)];
    // Queued entries leave without an event, since they never had a start.
    for (TrackEntry* e = t.current.get(); e; e = e->mixingFrom.get())
        events_.push_back({StateEventType::kEnd, e->track, e->animation, nullptr});
    t.current.reset();
    t.queue.clear();
}

void AnimationState::ClearTracks() {
    for (size_t i = 0; i < tracks_.size(); ++i) ClearTrack(static_cast<int32_t>(i));
}

void AnimationState::Update(float delta) {
    delta *= timeScale;
    for (Track& t : tracks_) {
        TrackEntry* cur = t.current.get();
        if (!cur) continue;
        float d = delta;
        if (cur->delay > 0) {
            cur->delay -= d;
            if (cur->delay > 0) continue;
            // The part of the step beyond the delay is still played: a delay of 0.3 and a step of
            // 0.5 leave 0.2.
            d = -cur->delay;
            cur->delay = 0;
        }
        // Mixing-from levels advance on their own clocks.
        for (TrackEntry* to = cur; to->mixingFrom; to = to->mixingFrom.get()) {
            // An entry's timeScale changes its playback but not the length of a fade, as mixTime
            // takes the plain step.
            to->mixingFrom->trackTime += d * to->mixingFrom->timeScale;
            to->mixTime += d;
        }
        const float newTime = cur->trackTime + d * cur->timeScale;
        // A queued entry's delay is a point on the current entry's track time, not a countdown.
        if (!t.queue.empty() && newTime >= t.queue.front()->delay) {
            std::unique_ptr<TrackEntry> next = std::move(t.queue.front());
            t.queue.pop_front();
            // Dividing turns track time back into state time: at a timeScale of 2, a trackTime of
            // 1.8 and a step of 0.2 reach 2.2, so a delay of 2 was passed 0.1 ago. The next entry
            // starts that far into its playback and its mix.
            const float over = cur->timeScale != 0 ? (newTime - next->delay) / cur->timeScale : 0;
            cur->trackTime = newTime;
            next->delay = 0;
            next->trackTime = over * next->timeScale;
            next->mixTime = over;
            SetCurrent(t, std::move(next));
            continue;
        }
        cur->trackTime = newTime;
        // An entry past its trackEnd stays until its mix is dropped, so the one below it can
        // finish fading.
        if (cur->trackTime >= cur->trackEnd && !cur->mixingFrom) {
            events_.push_back({StateEventType::kEnd, cur->track, cur->animation, nullptr});
            t.current.reset();
            continue;
        }
        // A finished mix drops what it mixed from once that was applied at the mix's end, so that
        // what only it keyed is back at the pose below.
        for (TrackEntry* to = cur; to->mixingFrom; to = to->mixingFrom.get()) {
            if (to->mixTime >= to->mixDuration && to->mixingFrom->mixedOut) {
                for (TrackEntry* e = to->mixingFrom.get(); e; e = e->mixingFrom.get())
                    events_.push_back({StateEventType::kEnd, e->track, e->animation, nullptr});
                to->mixingFrom.reset();
                break;
            }
        }
    }
}

void AnimationState::QueueEvents(TrackEntry& e, bool fire) {
    // eventTime moves on even when fire is false, so keys passed then are not reported later.
    // Completions are reported either way.
    const float from = e.eventTime, to = e.trackTime;
    e.eventTime = to;
    if (!e.animation || !(to > from)) return;
    const float duration = e.animation->duration;
    std::vector<const Event*> keys;
    auto report = [&](float a, float b) {
        keys.clear();
        if (fire) Animation_CollectEvents(*e.animation, a, b, &keys);
        for (const Event* k : keys) events_.push_back({StateEventType::kEvent, e.track, e.animation, k});
    };
    auto complete = [&]() { events_.push_back({StateEventType::kComplete, e.track, e.animation, nullptr}); };
    if (e.loop && duration > 0) {
        const double loopFrom = from < 0 ? 0 : std::floor(from / duration);
        const double loopTo = std::floor(to / duration);
        const float localFrom = from < 0 ? from : static_cast<float>(from - loopFrom * duration);
        const float localTo = static_cast<float>(to - loopTo * duration);
        // With a duration of 1, going from 0.8 to 3.2 reports the keys after 0.8, one full pass
        // for the two whole loops between, and the keys up to 0.2, with two completions.
        if (loopFrom == loopTo) {
            report(localFrom, localTo);
            return;
        }
        // To the end of this loop, whole loops between (reported once), then the new loop from 0.
        report(localFrom, duration);
        complete();
        if (loopTo - loopFrom > 1) {
            // Starting at -1 instead of 0 takes in keys at time 0.
            report(-1, duration);
            complete();
        }
        report(-1, localTo);
        return;
    }
    if (from < duration) report(from, std::min(to, duration));
    if (to >= duration && !e.ended) {
        e.ended = true;
        complete();
    }
}

// For the current entry mix is its own fade-in; for an entry being mixed from it is the progress
// of mixingTo over it.
void AnimationState::ApplyEntry(TrackEntry& entry, const TrackEntry* mixingTo, Skeleton& skeleton, bool firstTrack,
                                float alpha, float mix) {
    const float time = entry.AnimationTime();
    const Animation* below = entry.mixingFrom ? entry.mixingFrom->animation : nullptr;
    for (const Timeline& tl : entry.animation->timelines) {
        if (tl.kind == TimelineKind::kEvent) continue;
        // Keyed by what this entry mixes from: blend over it; else start from the setup pose on track 0.
        MixBlend blend = firstTrack ? MixBlend::kSetup : MixBlend::kReplace;
        if (KeyedBy(below, tl)) blend = MixBlend::kReplace;
        if (!mixingTo) {
            if (!entry.mixingFrom && firstTrack) blend = MixBlend::kFirst;
            Timeline_Apply(tl, skeleton, time, alpha * (entry.mixingFrom ? mix : 1), blend, MixDirection::kIn);
            continue;
        }
        // Mixing out: what the next entry keys is held here at full strength for it to blend over;
        // the rest fades out, unless the next entry holds this one.
        const bool keyedByTo = KeyedBy(mixingTo->animation, tl);
        const bool instant = tl.kind == TimelineKind::kAttachment || tl.kind == TimelineKind::kDrawOrder;
        // These are switched, not scaled by mix. With the default threshold of 0 the switch comes
        // at the start of the mix.
        if (instant) {
            const float threshold =
                tl.kind == TimelineKind::kAttachment ? entry.attachmentThreshold : entry.drawOrderThreshold;
            if (mix < threshold) Timeline_Apply(tl, skeleton, time, 1, blend, MixDirection::kIn);
            else if (!keyedByTo) Timeline_Apply(tl, skeleton, time, 1, blend, MixDirection::kOut);
            continue;
        }
        // With an alpha of 0.8 and a mix of 0.25, a fading timeline applies at 0.6 and a held one
        // at 0.8. At a mix of 1 holdPrevious lets go, so that last pass has strength 0.
        const bool held = keyedByTo || (mixingTo->holdPrevious && mix < 1);
        Timeline_Apply(tl, skeleton, time, alpha * (held ? 1 : 1 - mix), blend, MixDirection::kOut);
    }
}

// Recurses before applying, so that newer entries blend over older ones. Needs to.mixingFrom to be
// set, and returns how far `to` has mixed in, which the caller uses to scale it.
float AnimationState::ApplyMixingFrom(TrackEntry& to, Skeleton& skeleton, bool firstTrack) {
    TrackEntry& from = *to.mixingFrom;
    const float fromMix = from.mixingFrom ? ApplyMixingFrom(from, skeleton, firstTrack) : 1;
    // A duration of 0 counts as finished at once; 0.1 of 0.4 gives 0.25.
    const float mix = to.mixDuration > 0 ? std::min(1.0f, to.mixTime / to.mixDuration) : 1;
    ApplyEntry(from, &to, skeleton, firstTrack, from.alpha * fromMix, mix);
    QueueEvents(from, mix < from.eventThreshold);
    from.applied = true;
    if (mix >= 1) from.mixedOut = true;
    return mix;
}

void AnimationState::Apply(Skeleton& skeleton) {
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackEntry* cur = tracks_[i].current.get();
        if (!cur || cur->delay > 0) continue;
        const bool firstTrack = i == 0;
        const float mix = cur->mixingFrom ? ApplyMixingFrom(*cur, skeleton, firstTrack) : 1;
        ApplyEntry(*cur, nullptr, skeleton, firstTrack, cur->alpha, mix);
        QueueEvents(*cur, true);
        // From here on SetCurrent mixes from this entry instead of discarding it.
        cur->applied = true;
    }
}

} // namespace skel
