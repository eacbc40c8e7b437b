/*
 * Gives scripts access to the tilemap elements of the target room and to the bit fields of single
 * tile words. An element built-in resolves its id through TilemapArg on each call and then reads
 * or writes that element in place, so no pointer is kept between calls. Cells are 32-bit words in
 * one row-major array of width times height entries. The pixel built-ins must pass FindPixelCell
 * before ClampedCell may be used, since that check proves cells and tile set exist. The tile-data
 * built-ins touch no room: they take a word as a number and return a number, which reaches a map
 * only when the script hands it to a write call.
 */
#include "engine/library/layer_tilemap_builtins.h"

#include <cstdint>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"
#include "engine/world/tilemap.h"

// The two object parameters stay unnamed because no body uses them. The header undefines its macro
// of the same name at its end, so this definition does not clash with it.
#define DOREVU_TILEMAP_BUILTIN(name) \
    void name(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args)

namespace {

// ---- Shared rules -----------------------------------------------------------------------------------
// Preset first, then the exact argument count (a runtime error), then the target room. A missing room,
// layer or element leaves the preset; lines that end in a line break go to the debug console only.

bool CheckCount(int argc, int expected, const char* name) {
    // A false return means the error is already raised. Callers must then return before touching
    // args, because an index beyond argc may not exist.
    if (argc == expected) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// A word with bit 31 set stays positive: 0x80000000 becomes 2147483648. A double holds each 32-bit
// value exactly, so nothing is lost.
void SetUnsigned(RValue& result, uint32_t word) { RValue_SetReal(&result, static_cast<double>(word)); }
// The same word read as signed: 0x80000000 becomes -2147483648. The tile-data setters return their
// words this way, while cell and mask getters use SetUnsigned.
void SetSigned(RValue& result, uint32_t word) { RValue_SetReal(&result, static_cast<int32_t>(word)); }

// A layer argument of the target room: a name when it is a string (any letter case), else an id.
CLayer* LayerArg(CRoom* room, RValue* args, int index) {
    if (!room) return nullptr;
    // The kind of the value decides, not its text: the string "12" is looked up as a layer name,
    // the number 12 as a layer id.
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

// The tilemap an element argument names in the target room; null for none or another kind. With
// `needLayer` an element without a layer counts as not found.
CLayerTilemapElement* TilemapArg(RValue* args, int index, CLayer** layerOut = nullptr, bool needLayer = false) {
    // The room is asked for on each call, so the same id can resolve differently after the script
    // changes the target room.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return nullptr;
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, index), &layer);
    // The kind must be tested before the static_cast below, because ids of other element kinds
    // come through the same lookup.
    if (!element || element->kind != kLayerElementTilemap) return nullptr;
    if (needLayer && !layer) return nullptr;
    // Written on success only; after a null return the caller's variable still has its old value.
    if (layerOut) *layerOut = layer;
    return static_cast<CLayerTilemapElement*>(element);
}

// The tilemap's tile set; null, with the runtime error "<name>() - could not find tileset for this
// map<end>", when its index names none.
CBackground* TileSetOf(const CLayerTilemapElement& tilemap, const char* name, const char* end = "") {
    // The tilemap stores an index, not a pointer, so a bad index set earlier shows up here, at the
    // time of use.
    CBackground* set = Background_Data(tilemap.tileset);
    if (!set) Error_Runtime("%s() - could not find tileset for this map%s", name, end);
    return set;
}

// The index check of a write: the tile data under the tilemap's effective mask must name a tile of the
// tile set.
bool IndexFits(const CLayerTilemapElement& tilemap, const CBackground& set, uint32_t data) {
    // The mask takes part in the check only; callers store the data word unmasked. With 64 tiles,
    // indices 0 to 63 pass and 64 is refused.
    const uint32_t index = TileCell_Index(data & Tilemap_EffectiveMask(tilemap));
    // The count must be tested as positive before the cast, since a count of -1 would turn into
    // 4294967295 and let nearly every index through.
    return set.tileCount > 0 && index < static_cast<uint32_t>(set.tileCount);
}

// The cell under the room position of arguments xIndex and xIndex + 1, for the pixel built-ins: the
// tilemap (on a layer), its cells and its tile set must exist; null cells and a missing tile set are
// runtime errors. False, leaving the preset, when any is missing or the position lies outside the map.
struct PixelCell {
    // The pointers are borrowed from the room and the tile set table. They are usable once
    // FindPixelCell has returned true, and only for the duration of the built-in.
    CLayerTilemapElement* tilemap = nullptr;
    const CBackground* set = nullptr;
    int32_t cx = 0, cy = 0;
};

bool FindPixelCell(RValue* args, int xIndex, const char* name, const char* errorEnd, PixelCell* out) {
    CLayer* layer = nullptr;
    // A layer is required here because it is dereferenced for Tilemap_PixelToCell further down.
    out->tilemap = TilemapArg(args, 0, &layer, true);
    if (!out->tilemap) {
        DebugConsole->Output("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    // Tested before the tile set, so a map without cells reports this error even when its tile set
    // is missing too.
    if (!out->tilemap->cells) {
        Error_Runtime("%s() - tilemap element corrupted%s", name, errorEnd);
        return false;
    }
    out->set = TileSetOf(*out->tilemap, name, errorEnd);
    if (!out->set) return false;
    const float x = Arg_GetFloat(args, xIndex);
    const float y = Arg_GetFloat(args, xIndex + 1);
    // The cell depends on the tile size of the tile set, which is why a missing tile set is fatal
    // here. A false return for a position outside the map raises no message.
    return Tilemap_PixelToCell(*out->tilemap, *layer, out->set->tileWidth, out->set->tileHeight, x, y, &out->cx,
                               &out->cy);
}

// The clamped cell word a pixel position names.
uint32_t& ClampedCell(const PixelCell& p) {
    // Returns a reference into the cell array, so the same helper serves reading and assignment.
    // The reference must not be held across a resize.
    const CLayerTilemapElement& t = *p.tilemap;
    // With a width of 10, a column of 10 becomes 9 and a column of -1 becomes 0. This needs a
    // width and height of at least 1, or the upper bound itself would be -1.
    const int32_t cx = p.cx < 0 ? 0 : (p.cx >= t.width ? t.width - 1 : p.cx);
    const int32_t cy = p.cy < 0 ? 0 : (p.cy >= t.height ? t.height - 1 : p.cy);
    // Row-major index: column 3 of row 2 in a map 10 wide is 2 * 10 + 3 = 23. Widening to size_t
    // before multiplying keeps large maps from overflowing 32-bit arithmetic.
    return t.cells[static_cast<size_t>(cy) * static_cast<size_t>(t.width) + static_cast<size_t>(cx)];
}

// A setter of one tilemap field: silent when the tilemap is missing.
template <typename Apply>
void SetField(RValue& result, int argc, RValue* args, const char* name, Apply apply) {
    // The result stays -1 after a successful write as well, so a script can't tell from it whether
    // the tilemap existed. The callback reads the new value itself from argument 1.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, name)) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) apply(*t, args);
}

// A getter of one tilemap field: silent when the tilemap is missing.
template <typename Read>
void GetField(RValue& result, int argc, RValue* args, const char* name, Read read) {
    // For x and y, -1 can also be a genuine value, so it does not prove that the tilemap is
    // missing.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, name)) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) RValue_SetReal(&result, read(*t));
}

// The tile-data built-ins read a tile cell from a number (truncated toward zero).
uint32_t DataArg(RValue* args, int index) { return static_cast<uint32_t>(Arg_GetInt32(args, index)); }

void TileGetBit(RValue& result, int argc, RValue* args, const char* countText, uint32_t bit) {
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        // The caller supplies the whole message, and passing it through "%s" keeps a percent sign
        // in it from being read as a format.
        Error_Runtime("%s", countText);
        return;
    }
    // Comparing with 0 reduces the masked word to exactly 1 or 0, whatever the position of the
    // bit.
    RValue_SetReal(&result, (DataArg(args, 0) & bit) != 0 ? 1 : 0);
}

void TileSetBit(RValue& result, int argc, RValue* args, const char* name, uint32_t bit) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, name)) return;
    const uint32_t data = DataArg(args, 0);
    // The switch is a number compared with one half: 1 and 0.6 set the bit, while 0.5, 0 and
    // negative numbers clear it.
    const bool on = Arg_GetFloat(args, 1) > 0.5f;
    SetSigned(result, TileCell_SetBit(data, bit, on));
}

} // namespace

