/*
 * Implements the script functions that control, query and draw skeletal animation. Most of them
 * resolve self to its skeleton state, store a default result first so that an early return already
 * reports failure, then forward to the state or its rig. Answers go back as a number, a string, an
 * array, or entries in a script-owned list or map named by index. The sprite queries read the
 * shared model instead of an instance. The draw functions pick or build a state, set animation and
 * skin, pose it and then draw, in that order, because drawing uses the pose the state holds.
 */
#include "engine/library/skeleton_builtins.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/render/draw_state.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/instance_commands.h"

namespace {

// The type tag is tested before the cast, so a self that is null or some other kind of object
// gives null instead of being treated as an instance.
CInstance* AsInstance(PLObjectBase* self) {
    return self && self->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(self) : nullptr;
}

// The callers test this for null before use, since self need not be an instance and an instance
// need not have a skeleton.
CSkeletonInstance* State(PLObjectBase* self) { return Skeleton_InstanceState(AsInstance(self)); }

// Frees the old value before overwriting it, because the result may hold a string or other counted
// value. That makes it fine to call twice in one built-in, first with the default and then with
// the real answer.
void SetReal(RValue& result, double value) {
    result.Free();
    result = RValue_MakeReal(value);
}

void SetText(RValue& result, const std::string& text) {
    result.Free();
    RValue_SetString(&result, text.c_str());
}

const char* S(const RValue* args, int i) { return Arg_GetString(args, i); }
float F(const RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }

// The list argument; null after the runtime error when it names no live list.
CDS_List* ListArgument(const RValue* args, int i) { return DsList_Get(I(args, i)); }

// The string value is a temporary of this function; it is freed after Add so that its own
// reference does not leak.
void AppendText(CDS_List* list, const std::string& text) {
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text.c_str());
    list->Add(&value);
    value.Free();
}

// Appends a new map {"name", "bone", "attachment"} for each slot, marked as nested in the list.
void AppendSlotMaps(int32_t listIndex, const std::vector<SkeletonModel::SlotInfo>& slots) {
    for (const SkeletonModel::SlotInfo& slot : slots) {
        const int32_t map = DsMap_CreateIndex();
        DsMapAdd_String(map, "name", slot.name.c_str());
        DsMapAdd_String(map, "bone", slot.bone.c_str());
        // An empty attachment name is written as "(none)", so scripts find text under this key
        // even for an empty slot.
        DsMapAdd_String(map, "attachment", slot.attachment.empty() ? "(none)" : slot.attachment.c_str());
        DsList_AddReal(listIndex, map);
    }
}


void DestroyEventMap(int32_t map) { DsMap_DestroyIndex(map); }

// The initialiser runs for its side effect during static initialisation: the comma expression
// installs the hooks and then yields true. The creating and the destroying function are handed
// over together, so event maps are released through the same map module that made them.
[[maybe_unused]] const bool s_eventMapsInstalled = (Skeleton_SetEventMapHooks(Skeleton_MakeEventMap, DestroyEventMap), true);

} // namespace

int32_t Skeleton_MakeEventMap(const SkeletonEventKey& key) {
    // The key's own string wins, then the string from the event's data, then empty text, so the
    // map entry is built from a non-null pointer in all three cases.
    const char* text = key.stringValue ? key.stringValue : (key.dataStringValue ? key.dataStringValue : "");
    // Rows with a null third field carry a number in the second; rows with text carry a string and
    // leave the number 0.
    const DsMapPair pairs[] = {
        {"name", 0, key.name ? key.name : ""},
        {"track", static_cast<double>(key.track), nullptr},
        {"integer", static_cast<double>(key.intValue), nullptr},
        {"float", static_cast<double>(key.floatValue), nullptr},
        {"string", 0, text},
    };
    // The count must match the number of rows in the array above.
    return DsMap_CreateFromPairs(5, pairs);
}

