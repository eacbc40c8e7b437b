/*
 * Delivers the step, alarm, timeline, outside, boundary and asynchronous events of a game step.
 * The pumps for listed events go through ForListed, which fixes a pass stamp, walks the objects
 * registered for the event and hands each eligible instance to a small callback that decides
 * whether to fire. Timelines walk a snapshot of the room's active instances instead, since they
 * belong to instances and not to an object's event list. View events first reduce a view to a
 * Region, then test each candidate against it. Handlers may create, destroy or move instances, so
 * flags are read at the moment of each visit.
 */
#include "engine/world/event_pumps.h"

#include <cmath>
#include <vector>

#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/core/rvalue.h"
#include "engine/world/camera.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/timelines.h"
#include "engine/world/sequence_playback.h"
#include "engine/world/instance_collision.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/room.h"

namespace {

void (*g_asyncDrain)() = nullptr;

// Calls fn on every own instance of every object listed for (type, subtype) that the pass may visit.
template <typename Fn> void ForListed(int32_t type, int32_t subtype, Fn fn) {
    // The stamp bounds the pass: with stamp 7, an instance whose creation stamp is 8 is skipped,
    // so a handler that creates instances of its own object cannot keep the walk going without
    // end.
    const int64_t stamp = Run_TakePassStamp();
    // A copy: a rebuild during a handler must not pull the list away.
    const std::vector<int32_t> objects = ObjectLists_Get(type, subtype);
    for (int32_t object : objects) {
        // The count is read again on every turn because a handler can change the object's
        // instances, and null entries are passed over.
        for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
            auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
            if (!instance || instance->creationStamp > stamp) continue;
            if (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) continue;
            fn(instance, object);
        }
    }
}

// ---- Timelines --------------------------------------------------------------------------------------

// The first moment at or after t (the count when none); the last moment at or before t (-1 when none).
int32_t MomentAtOrAfter(const std::vector<TimelineMoment>& moments, float t) {
    // Both searches are linear and rely on moments sorted by rising time. With times 0, 5 and 10,
    // t = 5 gives index 1 and t = 11 gives 3, one past the end.
    int32_t k = 0;
    while (k < static_cast<int32_t>(moments.size()) && moments[static_cast<size_t>(k)].time < t) ++k;
    return k;
}
int32_t MomentAtOrBefore(const std::vector<TimelineMoment>& moments, float t) {
    // With times 0, 5 and 10, t = 7 gives index 1 and t = -1 gives -1.
    int32_t k = static_cast<int32_t>(moments.size()) - 1;
    while (k >= 0 && moments[static_cast<size_t>(k)].time > t) --k;
    return k;
}

// Performs the moments passed in this step, then moves and wraps the position. It needs a path
// state and a non-empty moment list, both checked by Run_TimelineEvents. Index, speed and position
// are read once, so a moment that changes them does not alter which moments this step goes
// through.
void RunTimeline(CInstance* instance, const std::vector<TimelineMoment>& moments) {
    InstancePathState* state = instance->PathState();
    const int32_t timeline = state->timelineIndex;
    const float speed = state->timelineSpeed;
    const float last = moments.back().time;
    const bool loops = (instance->flags & kInstanceFlagTimelineLoops) != 0;
    const float p = state->timelinePosition;
    if (speed >= 0) {
        // At speed 0 the position moves only when a script sets it. The moments between the
        // previous and the new place still run: going from 2 to 6 performs times 2 up to, but not
        // including, 6.
        const float from = speed == 0 ? state->timelinePrevious : p;
        // The forward range is half open: position 4 with speed 2 performs times 4 and 5 and
        // leaves 6 to the next step, so a moment on the border of two steps runs once.
        const int32_t end = MomentAtOrAfter(moments, p + speed);
        for (int32_t k = MomentAtOrAfter(moments, from); k < end; ++k) TimeLine_PerformMoment(instance, instance, timeline, k);
    } else {
        const int32_t end = MomentAtOrAfter(moments, p + speed);
        for (int32_t k = MomentAtOrBefore(moments, p); k > end; --k) TimeLine_PerformMoment(instance, instance, timeline, k);
    }
    // A moment may have set the position itself; that value then stands and the speed is not
    // added.
    if (state->timelinePosition == p) state->timelinePosition = p + speed;
    state->timelinePrevious = speed == 0 ? state->timelinePosition : p;
    if (loops) {
        // The comparison is strict so that the last moment gets its turn. With the last at 10,
        // position 10 is kept and performed in the next step, while 11 wraps to 0 and the excess
        // is dropped.
        if (speed >= 0 && state->timelinePosition > last) state->timelinePosition = 0;
        if (speed < 0 && state->timelinePosition < 0) state->timelinePosition = last;
    }
}