// ---- Tilemap elements ------------------------------------------------------------------------------------

DOREVU_TILEMAP_BUILTIN(F_LayerTilemapGetId) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_tilemap_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        DebugConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The layer's name serves as the search key below, so a layer without one has no answer and
    // keeps -1.
    if (!layer->name) return;
    // Finds the element that carries the same name as its layer. A tilemap on the layer under a
    // different name is not returned, and neither is an element of another kind that has the name.
    CLayerElement* element = Layer_FindElementByName(layer, layer->name);
    if (element && element->kind == kLayerElementTilemap) RValue_SetReal(&result, element->id);
}

DOREVU_TILEMAP_BUILTIN(F_LayerTilemapExists) {
    // The preset is 0 instead of -1, so each failure path reads as "does not exist".
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 2, "layer_tilemap_exists")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        DebugConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    // Only the given layer's list is walked, so a tilemap that sits on another layer gives 0 even
    // though its id is valid in the room.
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        if (e->id != id) continue;
        // The first element with the id settles the answer; if it is of another kind the result is
        // 0 and the walk ends.
        RValue_SetReal(&result, e->kind == kLayerElementTilemap ? 1 : 0);
        return;
    }
}

DOREVU_TILEMAP_BUILTIN(F_LayerTilemapCreate) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Error_Runtime("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    const int32_t tileset = Arg_GetInt32(args, 3);
    const int32_t width = Arg_GetInt32(args, 4);
    const int32_t height = Arg_GetInt32(args, 5);
    // Zero is allowed, and the arguments are checked before an element is taken, so this exit has
    // nothing to give back.
    if (width < 0 || height < 0) {
        Error_Runtime("layer_tilemap_create() - the width and height must not be negative");
        return;
    }
    // From here until Layer_AddElement this function owns the element, and a failing exit has to
    // hand it back.
    CLayerTilemapElement* tilemap = Layer_TakeElementOf<CLayerTilemapElement>();
    if (!tilemap) return;
    if (!Tilemap_SetCells(tilemap, width, height)) {
        // The cells could not be set up and the element is in no layer yet, so without this call
        // it would be lost.
        Layer_GiveElement(tilemap);
        return;
    }
    // The fields are filled in before the element joins the layer, so it is never in the list half
    // set up.
    tilemap->tileset = tileset;
    tilemap->x = x;
    tilemap->y = y;
    // The value returned by Layer_AddElement becomes the script's id for the tilemap. The last
    // argument tells it whether the target room is the one currently running.
    RValue_SetReal(&result, Layer_AddElement(room, layer, tilemap, room == Room_GetCurrent()));
}