// ---- animations -------------------------------------------------------------------------------------

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSet) {
    SetReal(result, 0);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    // When SetAnimation returns false, the instance's image index and the frame of track 0 are
    // both put back to 0 so the two stay in step. The result is 1 on either path: it tells that
    // self had a skeleton state.
    if (!state->SetAnimation(S(args, 0))) {
        AsInstance(self)->imageIndex = 0;
        state->SetTrackFrame(0, 0);
    }
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSetExt) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    const char* name = S(args, 0);
    const int32_t track = I(args, 1);
    // The image index goes with track 0, so a false return on a higher track leaves the instance's
    // image index and the track frames alone.
    if (!state->SetAnimationOnTrack(name, track) && track == 0) {
        AsInstance(self)->imageIndex = 0;
        state->SetTrackFrame(0, 0);
    }
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGet) {
    SetText(result, "");
    CSkeletonInstance* state = State(self);
    if (!state) return;
    // The track argument is optional: with exactly one argument it picks the track, otherwise
    // track 0 is used.
    const int32_t track = argc == 1 ? I(args, 0) : 0;
    SetText(result, state->GetTrackAnimationName(track));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationClear) {
    // The result is 0 whether or not there was a state to clear.
    SetReal(result, 0);
    if (CSkeletonInstance* state = State(self)) state->ClearTrack(I(args, 0));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationMix) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    // The two names are the animations of the pair and the third argument is the mix value for it;
    // 1 reports that a state was there to take it.
    state->SetMix(S(args, 0), S(args, 1), F(args, 2));
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetDuration) {
    // Without a skeleton state the duration stays 0; the frame count below uses the same default.
    SetReal(result, 0);
    if (CSkeletonInstance* state = State(self)) SetReal(result, state->GetAnimationDuration(S(args, 0)));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetFrames) {
    SetReal(result, 0);
    if (CSkeletonInstance* state = State(self)) SetReal(result, state->GetAnimationFrameCount(S(args, 0)));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetFrame) {
    // The default is -1 here because 0 is a valid frame.
    SetReal(result, -1);
    if (CSkeletonInstance* state = State(self)) SetReal(result, state->GetTrackFrame(I(args, 0)));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSetFrame) {
    SetReal(result, 0);
    if (CSkeletonInstance* state = State(self)) state->SetTrackFrame(I(args, 0), F(args, 1));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetEventFrames) {
    std::vector<float> frames;
    CSkeletonInstance* state = State(self);
    // Three cases share the fallback below: no state, a failed lookup and a lookup that found no
    // frames.
    if (state && state->GetEventFrames(S(args, 0), S(args, 1), &frames) && !frames.empty()) {
        Array_SetRealsResult(result, frames.data(), static_cast<int32_t>(frames.size()));
        return;
    }
    // The result is an array in this case too, holding the single element -1, so scripts can index
    // it without checking its type first.
    const double none = -1;
    Array_SetRealsResult(result, &none, 1);
}

// ---- skins and attachments --------------------------------------------------------------------------

DOREVU_SKELETON_BUILTIN(F_SkeletonSkinSet) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    // The outcome of SetSkin is not passed on; 1 means that self had a state to set it on.
    state->SetSkin(S(args, 0));
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonSkinGet) {
    SetText(result, "");
    if (CSkeletonInstance* state = State(self)) SetText(result, state->GetSkinName());
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentGet) {
    SetText(result, "");
    if (CSkeletonInstance* state = State(self)) SetText(result, state->GetSlotAttachmentName(S(args, 0)));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentSet) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    const char* slot = S(args, 0);
    std::string name;
    bool hasName = false;
    // The second argument has two forms: a string names an attachment directly, anything else is
    // read as a sprite index.
    if (args[1].Kind() == VALUE_STRING) {
        name = S(args, 1);
        hasName = true;
    } else {
        const int32_t index = I(args, 1);
        if (Sprite_Exists(index)) {
            CSprite* sprite = Sprite_Data(index);
            name = sprite->name ? sprite->name : "";
            hasName = true;
            // An attachment is made from the sprite once and found by the sprite's name on later
            // calls. The new one uses frame 0, the sprite's own origin, scale 1 by 1, no rotation,
            // white and full alpha.
            if (!state->HasAttachment(slot, name.c_str()))
                state->CreateAttachmentFromSprite(name.c_str(), *sprite, 0, static_cast<float>(sprite->xOrigin),
                                                  static_cast<float>(sprite->yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1);
        }
    }
    // A sprite index that does not exist leaves hasName false, and the slot is then given a null
    // name instead of an empty string. The flag is needed because a sprite without a name also
    // yields an empty string.
    state->SetSlotAttachment(slot, hasName ? name.c_str() : nullptr, false);
    SetReal(result, 1);
}