// Restores the event values however a moment ends.
struct MomentContextScope {
    // The old values are captured where the scope is declared, so it has to stand before the first
    // assignment to these globals.
    int type = g_CurrentEventType, subtype = g_CurrentEventSubtype, object = g_CurrentObjectIndex;
    ~MomentContextScope() {
        g_CurrentEventType = type;
        g_CurrentEventSubtype = subtype;
        g_CurrentObjectIndex = object;
    }
};

// ---- Outside tests ----------------------------------------------------------------------------------

struct Point {
    float x, y;
};

// A region: its bounding box and, when rotated, the four corners in order around it.
struct Region {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool rotated = false;
    Point corners[4] = {};
};

// A point is inside when it lies on the same side of all four edges, whichever way round the
// corners run. For the square (0,0) to (10,10), point (5,5) gives 50 for each edge; (15,5) gives
// 50 for the top edge and -50 for the right one, so it is outside. A zero product sets neither
// flag, which makes points on an edge count as inside.
bool InsideQuad(const Point (&q)[4], float x, float y) {
    bool negative = false, positive = false;
    for (int i = 0; i < 4; ++i) {
        const Point& a = q[i];
        const Point& b = q[(i + 1) % 4];
        const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        negative |= cross < 0;
        positive |= cross > 0;
    }
    return !(negative && positive);
}

Region ViewRegion(int32_t v, const RoomView& view) {
    Region r;
    if (Run_IsVersionTwoMode()) {
        InstanceBox box;
        r.rotated = Camera_ViewRegion(v, &box);
        r.left = static_cast<float>(box.left);
        r.top = static_cast<float>(box.top);
        r.right = static_cast<float>(box.right);
        r.bottom = static_cast<float>(box.bottom);
        const Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        for (int i = 0; i < 4; ++i) r.corners[i] = corners[i];
        return r;
    }
    const float x0 = view.viewX, y0 = view.viewY, x1 = view.viewX + view.viewWidth, y1 = view.viewY + view.viewHeight;
    if (!(view.angle > 0.0001f)) {
        r.left = std::round(x0);
        r.top = std::round(y0);
        r.right = std::round(x1);
        r.bottom = std::round(y1);
        return r;
    }
    // The rectangle turned about its centre, counterclockwise on the screen (y grows downwards).
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double a = static_cast<double>(view.angle) * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    const Point from[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    r.rotated = true;
    for (int i = 0; i < 4; ++i) {
        const float dx = from[i].x - cx, dy = from[i].y - cy;
        // For a 100 by 50 view at the origin and an angle of 90, the centre is (50,25) and corner
        // (0,0) lands on (25,75). The four corners together span x 25 to 75 and y -25 to 75.
        r.corners[i] = {cx + dx * c + dy * s, cy - dx * s + dy * c};
    }
    // Corner 0 seeds the box; growing it from the zero defaults would always pull in the origin.
    r.left = r.right = r.corners[0].x;
    r.top = r.bottom = r.corners[0].y;
    for (const Point& p : r.corners) {
        r.left = std::fmin(r.left, p.x);
        r.right = std::fmax(r.right, p.x);
        r.top = std::fmin(r.top, p.y);
        r.bottom = std::fmax(r.bottom, p.y);
    }
    // Only the box is rounded. The corners keep their fractions for InsideQuad.
    r.left = std::round(r.left);
    r.top = std::round(r.top);
    r.right = std::round(r.right);
    r.bottom = std::round(r.bottom);
    return r;
}

// Edges are inclusive: a box whose right side is 100 overlaps a region that starts at 100.
bool BoxOverlaps(const InstanceBox& b, const Region& r) {
    return !(static_cast<float>(b.right) < r.left || static_cast<float>(b.left) > r.right ||
             static_cast<float>(b.bottom) < r.top || static_cast<float>(b.top) > r.bottom);
}

void BoxCorners(const InstanceBox& b, Point (&out)[4]) {
    const float l = static_cast<float>(b.left), t = static_cast<float>(b.top), r = static_cast<float>(b.right),
                d = static_cast<float>(b.bottom);
    out[0] = {l, t};
    out[1] = {r, t};
    out[2] = {r, d};
    out[3] = {l, d};
}

bool OutsideView(CInstance* instance, const Region& r) {
    if (!Instance_HasShape(instance)) {
        const float x = instance->x, y = instance->y;
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) return true;
        return r.rotated && !InsideQuad(r.corners, x, y);
    }
    const InstanceBox b = Instance_GetBox(instance);
    // This settles every unrotated region. A turned region's bounding box reaches beyond the
    // region itself, so passing here is not enough for it and the corner tests follow.
    if (!BoxOverlaps(b, r)) return true;
    if (!r.rotated) return false;
    Point corners[4];
    BoxCorners(b, corners);
    for (const Point& p : corners)
        if (InsideQuad(r.corners, p.x, p.y)) return false;
    // Covers an instance box larger than the view: its own corners all lie outside, yet it
    // contains corners of the view.
    for (const Point& p : r.corners)
        if (p.x >= static_cast<float>(b.left) && p.x <= static_cast<float>(b.right) && p.y >= static_cast<float>(b.top) &&
            p.y <= static_cast<float>(b.bottom))
            return false;
    return true;
}

