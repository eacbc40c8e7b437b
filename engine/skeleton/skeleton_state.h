// The animation state: numbered tracks, each with a current entry, a queue of entries to follow and
// the entries it is still mixing from. Update advances the clocks (and moves queued entries in and
// finished mixes out); Apply poses a skeleton from the tracks, track 0 first, and reports the event
// keys passed since the last apply, once per pass (loops included), with completions.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/skeleton/skeleton_animation.h"

namespace skel {

// Mix durations between pairs of animations, and the default for other pairs.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& data) : data_(&data) {}
    const SkeletonData& Data() const { return *data_; }
    float defaultMix = 0;
    void SetMix(const Animation* from, const Animation* to, float seconds);
    float GetMix(const Animation* from, const Animation* to) const;
    // (from, to, seconds) of every pair set.
    std::vector<std::tuple<std::string, std::string, float>> Mixes() const;

private:
    const SkeletonData* data_;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes_;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    int32_t track = 0;
    float delay = 0;
    float trackTime = 0;
    float trackEnd = 3.4e38f;
    float timeScale = 1;
    float alpha = 1;
    float mixTime = 0, mixDuration = 0;
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    // While this entry mixes in, the entry it mixes from keeps applying at full strength instead of
    // fading out (what only that one keys holds its value until the mix ends), so that a property keyed
    // on a lower track does not show through the mix.
    bool holdPrevious = false;
    std::unique_ptr<TrackEntry> mixingFrom;
    // Track time up to which event keys were reported (-1: none yet, so keys at 0 fire).
    float eventTime = -1;
    bool applied = false;
    bool mixedOut = false; // applied as a mixing-from entry at the end of its mix
    bool ended = false; // a non-looping entry reported its completion

    // The animation time at the current track time.
    float AnimationTime() const;
};

enum class StateEventType : uint8_t { kStart, kInterrupt, kEnd, kComplete, kEvent };

struct StateEvent {
    StateEventType type = StateEventType::kEvent;
    int32_t track = 0;
    const Animation* animation = nullptr;
    const Event* event = nullptr; // for kEvent
};

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData& data) : data_(&data) {}

    float timeScale = 1;

    // Plays the animation on the track at once (queued entries are dropped), mixing from the current
    // one when it was applied.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    // Queues the animation after the track's last entry. A delay of 0 or less counts from that entry's
    // end (its next loop end when it loops) less the mix duration.
    TrackEntry* AddAnimation(int32_t track, const Animation* animation, bool loop, float delay);
    // Fades the track out to the setup pose (or the tracks below) over `mix` seconds.
    TrackEntry* SetEmptyAnimation(int32_t track, float mix);
    TrackEntry* AddEmptyAnimation(int32_t track, float mix, float delay);
    void ClearTrack(int32_t track);
    void ClearTracks();

    void Update(float delta);
    void Apply(Skeleton& skeleton);

    int32_t TrackCount() const { return static_cast<int32_t>(tracks_.size()); }
    TrackEntry* Current(int32_t track) const;
    // Events since the last call, in order.
    std::vector<StateEvent> TakeEvents() { return std::move(events_); }

private:
    struct Track {
        std::unique_ptr<TrackEntry> current;
        std::deque<std::unique_ptr<TrackEntry>> queue;
    };
    Track& TrackAt(int32_t track);
    std::unique_ptr<TrackEntry> NewEntry(int32_t track, const Animation* animation, bool loop);
    void SetCurrent(Track& t, std::unique_ptr<TrackEntry> entry);
    float ApplyMixingFrom(TrackEntry& to, Skeleton& skeleton, bool firstTrack);
    void ApplyEntry(TrackEntry& entry, const TrackEntry* mixingTo, Skeleton& skeleton, bool firstTrack, float alpha,
                    float mix);
    void QueueEvents(TrackEntry& entry, bool fire);

    const AnimationStateData* data_;
    std::vector<Track> tracks_;
    std::vector<StateEvent> events_;
    Animation emptyAnimation_;
};

} // namespace skel