namespace {

// Shared body of the two attachment-creating built-ins. The result remains -1 until the attachment
// has been made, so each early return reports failure.
void CreateAttachment(RValue& result, PLObjectBase* self, const RValue* args, bool withColour) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    const std::string name = S(args, 0);
    const int32_t index = I(args, 1);
    const int32_t frame = I(args, 2);
    // An unknown sprite or a negative frame fails quietly; a sprite of the wrong kind below also
    // writes a console message.
    if (!Sprite_Exists(index) || frame < 0) return;
    CSprite* sprite = Sprite_Data(index);
    if (sprite->kind != kSpriteBitmap) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             sprite->name ? sprite->name : "");
        return;
    }
    // Arguments 8 and 9 are read in the colour form alone. The plain form must not touch them,
    // since its callers need not pass them, and uses opaque white instead.
    const uint32_t colour = withColour ? static_cast<uint32_t>(I(args, 8)) : 0xFFFFFFFFu;
    const float alpha = withColour ? F(args, 9) : 1.0f;
    state->CreateAttachmentFromSprite(name.c_str(), *sprite, frame, F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                      F(args, 7), colour, alpha);
    SetReal(result, 1);
}

} // namespace

DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentCreate) { CreateAttachment(result, self, args, false); }
DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentCreateColour) { CreateAttachment(result, self, args, true); }

// ---- bones ------------------------------------------------------------------------------------------

namespace {

// Converts the radians from atan2 to degrees: pi / 2 becomes 90.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// The bone and the map of a bone built-in; false when either does not exist (a missing map raises
// nothing).
bool BoneAndMap(CSkeletonInstance& state, const RValue* args, int32_t* bone, int32_t* map) {
    // A state without a rig yields bone -1 and so fails the final test. The bone bodies rely on
    // this: they dereference state.Rig() without checking, because a found bone implies a rig.
    SkeletonRig* rig = state.Rig();
    const char* name = S(args, 0);
    *map = I(args, 1);
    *bone = rig ? rig->FindBone(name) : -1;
    // DS_Exists asks without raising, and the && skips it when the bone is already missing.
    return *bone >= 0 && DS_Exists(*map, kDsKindMap);
}

// Reads the present keys into the values, under the ds mutex.
void ReadKeys(int32_t map, SkeletonBoneValues& v, bool withLength) {
    // The lock is held from the lookup of the map to the last key read, so the map cannot be
    // changed or destroyed halfway by other code that takes the same mutex. There is no early
    // return in between, which would leave it locked.
    DsMutex_Lock();
    CDS_Map* m = DsMap_Get(map);
    // Overwrites a field when its key is present and leaves it alone otherwise, so a script can
    // pass a partial map: one holding just "angle" = 45 changes the rotation and keeps position
    // and scale. The key is freed after the entry has been read, not before.
    const auto read = [&](const char* key, float* out) {
        RValue k = RValue_MakeUndefined();
        RValue_SetString(&k, key);
        const DsMapEntry* e = m ? m->Find(&k) : nullptr;
        if (e) *out = static_cast<float>(RValue_ToReal(&e->value));
        k.Free();
    };
    // The length belongs to the setup data; SetBoneState passes false, so a "length" key in its
    // map is ignored.
    if (withLength) read("length", &v.length);
    read("x", &v.x);
    read("y", &v.y);
    read("angle", &v.rotation);
    read("xscale", &v.scaleX);
    read("yscale", &v.scaleY);
    DsMutex_Unlock();
}

using BoneBody = bool (*)(CSkeletonInstance& state, int32_t bone, int32_t map);

// Common frame of the four bone built-ins, with three outcomes: -1 when self has no skeleton
// state, 0 when the bone or the map does not exist, and 1 when the body ran and returned true.
void BoneBuiltin(RValue& result, PLObjectBase* self, const RValue* args, BoneBody body) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    int32_t bone = -1, map = -1;
    // The && runs the body after BoneAndMap has succeeded and not otherwise, so the body may take
    // both indices as valid.
    SetReal(result, BoneAndMap(*state, args, &bone, &map) && body(*state, bone, map) ? 1 : 0);
}

