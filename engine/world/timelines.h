// Timelines: assets that run code at given steps. A timeline is a list of moments in ascending step
// order without repeats; each moment runs an event record's code or a script. Instances run timelines
// through their timeline variables (the frame loop's timeline pump).
//
// The timeline table: a timeline's index is its slot; a slot may be empty. Names of timelines read
// from the game data point into the file image (the table does not own them); names of timelines made
// while the game runs are owned.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/world/timeline_names.h" // TimeLine_Name

class CEvent;

// A moment: its step and what it runs, an event record (owned by the timeline unless the moments came
// from TimeLine_SetMoments) or the script numbered `script` (-1 none).
struct TimelineMoment {
    int32_t time = 0;
    CEvent* event = nullptr;
    int32_t script = -1;
};

class CTimeLine {
public:
    CTimeLine() = default;
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // A moment at `time` running the script; nothing when the time has a moment already.
    void AddMoment(int32_t time, int32_t script);
    // The moment at `time` runs the script from now on (its event record is freed); nothing when the
    // time has no moment.
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment at `time` (freeing its event record); nothing when there is none.
    void DeleteMoment(int32_t time);
    // The index of the moment at `time`, -1 when none.
    int32_t FindMoment(int32_t time) const;
    // The first moment at or after the position (the count when none is).
    int32_t MomentIndexAtOrAfter(double position) const;
    // The last moment at or before the position (-1 when none is).
    int32_t MomentIndexAtOrBefore(double position) const;
    int32_t GetMomentCount() const { return static_cast<int32_t>(m_moments.size()); }
    // 0 / null / -1 out of range.
    int32_t GetMomentTime(int32_t i) const;
    const TimelineMoment* GetMoment(int32_t i) const;
    // Removes every moment.
    void Clear();
    // Appends a moment that runs an event record (owned by the timeline). The loader adds the moments
    // in file order.
    void AppendEventMoment(int32_t time, CEvent* event);
    // Replaces the moments with copies of `moments`, whose event records stay the caller's.
    void BorrowMoments(const std::vector<TimelineMoment>& moments);

    const std::vector<TimelineMoment>& Moments() const { return m_moments; }

private:
    void Release(TimelineMoment& moment);
    std::vector<TimelineMoment> m_moments;
    bool m_borrowed = false; // the event records are the caller's (BorrowMoments)
};

// ---- The table ----------------------------------------------------------------------------------------
// Deletes the table (timelines and owned names) and makes an empty one.
void TimeLine_Init();
// Sizes the table to `count` empty slots (the loader).
void TimeLine_ResetSlots(int32_t count);
// Puts a timeline into a slot with a name that the table does not own (the loader).
void TimeLine_FillSlot(int32_t index, CTimeLine* timeline, const char* fileName);
// A new empty timeline in a new slot at the end, named "__newtimeline<index>"; its index.
int32_t TimeLine_Add();
// Deletes the timeline in the slot and moves the later slots down by one (the slot count stays); false
// for a bad index or an empty slot.
bool TimeLine_Delete(int32_t index);
// Null for a bad index or an empty slot.
CTimeLine* TimeLine_Data(int32_t index);
bool TimeLine_Exists(int32_t index);
// The first slot whose timeline has exactly that name (unnamed ones never match); -1 when none.
int32_t TimeLine_Find(const char* name);
// The slot count.
int32_t TimeLine_Number();
int32_t TimeLine_CountUsed();
// Deletes every timeline, the owned names and the table; a second call does nothing.
void TimeLine_FreeAll();

// The moments of a timeline; null when no timeline has that index.
const std::vector<TimelineMoment>* TimeLine_Moments(int32_t timeline);
// Gives the slot a timeline whose moments are copies of `moments` (their event records stay the
// caller's), making the slot when the table is shorter; null moments empty the slot.
void TimeLine_SetMoments(int32_t timeline, const std::vector<TimelineMoment>* moments);