bool OnViewBoundary(CInstance* instance, const Region& r) {
    if (!Instance_HasShape(instance)) return false;
    const InstanceBox b = Instance_GetBox(instance);
    if (!BoxOverlaps(b, r)) return false;
    // Touching an edge is enough: in a region from 0 to 100, a box spanning 80 to 100 is on the
    // right boundary and one spanning 80 to 99 is not.
    if (!r.rotated)
        return static_cast<float>(b.right) >= r.right || static_cast<float>(b.left) <= r.left ||
               static_cast<float>(b.bottom) >= r.bottom || static_cast<float>(b.top) <= r.top;
    Point corners[4];
    BoxCorners(b, corners);
    for (const Point& p : corners)
        if (!InsideQuad(r.corners, p.x, p.y)) return true;
    return false;
}

} // namespace

void Run_PerformListed(int32_t type, int32_t subtype) {
    ForListed(type, subtype, [&](CInstance* i, int32_t) { Event_PerformOnInstance(i, i, type, subtype); });
}

void Run_StepEvents(int32_t subtype) {
    const ProfileScope profile(kProfileStage, kProfileStepEventsStage);
    Run_PerformListed(kEventStep, subtype);
}

void Run_AlarmEvents() {
    // Each alarm number is a pass of its own, in rising order. A handler of alarm 3 that sets
    // alarm 5 to 1 sees it fire in the same step if the object handles alarm 5, while alarm 2 set
    // to 1 waits for the next step.
    for (int32_t n = 0; n < 12; ++n) {
        ForListed(kEventAlarm, n, [&](CInstance* i, int32_t) {
            // A negative alarm is not running. One at 1 drops to 0 and fires; one at 0 drops to -1
            // without firing.
            if (i->alarm[n] < 0) return;
            // Counting comes before the handler, so a new value the handler gives this alarm is
            // not reduced until the next step.
            --i->alarm[n];
            if (i->alarm[n] == 0) Event_PerformOnInstance(i, i, kEventAlarm, n);
        });
    }
}

void TimeLine_PerformMoment(PLObjectBase* self, PLObjectBase* other, int32_t timeline, int32_t moment) {
    // Tested for each moment, so once a room change is pending the rest of the step's moments are
    // dropped as well.
    if (Run_GetRoomChangeCode() != kRoomChangeNone) return;
    const std::vector<TimelineMoment>* moments = TimeLine_Moments(timeline);
    if (!moments || moment < 0 || moment >= static_cast<int32_t>(moments->size())) return;
    const TimelineMoment& m = (*moments)[static_cast<size_t>(moment)];
    if (!m.event && m.script < 0) return;
    MomentContextScope scope;
    g_CurrentObjectIndex = timeline;
    g_CurrentEventType = kEventTypeTimelineMoment;
    // The time is cut to a whole number: a moment at 2.75 reports subtype 2.
    g_CurrentEventSubtype = static_cast<int>(m.time);
    // A moment with both an event and a script runs only the event.
    if (m.event) {
        m.event->Execute(self, other);
    } else {
        RValue result = RValue_MakeUndefined();
        Script_RunByIndex(m.script, self, other, 0, &result, nullptr);
        RValue_FreeToUndefined(&result);
    }
}