bool GetBoneData(CSkeletonInstance& state, int32_t bone, int32_t map) {
    SkeletonRig* rig = state.Rig();
    const SkeletonBoneValues v = rig->BoneSetup(bone);
    const char* parent = rig->BoneParent(bone);
    // Clearing first removes keys left from an earlier use of the map, which could otherwise be
    // mistaken for data of this bone.
    DsMapClear_ByIndex(map);
    DsMapAdd_Real(map, "length", v.length);
    DsMapAdd_Real(map, "x", v.x);
    DsMapAdd_Real(map, "y", v.y);
    DsMapAdd_Real(map, "angle", v.rotation);
    DsMapAdd_Real(map, "xscale", v.scaleX);
    DsMapAdd_Real(map, "yscale", v.scaleY);
    // A root bone gets an empty "parent" here, whereas GetBoneState leaves the key out.
    DsMapAdd_String(map, "parent", parent ? parent : "");
    return true;
}

bool SetBoneData(CSkeletonInstance& state, int32_t bone, int32_t map) {
    // BoneSetup hands out a reference that ReadKeys writes through, so the rig's setup values
    // change in place and there is nothing to store back.
    ReadKeys(map, state.Rig()->BoneSetup(bone), true);
    return true;
}

bool GetBoneState(CSkeletonInstance& state, int32_t bone, int32_t map) {
    SkeletonRig* rig = state.Rig();
    // Local values are relative to the parent, world values are the result of the whole chain; the
    // map gets both, under separate key names.
    const SkeletonBoneValues v = rig->BoneLocal(bone);
    const SkeletonBoneWorld w = rig->BoneWorld(bone);
    const char* parent = rig->BoneParent(bone);
    DsMapClear_ByIndex(map);
    DsMapAdd_Real(map, "x", v.x);
    DsMapAdd_Real(map, "y", v.y);
    DsMapAdd_Real(map, "angle", v.rotation);
    DsMapAdd_Real(map, "xscale", v.scaleX);
    DsMapAdd_Real(map, "yscale", v.scaleY);
    DsMapAdd_Real(map, "worldX", w.x);
    DsMapAdd_Real(map, "worldY", w.y);
    // The columns of the world matrix are the bone's axes: (a, c) for x and (b, d) for y. An axis
    // gives its angle through atan2 and its scale through its length, so a = 0, c = 2 yields
    // worldAngleX 90 and worldScaleX 2. The y axis is measured from the same zero, so an unrotated
    // bone with b = 0, d = 1 has worldAngleY 90.
    DsMapAdd_Real(map, "worldAngleX", std::atan2(w.c, w.a) * kDegrees);
    DsMapAdd_Real(map, "worldAngleY", std::atan2(w.d, w.b) * kDegrees);
    DsMapAdd_Real(map, "worldScaleX", std::sqrt(w.a * w.a + w.c * w.c));
    DsMapAdd_Real(map, "worldScaleY", std::sqrt(w.b * w.b + w.d * w.d));
    DsMapAdd_Real(map, "appliedAngle", w.appliedRotation);
    // A bone without a parent gets no "parent" key, and the clear above ensures that none remains
    // from before.
    if (parent) DsMapAdd_String(map, "parent", parent);
    return true;
}

