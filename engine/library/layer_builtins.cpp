/*
 * Implements the script functions that work on layers, on elements of any kind and on the
 * instances placed on layers, and registers them together with the functions of the background,
 * sprite, tile, tilemap and sequence headers. A call gets its room from Layer_GetTargetRoom, its
 * layer by name or id and its element by id, then works on the linked lists of layers and elements
 * that hang from the room. The target room index is state shared between calls: once a script sets
 * it, later calls work on that room until it is changed or reset. Layer_RegisterFunctions hands
 * the table at the end, row by row, to Code_Function_Add.
 */
#include "engine/library/layer_builtins.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/layer_background_builtins.h"
#include "engine/library/layer_sequence_builtins.h"
#include "engine/library/layer_sprite_tile_builtins.h"
#include "engine/library/layer_tilemap_builtins.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_draw_depth.h"
#include "engine/world/layer_pools.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"

namespace {

// ---- Shared rules -----------------------------------------------------------------------------------
// Every built-in presets its result, then checks its argument count exactly (a runtime error), then
// works on the target room. A missing room, layer or element leaves the preset; the messages that end
// in a line break go to the debug console and change nothing.
// Runtime errors return only while errors are suppressed; the built-in then ends with its preset.

// The count check with the usual text: "<name>() - wrong number of arguments".
bool CheckCount(int argc, int expected, const char* name) {
    // A true result is what allows the built-in to index args up to expected - 1.
    if (argc == expected) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// The count check with a text of the built-in's own.
bool CheckCountText(int argc, int expected, const char* text) {
    if (argc == expected) return true;
    // The text goes through "%s" and not in as the format itself, so a percent sign in it would be
    // printed as it stands.
    Error_Runtime("%s", text);
    return false;
}

// A layer argument: a name when it is a string (compared ignoring case), a layer id otherwise.
CLayer* LayerArg(CRoom* room, RValue* args, int index) {
    // Taking a null room here lets TargetLayer pass on whatever Layer_GetTargetRoom gives.
    if (!room) return nullptr;
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

// The target room and the layer its first argument names; null layer when either is missing.
CLayer* TargetLayer(RValue* args, CRoom** roomOut = nullptr) {
    CRoom* room = Layer_GetTargetRoom();
    // The room is handed out before the layer is looked up, so a caller can tell a missing room
    // from a missing layer. F_LayerDepth uses this to stay silent for the first and to report the
    // second.
    if (roomOut) *roomOut = room;
    return LayerArg(room, args, 0);
}

// Ids are gathered as doubles, which hold every int32_t exactly. For an empty vector data() may be
// null, and the count passed with it is 0.
void SetIdsArray(RValue& result, const std::vector<double>& ids) {
    Array_SetRealsResult(result, ids.data(), static_cast<int32_t>(ids.size()));
}

// ---- Layer queries and settings ----------------------------------------------------------------------

// Names only: a number is looked up as the text it prints as.
void F_LayerGetId(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    if (CLayer* layer = Layer_FindByName(room, Arg_GetString(args, 0))) RValue_SetReal(&result, layer->id);
}

void F_LayerGetIdAtDepth(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (!CheckCountText(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    const int32_t depth = Arg_GetInt32(args, 0);
    std::vector<double> ids;
    if (CRoom* room = Layer_GetTargetRoom()) {
        // Several layers can share a depth, so the walk does not stop at the first match. Layers
        // marked automatic are left out, as they are in layer_get_all.
        for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
            if (layer->depth == depth && !layer->automatic) ids.push_back(layer->id);
    }
    // After a proper call the array has at least one entry, so a script may read index 0 without
    // testing the length. Two matching layers with ids 4 and 7 give [4, 7] in list order; no
    // match, or no target room, gives [-1].
    if (ids.empty()) ids.push_back(-1);
    SetIdsArray(result, ids);
}

void F_LayerGetDepth(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_get_depth")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) {
        DebugConsole->Output("layer_get_depth() - layer not found in current room\n");
        return;
    }
    // A layer that really stands at depth -1 gives the same number as a missing one; the console
    // message above is what tells the two apart.
    RValue_SetReal(&result, layer->depth);
}

void F_LayerExists(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The preset is itself the answer for a missing room or layer, which is why this built-in
    // prints no message.
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 1, "layer_exists")) return;
    if (TargetLayer(args)) RValue_SetReal(&result, 1);
}

void F_LayerGetName(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    // A layer without a name gives an empty string, which keeps it apart from the number -1 of a
    // missing layer.
    if (CLayer* layer = TargetLayer(args)) RValue_SetString(&result, layer->name ? layer->name : "");
}

void F_LayerGetVisible(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // A missing layer therefore reads the same as a hidden one, apart from the console message.
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 1, "layer_get_visible")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) {
        DebugConsole->Output("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    RValue_SetReal(&result, layer->visible ? 1 : 0);
}

void F_LayerSetVisible(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_set_visible")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) {
        DebugConsole->Output("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    // Only the layer's own flag is written. The elements on it are not visited, so their own
    // settings are still there when the layer is shown again.
    layer->visible = Arg_GetBool(args, 1);
}

// The four float fields of a layer that scripts read and set.
template <float CLayer::*Field>
void LayerGetFloat(RValue& result, int argc, RValue* args, const char* name) {
    // The field comes in as a template argument, so one body serves position and speed alike. A
    // missing layer reads as 0 without a message, the same as a layer whose field is 0.
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 1, name)) return;
    if (CLayer* layer = TargetLayer(args)) RValue_SetReal(&result, layer->*Field);
}

template <float CLayer::*Field>
void LayerSetFloat(RValue& result, int argc, RValue* args, const char* name) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, name)) return;
    // The field is a float, so a value may come back slightly changed: 0.1 is stored as the
    // nearest float and read back as about 0.1000000015.
    if (CLayer* layer = TargetLayer(args)) layer->*Field = Arg_GetFloat(args, 1);
}

