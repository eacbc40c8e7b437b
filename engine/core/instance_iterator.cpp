/*
 * Turns a target number into a walk over objects, held as a mode and a position instead of a
 * copied list. Begin picks the mode, and Settle then moves the cursor to the first entry worth
 * yielding, passing from list to list. Advance steps on and settles again, so Current only has to
 * read what lies under the cursor. The lists belong to the selection tables and are read afresh at
 * each step.
 */
#include "engine/core/instance_iterator.h"

#include "engine/core/code/global_object.h"
#include "engine/core/instance_selection.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kFirstInstanceNumber = 100000;

} // namespace

void InstanceIterator::Begin(int32_t target, PLObjectBase* self, PLObjectBase* other) {
    m_target = target;
    m_position = 0;
    m_single = nullptr;
    switch (target) {
    case kTargetSelf:
        m_single = self;
        m_mode = Mode::Single;
        break;
    case kTargetOther:
        m_single = other;
        m_mode = Mode::Single;
        break;
    case kTargetGlobal:
        m_single = Variable_GetGlobalObject();
        m_mode = Mode::Single;
        break;
    case kTargetAll:
        m_mode = Mode::RoomActive;
        break;
    default:
        if (target >= kFirstInstanceNumber) {
            m_single = CInstance_Find(target);
            m_mode = Mode::Single;
        } else {
            // An unknown object ends the walk here, before the pending lists are tried.
            m_mode = Object_Exists(target) ? Mode::ObjectList : Mode::Done;
        }
        break;
    }
    // Makes Current right before the first Advance: a null self or an unknown id becomes Done, and
    // empty lists are passed over.
    Settle();
}

PLObjectBase* InstanceIterator::Current() const {
    if (m_mode == Mode::Single) return m_single;
    return ListAt(m_mode, m_target, m_position);
}

void InstanceIterator::Advance() {
    if (m_mode == Mode::Done) return;
    if (m_mode == Mode::Single) {
        m_mode = Mode::Done;
        m_single = nullptr;
        return;
    }
    // Without this step Settle would stop at the same instance again.
    ++m_position;
    Settle();
}

void InstanceIterator::Settle() {
    if (m_mode == Mode::Single && !m_single) m_mode = Mode::Done;
    while (m_mode != Mode::Done && m_mode != Mode::Single) {
        for (const int32_t count = ListCount(m_mode, m_target); m_position < count; ++m_position) {
            PLObjectBase* instance = ListAt(m_mode, m_target, m_position);
            // The pending lists give only instances of exactly the target object.
            const bool pending = m_mode == Mode::PendingChange || m_mode == Mode::PendingActivation;
            // With 5 the parent of 7, a walk over 5 yields an instance of 7 from the object list
            // but passes over it in a pending list.
            if (instance && (!pending || Instance_GetObjectIndex(instance) == m_target)) return;
        }
        // This list is over: an object walk goes on through the pending lists.
        m_position = 0;
        // RoomActive ends in Done, so a walk over all instances does not reach the pending lists.
        m_mode = m_mode == Mode::ObjectList      ? Mode::PendingChange
                 : m_mode == Mode::PendingChange ? Mode::PendingActivation
                                                 : Mode::Done;
    }
}

int32_t InstanceIterator::ListCount(Mode mode, int32_t target) {
    switch (mode) {
    case Mode::RoomActive:
        return InstanceList_Count(InstanceListKind::RoomActive);
    case Mode::ObjectList:
        return Object_InstanceCount(target);
    case Mode::PendingChange:
        return InstanceList_Count(InstanceListKind::PendingChange);
    case Mode::PendingActivation:
        return InstanceList_Count(InstanceListKind::PendingActivation);
    default:
        return 0;
    }
}

PLObjectBase* InstanceIterator::ListAt(Mode mode, int32_t target, int32_t position) {
    switch (mode) {
    case Mode::RoomActive:
        return InstanceList_At(InstanceListKind::RoomActive, position);
    case Mode::ObjectList:
        return Object_InstanceAt(target, position);
    case Mode::PendingChange:
        return InstanceList_At(InstanceListKind::PendingChange, position);
    case Mode::PendingActivation:
        return InstanceList_At(InstanceListKind::PendingActivation, position);
    default:
        return nullptr;
    }
}

bool Instance_IsLive(const PLObjectBase* instance) {
    // Flags 5 (deleted and created) give 5 & 3 = 1, not live; flags 4 give 0, live.
    return (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) == 0;
}
