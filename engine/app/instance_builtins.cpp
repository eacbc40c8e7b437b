/*
 * Adapts script calls to the engine's instance commands: a body reads its arguments by position,
 * calls the command and writes any answer into result. Answers that stand for an instance take one
 * of two routes: SetInstanceResult follows the object model in force, while SetIdOrNoone gives a
 * number in either model. Where a command can come back empty-handed, a failure value is either
 * preset before the call or chosen from the null pointer. The table at the end ties the bodies to
 * their script names.
 */
#include "engine/app/instance_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_activation.h"
#include "engine/world/instance_commands.h"
#include "engine/world/collision_queries.h"

namespace {

// The failure value of layer creation, find, nearest and furthest; creation by depth answers -1
// instead.
constexpr double kNoone = -4;

// The instance as the instance-result mode gives it; with no instance the result keeps its preset
// value, except in the object mode, where it holds no instance.
void SetInstanceResult(RValue& result, PLObjectBase* instance) {
    // In the object model a null instance is written too and replaces the preset. In the other
    // model null writes nothing, so the caller must have set its failure value first.
    if (Run_IsPrototypeObjectModel()) {
        RValue_SetObject(&result, instance);
    } else if (instance) {
        RValue_SetReal(&result, Instance_GetId(instance));
    }
}

void SetIdOrNoone(RValue& result, const PLObjectBase* instance) {
    RValue_SetReal(&result, instance ? Instance_GetId(instance) : kNoone);
}

void F_InstanceCreateDepth(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Stays as the answer in both object models when nothing is made, because SetInstanceResult is
    // then not called.
    RValue_SetReal(&result, -1);
    // The script order is x, y, depth, object, while the command takes the object first, hence
    // index 3 before 0, 1 and 2.
    CInstance* made = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                  Arg_GetFloat(args, 2));
    if (made) SetInstanceResult(result, made);
}

// The layer as a name (a string) or an id.
void F_InstanceCreateLayer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, kNoone);
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t object = Arg_GetInt32(args, 3);
    // The kind of the value decides, not its content: a string "3" is looked up as a layer name,
    // the number 3 as a layer id.
    CInstance* made = args[2].Kind() == VALUE_STRING
                          ? Command_InstanceCreateLayerByName(object, x, y, Arg_GetString(args, 2))
                          : Command_InstanceCreateLayer(object, x, y, Arg_GetInt32(args, 2));
    if (made) SetInstanceResult(result, made);
}

void F_InstanceCopy(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    // The command's return value goes out as a real in both object models, unlike the results of
    // the create functions.
    RValue_SetReal(&result, Command_InstanceCopy(self, Arg_GetBool(args, 0)));
}

void F_InstanceChange(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

// instance_destroy([target [, execute_event]]): self with its events when no argument is given.
void F_InstanceDestroy(RValue&, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    // Both arguments are optional, so argc is tested before either is read. A call with (5) gives
    // target 5 with events, (5, false) gives target 5 without them, and an empty call gives target
    // -1 with events.
    const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    const bool executeEvent = argc > 1 ? Arg_GetBool(args, 1) : true;
    Instance_DestroyTargets(self, other, target, executeEvent);
}

void F_InstanceExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    RValue_SetReal(&result, Instance_Exists(self, other, Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_InstanceFind(RValue& result, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    RValue_SetReal(&result, kNoone);
    // A miss reads differently in the two models: the preset -4 survives with plain ids, but in
    // the object model the null from Instance_FindNth replaces it with an object value holding
    // none.
    SetInstanceResult(result, Instance_FindNth(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

void F_InstanceNumber(RValue& result, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    RValue_SetReal(&result, Instance_NumberDirect(self, other, Arg_GetInt32(args, 0)));
}

void F_InstanceNearest(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetIdOrNoone(result, Command_InstanceNearest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

void F_InstanceFurthest(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetIdOrNoone(result, Command_InstanceFurthest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

void F_InstanceIdGet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, Instance_IdAt(Arg_GetInt32(args, 0)));
}

// Shared by the activating and deactivating region calls, so both read arguments 0 to 3 alike and
// their flags start at index 4.
ActivationRegion ReadRegion(RValue* args) {
    return ActivationRegion_Make(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                 Arg_GetFloat(args, 3));
}

void F_InstanceDeactivateAll(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    Instance_DeactivateAll(self, Arg_GetBool(args, 0));
}

void F_InstanceDeactivateObject(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    Instance_DeactivateTarget(self, other, Arg_GetInt32(args, 0));
}

void F_InstanceDeactivateRegion(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    // Takes two flags and self, where the activating counterpart takes one flag and no self.
    Instance_DeactivateRegion(self, ReadRegion(args), Arg_GetBool(args, 4), Arg_GetBool(args, 5));
}

void F_InstanceActivateAll(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Instance_ActivateAll(); }

void F_InstanceActivateObject(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    Instance_ActivateTarget(self, other, Arg_GetInt32(args, 0));
}

void F_InstanceActivateRegion(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Instance_ActivateRegion(ReadRegion(args), Arg_GetBool(args, 4));
}

// The bodies have internal linkage, so one that is not listed here cannot be reached from outside.
constexpr BuiltinBody kBodies[] = {
    {"instance_find", F_InstanceFind},
    {"instance_exists", F_InstanceExists},
    {"instance_number", F_InstanceNumber},
    {"instance_nearest", F_InstanceNearest},
    {"instance_furthest", F_InstanceFurthest},
    {"instance_create_depth", F_InstanceCreateDepth},
    {"instance_create_layer", F_InstanceCreateLayer},
    {"instance_copy", F_InstanceCopy},
    {"instance_change", F_InstanceChange},
    {"instance_destroy", F_InstanceDestroy},
    {"instance_id_get", F_InstanceIdGet},
    {"instance_deactivate_all", F_InstanceDeactivateAll},
    {"instance_deactivate_object", F_InstanceDeactivateObject},
    {"instance_deactivate_region", F_InstanceDeactivateRegion},
    {"instance_activate_all", F_InstanceActivateAll},
    {"instance_activate_object", F_InstanceActivateObject},
    {"instance_activate_region", F_InstanceActivateRegion},
};

} // namespace

// The span views static storage and stays valid for the whole run.
std::span<const BuiltinBody> InstanceBuiltins_Bodies() { return kBodies; }