DOREVU_TILEMAP_BUILTIN(F_LayerTilemapDestroy) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_tilemap_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // The result stays -1 whether or not an element was removed.
    Layer_RemoveElementById(room, Arg_GetInt32(args, 0), true, false);
}

DOREVU_TILEMAP_BUILTIN(F_TilemapTileset) {
    // The index is stored as given and the cells keep their words; an index that names no tile set
    // is noticed only when a later call looks it up.
    SetField(result, argc, args, "tilemap_tileset",
             [](CLayerTilemapElement& t, RValue* a) { t.tileset = Arg_GetInt32(a, 1); });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapX) {
    SetField(result, argc, args, "tilemap_x", [](CLayerTilemapElement& t, RValue* a) { t.x = Arg_GetFloat(a, 1); });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapY) {
    SetField(result, argc, args, "tilemap_y", [](CLayerTilemapElement& t, RValue* a) { t.y = Arg_GetFloat(a, 1); });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapSetWidth) {
    // The other dimension is passed on unchanged. Width and height must change through
    // Tilemap_Resize and not by assignment, because width is the row stride of the cell array and
    // both bound each access.
    SetField(result, argc, args, "tilemap_set_width",
             [](CLayerTilemapElement& t, RValue* a) { Tilemap_Resize(&t, Arg_GetInt32(a, 1), t.height); });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapSetHeight) {
    SetField(result, argc, args, "tilemap_set_height",
             [](CLayerTilemapElement& t, RValue* a) { Tilemap_Resize(&t, t.width, Arg_GetInt32(a, 1)); });
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileset) {
    GetField(result, argc, args, "tilemap_get_tileset", [](const CLayerTilemapElement& t) { return t.tileset; });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapGetWidth) {
    GetField(result, argc, args, "tilemap_get_width", [](const CLayerTilemapElement& t) { return t.width; });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapGetHeight) {
    GetField(result, argc, args, "tilemap_get_height", [](const CLayerTilemapElement& t) { return t.height; });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapGetX) {
    // The position is stored as a float and widened on return, so a script that set 0.1 reads back
    // about 0.1000000015.
    GetField(result, argc, args, "tilemap_get_x", [](const CLayerTilemapElement& t) { return t.x; });
}
DOREVU_TILEMAP_BUILTIN(F_TilemapGetY) {
    GetField(result, argc, args, "tilemap_get_y", [](const CLayerTilemapElement& t) { return t.y; });
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetFrame) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "tilemap_get_frame")) return;
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) RValue_SetReal(&result, t->frame);
    else DebugConsole->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
}

