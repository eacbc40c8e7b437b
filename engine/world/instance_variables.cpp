/*
 * Connects variable names used by game scripts to the engine state behind them.
 * Variable_Instance_Register enters each name with a getter and, where writing is offered, a
 * setter; a later read or write calls that pair with the object in scope. The accessors for an
 * instance's own state first turn that object into a CInstance, and on failure a setter stores
 * nothing and returns false. Fields nothing else is derived from are stored directly, while the
 * others go through the Instance_ and Layer_ operations, which keep box, speed components,
 * collision tree and layers in step. A few getters ignore the object and read global state.
 */
#include "engine/world/instance_variables.h"

#include <cstdint>
#include <string_view>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/gpu_device.h"
#include "engine/world/async_event.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/pending_changes.h"
#include "engine/world/physics_variables.h"
#include "engine/world/room.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

// Passed as the limit to BuiltinVariable_ClampIndex by both alarm accessors; it must match the 0
// to 11 range that Instance_SetAlarm and Instance_GetAlarm accept.
constexpr int32_t kAlarmCount = 12;

// The instance a per-instance variable works on; null when self is no instance.
CInstance* AsInstance(PLObjectBase* self) {
    // The null test and the type tag come first, so a null self is never dereferenced and the
    // slower dynamic_cast runs only for objects tagged as instances.
    return self && self->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(self) : nullptr;
}

// Getters overwrite out (Variable_BuiltIn_Get left it unset).
bool Real(RValue* out, double value) {
    // Integers of 32 bits and floats widen to double exactly, so a script sees the stored
    // single-precision value: a field set to 0.1 reads back as about 0.100000001.
    out->real = value;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return true;
}

// On a self that is no instance a getter gives undefined and reports that it served nothing.
bool NotServed(RValue* out) {
    out->i64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    return false;
}

// Narrowing happens here, before any comparison or store. Whole numbers above 16777216 may change:
// 16777217 becomes 16777216.
float ReadFloat(const RValue* value) { return static_cast<float>(BuiltinVariable_ReadReal(value)); }
// The value as a single-precision real, rounded half to even.
int32_t ReadFloatRounded(const RValue* value) {
    // Narrowing before rounding can decide a tie: 0.50000000001 becomes 0.5 in single precision
    // and then rounds to 0, where rounding the double itself would give 1. Likewise 1.5 and 2.5
    // both give 2.
    return BuiltinVariable_RoundReal(static_cast<double>(ReadFloat(value)));
}

bool Flag(const CInstance* instance, uint32_t flag) { return (instance->flags & flag) != 0; }

void SetFlag(CInstance* instance, uint32_t flag, bool on) {
    if (on) {
        instance->flags |= flag;
    } else {
        instance->flags &= ~flag;
    }
    // Runs after the word is updated, so it receives the new flags, and it runs even when the bit
    // already had the wanted value.
    World_SetInstanceFlags(instance, instance->flags);
}

// ---- Families of getters and setters over one field or one operation ----

template <float CInstance::*Field>
bool GetFloatField(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, i->*Field) : NotServed(out);
}

// A bare store: nothing is recomputed and the box is not marked stale. Use it only for fields from
// which no other stored state must follow at once; position, scales and the speed family need
// their own operations.
template <float CInstance::*Field>
bool SetFloatField(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    i->*Field = ReadFloat(value);
    return true;
}

// The operation does the store and its consequences. With direction 90, writing speed 4 through
// Instance_SetSpeed also leaves hspeed 0 and vspeed -4, which a bare store would miss.
template <void (*Operation)(CInstance*, float)>
bool SetThrough(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    Operation(i, ReadFloat(value));
    return true;
}

// Gives 1 or 0, not the masked bit: `visible` is bit 0x10 but reads as 1.
template <uint32_t FlagBit>
bool GetFlag(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, Flag(i, FlagBit) ? 1.0 : 0.0) : NotServed(out);
}

// Flags set when the value, as a single-precision real, rounds to something other than 0.
template <uint32_t FlagBit>
bool SetFlagRoundsNonZero(PLObjectBase* self, int32_t, const RValue* value) {
    // By the rounding above, 0.5 clears the flag, 0.6 sets it, and so does -1, since the test is
    // for nonzero and not for positive.
    CInstance* i = AsInstance(self);
    if (!i) return false;
    SetFlag(i, FlagBit, ReadFloatRounded(value) != 0);
    return true;
}