void Run_TimelineEvents() {
    if (!Room_GetCurrent()) return;
    // The returned stamp is not needed, as the snapshot already fixes who takes part; the call
    // still advances the pass counter.
    Run_TakePassStamp();
    for (PLObjectBase* item : Room_ActiveSnapshot()) {
        auto* instance = dynamic_cast<CInstance*>(item);
        if (!instance || (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
        if (!(instance->flags & kInstanceFlagTimelineRunning) || !instance->pathState) continue;
        if (instance->pathState->timelineIndex < 0) continue;
        const std::vector<TimelineMoment>* moments = TimeLine_Moments(instance->pathState->timelineIndex);
        if (!moments || moments->empty()) continue;
        RunTimeline(instance, *moments);
    }
}

void Run_OutsideEvents() {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
    ForListed(kEventOther, kOtherOutside, [&](CInstance* i, int32_t) {
        bool outside;
        if (Instance_HasShape(i)) {
            const InstanceBox b = Instance_GetBox(i);
            // The whole box must have left the room: at width 640, a left side of 640 is still
            // inside and 641 is outside.
            outside = b.right < 0 || static_cast<float>(b.left) > w || b.bottom < 0 || static_cast<float>(b.top) > h;
        } else {
            outside = i->x < 0 || i->x > w || i->y < 0 || i->y > h;
        }
        if (!outside) {
            // The flag remembers that this exit was already reported. Coming back inside clears
            // it, which arms the event for the next exit.
            i->flags &= ~kInstanceFlagOutside;
        } else if (!(i->flags & kInstanceFlagOutside)) {
            Event_PerformOnInstance(i, i, kEventOther, kOtherOutside);
            i->flags |= kInstanceFlagOutside;
        }
    });
    ForListed(kEventOther, kOtherBoundary, [&](CInstance* i, int32_t) {
        bool crosses;
        if (Instance_HasShape(i)) {
            const InstanceBox b = Instance_GetBox(i);
            // This also holds for a box entirely outside the room, unlike OnViewBoundary, which
            // demands an overlap.
            crosses = b.left < 0 || static_cast<float>(b.right) > w || b.top < 0 || static_cast<float>(b.bottom) > h;
        } else {
            crosses = i->x < 0 || i->x > w || i->y < 0 || i->y > h;
        }
        if (crosses) Event_PerformOnInstance(i, i, kEventOther, kOtherBoundary);
    });
    if (!room->enableViews) return;
    // The numbers 40 + v and 50 + v stay apart only while kRoomSlots is at most 10; view 10's
    // outside event would be view 0's boundary event.
    for (int32_t v = 0; v < kRoomSlots; ++v) {
        if (!room->views[v].enabled) continue;
        // Built once per view and shared by its two passes, so a handler that moves this view does
        // not affect them, while changes to later views are seen.
        const Region region = ViewRegion(v, room->views[v]);
        ForListed(kEventOther, kOtherOutsideView0 + v, [&](CInstance* i, int32_t) {
            if (OutsideView(i, region)) Event_PerformOnInstance(i, i, kEventOther, kOtherOutsideView0 + v);
        });
        ForListed(kEventOther, kOtherBoundaryView0 + v, [&](CInstance* i, int32_t) {
            if (OnViewBoundary(i, region)) Event_PerformOnInstance(i, i, kEventOther, kOtherBoundaryView0 + v);
        });
    }
}

void Run_SetAsyncDrain(void (*drain)()) { g_asyncDrain = drain; }

void Run_AsyncEvents() {
    if (g_asyncDrain) g_asyncDrain();
}

void Event_PerformOther(int32_t subtype) {
    if (subtype < 60 || subtype > 75 || subtype == 65) return;
    Sequences_DispatchEvent(kEventOther, subtype);
    // Calling PerformEvent directly bypasses the room-change test and also the catch in
    // Event_PerformOnInstance: a script exception leaves this function and ends the pass.
    ForListed(kEventOther, subtype, [&](CInstance* i, int32_t object) { PerformEvent(i, i, object, kEventOther, subtype); });
}