bool SetBoneState(CSkeletonInstance& state, int32_t bone, int32_t map) {
    // Just the local values are taken back. The world keys and "appliedAngle" that GetBoneState
    // writes are not read, so a script can get the map, change "x" and pass it back whole.
    ReadKeys(map, state.Rig()->BoneLocal(bone), false);
    return true;
}

} // namespace

DOREVU_SKELETON_BUILTIN(F_SkeletonBoneDataGet) { BoneBuiltin(result, self, args, GetBoneData); }
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneDataSet) { BoneBuiltin(result, self, args, SetBoneData); }
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneStateGet) { BoneBuiltin(result, self, args, GetBoneState); }
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneStateSet) { BoneBuiltin(result, self, args, SetBoneState); }

// ---- slots ------------------------------------------------------------------------------------------

DOREVU_SKELETON_BUILTIN(F_SkeletonSlotColourSet) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    const char* slot = S(args, 0);
    // Colour and alpha are separate settings of the slot, and the script reads them back through
    // separate built-ins.
    state->SetSlotColour(slot, static_cast<uint32_t>(I(args, 1)));
    state->SetSlotAlpha(slot, F(args, 2));
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonSlotColourGet) {
    SetReal(result, -1);
    // The unsigned colour is widened to a double, so a colour with its top bit set stays positive
    // and cannot be confused with the -1 for a missing state.
    if (CSkeletonInstance* state = State(self)) SetReal(result, static_cast<double>(state->GetSlotColour(S(args, 0))));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonSlotAlphaGet) {
    SetReal(result, -1);
    if (CSkeletonInstance* state = State(self)) SetReal(result, state->GetSlotAlpha(S(args, 0)));
}

DOREVU_SKELETON_BUILTIN(F_SkeletonSlotDataInstance) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    const int32_t listIndex = I(args, 0);
    // The list is checked before anything is built, so a bad index creates no maps that nobody
    // would own.
    if (!ListArgument(args, 0)) return;
    SkeletonRig* rig = state->Rig();
    std::vector<SkeletonModel::SlotInfo> slots;
    // The rig test sits in the loop condition: without a rig the loop does not run, nothing is
    // appended and the call still reports 1.
    for (int32_t i = 0; rig && i < rig->SlotCount(); ++i) {
        // Reads what the slot holds now on this instance, while F_SkeletonSlotData takes the slots
        // from the sprite's model. A null attachment becomes empty text, which AppendSlotMaps
        // writes as "(none)".
        const char* attachment = rig->SlotAttachment(i);
        slots.push_back({rig->SlotName(i), rig->SlotBoneName(i), attachment ? attachment : ""});
    }
    AppendSlotMaps(listIndex, slots);
    SetReal(result, 1);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonCollisionDrawSet) {
    SetReal(result, -1);
    CSkeletonInstance* state = State(self);
    if (!state) return;
    state->drawBounds = Arg_GetBool(args, 0);
    SetReal(result, 1);
}

// ---- bounds -----------------------------------------------------------------------------------------

DOREVU_SKELETON_BUILTIN(F_SkeletonGetMinmax) {
    // The zeros are the answer when there is no state or no bounds box, so scripts get four
    // elements in every case.
    double box[4] = {0, 0, 0, 0};
    float x0, y0, x1, y1;
    CSkeletonInstance* state = State(self);
    if (state && state->GetBoundsBox(&x0, &y0, &x1, &y1)) box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
    Array_SetRealsResult(result, box, 4);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonGetNumBounds) {
    SetReal(result, 0);
    if (CSkeletonInstance* state = State(self)) SetReal(result, state->GetBoundsCount());
}