// Used for the two timeline switches. The test is for one or more instead of nonzero, so this is
// not interchangeable with SetFlagRoundsNonZero, where -1 turns a flag on.
template <uint32_t FlagBit>
bool SetFlagRoundsToOne(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    SetFlag(i, FlagBit, BuiltinVariable_ReadRoundsToOneOrMore(value));
    return true;
}

// ---- Position and motion ----

bool SetX(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // The other coordinate is passed back unchanged because the operation takes both. Storing x
    // directly would leave the bounding box and the collision tree at the old place.
    Instance_SetPosition(i, ReadFloat(value), i->y);
    return true;
}

bool SetY(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    Instance_SetPosition(i, i->x, ReadFloat(value));
    return true;
}

// ---- Identity ----

bool GetObjectIndex(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, i->objectIndex) : NotServed(out);
}

bool GetId(PLObjectBase* self, int32_t, RValue* out) {
    if (CInstance* i = AsInstance(self)) return Real(out, i->id);
    // A plain object that is no instance still answers, with -1, and counts as served. The
    // className null test must stay first, since building a string_view from a null pointer is
    // undefined behaviour.
    if (self && self->className && std::string_view(self->className) == "Object") return Real(out, -1);
    return NotServed(out);
}

// ---- Alarms ----

bool GetAlarm(PLObjectBase* self, int32_t arrayIndex, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    return Real(out, Instance_GetAlarm(i, BuiltinVariable_ClampIndex(arrayIndex, kAlarmCount)));
}

bool SetAlarm(PLObjectBase* self, int32_t arrayIndex, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // The count is read with BuiltinVariable_ReadTruncated, not with the rounding reader that the
    // flags and the mask index use.
    Instance_SetAlarm(i, BuiltinVariable_ClampIndex(arrayIndex, kAlarmCount), BuiltinVariable_ReadTruncated(value));
    return true;
}

// ---- Collision switches and depth ----

bool SetSolid(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // SetFlag would change only the bit; Instance_SetSolid also puts the instance into the
    // collision tree's care or takes it out.
    Instance_SetSolid(i, ReadFloatRounded(value) != 0);
    return true;
}

bool SetDepth(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    const float depth = ReadFloat(value);
    // Both sides are single precision, so writing 0.1 again compares equal and skips the depth
    // change. Compared as a double, 0.1 would differ from its stored form on each write.
    if (depth != i->depth) Instance_SetDepth(i, depth);
    return true;
}

// The box edges, recomputed first when stale.
template <int32_t InstanceBounds::*Edge>
bool GetBoxEdge(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    // Reading an edge can therefore change state: the box is rebuilt and, because of `true`, the
    // tree entry moves with it. Several moves before a read cost one rebuild, and reading the
    // other edges straight afterwards finds the flag clear. Edges are inclusive, so left 10 and
    // right 19 span 10 pixels.
    if (i->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(i, true);
    return Real(out, i->bbox.*Edge);
}

// ---- Sprite and image ----

bool GetSpriteIndex(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, i->spriteIndex) : NotServed(out);
}

bool SetSpriteIndex(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // The index is converted from the value itself and does not pass through single precision,
    // unlike mask_index.
    Instance_SetSpriteIndex(i, RValue_ToInt32(value));
    return true;
}

// image_index follows its getter's rule: 0 for an object that is no instance.
bool GetImageIndex(PLObjectBase* self, int32_t, RValue* out) { return Real(out, Instance_GetImageIndex(self)); }

bool GetImageSingle(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    // A nonzero speed of either sign means the image is animating and reads as -1; only a stopped
    // instance shows its frame.
    return Real(out, i->imageSpeed != 0 ? -1.0 : static_cast<double>(Instance_GetImageIndex(i)));
}

bool SetImageSingle(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    const float v = ReadFloat(value);
    // Writing -1 restarts animation at speed 1 and keeps the current frame; writing 2.5 stops it
    // with 2.5 stored, fraction included. Zero counts as a frame, so it stops the animation too.
    if (v < 0) {
        i->imageSpeed = 1;
    } else {
        i->imageSpeed = 0;
        i->imageIndex = v;
    }
    return true;
}

bool GetImageNumber(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, Instance_GetImageNumber(i)) : NotServed(out);
}

// A sprite measure times a scale; 0 when the sprite index names no sprite.
template <int32_t SpriteFacts::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    SpriteFacts facts;
    if (!Sprite_GetFacts(i->spriteIndex, &facts)) return Real(out, 0);
    // Multiplied in single precision and signed: a sprite 32 wide at xscale -1.5 gives -48. The
    // image angle plays no part, and the sprite is that of sprite_index even when a mask is set.
    return Real(out, static_cast<float>(facts.*Measure) * (i->*Scale));
}

