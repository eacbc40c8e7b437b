/*
 * Lets scripts create, find, change, read and destroy sprite and tile elements on room layers, and
 * draw a single tile or a tilemap directly. A call stores a preset in the result, checks the
 * argument count, resolves the room, layer or element from the arguments, and then touches the
 * element. Plain field access goes through SetFloat, SetInt and Get, which rely on ElementArg to
 * reject an id of the wrong kind. Creation takes an element, fills it and hands it to
 * Layer_AddElement, whose return value becomes the result. The two draw calls combine the current
 * view rectangle with the caller's depth.
 */
#include "engine/library/layer_sprite_tile_builtins.h"

#include <cstdint>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/render/layer_element_draw.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"
#include "engine/world/tilemap.h"

namespace {

// "<name>() - wrong number of arguments" for a wrong count.
bool CheckCount(int argc, int expected, const char* name) {
    // The preset must already be in the result when this runs: on false the callers just return,
    // and the script sees whatever was stored before.
    if (argc == expected) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// The tile setters' and getters' own form: the name in double quotes.
bool CheckCountQuoted(int argc, int expected, const char* name) {
    // The quotes enclose the name but not the parentheses, as in "layer_tile_x"() - wrong number
    // of arguments. Tile creation, destruction and the two region calls use the unquoted form, so
    // the choice is made per function.
    if (argc == expected) return true;
    Error_Runtime("\"%s\"() - wrong number of arguments", name);
    return false;
}

// A layer argument of the room: a name when it is a string (any letter case), else a layer id.
CLayer* LayerArg(CRoom* room, RValue* args, int index) {
    // Accepting a null room lets callers pass Layer_GetTargetRoom() straight in and test just the
    // layer.
    if (!room) return nullptr;
    // The value's type decides, not its content: the string "3" is looked up as a layer named 3,
    // while the number 3 is looked up as an id.
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

// The element of kind T that argument 0 names in the target room, or null.
template <typename T> T* ElementArg(RValue* args) {
    // The room is fetched on each call, so an id is resolved against whichever room is the target
    // at that moment.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return nullptr;
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    // static_cast does no check at run time, so this comparison is what makes the downcast valid.
    // The id of a tile passed to layer_sprite_x ends here as null and the tile stays untouched.
    if (!element || element->kind != T::kKind) return nullptr;
    return static_cast<T*>(element);
}

// Destroys the element of that id whatever its kind; an automatic layer it leaves empty goes too.
void DestroyById(RValue* args) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // No kind is compared, so layer_sprite_destroy given a tile's id removes that tile.
    Layer_RemoveElementById(room, Arg_GetInt32(args, 0), true, false);
}

// Whether the layer's own element list holds the id as an element of that kind.
bool LayerHolds(CLayer* layer, int32_t id, uint32_t kind) {
    // A null layer counts as not holding the id, so LayerArg's result can be passed in unchecked.
    // An element that sits on another layer of the same room also gives false.
    if (!layer) return false;
    CLayerElement* element = Layer_FindElementInLayer(layer, id);
    return element && element->kind == kind;
}

// A float setter (element, value) on an element of kind T; preset -1.
template <typename T, float T::*Field> void SetFloat(RValue& result, int argc, RValue* args, const char* name, bool quoted) {
    // The -1 also stays after a successful write, so a script cannot tell from the result whether
    // the element was found.
    RValue_SetReal(&result, -1);
    if (!(quoted ? CheckCountQuoted(argc, 2, name) : CheckCount(argc, 2, name))) return;
    // The field is a template argument, so one body serves all the float setters. The value is
    // converted after the element is found; with a missing element argument 1 is not read.
    if (T* e = ElementArg<T>(args)) e->*Field = Arg_GetFloat(args, 1);
}

// An int32 setter (element, value); preset -1.
template <typename T, int32_t T::*Field> void SetInt(RValue& result, int argc, RValue* args, const char* name, bool quoted) {
    // Works like SetFloat, with the value read as an int32 so that large indices are not rounded
    // through a float.
    RValue_SetReal(&result, -1);
    if (!(quoted ? CheckCountQuoted(argc, 2, name) : CheckCount(argc, 2, name))) return;
    if (T* e = ElementArg<T>(args)) e->*Field = Arg_GetInt32(args, 1);
}

// A getter (element): preset -1 until the count is right, then the default, then the field.
template <typename T, typename V>
void Get(RValue& result, int argc, RValue* args, const char* name, bool quoted, V T::*field, double fallback) {
    // Three outcomes are possible. For layer_sprite_get_xscale a wrong count gives -1, an unknown
    // id gives the fallback 1, and a found sprite gives its own scale. V is deduced from the
    // member pointer, so callers name just the element type.
    RValue_SetReal(&result, -1);
    if (!(quoted ? CheckCountQuoted(argc, 1, name) : CheckCount(argc, 1, name))) return;
    RValue_SetReal(&result, fallback);
    if (T* e = ElementArg<T>(args)) RValue_SetReal(&result, static_cast<double>(e->*field));
}

// The depth of the calling instance (0 without one).
float SelfDepth(PLObjectBase* self) {
    // dynamic_cast yields null both for a null self and for an object that is not an instance, so
    // both cases draw at depth 0.
    const auto* instance = dynamic_cast<const CInstance*>(self);
    return instance ? instance->depth : 0.0f;
}

// The view rectangle being drawn.
void CurrentView(int32_t view[4]) {
    // The array holds edges in the order left, top, right, bottom, not a width and height; the
    // draw functions below receive it in that order.
    const ViewRect& r = Graphics_GetViewRect();
    view[0] = r.left;
    view[1] = r.top;
    view[2] = r.right;
    view[3] = r.bottom;
}

using Sprite = CLayerSpriteElement;
using Tile = CLayerTileElement;

} // namespace

// ---- sprite elements ---------------------------------------------------------------------------------

void F_LayerSpriteGetId(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The kind is tested on the one element the name lookup returns. If that element is not a
    // sprite the result stays -1, and no further element is tried.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_sprite_get_id")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    CLayerElement* element = Layer_FindElementByName(layer, Arg_GetString(args, 1));
    if (element && element->kind == kLayerElementSprite) RValue_SetReal(&result, element->id);
}

// The preset is 0 rather than -1 so that a wrong count or a missing layer reads as false in a
// script.
void F_LayerSpriteExists(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 2, "layer_sprite_exists")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (LayerHolds(layer, Arg_GetInt32(args, 1), kLayerElementSprite)) RValue_SetReal(&result, 1);
}