namespace {

// The tile size belongs to the tile set, not to the tilemap. A missing tilemap is silent, a
// missing tile set raises the runtime error, and both leave -1.
void TileSize(RValue& result, int argc, RValue* args, const char* name, bool width) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, name)) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (!t) return;
    if (const CBackground* set = TileSetOf(*t, name)) RValue_SetReal(&result, width ? set->tileWidth : set->tileHeight);
}

} // namespace

DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileWidth) { TileSize(result, argc, args, "tilemap_get_tile_width", true); }
DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileHeight) { TileSize(result, argc, args, "tilemap_get_tile_height", false); }

// ---- Masks ---------------------------------------------------------------------------------------------

DOREVU_TILEMAP_BUILTIN(F_TilemapSetMask) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "tilemap_set_mask")) return;
    // Only the mask changes; the cell words stay as they are, so restoring the old mask brings
    // back the old view of the map.
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) t->mask = Arg_GetUint32(args, 1);
    else DebugConsole->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetMask) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "tilemap_get_mask")) return;
    // Unsigned output keeps a mask with all bits set at 4294967295, distinct from the -1 that
    // reports a missing tilemap.
    if (CLayerTilemapElement* t = TilemapArg(args, 0)) SetUnsigned(result, t->mask);
    else DebugConsole->Output("tilemap_get_mask() - couldn't find specified tilemap\n");
}

DOREVU_TILEMAP_BUILTIN(F_TilemapSetGlobalMask) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "tilemap_set_global_mask")) return;
    // This mask belongs to no room or element, so neither a target room nor an id is needed.
    g_TilemapGlobalMask = Arg_GetUint32(args, 0);
}

// Takes any number of arguments.
DOREVU_TILEMAP_BUILTIN(F_TilemapGetGlobalMask) { SetUnsigned(result, g_TilemapGlobalMask); }

// ---- Cells ---------------------------------------------------------------------------------------------

DOREVU_TILEMAP_BUILTIN(F_TilemapGet) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "tilemap_get")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (!t) {
        DebugConsole->Output("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Error_Runtime("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = Arg_GetInt32(args, 1);
    const int32_t cy = Arg_GetInt32(args, 2);
    // Cell coordinates are not clamped, unlike in the pixel built-ins. A width of 10 accepts
    // columns 0 to 9, and outside it -1 remains, which no cell can produce because cells go out
    // unsigned.
    if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height) return;
    SetUnsigned(result, t->cells[static_cast<size_t>(cy) * static_cast<size_t>(t->width) + static_cast<size_t>(cx)]);
}