bool SetImageAlpha(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    i->imageAlpha = ReadFloat(value);
    // The order matters: the plain-drawing flag is worked out from the alpha just stored, and the
    // flags passed on next must already include it. Going from alpha 1 to 0.5 clears that flag.
    // The alpha is not clamped here.
    Instance_UpdatePlainDrawing(i);
    World_SetInstanceFlags(i, i->flags);
    return true;
}

bool GetImageBlend(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, i->imageBlend) : NotServed(out);
}

bool SetImageBlend(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // Read as an unsigned integer, since a float could not hold each value above 16777216. The 0
    // is the argument position: the value is treated as a list of one.
    i->imageBlend = Arg_GetUint32(value, 0);
    Instance_UpdatePlainDrawing(i);
    World_SetInstanceFlags(i, i->flags);
    return true;
}

bool GetMaskIndex(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    return i ? Real(out, i->maskIndex) : NotServed(out);
}

bool SetMaskIndex(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // A negative result is meaningful: -1 makes collisions use the sprite of sprite_index.
    Instance_SetMaskIndex(i, ReadFloatRounded(value));
    return true;
}

// ---- Path and timeline state ----

// A word of the path and timeline state; `none` without a state.
template <typename T, T InstancePathState::*Word, int None>
bool GetPathWord(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    // Reading does not create the state. An instance without one reports `None`: -1 for path_index
    // and the timeline words, 0 for the remaining path words.
    return Real(out, i->pathState ? static_cast<double>(i->pathState->*Word) : static_cast<double>(None));
}

// A float word of the state, made when missing.
template <float InstancePathState::*Word>
bool SetPathFloat(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // PathState() creates the state if needed, so writing path_speed alone is enough to make one;
    // after that the getters return its stored words in place of their `None` values.
    i->PathState()->*Word = ReadFloat(value);
    return true;
}

bool SetPathEndAction(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    Instance_SetPathEndAction(i, ReadFloatRounded(value));
    return true;
}

bool SetTimelineIndex(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    // Stored without checking that such a timeline exists.
    i->PathState()->timelineIndex = ReadFloatRounded(value);
    return true;
}

// ---- Values that do not depend on self ----

bool GetAsyncLoad(PLObjectBase*, int32_t, RValue* out) { return Real(out, AsyncLoadMapIndex); }
// Self is not examined, so these getters also answer when it is null.
bool GetEventData(PLObjectBase*, int32_t, RValue* out) { return Real(out, EventDataMapIndex); }
bool GetIapData(PLObjectBase*, int32_t, RValue* out) { return Real(out, IapDataMapIndex); }
bool GetDisplayAa(PLObjectBase*, int32_t, RValue* out) { return Real(out, GR_Display().antialiasSupport); }
bool GetDeltaTime(PLObjectBase*, int32_t, RValue* out) {
    return Real(out, static_cast<double>(Run_GetDeltaTime()));
}
bool GetWebglEnabled(PLObjectBase*, int32_t, RValue* out) { return Real(out, 1); }

// ---- Layer and sequence ----

bool GetLayer(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    // The stored id alone proves nothing, because SetLayer keeps an id even when no layer has it.
    // Both the flag and the room's layers must agree, otherwise the result is -1.
    const bool onLayer = Flag(i, kInstanceFlagOnLayer) && Layer_IsUserLayerInCurrentRoom(i->layerId);
    return Real(out, onLayer ? i->layerId : -1);
}

bool SetLayer(PLObjectBase* self, int32_t, const RValue* value) {
    CInstance* i = AsInstance(self);
    if (!i) return false;
    CRoom* room = Room_GetCurrent();
    // Removal comes before the new id is stored, while layerId still names the layer being left.
    // If the new id matches no layer, the instance has been removed from the old one and joins
    // none, yet the write reports success.
    Layer_RemoveInstance(room, i);
    i->layerId = BuiltinVariable_ReadTruncated(value);
    if (CLayer* layer = Layer_FindById(room, i->layerId)) Layer_AddInstanceToLayer(room, layer, i);
    return true;
}

bool GetSequenceInstance(PLObjectBase* self, int32_t, RValue* out) {
    CInstance* i = AsInstance(self);
    if (!i) return NotServed(out);
    if (!i->sequenceInstance) {
        out->i64 = 0;
        out->flags = 0;
        out->kind = VALUE_UNDEFINED;
        // Undefined is a real answer here, so this returns true, unlike NotServed, which gives the
        // same value but returns false.
        return true;
    }
    // The pointer is passed as it stands; no reference is counted here.
    out->obj = i->sequenceInstance;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

} // namespace