// Arguments are layer, x, y, sprite. The sprite index is stored as given, without checking that
// such a sprite exists.
void F_LayerSpriteCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 4, "layer_sprite_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Error_Runtime("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Taken after the layer is known, so the failure path above has no element to give back.
    auto* e = Layer_TakeElementOf<Sprite>();
    if (!e) return;
    e->sprite = Arg_GetInt32(args, 3);
    e->x = Arg_GetFloat(args, 1);
    e->y = Arg_GetFloat(args, 2);
    // The element is filled before it joins the layer. The target room can differ from the current
    // one, and the last argument tells Layer_AddElement which case this is.
    RValue_SetReal(&result, Layer_AddElement(room, layer, e, room == Room_GetCurrent()));
}

// The result is -1 whether or not an element was removed.
void F_LayerSpriteDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_sprite_destroy")) return;
    DestroyById(args);
}

// Replaces the sprite index alone; image index, speed, scale and the other fields are not reset
// here.
void F_LayerSpriteChange(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetInt<Sprite, &Sprite::sprite>(result, argc, args, "layer_sprite_change", false);
}

// Goes through SetImageIndex instead of writing the field, so SetFloat does not fit. Its preset is
// 0, unlike the -1 of the other sprite setters.
void F_LayerSpriteIndex(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 2, "layer_sprite_index")) return;
    if (Sprite* e = ElementArg<Sprite>(args)) e->SetImageIndex(Arg_GetFloat(args, 1));
}

void F_LayerSpriteSpeed(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::imageSpeed>(result, argc, args, "layer_sprite_speed", false);
}
// Zero and negative scales are stored as given.
void F_LayerSpriteXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::xscale>(result, argc, args, "layer_sprite_xscale", false);
}
void F_LayerSpriteYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::yscale>(result, argc, args, "layer_sprite_yscale", false);
}
// The angle is not wrapped here: 450 is stored as 450, not 90.
void F_LayerSpriteAngle(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::angle>(result, argc, args, "layer_sprite_angle", false);
}
// No clamping to 0 .. 1 takes place; 1.5 is stored as 1.5.
void F_LayerSpriteAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::alpha>(result, argc, args, "layer_sprite_alpha", false);
}
void F_LayerSpriteX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::x>(result, argc, args, "layer_sprite_x", false);
}
void F_LayerSpriteY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Sprite, &Sprite::y>(result, argc, args, "layer_sprite_y", false);
}