DOREVU_TILEMAP_BUILTIN(F_TilemapSet) {
    // The result turns true only after the cell has been written, so each early return reports a
    // failed write.
    RValue_SetBool(&result, false);
    if (argc != 4) {
        Error_Runtime("tilemap_set() - wrong number of arguments\n");
        return;
    }
    CLayerTilemapElement* t = TilemapArg(args, 0);
    if (!t) {
        DebugConsole->Output("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        DebugConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // The data is argument 1, so the column and row come in arguments 2 and 3, one place later
    // than in tilemap_get.
    const int32_t cx = Arg_GetInt32(args, 2);
    const int32_t cy = Arg_GetInt32(args, 3);
    if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height) return;
    const uint32_t data = DataArg(args, 1);
    // Without a tile set there is nothing to check against.
    if (const CBackground* set = Background_Data(t->tileset); set && !IndexFits(*t, *set, data)) {
        DebugConsole->Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The word is stored whole, including bits that the mask hid during the index check.
    t->cells[static_cast<size_t>(cy) * static_cast<size_t>(t->width) + static_cast<size_t>(cx)] = data;
    RValue_SetBool(&result, true);
}

DOREVU_TILEMAP_BUILTIN(F_TilemapClear) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* t = TilemapArg(args, 0, nullptr, true);
    if (!t) return;
    if (!t->cells) {
        Error_Runtime("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t data = DataArg(args, 1);
    // Multiplied as size_t because a map of 50000 by 50000 has 2500000000 cells, more than a
    // 32-bit int can count. A map without cells never gets here.
    const size_t cells = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    for (size_t i = 0; i < cells; ++i) t->cells[i] = data;
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetAtPixel) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "tilemap_get_at_pixel")) return;
    PixelCell p;
    if (FindPixelCell(args, 1, "tilemap_get_at_pixel", "", &p)) SetUnsigned(result, ClampedCell(p));
}

DOREVU_TILEMAP_BUILTIN(F_TilemapSetAtPixel) {
    RValue_SetBool(&result, false);
    if (!CheckCount(argc, 4, "tilemap_set_at_pixel")) return;
    PixelCell p;
    // The position starts at argument 2 because argument 1 is the data. The "\n" is appended to
    // the runtime errors raised inside.
    if (!FindPixelCell(args, 2, "tilemap_set_at_pixel", "\n", &p)) return;
    const uint32_t data = DataArg(args, 1);
    // The tile set is known to exist here, so the index check can't be skipped as it is in
    // tilemap_set for a map without one.
    if (!IndexFits(*p.tilemap, *p.set, data)) {
        DebugConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    ClampedCell(p) = data;
    RValue_SetBool(&result, true);
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetCellXAtPixel) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "tilemap_get_cell_x_at_pixel")) return;
    PixelCell p;
    // Returns the column as Tilemap_PixelToCell computed it, without the clamping that ClampedCell
    // applies when a cell is accessed.
    if (FindPixelCell(args, 1, "tilemap_get_cell_x_at_pixel", "", &p)) RValue_SetReal(&result, p.cx);
}

DOREVU_TILEMAP_BUILTIN(F_TilemapGetCellYAtPixel) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "tilemap_get_cell_y_at_pixel")) return;
    PixelCell p;
    if (FindPixelCell(args, 1, "tilemap_get_cell_y_at_pixel", "", &p)) RValue_SetReal(&result, p.cy);
}

// ---- Tile data -----------------------------------------------------------------------------------------

DOREVU_TILEMAP_BUILTIN(F_TileGetIndex) {
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        Error_Runtime("tilemap_tile_get_index() - wrong number of arguments");
        return;
    }
    RValue_SetReal(&result, TileCell_Index(DataArg(args, 0)));
}