DOREVU_SKELETON_BUILTIN(F_SkeletonGetBounds) {
    std::string name;
    std::vector<float> xy;
    CSkeletonInstance* state = State(self);
    const int32_t index = I(args, 0);
    const bool found = state && state->GetBoundsPolygon(index, &name, &xy);
    // A failed lookup may have left partial output behind; clearing it makes the result the two
    // elements 0 and "".
    if (!found) xy.clear(), name.clear();
    result.Free();
    // Starting from undefined drops the earlier result; the element writes below then build the
    // array in it.
    result = RValue_MakeUndefined();
    // The coordinates are x, y pairs. Four points come as 8 floats, giving n = 4 in element 0, the
    // name in element 1 and the coordinates in elements 2 to 9.
    const int32_t n = static_cast<int32_t>(xy.size() / 2);
    if (RValue* item = RValue_ArrayElementForWrite(&result, 0)) *item = RValue_MakeReal(n);
    if (RValue* item = RValue_ArrayElementForWrite(&result, 1)) RValue_SetString(item, name.c_str());
    for (int32_t i = 0; i < n * 2; ++i)
        if (RValue* item = RValue_ArrayElementForWrite(&result, 2 + i)) *item = RValue_MakeReal(xy[static_cast<size_t>(i)]);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonFindSlot) {
    // The result is left as it is: callers read the list.
    const float px = F(args, 0), py = F(args, 1);
    const int32_t listIndex = I(args, 2);
    CDS_List* list = ListArgument(args, 2);
    if (!list) return;
    CInstance* instance = AsInstance(self);
    CSprite* sprite = instance ? Sprite_Data(instance->spriteIndex) : nullptr;
    // The state is used if the instance's current sprite has skeleton data; otherwise the call
    // ends before the list is touched.
    CSkeletonInstance* state = Skeleton_SpriteData(sprite) ? State(self) : nullptr;
    if (!state) return;
    // Cleared after the checks, so a call that cannot search leaves the list's old contents in
    // place.
    DsList_ClearByIndex(listIndex);
    // The image index can run past the end of the animation, so its remainder by the frame count
    // of track 0 is used: 12.5 with 10 frames gives 2.5.
    const float frame = PositiveFmod(instance->imageIndex, state->GetTrackFrameCount(sprite, 0));
    const std::vector<std::string> names = Skeleton_FindSlotsAtPoint(
        *state, instance, frame, instance->x, instance->y, instance->imageXScale, instance->imageYScale,
        instance->imageAngle, px, py);
    for (const std::string& name : names) AppendText(list, name);
}

// ---- sprite built-ins -------------------------------------------------------------------------------