// The field name becomes a pointer to member at compile time, so a misspelt field does not build.
#define DOREVU_LAYER_FLOAT(getter, setter, field, getName, setName)                                 \
    void getter(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {             \
        LayerGetFloat<&CLayer::field>(result, argc, args, getName);                                 \
    }                                                                                               \
    void setter(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {             \
        LayerSetFloat<&CLayer::field>(result, argc, args, setName);                                 \
    }
// Functions and names are both given getter first, setter second. The two strings serve just the
// argument count message; the names that scripts call come from kLayerFamily, so a rename has to
// be made in both places.
DOREVU_LAYER_FLOAT(F_LayerGetX, F_LayerX, x, "layer_get_x", "layer_x")
DOREVU_LAYER_FLOAT(F_LayerGetY, F_LayerY, y, "layer_get_y", "layer_y")
DOREVU_LAYER_FLOAT(F_LayerGetHSpeed, F_LayerHSpeed, hspeed, "layer_get_hspeed", "layer_hspeed")
DOREVU_LAYER_FLOAT(F_LayerGetVSpeed, F_LayerVSpeed, vspeed, "layer_get_vspeed", "layer_vspeed")
#undef DOREVU_LAYER_FLOAT

void F_LayerGetShader(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_get_shader")) return;
    if (CLayer* layer = TargetLayer(args)) RValue_SetReal(&result, layer->shader);
}

// The shader id is not checked.
void F_LayerShader(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_shader")) return;
    if (CLayer* layer = TargetLayer(args)) layer->shader = Arg_GetInt32(args, 1);
}

void F_LayerGetScriptBegin(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_get_script_begin")) return;
    // The script is held as an RValue, so the caller gets that value as it is held and not a
    // number made from it. The copy takes the place of the -1 preset.
    if (CLayer* layer = TargetLayer(args)) RValue_Copy(&result, &layer->beginScript);
}

void F_LayerGetScriptEnd(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_get_script_end")) return;
    if (CLayer* layer = TargetLayer(args)) RValue_Copy(&result, &layer->endScript);
}

void F_LayerScriptBegin(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_script_begin")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) return;
    layer->SetBeginScript(args[1]);
    // The layer is asked after the new value is in, not before, so a value that leaves it without
    // a begin script does not call for the script instance.
    if (layer->HasBeginScript()) Layer_EnsureScriptInstance();
}

void F_LayerScriptEnd(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_script_end")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) return;
    layer->SetEndScript(args[1]);
    // The end script follows the same steps, so either script alone is enough to have the script
    // instance ensured.
    if (layer->HasEndScript()) Layer_EnsureScriptInstance();
}

// The layer moves to its new depth without merging; the instances on it take the depth and are
// re-sorted with the pending depth changes.
void F_LayerDepth(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = nullptr;
    CLayer* layer = TargetLayer(args, &room);
    // A missing room ends without a message; the message below is kept for a room that lacks the
    // layer.
    if (!room) return;
    if (!layer) {
        DebugConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 1);
    // An unchanged depth ends the call early: the layer list is not touched and the instances are
    // not given the depth again, even if one of them has since been set to another depth.
    if (depth == layer->depth) return;
    // The layer is moved without merging, so this pointer still stands for the layer whose
    // elements are walked next.
    Layer_SetDepth(room, layer, depth, false);
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        auto* element = static_cast<CLayerInstanceElement*>(e);
        // Elements with no bound instance are passed over. The depth becomes a float here, which
        // holds whole numbers exactly up to 16777216: a layer depth of 16777217 reaches the
        // instances as 16777216, while the layer keeps the exact integer.
        if (element->instance) Instance_SetDepth(element->instance, static_cast<float>(depth));
    }
}

void F_LayerGetAll(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    std::vector<double> ids;
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
        if (!layer->automatic) ids.push_back(layer->id);
    // A room whose layers are all automatic gives an empty array, where layer_get_id_at_depth
    // would put in a -1. With no target room the result is the plain number -1 and no array, so a
    // script has to be ready for both.
    SetIdsArray(result, ids);
}

void F_LayerGetAllElements(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) {
        DebugConsole->Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // Elements of every kind are listed together in the layer's order; layer_get_element_type
    // tells them apart.
    for (CLayerElement* e = layer->elements.first; e; e = e->next) ids.push_back(e->id);
    SetIdsArray(result, ids);
}

// The target room index is not checked: a room that does not exist means the current room.
void F_LayerSetTargetRoom(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // The change outlasts this call: every later built-in that asks Layer_GetTargetRoom for its
    // room is affected, until the index is set again or layer_reset_target_room is called.
    Layer_SetTargetRoomIndex(Arg_GetInt32(args, 0));
}

void F_LayerGetTargetRoom(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, Layer_GetTargetRoomIndex());
}