void F_LayerSpriteBlend(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_sprite_blend")) return;
    // The cast keeps the bit pattern, so a value read as -1 is stored as 0xFFFFFFFF.
    if (Sprite* e = ElementArg<Sprite>(args)) e->blend = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}

// A missing element and a wrong count both give -1 here, so the result does not tell them apart.
void F_LayerSpriteGetSprite(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_sprite", false, &Sprite::sprite, -1);
}
// The fallback is -1 because 0 is an ordinary image index.
void F_LayerSpriteGetIndex(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_index", false, &Sprite::imageIndex, -1);
}
void F_LayerSpriteGetSpeed(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_speed", false, &Sprite::imageSpeed, 0);
}
// The fallback 1 is the neutral scale, so a script that multiplies by the result is unaffected by
// a missing element.
void F_LayerSpriteGetXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_xscale", false, &Sprite::xscale, 1);
}
void F_LayerSpriteGetYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_yscale", false, &Sprite::yscale, 1);
}
void F_LayerSpriteGetAngle(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_angle", false, &Sprite::angle, 0);
}
// A stored colour of 0 and a missing element give the same result.
void F_LayerSpriteGetBlend(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_blend", false, &Sprite::blend, 0);
}
// The field is a float widened to double, so an alpha set to 0.1 reads back as about 0.1000000015;
// scripts should not compare it for exact equality.
void F_LayerSpriteGetAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_alpha", false, &Sprite::alpha, 0);
}
void F_LayerSpriteGetX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_x", false, &Sprite::x, 0);
}
void F_LayerSpriteGetY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Sprite>(result, argc, args, "layer_sprite_get_y", false, &Sprite::y, 0);
}

// ---- tile elements -----------------------------------------------------------------------------------

void F_LayerTileExists(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    // Two counts are valid, so CheckCount with its single expected count cannot be used.
    if (argc != 1 && argc != 2) {
        Error_Runtime("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // The element id is argument 0 in the short form and argument 1 in the long one. For the id of
    // a sprite element the short form gives 1, while the long form gives 0 because LayerHolds asks
    // for a tile.
    if (argc == 1) {
        if (Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr)) RValue_SetReal(&result, 1);
        return;
    }
    if (LayerHolds(LayerArg(room, args, 0), Arg_GetInt32(args, 1), kLayerElementTile)) RValue_SetReal(&result, 1);
}

// Arguments are layer, x, y, sprite, left, top, width, height. The position comes before the
// sprite and the region after it, which is why the indices below are out of order.
void F_LayerTileCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    auto* e = Layer_TakeElementOf<Tile>();
    if (!e) return;
    e->sprite = Arg_GetInt32(args, 3);
    // The region is stored unchecked; nothing here compares it with the size of the sprite.
    e->left = Arg_GetInt32(args, 4);
    e->top = Arg_GetInt32(args, 5);
    e->width = Arg_GetInt32(args, 6);
    e->height = Arg_GetInt32(args, 7);
    e->x = Arg_GetFloat(args, 1);
    e->y = Arg_GetFloat(args, 2);
    // Set explicitly so that a new tile starts visible whatever state Layer_TakeElementOf left in
    // the flag.
    e->visible = true;
    RValue_SetReal(&result, Layer_AddElement(room, layer, e, room == Room_GetCurrent()));
}

void F_LayerTileDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_tile_destroy")) return;
    DestroyById(args);
}

// The final true selects the quoted error text; the behaviour is otherwise that of
// layer_sprite_change.
void F_LayerTileChange(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetInt<Tile, &Tile::sprite>(result, argc, args, "layer_tile_change", true);
}
void F_LayerTileXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Tile, &Tile::xscale>(result, argc, args, "layer_tile_xscale", true);
}
void F_LayerTileYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Tile, &Tile::yscale>(result, argc, args, "layer_tile_yscale", true);
}
void F_LayerTileAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Tile, &Tile::alpha>(result, argc, args, "layer_tile_alpha", true);
}
void F_LayerTileX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Tile, &Tile::x>(result, argc, args, "layer_tile_x", true);
}
void F_LayerTileY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetFloat<Tile, &Tile::y>(result, argc, args, "layer_tile_y", true);
}