namespace {

// The four name functions share one signature so that ListNames can take any of them as a plain
// function pointer. This one has to pick the names out of the slot records.
std::vector<std::string> SlotNames(const SkeletonModel& model) {
    std::vector<std::string> names;
    for (const SkeletonModel::SlotInfo& slot : model.Slots()) names.push_back(slot.name);
    return names;
}
std::vector<std::string> AnimationNames(const SkeletonModel& model) { return model.Animations(); }
std::vector<std::string> SkinNames(const SkeletonModel& model) { return model.Skins(); }
std::vector<std::string> BoneNames(const SkeletonModel& model) { return model.Bones(); }

// Shared body of the four list built-ins, which pass their own error text. Names are appended to
// what the list already holds; it is not cleared.
void ListNames(RValue& result, const RValue* args, const char* error,
               std::vector<std::string> (*names)(const SkeletonModel&)) {
    SetReal(result, -1);
    const int32_t index = I(args, 0);
    CSprite* sprite = Sprite_Data(index);
    CSkeletonSprite* data = Skeleton_SpriteData(sprite);
    // The list is resolved before the sprite's kind is tested, so when both are bad the list's
    // error is the one raised.
    CDS_List* list = ListArgument(args, 1);
    if (!list) return;
    if (!sprite || sprite->kind != kSpriteSkeleton) {
        Error_Runtime("%s", error);
        return;
    }
    // A skeleton sprite whose data is absent ends the call without an error; the model is
    // dereferenced below, so this test must stay ahead of it.
    if (!data) return;
    for (const std::string& name : names(*data->model)) AppendText(list, name);
}

} // namespace

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationList) {
    ListNames(result, args, "skeleton_animation_list: Sprite is not a Skeleton", AnimationNames);
}
DOREVU_SKELETON_BUILTIN(F_SkeletonSkinList) {
    ListNames(result, args, "skeleton_skin_list: Sprite is not a Skeleton", SkinNames);
}
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneList) {
    ListNames(result, args, "skeleton_bone_list: Sprite is not a Skeleton", BoneNames);
}
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotList) {
    ListNames(result, args, "skeleton_slot_list: Sprite is not a Skeleton", SlotNames);
}

DOREVU_SKELETON_BUILTIN(F_SkeletonSlotData) {
    SetReal(result, -1);
    CSprite* sprite = Sprite_Data(I(args, 0));
    const int32_t listIndex = I(args, 1);
    // As in the instance form, the list is checked before any map is created.
    if (!ListArgument(args, 1)) return;
    if (!sprite || sprite->kind != kSpriteSkeleton) {
        Error_Runtime("skeleton_slot_map: Sprite is not a Skeleton");
        return;
    }
    CSkeletonSprite* data = Skeleton_SpriteData(sprite);
    if (!data) return;
    // These slots come from the model, so no instance is needed and changes made on one do not
    // show.
    AppendSlotMaps(listIndex, data->model->Slots());
    SetReal(result, 1);
}

// ---- drawing ----------------------------------------------------------------------------------------

namespace {

// The state to draw with: self's own when self's sprite is the sprite drawn, else a temporary one.
struct DrawState {
    // The pointer to draw with, not an owner. It refers either to the instance's state or to the
    // object held by temporary, so it must not outlive this struct.
    CSkeletonInstance* state = nullptr;
    // Owns the state made for one draw and frees it with the struct. The object is on the heap, so
    // state remains valid when the struct is moved.
    std::unique_ptr<CSkeletonInstance> temporary;
};

DrawState StateFor(PLObjectBase* self, int32_t spriteIndex, CSkeletonSprite* data) {
    DrawState d;
    CInstance* instance = AsInstance(self);
    // With self's own state, the animation, skin and pose set for the draw stay on the instance
    // afterwards; the temporary keeps other draws away from it.
    if (instance && instance->spriteIndex == spriteIndex) d.state = Skeleton_InstanceState(instance);
    // Also reached when the sprite matches but the instance has no state, so the caller gets a
    // usable pointer in each case.
    if (!d.state) {
        d.temporary = std::make_unique<CSkeletonInstance>(data);
        d.state = d.temporary.get();
    }
    return d;
}

// Animation and skin by name, as a draw sets them: a name that differs from the current one is set
// (the slots go back to the setup pose with a skin change). A name no animation or skin has (an empty
// one too) changes nothing but the slots, so drawing with "" keeps the state's own skin.
void PrepareAnimationAndSkin(CSkeletonInstance& state, const char* animation, const char* skin) {
    // Setting an animation that is already current is avoided, so repeated draws with the same
    // name do not set it again.
    if (animation && *animation && state.GetTrackAnimationName(0) != animation) state.SetAnimation(animation);
    if (skin && state.GetSkinName() != skin) state.SetSkin(skin);
}

} // namespace

