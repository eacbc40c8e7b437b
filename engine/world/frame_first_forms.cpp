#include "engine/world/frame_first_forms.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"

namespace {

std::map<int32_t, const std::vector<TimelineMoment>*>& Timelines() {
    static auto& table = *new std::map<int32_t, const std::vector<TimelineMoment>*>();
    return table;
}

// The moments of the timelines edited or added through the built-ins.
std::map<int32_t, std::unique_ptr<std::vector<TimelineMoment>>>& OwnedTimelines() {
    static auto& table = *new std::map<int32_t, std::unique_ptr<std::vector<TimelineMoment>>>();
    return table;
}

// The timeline's moments as a copy of its own; null when no timeline has that index.
std::vector<TimelineMoment>* EditableMoments(int32_t timeline) {
    auto it = Timelines().find(timeline);
    if (it == Timelines().end()) return nullptr;
    auto& owned = OwnedTimelines()[timeline];
    if (!owned || owned.get() != it->second) {
        owned = std::make_unique<std::vector<TimelineMoment>>(*it->second);
        it->second = owned.get();
    }
    return owned.get();
}

} // namespace

void Sequences_DispatchEvent(int32_t, int32_t) {}
void Network_Update() {}
void Steam_StoreStatsIfDirty() {}
void Sequences_Advance() {}
void Sprite_DeliverBroadcasts() {}
bool Physics_StepWorld(int32_t, bool) { return false; }
bool Physics_RoomHasWorld(const CRoom*) { return false; }
void Particles_Update() {}
void Debugger_Update() {}

bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
void Effect_ClearAll() {}
void Particles_LeaveRoom() {}
void Debugger_OnGameRestart() {}

const std::vector<TimelineMoment>* TimeLine_Moments(int32_t timeline) {
    auto it = Timelines().find(timeline);
    return it == Timelines().end() ? nullptr : it->second;
}

void TimeLine_SetMoments(int32_t timeline, const std::vector<TimelineMoment>* moments) {
    OwnedTimelines().erase(timeline);
    if (moments) {
        Timelines()[timeline] = moments;
    } else {
        Timelines().erase(timeline);
    }
}

bool TimeLine_Exists(int32_t timeline) { return TimeLine_Moments(timeline) != nullptr; }

int32_t TimeLine_Add() {
    const int32_t index = Timelines().empty() ? 0 : Timelines().rbegin()->first + 1;
    auto& owned = OwnedTimelines()[index];
    owned = std::make_unique<std::vector<TimelineMoment>>();
    Timelines()[index] = owned.get();
    return index;
}

bool TimeLine_Delete(int32_t timeline) {
    if (!TimeLine_Exists(timeline)) return false;
    TimeLine_SetMoments(timeline, nullptr);
    return true;
}

void TimeLine_Clear(int32_t timeline) {
    if (std::vector<TimelineMoment>* moments = EditableMoments(timeline)) moments->clear();
}

void TimeLine_DeleteMoment(int32_t timeline, float time) {
    std::vector<TimelineMoment>* moments = EditableMoments(timeline);
    if (!moments) return;
    std::erase_if(*moments, [time](const TimelineMoment& m) { return m.time == time; });
}

void TimeLine_SetMomentScript(int32_t timeline, float time, int32_t script) {
    std::vector<TimelineMoment>* moments = EditableMoments(timeline);
    if (!moments) return;
    auto at = std::lower_bound(moments->begin(), moments->end(), time,
                               [](const TimelineMoment& m, float t) { return m.time < t; });
    if (at != moments->end() && at->time == time) {
        at->script = script;
        at->event = nullptr;
        return;
    }
    moments->insert(at, TimelineMoment{time, nullptr, script});
}