// By the rule above an index that names no room means the current one, and -1 is such an index.
void F_LayerResetTargetRoom(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Layer_SetTargetRoomIndex(-1); }

void F_LayerForceDrawDepth(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (!CheckCountText(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    const bool force = Arg_GetBool(args, 0);
    // The depth is passed on even when the flag is false, and the exact count means that a script
    // must give one to switch the forcing off too.
    Layer_ForceDrawDepth(force, Arg_GetInt32(args, 1));
}

void F_LayerIsDrawDepthForced(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, Layer_IsDrawDepthForced() ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // The depth is returned without asking whether forcing is on; layer_is_draw_depth_forced
    // answers that.
    RValue_SetReal(&result, Layer_GetForcedDepth());
}

// ---- Layers ------------------------------------------------------------------------------------------

void F_LayerCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    // A minimum and not an exact count, because the name is optional. Further arguments after the
    // name are ignored.
    if (argc < 1) {
        Error_Runtime("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 0);
    // Null marks that the script gave no name, and the test further down relies on it. An empty
    // string given by the script is not null and is passed on as the name.
    const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = Layer_Create(room, depth, name);
    if (!layer) {
        Error_Runtime("layer_create() - can't create layer");
        return;
    }
    if (!name) {
        char made[16];
        // The made-up name contains the id, so it can be built only once the layer exists. The id
        // is written in hexadecimal: layer 26 becomes "_layer_1a". The buffer fits the longest
        // case exactly: 7 characters of prefix, 8 hexadecimal digits and the closing null make 16.
        std::snprintf(made, sizeof made, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
        layer->SetName(made);
    }
    RValue_SetReal(&result, layer->id);
}

void F_LayerDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_destroy")) return;
    CRoom* room = nullptr;
    CLayer* layer = TargetLayer(args, &room);
    // A missing room also ends here, since it leaves the layer null, so room is known to be set
    // for the call below.
    if (!layer) {
        DebugConsole->Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    // The result stays -1 after the layer is destroyed, so it does not tell success from failure.
    Layer_DestroyById(room, layer->id, true);
}

// The destroy events may change the layer: the walk keeps element ids and finds each again.
void F_LayerDestroyInstances(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = nullptr;
    CLayer* layer = TargetLayer(args, &room);
    if (!layer) {
        DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The number is kept because the layer pointer may not outlast the first destroy event; once
    // the ids are gathered, the pointer is not used again.
    const int32_t layerId = layer->id;
    // The ids are collected before anything is removed, so an instance that a destroy event adds
    // to the layer is not destroyed by this call.
    std::vector<int32_t> ids;
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->kind == kLayerElementInstance) ids.push_back(e->id);
    for (int32_t id : ids) {
        CLayer* holder = nullptr;
        CLayerElement* element = Layer_FindElement(room, id, &holder);
        // Passes over elements that earlier destroy events removed or moved away. Say layer 3
        // holds elements 10, 11 and 12, and destroying 10 moves 11 to layer 4: the holder of 11 is
        // now layer 4, so 11 is left alone and 12 is still destroyed.
        if (!element || !holder || holder->id != layerId || element->kind != kLayerElementInstance) continue;
        // Works on the holder just found and not on the first lookup's pointer, so the element is
        // removed from the layer that holds it now.
        Layer_RemoveElement(room, holder, element, true);
    }
}

// ---- Elements and instances --------------------------------------------------------------------------

// The element an element argument names in the target room, with the room-invalid and not-found
// messages of `name`; null when either is missing.
CLayerElement* ElementArg(RValue* args, int index, const char* name, CRoom** roomOut, CLayer** layerOut) {
    // The room is handed out even when the lookup fails, while layerOut is just passed on to the
    // search. Callers therefore start both at null and test the returned element before using
    // either.
    CRoom* room = Layer_GetTargetRoom();
    *roomOut = room;
    if (!room) {
        DebugConsole->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    // The whole room is searched, so an element argument needs no layer beside it.
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, index), layerOut);
    if (!element) DebugConsole->Output("%s() - can't find specified element\n", name);
    return element;
}

void F_LayerGetElementLayer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
    CLayerElement* element = ElementArg(args, 0, "layer_get_element_layer", &room, &layer);
    if (!element) return;
    // The answer comes from the element's own layer pointer. The layer filled in by the search is
    // not used here; it is there because ElementArg takes the address of one.
    if (!element->layer) {
        DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    RValue_SetReal(&result, element->layer->id);
}

void F_LayerGetElementType(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
    if (CLayerElement* element = ElementArg(args, 0, "layer_get_element_type", &room, &layer))
        RValue_SetReal(&result, element->kind);
}

// The target layer is given by id only.
void F_LayerElementMove(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountText(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
    CLayerElement* element = ElementArg(args, 0, "layer_element_move", &room, &layer);
    if (!element) return;
    // The room is known to be set here, since ElementArg has returned an element. The target is
    // looked up in that same room, so an element cannot be moved to a layer of another room this
    // way.
    CLayer* target = Layer_FindById(room, Arg_GetInt32(args, 1));
    if (!target) {
        DebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, element, target);
}

void F_LayerInstanceGetInstance(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The fallback is -4 here and not the -1 used by most of the family, so a script has to
    // compare with that number.
    RValue_SetReal(&result, -4);
    if (!CheckCount(argc, 1, "layer_instance_get_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    // Reads the stored id and not the bound pointer, so it also answers for an element that has no
    // instance bound yet.
    if (element && element->kind == kLayerElementInstance)
        RValue_SetReal(&result, static_cast<CLayerInstanceElement*>(element)->instanceId);
}

void F_LayerAddInstance(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_add_instance")) return;
    CRoom* room = nullptr;
    CLayer* layer = TargetLayer(args, &room);
    if (!layer) {
        // A missing layer is a runtime error here, whereas most of the layer functions above print
        // to the console or stay silent.
        Error_Runtime("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (room == Room_GetCurrent()) {
        // The cast gives null both when nothing is found and when the object found is not a
        // CInstance, so one test covers the two cases.
        auto* instance = dynamic_cast<CInstance*>(CInstance_Find(id));
        if (!instance) {
            Error_Runtime("layer_add_instance() - could not find specified instance");
            return;
        }
        // The instance is taken off its old layer before it is added to the new one; in the other
        // order the removal could meet the element just added. Naming the layer it already stands
        // on goes through the same two steps.
        Layer_RemoveInstance(room, instance);
        Layer_AddInstanceToLayer(room, layer, instance);
        return;
    }
    // Another room: the element is bound when that room starts.
    if (const int32_t holderId = Layer_FindInstanceLayerId(room, id); holderId != -1)
        Layer_RemoveInstanceIdElement(room, Layer_FindById(room, holderId), id);
    // An element that held this id on a layer of the room has been taken out by now, so the id
    // does not end up on two layers.
    CLayerInstanceElement* element = Layer_TakeElementOf<CLayerInstanceElement>();
    if (!element) return;
    // Only the id is stored, and it is not checked against any instance: the room is not the
    // current one, so there may be no live instance to find.
    element->instanceId = id;
    // False because the current room was dealt with above; layer_background_create works out the
    // same argument by comparing the rooms.
    Layer_AddElement(room, layer, element, false);
}

// An instance id (100000 and up) must exist and be on the layer; a smaller number is an object whose
// instances, or its descendants', are looked for among the layer's bound instance elements.
void F_LayerHasInstance(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // A layer without the instance leaves -1, not 0, so a script should compare the answer with 1.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_has_instance")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) {
        DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t number = Arg_GetInt32(args, 1);
    // The size of the number picks the meaning: 100005 is taken as an instance id, 12 as an object
    // index.
    if (number >= 100000) {
        auto* instance = dynamic_cast<CInstance*>(CInstance_Find(number));
        if (!instance) {
            DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The instance knows its layer, so no walk over the elements is needed. The flag has to be
        // set as well; a matching layerId alone does not count.
        if ((instance->flags & kInstanceFlagOnLayer) && instance->layerId == layer->id) RValue_SetReal(&result, 1);
        return;
    }
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        // An element with no bound instance cannot be matched to an object, so it is passed over
        // and the walk goes on.
        if (!instance) continue;
        const CObjectResource* object = Object_Find(instance->objectIndex);
        // The index is compared first, so a direct match counts even when the object lookup gave
        // null. If object 7 descends from object 3, an instance of 7 on the layer answers 1 for
        // both 7 and 3.
        if (instance->objectIndex == number || (object && object->IsChildOf(number))) {
            RValue_SetReal(&result, 1);
            return;
        }
    }
}

// The bound instance of an instance element; null for any other element.
CInstance* BoundInstance(CLayerElement* e) {
    // Giving null for other kinds lets the two walks below pass over a background or tile between
    // instances without ending at it.
    if (e->kind != kLayerElementInstance) return nullptr;
    return static_cast<CLayerInstanceElement*>(e)->instance;
}

// Deactivated instances stand at the end of their layer: the walk goes back from the last element and
// stops at the first active instance.
void F_InstanceActivateLayer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The result stays 0 whether or not an instance was activated.
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 1, "instance_activate_layer")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) return;
    // With instances A, B and C in this order, B and C deactivated, the walk activates C, then B,
    // and ends at A.
    for (CLayerElement* e = layer->elements.last; e; e = e->prev) {
        CInstance* instance = BoundInstance(e);
        if (!instance) continue;
        // Ending here is right only as long as deactivated instances are kept behind the active
        // ones. Code that breaks this order would leave instances before this point deactivated.
        if (!(instance->flags & kInstanceFlagDeactivated)) break;
        Instance_SetDeactivated(instance, false);
    }
}

void F_InstanceDeactivateLayer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 1, "instance_deactivate_layer")) return;
    CLayer* layer = TargetLayer(args);
    if (!layer) return;
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        CInstance* instance = BoundInstance(e);
        if (!instance) continue;
        // The same order seen from the front: once a deactivated instance is met, those behind it
        // are deactivated too, so the walk can end.
        if (instance->flags & kInstanceFlagDeactivated) break;
        Instance_SetDeactivated(instance, true);
    }
}