// The colour is read as a number truncated to 64 bits; its low 32 bits are stored.
void F_LayerTileBlend(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountQuoted(argc, 2, "layer_tile_blend")) return;
    // Reading through 64 bits lets the full unsigned range in: 4294967295 and -1 both store
    // 0xFFFFFFFF, and 4294967301 stores 5.
    if (Tile* e = ElementArg<Tile>(args)) e->blend = static_cast<uint32_t>(Arg_GetInt64(args, 1));
}

// Visible unless the value equals 0 (a NaN makes it visible).
void F_LayerTileVisible(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCountQuoted(argc, 2, "layer_tile_visible")) return;
    // The test is for equality with zero, not a threshold: 0.3 and -1 show the tile, 0 and -0.0
    // hide it.
    if (Tile* e = ElementArg<Tile>(args)) e->visible = !(Arg_GetReal(args, 1) == 0.0);
}

void F_LayerTileRegion(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 5, "layer_tile_region")) return;
    // The element is resolved before any value is stored, so a missing tile changes nothing. The
    // values follow in the order layer_tile_get_region returns them.
    Tile* e = ElementArg<Tile>(args);
    if (!e) return;
    e->left = Arg_GetInt32(args, 1);
    e->top = Arg_GetInt32(args, 2);
    e->width = Arg_GetInt32(args, 3);
    e->height = Arg_GetInt32(args, 4);
}

void F_LayerTileGetRegion(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_tile_get_region")) return;
    // A missing tile leaves the number -1 instead of an array, so a script has to check the result
    // before indexing it.
    Tile* e = ElementArg<Tile>(args);
    if (!e) return;
    // Array_SetRealsResult is given doubles; an int32 converts to double without loss.
    const double region[4] = {static_cast<double>(e->left), static_cast<double>(e->top),
                              static_cast<double>(e->width), static_cast<double>(e->height)};
    Array_SetRealsResult(result, region, 4);
}

// As with sprites, -1 stands for both a wrong count and a missing tile.
void F_LayerTileGetSprite(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_sprite", true, &Tile::sprite, -1);
}
void F_LayerTileGetXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_xscale", true, &Tile::xscale, 1);
}
void F_LayerTileGetYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_yscale", true, &Tile::yscale, 1);
}
void F_LayerTileGetBlend(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_blend", true, &Tile::blend, 0);
}
void F_LayerTileGetAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_alpha", true, &Tile::alpha, 0);
}
void F_LayerTileGetX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_x", true, &Tile::x, 0);
}
void F_LayerTileGetY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_y", true, &Tile::y, 0);
}
// The flag comes back as a number. A missing tile gives 0 and so reads the same as a hidden one.
void F_LayerTileGetVisible(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Get<Tile>(result, argc, args, "layer_tile_get_visible", true, &Tile::visible, 0);
}

// ---- drawing tiles and tilemaps ----------------------------------------------------------------------

void F_DrawTile(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    // Nothing replaces this value later, so a tile that was drawn also returns -1.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 5, "draw_tile")) return;
    const int32_t tileset = Arg_GetInt32(args, 0);
    const CBackground* background = Background_Data(tileset);
    if (!background) {
        DebugConsole->Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    // Unsigned, so that the index taken from it can be compared with the count without sign
    // trouble.
    const auto data = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    // With 16 tiles, index 15 passes and 16 is refused. A negative count is raised to 0 before the
    // cast; cast directly, -1 would become 4294967295 and let nearly any index through. A count of
    // 0 refuses every index.
    if (TileCell_Index(data) >= static_cast<uint32_t>(background->tileCount < 0 ? 0 : background->tileCount)) {
        DebugConsole->Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const float frame = Arg_GetFloat(args, 2);
    const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4);
    int32_t view[4];
    CurrentView(view);
    // The whole data value is passed on, not just the index that was tested.
    Tilemap_DrawTile(view, tileset, data, frame, x, y, SelfDepth(self));
}

void F_DrawTilemap(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "draw_tilemap")) return;
    // ElementArg compares the kind, so the id of a sprite or tile element is reported in the same
    // way as an unknown id.
    auto* tilemap = ElementArg<CLayerTilemapElement>(args);
    if (!tilemap) {
        DebugConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    // Tested before the view is read or anything is drawn, so a tilemap without cells does not
    // reach Render_DrawTilemap.
    if (!tilemap->cells) {
        Error_Runtime("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    int32_t view[4];
    CurrentView(view);
    // The element is dereferenced here, which the null test above makes valid. The position comes
    // from the script's arguments and the depth from the caller, 0 when the caller is not an
    // instance.
    Render_DrawTilemap(view, nullptr, *tilemap, x, y, SelfDepth(self));
}
