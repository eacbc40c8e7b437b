/*
 * Holds timelines as lists of moments sorted by step, and one program-wide table of slots that
 * maps an index to a timeline and its name. Lookups go through SlotAt, which gives null when there
 * is no table or no such slot; calls that may add slots go through Made, which creates the table
 * on demand. A slot owns its timeline, and a timeline owns its event records unless BorrowMoments
 * marked the whole list as the caller's. Slots have no destructor, so they must be released before
 * they are overwritten or dropped.
 */
#include "engine/world/timelines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/world/events.h"
#include "engine/world/timeline_names.h"

// ---- A timeline ---------------------------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Release(TimelineMoment& moment) {
    if (!m_borrowed) delete moment.event;
    moment.event = nullptr;
    moment.script = -1;
}

void CTimeLine::AddMoment(int32_t time, int32_t script) {
    size_t at = 0;
    if (!m_moments.empty() && m_moments.front().time <= time) {
        size_t k = m_moments.size();
        while (k > 0 && m_moments[k - 1].time > time) --k;
        // The first moment is not later than `time`, so the scan stopped with k at least 1. With
        // moments at 0, 10 and 20, adding 15 stops at k = 2; moment 1 is at 10, so the new one
        // goes in at index 2.
        if (m_moments[k - 1].time == time) return;
        at = k;
    }
    TimelineMoment m;
    m.time = time;
    m.script = script;
    m_moments.insert(m_moments.begin() + static_cast<std::ptrdiff_t>(at), m);
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    TimelineMoment& m = m_moments[static_cast<size_t>(i)];
    // Release also sets the script to -1, so the new script is stored after it.
    Release(m);
    m.script = script;
}

void CTimeLine::DeleteMoment(int32_t time) {
    if (m_moments.empty()) return;
    const int32_t i = MomentIndexAtOrAfter(time);
    // Past the last moment the index is the count, so it is pulled back to the last one, whose
    // time then fails the test below. With moments at 0 and 10, deleting 15 gives 2, then 1, and
    // removes nothing.
    const size_t k = static_cast<size_t>(i < GetMomentCount() ? i : GetMomentCount() - 1);
    if (m_moments[k].time != time) return;
    Release(m_moments[k]);
    m_moments.erase(m_moments.begin() + static_cast<std::ptrdiff_t>(k));
}

int32_t CTimeLine::FindMoment(int32_t time) const {
    for (size_t i = 0; i < m_moments.size(); ++i)
        if (m_moments[i].time == time) return static_cast<int32_t>(i);
    return -1;
}

// Relies on ascending times. With moments at 0, 10 and 20, position 10.5 gives 2 here and 1 from
// MomentIndexAtOrBefore.
int32_t CTimeLine::MomentIndexAtOrAfter(double position) const {
    int32_t k = 0;
    while (k < GetMomentCount() && m_moments[static_cast<size_t>(k)].time < position) ++k;
    return k;
}

int32_t CTimeLine::MomentIndexAtOrBefore(double position) const {
    int32_t k = GetMomentCount() - 1;
    while (k >= 0 && m_moments[static_cast<size_t>(k)].time > position) --k;
    return k;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
    const TimelineMoment* m = GetMoment(i);
    return m ? m->time : 0;
}

const TimelineMoment* CTimeLine::GetMoment(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? &m_moments[static_cast<size_t>(i)] : nullptr;
}

void CTimeLine::Clear() {
    // Must run before m_borrowed is reset, or the caller's event records would be deleted.
    for (TimelineMoment& m : m_moments) Release(m);
    m_moments.clear();
    m_moments.shrink_to_fit();
    m_borrowed = false;
}

// Does not sort or look for repeats: the caller must append in ascending order, which the position
// lookups depend on.
void CTimeLine::AppendEventMoment(int32_t time, CEvent* event) {
    TimelineMoment m;
    m.time = time;
    m.event = event;
    m_moments.push_back(m);
}

void CTimeLine::BorrowMoments(const std::vector<TimelineMoment>& moments) {
    Clear();
    m_moments = moments;
    m_borrowed = true;
}

// ---- The table ----------------------------------------------------------------------------------------

namespace {

struct Slot {
    CTimeLine* timeline = nullptr;
    const char* name = nullptr;
    bool ownsName = false;
};

struct Table {
    std::vector<Slot> slots;
};

// Returns the pointer by reference so that callers can also replace it; it is null until a table
// is made.
Table*& TablePointer() {
    static Table* table = nullptr;
    return table;
}

void Release(Slot& slot) {
    delete slot.timeline;
    if (slot.ownsName) delete[] slot.name;
    // Clearing the slot makes a second release harmless, as it would delete only null pointers.
    slot = Slot();
}

Slot* SlotAt(int32_t index) {
    Table* t = TablePointer();
    if (!t || index < 0 || index >= static_cast<int32_t>(t->slots.size())) return nullptr;
    return &t->slots[static_cast<size_t>(index)];
}

Table& Made() {
    if (!TablePointer()) TablePointer() = new Table();
    return *TablePointer();
}

} // namespace