// ---- Built-ins of the other element kinds ------------------------------------------------------------
// Sequences live in layer_sequence_builtins.cpp. Backgrounds, tilemaps, tile data and the tile-set queries live
// in layer_background_builtins.cpp and layer_tilemap_builtins.cpp; sprites, tiles, draw_tile and
// draw_tilemap in layer_sprite_tile_builtins.cpp.

struct Registration {
    // The rows hold string literals, which live as long as the program, so the pointer stays valid
    // after registration.
    const char* name;
    // Two rows may share a function, as layer_background_change and layer_background_sprite do.
    // The shared body cannot tell which name was called, so its messages carry the second name.
    BuiltinFunctionPtr function;
    // Handed to Code_Function_Add and separate from the checks in the bodies: layer_create is
    // listed with 2, while its body also accepts 1. When a function's arguments change, both
    // places need the change.
    int32_t argumentCount;
};

// The family in its registration order.
const Registration kLayerFamily[] = {
    // Layers.
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHSpeed, 2},
    {"layer_vspeed", F_LayerVSpeed, 2},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    // Background elements; layer_background_change is a second name of layer_background_sprite.
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_htiled", F_LayerBackgroundHTiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVTiled, 2},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2},
    {"layer_background_xscale", F_LayerBackgroundXScale, 2},
    {"layer_background_yscale", F_LayerBackgroundYScale, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXScale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYScale, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},
    // Sprite elements.
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXScale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYScale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},
    // Activation by layer.
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
    // Tilemap elements, the tile-set queries, the two drawing built-ins, masks and tile data.
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 2},
    {"tilemap_set_height", F_TilemapSetHeight, 2},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    // Tile elements.
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_xscale", F_LayerTileXScale, 2},
    {"layer_tile_yscale", F_LayerTileYScale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
    // Instance elements.
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
    // Sequence elements.
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_xscale", F_LayerSequenceXScale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYScale, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadPos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeadDir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedScale, 2},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXScale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYScale, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadPos, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeadDir, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedScale, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};


// Adding or dropping a row stops the build until this number is changed as well, so a row cannot
// be lost unnoticed.
static_assert(std::size(kLayerFamily) == 183);

} // namespace

// Adds the rows from top to bottom, so moving a row in the table also changes the order in which
// the functions are registered.
void Layer_RegisterFunctions() {
    for (const Registration& entry : kLayerFamily) Code_Function_Add(entry.name, entry.function, entry.argumentCount);
}