DOREVU_SKELETON_BUILTIN(F_DrawSkeleton) {
    SetReal(result, -1);
    const int32_t index = I(args, 0);
    const char* animation = S(args, 1);
    const char* skin = S(args, 2);
    // The frame is read as an integer and then widened, so this draw takes whole frames;
    // F_DrawSkeletonInstance reads a float.
    const float frame = static_cast<float>(I(args, 3));
    CSkeletonSprite* data = Skeleton_SpriteData(Sprite_Data(index));
    // Tested before StateFor, which may build a temporary state from this data.
    if (!data) return;
    DrawState d = StateFor(self, index, data);
    PrepareAnimationAndSkin(*d.state, animation, skin);
    d.state->UpdatePose(frame, F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), nullptr, nullptr);
    Skeleton_DrawSkeleton(*d.state, static_cast<uint32_t>(I(args, 9)), F(args, 10));
}

DOREVU_SKELETON_BUILTIN(F_DrawSkeletonTime) {
    SetReal(result, -1);
    const int32_t index = I(args, 0);
    const char* animation = S(args, 1);
    const char* skin = S(args, 2);
    CSkeletonSprite* data = Skeleton_SpriteData(Sprite_Data(index));
    if (!data) return;
    // A fresh local state is used even when self shows the same sprite, so this draw leaves the
    // instance's own animation and skin alone.
    CSkeletonInstance state(data);
    state.SetAnimation(animation);
    // The animation was set just above, so null is passed for it and the skin alone is considered.
    PrepareAnimationAndSkin(state, nullptr, skin);
    // Poses by time, where the other draws give UpdatePose a frame.
    state.PoseAtTime(F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8));
    Skeleton_DrawSkeleton(state, static_cast<uint32_t>(I(args, 9)), F(args, 10));
}

DOREVU_SKELETON_BUILTIN(F_DrawSkeletonInstance) {
    SetReal(result, -1);
    const int32_t id = I(args, 0);
    const char* animation = S(args, 1);
    const char* skin = S(args, 2);
    // Negative ids are not looked up; they take the same path as an instance that is not found.
    CInstance* instance = id >= 0 ? AsInstance(CInstance_Find(id)) : nullptr;
    if (!instance) {
        DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* source = Skeleton_InstanceState(instance);
    if (!source) {
        DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The draw works on a copy, so the chosen animation, skin and pose do not disturb the instance
    // it was taken from.
    std::unique_ptr<CSkeletonInstance> copy = CSkeletonInstance::CopyFrom(*source);
    copy->SetAnimation(animation);
    copy->SetSkin(skin);
    copy->UpdatePose(F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), nullptr, nullptr);
    // The copy takes over the attachments the source's slots hold now, including null for an empty
    // slot. It has to come after the animation, skin and pose calls, which could otherwise replace
    // them.
    if (SkeletonRig* rig = source->Rig()) {
        for (int32_t slot = 0; slot < rig->SlotCount(); ++slot) {
            const char* attachment = rig->SlotAttachment(slot);
            copy->SetSlotAttachment(rig->SlotName(slot), attachment, true);
        }
    }
    Skeleton_DrawSkeleton(*copy, static_cast<uint32_t>(I(args, 9)), F(args, 10));
}

DOREVU_SKELETON_BUILTIN(F_DrawSkeletonCollision) {
    SetReal(result, -1);
    const int32_t index = I(args, 0);
    const char* animation = S(args, 1);
    CSprite* sprite = Sprite_Data(index);
    CSkeletonSprite* data = Skeleton_SpriteData(sprite);
    if (!data) return;
    (void)I(args, 8); // the colour is read; the lines take the draw colour
    // A local state keeps the pose made for these lines away from any instance.
    CSkeletonInstance state(data);
    state.SetAnimation(animation);
    // The sprite is passed as the last argument, where the skeleton draws pass null. The pose must
    // be updated before the bounds are drawn from it.
    state.UpdatePose(F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), nullptr, sprite);
    Skeleton_DrawBounds(state);
}
