/*
 * Implements the script functions that find, create, remove, change and read background elements
 * on the layers of the target room. A built-in puts its fallback into the result, checks its
 * argument count, resolves a layer or element argument in the room given by Layer_GetTargetRoom,
 * and then works on the CLayerBackgroundData that hangs from the element. The property setters and
 * getters are made by macros: each hands a small lambda to the shared Set or Get template, which
 * does the checks and the lookup, so the lambda runs only when there is data to work on. No
 * element pointer is kept between calls; the id is looked up again each time.
 */
#include "engine/library/layer_background_builtins.h"

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"

// The two object parameters stay unnamed because the bodies here do not use them. The header
// undefines its own macro of this name at its end, so the two definitions do not clash.
#define DOREVU_BACKGROUND_BUILTIN(name) \
    void name(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args)

namespace {

// Preset first, then the exact argument count (a runtime error), then the target room. A missing room,
// layer or element leaves the preset without a message.

bool CheckCount(int argc, int expected, const char* name) {
    // Passing this check is what makes args[0] to args[expected - 1] readable, since the code
    // after it indexes args without looking at argc again. Callers must return on false, because
    // Error_Runtime can come back.
    if (argc == expected) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// The kind of the value picks the lookup: the string "5" searches for a layer named 5, the number
// 5 for the layer with id 5. A null room comes out as a null layer, so a caller may test the layer
// alone.
CLayer* LayerArg(CRoom* room, RValue* args, int index) {
    if (!room) return nullptr;
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

// The data of the background element an element argument names in the target room; null for none,
// another kind or an element without its data.
CLayerBackgroundData* BackgroundArg(RValue* args, int index) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return nullptr;
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, index), nullptr);
    // The kind must be tested before the cast: a layer's list mixes element kinds and static_cast
    // checks nothing, so another kind would be read as if it had background data.
    if (!element || element->kind != kLayerElementBackground) return nullptr;
    return static_cast<CLayerBackgroundElement*>(element)->data;
}

// Apply receives the whole argument array instead of a converted value, so that each setter can
// read args[1] with the reader that fits its field.
template <typename Apply>
void Set(RValue& result, int argc, RValue* args, const char* name, Apply apply) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, name)) return;
    // The result stays -1 after a successful change as well, so a script cannot tell it from an id
    // that named no background.
    if (CLayerBackgroundData* d = BackgroundArg(args, 0)) apply(*d, args);
}

template <typename Read>
void Get(RValue& result, int argc, RValue* args, const char* name, double notFound, Read read) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, name)) return;
    // The second preset separates two failures: a wrong argument count leaves -1, while a proper
    // call that finds no background gives notFound. For layer_background_get_xscale these are -1
    // and 1.
    RValue_SetReal(&result, notFound);
    if (const CLayerBackgroundData* d = BackgroundArg(args, 0)) RValue_SetReal(&result, read(*d));
}

} // namespace

DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetId) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_background_get_id")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer || !layer->name) return;
    // The background is found through the layer's own name: the element looked for is the one
    // named like the layer. If that element is of another kind the result stays -1, and no further
    // element is tried.
    CLayerElement* element = Layer_FindElementByName(layer, layer->name);
    if (element && element->kind == kLayerElementBackground) RValue_SetReal(&result, element->id);
}

DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundExists) {
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 2, "layer_background_exists")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    const int32_t id = Arg_GetInt32(args, 1);
    // Walks this one layer, so a background with the same id on another layer of the room gives 0.
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        // The id decides where the walk ends: the first element carrying it settles the answer,
        // whatever its kind.
        if (e->id != id) continue;
        if (e->kind == kLayerElementBackground) RValue_SetReal(&result, 1);
        return;
    }
}

DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundCreate) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_background_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Error_Runtime("layer_background_create() - could not find specified layer in current room");
        return;
    }
    const int32_t sprite = Arg_GetInt32(args, 1);
    // Until Layer_AddElement takes it, this function holds the element, so the failure path after
    // the allocation below has to give it back.
    CLayerBackgroundElement* element = Layer_TakeElementOf<CLayerBackgroundElement>();
    if (!element) return;
    auto* d = static_cast<CLayerBackgroundData*>(
        MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
    if (!d) {
        Layer_GiveElement(element);
        return;
    }
    d->visible = true;
    d->foreground = false;
    d->sprite = sprite;
    d->htiled = d->vtiled = d->stretch = false;
    d->xscale = 1;
    d->yscale = 1;
    // The getter casts this value to int32_t, so layer_background_get_blend on a new element gives
    // -1, the same bits read as a signed number.
    d->blend = 0xFFFFFFFF;
    d->alpha = 1;
    d->imageIndex = 0;
    d->animationSpeed = 1;
    d->speedType = 0; // frames per second
    element->data = d;
    // The data is attached before the element joins the layer, so nobody who walks the layer meets
    // a half-built background. The last argument is true only when the target room is the current
    // one.
    RValue_SetReal(&result, Layer_AddElement(room, layer, element, room == Room_GetCurrent()));
}

// Removes an element of any kind; an instance on it stays, off its layer.
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundDestroy) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_background_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    Layer_RemoveElementById(room, Arg_GetInt32(args, 0), true, false);
}

// ---- Setters -------------------------------------------------------------------------------------------

#define DOREVU_BACKGROUND_SETTER(function, name, statement)                                          \
    DOREVU_BACKGROUND_BUILTIN(function) {                                                            \
        Set(result, argc, args, name, [](CLayerBackgroundData& d, RValue* a) { statement; });        \
    }
// The statement is pasted into a lambda that knows just d and a, where a[0] is the element id and
// a[1] the new value. For layer_background_alpha(id, 0.5) the lambda stores 0.5 in d.alpha. No
// range is applied here, so values outside the usual limits are stored too.
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundVisible, "layer_background_visible", d.visible = Arg_GetBool(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundHTiled, "layer_background_htiled", d.htiled = Arg_GetBool(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundVTiled, "layer_background_vtiled", d.vtiled = Arg_GetBool(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundStretch, "layer_background_stretch", d.stretch = Arg_GetBool(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundXScale, "layer_background_xscale", d.xscale = Arg_GetFloat(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundYScale, "layer_background_yscale", d.yscale = Arg_GetFloat(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundBlend, "layer_background_blend",
                         d.blend = static_cast<uint32_t>(Arg_GetInt32(a, 1)))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundAlpha, "layer_background_alpha", d.alpha = Arg_GetFloat(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundIndex, "layer_background_index", d.imageIndex = Arg_GetFloat(a, 1))
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundSpeed, "layer_background_speed", d.animationSpeed = Arg_GetFloat(a, 1))
// Registered as layer_background_sprite and layer_background_change; the sprite is not checked.
DOREVU_BACKGROUND_SETTER(F_LayerBackgroundSprite, "layer_background_sprite", d.sprite = Arg_GetInt32(a, 1))
#undef DOREVU_BACKGROUND_SETTER

// ---- Getters -------------------------------------------------------------------------------------------

#define DOREVU_BACKGROUND_GETTER(function, name, notFound, expression)                                        \
    DOREVU_BACKGROUND_BUILTIN(function) {                                                                     \
        Get(result, argc, args, name, notFound, [](const CLayerBackgroundData& d) -> double { return expression; }); \
    }
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1, d.visible ? 1 : 0)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", 0, d.htiled ? 1 : 0)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", 0, d.vtiled ? 1 : 0)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0, d.stretch ? 1 : 0)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetXScale, "layer_background_get_xscale", 1, d.xscale)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetYScale, "layer_background_get_yscale", 1, d.yscale)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0, static_cast<int32_t>(d.blend))
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0, d.alpha)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetIndex, "layer_background_get_index", -1, d.imageIndex)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0, d.animationSpeed)
DOREVU_BACKGROUND_GETTER(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1, d.sprite)
#undef DOREVU_BACKGROUND_GETTER