DOREVU_TILEMAP_BUILTIN(F_TileGetEmpty) {
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        Error_Runtime("tilemap_tile_get_empty() - wrong number of arguments");
        return;
    }
    RValue_SetReal(&result, TileCell_IsEmpty(DataArg(args, 0)) ? 1 : 0);
}

DOREVU_TILEMAP_BUILTIN(F_TileGetMirror) {
    TileGetBit(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments", kTileMirrorBit);
}
DOREVU_TILEMAP_BUILTIN(F_TileGetFlip) {
    TileGetBit(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments", kTileFlipBit);
}
DOREVU_TILEMAP_BUILTIN(F_TileGetRotate) {
    TileGetBit(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments", kTileRotateBit);
}

DOREVU_TILEMAP_BUILTIN(F_TileSetIndex) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "tile_set_index")) return;
    const uint32_t data = DataArg(args, 0);
    // The index isn't compared with a tile count, since a bare word belongs to no tile set; that
    // check happens when tilemap_set or tilemap_set_at_pixel stores it.
    SetSigned(result, TileCell_SetIndex(data, DataArg(args, 1)));
}

DOREVU_TILEMAP_BUILTIN(F_TileSetEmpty) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "tile_set_empty")) return;
    SetSigned(result, TileCell_SetEmpty(DataArg(args, 0)));
}

DOREVU_TILEMAP_BUILTIN(F_TileSetMirror) { TileSetBit(result, argc, args, "tile_set_mirror", kTileMirrorBit); }
DOREVU_TILEMAP_BUILTIN(F_TileSetFlip) { TileSetBit(result, argc, args, "tile_set_flip", kTileFlipBit); }
DOREVU_TILEMAP_BUILTIN(F_TileSetRotate) { TileSetBit(result, argc, args, "tile_set_rotate", kTileRotateBit); }

// ---- Tile sets -----------------------------------------------------------------------------------------

namespace {

// Null means that an error has been raised already, so callers only return and leave their preset.
const CBackground* TileSetArg(int argc, RValue* args, const char* name) {
    if (!CheckCount(argc, 1, name)) return nullptr;
    const CBackground* set = Background_Data(Arg_GetInt32(args, 0));
    if (!set) Error_Runtime("Trying to get texture from non-existing background.");
    return set;
}

} // namespace

DOREVU_TILEMAP_BUILTIN(F_TilesetGetTexture) {
    RValue_SetReal(&result, -1);
    const CBackground* set = TileSetArg(argc, args, "tileset_get_texture");
    if (!set) return;
    const int64_t texture = set->GetTexture();
    // The fields are written directly below, so whatever the value holds must be released first.
    result.Free();
    result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(texture));
    result.flags = 0;
    // The texture goes out as a pointer value and not as a number, so scripts can pass it on but
    // shouldn't calculate with it.
    result.kind = VALUE_PTR;
}

DOREVU_TILEMAP_BUILTIN(F_TilesetGetUvs) {
    RValue_SetReal(&result, -1);
    const CBackground* set = TileSetArg(argc, args, "tileset_get_uvs");
    if (!set) return;
    const int64_t handle = set->GetTexture();
    const auto asId = static_cast<int32_t>(handle);
    // A handle of -1, or one whose low 32 bits fall between 0 and the table count inclusive, is
    // not looked up. With a count of 100, handle 100 gives a null entry and 101 is searched for.
    const TexturePageEntry* e =
        handle == -1 || (asId >= 0 && asId <= TexturePageTable_Count()) ? nullptr : TextureHandle_Find(handle);
    double uvs[8];
    // Called for a null entry as well, so the script receives an array of eight numbers in either
    // case.
    TextureEntry_ScriptUvs(e, uvs);
    Array_SetRealsResult(result, uvs, 8);
}

DOREVU_TILEMAP_BUILTIN(F_TilesetGetName) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "tileset_get_name")) return;
    // The index is passed on unchecked, and no runtime error is raised here for an index that
    // names no tile set.
    RValue_SetString(&result, Background_GetName(Arg_GetInt32(args, 0)));
}