void TimeLine_Init() {
    TimeLine_FreeAll();
    TablePointer() = new Table();
}

void TimeLine_ResetSlots(int32_t count) {
    Table& t = Made();
    for (Slot& s : t.slots) Release(s);
    t.slots.assign(static_cast<size_t>(count > 0 ? count : 0), Slot());
}

void TimeLine_FillSlot(int32_t index, CTimeLine* timeline, const char* fileName) {
    Slot* s = SlotAt(index);
    if (!s) {
        // Ownership passes to the table even when the index is bad, so the caller must not use the
        // timeline after that.
        delete timeline;
        return;
    }
    Release(*s);
    s->timeline = timeline;
    s->name = fileName;
}

int32_t TimeLine_Add() {
    Table& t = Made();
    // Empty slots are not reused: after one of 3 timelines is deleted the table still has 3 slots,
    // and the new index is 3.
    const int32_t index = static_cast<int32_t>(t.slots.size());
    const std::string name = "__newtimeline" + std::to_string(index);
    char* owned = new char[name.size() + 1];
    std::memcpy(owned, name.c_str(), name.size() + 1);
    t.slots.push_back(Slot{new CTimeLine(), owned, true});
    return index;
}

bool TimeLine_Delete(int32_t index) {
    Slot* s = SlotAt(index);
    if (!s || !s->timeline) return false;
    Release(*s);
    std::vector<Slot>& slots = TablePointer()->slots;
    // Plain copies hand the timelines and owned names down one slot. Later timelines change index:
    // deleting 1 of 4 turns 2 into 1 and 3 into 2.
    for (size_t k = static_cast<size_t>(index); k + 1 < slots.size(); ++k) slots[k] = slots[k + 1];
    // The last slot still holds the pointers just copied down, so it is cleared without freeing
    // them.
    slots.back() = Slot();
    return true;
}

CTimeLine* TimeLine_Data(int32_t index) {
    const Slot* s = SlotAt(index);
    return s ? s->timeline : nullptr;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

int32_t TimeLine_Find(const char* name) {
    const Table* t = TablePointer();
    if (!t || !name) return -1;
    for (size_t i = 0; i < t->slots.size(); ++i) {
        const Slot& s = t->slots[i];
        if (s.timeline && s.name && std::strcmp(s.name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

const char* TimeLine_Name(int index) {
    const Slot* s = SlotAt(index);
    if (!s || !s->timeline) return "<undefined>";
    return s->name;
}

int32_t TimeLine_Number() {
    const Table* t = TablePointer();
    return t ? static_cast<int32_t>(t->slots.size()) : 0;
}

int32_t TimeLine_CountUsed() {
    const Table* t = TablePointer();
    if (!t) return 0;
    int32_t n = 0;
    for (const Slot& s : t->slots) n += s.timeline ? 1 : 0;
    return n;
}

void TimeLine_FreeAll() {
    Table* t = TablePointer();
    if (!t) return;
    for (Slot& s : t->slots) Release(s);
    delete t;
    TablePointer() = nullptr;
}

const std::vector<TimelineMoment>* TimeLine_Moments(int32_t timeline) {
    const CTimeLine* t = TimeLine_Data(timeline);
    return t ? &t->Moments() : nullptr;
}

void TimeLine_SetMoments(int32_t timeline, const std::vector<TimelineMoment>* moments) {
    if (timeline < 0) return;
    if (!moments) {
        // Frees the name too, but later slots keep their indices, unlike in TimeLine_Delete.
        if (Slot* s = SlotAt(timeline)) Release(*s);
        return;
    }
    Table& t = Made();
    // Setting timeline 5 in a table of 2 slots grows it to 6, leaving slots 2 to 4 empty. Growing
    // may move the slots, so slot pointers taken earlier must not be used afterwards.
    if (static_cast<size_t>(timeline) >= t.slots.size()) t.slots.resize(static_cast<size_t>(timeline) + 1);
    Slot& s = t.slots[static_cast<size_t>(timeline)];
    // An existing timeline object is kept, along with its name; a new one has no name, so
    // TimeLine_Name gives null for it.
    if (!s.timeline) s.timeline = new CTimeLine();
    s.timeline->BorrowMoments(*moments);
}
