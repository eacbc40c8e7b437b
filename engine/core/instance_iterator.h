// Walking the objects that a target number names, in the context of the calling self and other:
//   -1 self, -2 other, -5 the global object (each a single object; nothing when it is null);
//   -3 every instance of the room's active list, in list order;
//   100000 and up the instance with that id (nothing when there is none);
//   any other number an object index: the object's instance list (its own and its descendants'
//   instances), then the instances of the pending-change list and then of the pending-activation
//   list whose object index is exactly that number; nothing when no object has that index (so -4,
//   noone, names nothing).
// The walk yields every instance it meets, marked ones included: callers skip instances marked for
// deletion or deactivated where their rules say so (Instance_IsLive).
//
// Built over the lookup tables of engine/core/instance_selection.h, which the rooms code keeps as the
// current room's lists and the object loader fills with the objects.
//
// Usage:
//   InstanceIterator it;
//   for (it.Begin(target, self, other); PLObjectBase* o = it.Current(); it.Advance()) ...
//
// The cursor is a position in the lists, so instances added to a list during the walk are met when
// the walk reaches them. Main thread only.
#pragma once

#include <cstdint>

class PLObjectBase;

class InstanceIterator {
public:
    // Starts a walk over what `target` names (see above).
    void Begin(int32_t target, PLObjectBase* self, PLObjectBase* other);
    // The object at the cursor, or null when the walk is over.
    PLObjectBase* Current() const;
    // Moves to the next object (nothing once the walk is over).
    void Advance();

private:
    enum class Mode { Done, Single, RoomActive, ObjectList, PendingChange, PendingActivation };

    // From the current position on, moves to the first position that holds something to yield,
    // passing from list to list as each ends.
    void Settle();
    static int32_t ListCount(Mode mode, int32_t target);
    static PLObjectBase* ListAt(Mode mode, int32_t target, int32_t position);

    Mode m_mode = Mode::Done;
    int32_t m_target = 0;
    int32_t m_position = 0;
    PLObjectBase* m_single = nullptr;
};

// Neither marked for deletion nor deactivated.
bool Instance_IsLive(const PLObjectBase* instance);