// Names given nullptr as the last argument have no setter. An accessor pair may be uneven on
// purpose of its field: a plain getter often sits beside a setter that does more work.
void Variable_Instance_Register() {
    Variable_BuiltIn_Add("x", GetFloatField<&CInstance::x>, SetX);
    Variable_BuiltIn_Add("y", GetFloatField<&CInstance::y>, SetY);
    Variable_BuiltIn_Add("xprevious", GetFloatField<&CInstance::xprevious>, SetFloatField<&CInstance::xprevious>);
    Variable_BuiltIn_Add("yprevious", GetFloatField<&CInstance::yprevious>, SetFloatField<&CInstance::yprevious>);
    Variable_BuiltIn_Add("xstart", GetFloatField<&CInstance::xstart>, SetFloatField<&CInstance::xstart>);
    Variable_BuiltIn_Add("ystart", GetFloatField<&CInstance::ystart>, SetFloatField<&CInstance::ystart>);
    // These four describe one motion twice, so a write to any of them updates the others. With
    // hspeed 3, setting vspeed to -4 gives speed 5 and direction about 53.13.
    Variable_BuiltIn_Add("hspeed", GetFloatField<&CInstance::hspeed>, SetThrough<Instance_SetHSpeed>);
    Variable_BuiltIn_Add("vspeed", GetFloatField<&CInstance::vspeed>, SetThrough<Instance_SetVSpeed>);
    Variable_BuiltIn_Add("direction", GetFloatField<&CInstance::direction>, SetThrough<Instance_SetDirection>);
    Variable_BuiltIn_Add("speed", GetFloatField<&CInstance::speed>, SetThrough<Instance_SetSpeed>);
    Variable_BuiltIn_Add("friction", GetFloatField<&CInstance::friction>, SetFloatField<&CInstance::friction>);
    Variable_BuiltIn_Add("gravity", GetFloatField<&CInstance::gravity>, SetFloatField<&CInstance::gravity>);
    Variable_BuiltIn_Add("gravity_direction", GetFloatField<&CInstance::gravityDirection>,
                         SetFloatField<&CInstance::gravityDirection>);
    Variable_BuiltIn_Add("in_collision_tree", GetFlag<kInstanceFlagInCollisionTree>, nullptr);
    Variable_BuiltIn_Add("object_index", GetObjectIndex, nullptr);
    Variable_BuiltIn_Add("id", GetId, nullptr);
    Variable_BuiltIn_Add("alarm", GetAlarm, SetAlarm);
    Variable_BuiltIn_Add("solid", GetFlag<kInstanceFlagSolid>, SetSolid);
    Variable_BuiltIn_Add("visible", GetFlag<kInstanceFlagVisible>, SetFlagRoundsNonZero<kInstanceFlagVisible>);
    Variable_BuiltIn_Add("persistent", GetFlag<kInstanceFlagPersistent>, SetFlagRoundsNonZero<kInstanceFlagPersistent>);
    Variable_BuiltIn_Add("depth", GetFloatField<&CInstance::depth>, SetDepth);
    Variable_BuiltIn_Add("bbox_left", GetBoxEdge<&InstanceBounds::left>, nullptr);
    Variable_BuiltIn_Add("bbox_right", GetBoxEdge<&InstanceBounds::right>, nullptr);
    Variable_BuiltIn_Add("bbox_top", GetBoxEdge<&InstanceBounds::top>, nullptr);
    Variable_BuiltIn_Add("bbox_bottom", GetBoxEdge<&InstanceBounds::bottom>, nullptr);
    Variable_BuiltIn_Add("sprite_index", GetSpriteIndex, SetSpriteIndex);
    // Uneven pair: reading goes through Instance_GetImageIndex, which may rescale a skeleton
    // animation's index, while writing stores the number without a range check.
    Variable_BuiltIn_Add("image_index", GetImageIndex, SetFloatField<&CInstance::imageIndex>);
    Variable_BuiltIn_Add("image_single", GetImageSingle, SetImageSingle);
    Variable_BuiltIn_Add("image_number", GetImageNumber, nullptr);
    Variable_BuiltIn_Add("sprite_width", GetSpriteMeasure<&SpriteFacts::width, &CInstance::imageXScale>, nullptr);
    Variable_BuiltIn_Add("sprite_height", GetSpriteMeasure<&SpriteFacts::height, &CInstance::imageYScale>, nullptr);
    Variable_BuiltIn_Add("sprite_xoffset", GetSpriteMeasure<&SpriteFacts::xOrigin, &CInstance::imageXScale>, nullptr);
    Variable_BuiltIn_Add("sprite_yoffset", GetSpriteMeasure<&SpriteFacts::yOrigin, &CInstance::imageYScale>, nullptr);
    Variable_BuiltIn_Add("image_xscale", GetFloatField<&CInstance::imageXScale>, SetThrough<Instance_SetImageXScale>);
    Variable_BuiltIn_Add("image_yscale", GetFloatField<&CInstance::imageYScale>, SetThrough<Instance_SetImageYScale>);
    Variable_BuiltIn_Add("image_angle", GetFloatField<&CInstance::imageAngle>, SetThrough<Instance_SetImageAngle>);
    Variable_BuiltIn_Add("image_alpha", GetFloatField<&CInstance::imageAlpha>, SetImageAlpha);
    Variable_BuiltIn_Add("image_blend", GetImageBlend, SetImageBlend);
    Variable_BuiltIn_Add("image_speed", GetFloatField<&CInstance::imageSpeed>, SetFloatField<&CInstance::imageSpeed>);
    Variable_BuiltIn_Add("mask_index", GetMaskIndex, SetMaskIndex);
    Variable_BuiltIn_Add("path_index", GetPathWord<int32_t, &InstancePathState::pathIndex, -1>, nullptr);
    // Goes through the operation for its clamp: writing 1.25 stores 1. Speed, scale and
    // orientation below are stored unclamped.
    Variable_BuiltIn_Add("path_position", GetPathWord<float, &InstancePathState::pathPosition, 0>,
                         SetThrough<Instance_SetPathPosition>);
    Variable_BuiltIn_Add("path_positionprevious", GetPathWord<float, &InstancePathState::pathPositionPrevious, 0>,
                         SetThrough<Instance_SetPathPositionPrevious>);
    Variable_BuiltIn_Add("path_speed", GetPathWord<float, &InstancePathState::pathSpeed, 0>,
                         SetPathFloat<&InstancePathState::pathSpeed>);
    Variable_BuiltIn_Add("path_scale", GetPathWord<float, &InstancePathState::pathScale, 0>,
                         SetPathFloat<&InstancePathState::pathScale>);
    Variable_BuiltIn_Add("path_orientation", GetPathWord<float, &InstancePathState::pathOrientation, 0>,
                         SetPathFloat<&InstancePathState::pathOrientation>);
    Variable_BuiltIn_Add("path_endaction", GetPathWord<int32_t, &InstancePathState::pathEndAction, 0>, SetPathEndAction);
    Variable_BuiltIn_Add("timeline_index", GetPathWord<int32_t, &InstancePathState::timelineIndex, -1>, SetTimelineIndex);
    Variable_BuiltIn_Add("timeline_position", GetPathWord<float, &InstancePathState::timelinePosition, -1>,
                         SetPathFloat<&InstancePathState::timelinePosition>);
    Variable_BuiltIn_Add("timeline_speed", GetPathWord<float, &InstancePathState::timelineSpeed, -1>,
                         SetPathFloat<&InstancePathState::timelineSpeed>);
    // Kept as instance flag bits, not in the path and timeline state, so they can be read and set
    // without creating that state.
    Variable_BuiltIn_Add("timeline_running", GetFlag<kInstanceFlagTimelineRunning>,
                         SetFlagRoundsToOne<kInstanceFlagTimelineRunning>);
    Variable_BuiltIn_Add("timeline_loop", GetFlag<kInstanceFlagTimelineLoops>, SetFlagRoundsToOne<kInstanceFlagTimelineLoops>);
    Variable_BuiltIn_Add("async_load", GetAsyncLoad, nullptr);
    Variable_BuiltIn_Add("event_data", GetEventData, nullptr);
    Variable_BuiltIn_Add("iap_data", GetIapData, nullptr);
    // Registers the physics names at this point of the sequence, between iap_data and display_aa.
    PhysicsVariables_Register();
    Variable_BuiltIn_Add("display_aa", GetDisplayAa, nullptr);
    Variable_BuiltIn_Add("delta_time", GetDeltaTime, nullptr);
    Variable_BuiltIn_Add("webgl_enabled", GetWebglEnabled, nullptr);
    Variable_BuiltIn_Add("layer", GetLayer, SetLayer);
    Variable_BuiltIn_Add("in_sequence", GetFlag<kInstanceFlagInSequence>, nullptr);
    Variable_BuiltIn_Add("sequence_instance", GetSequenceInstance, nullptr);
}
