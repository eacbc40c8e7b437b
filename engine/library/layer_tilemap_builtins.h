// The tilemap built-ins of the layer family (layer_tilemap_*, tilemap_*), the tile-data built-ins
// (tile_get_*, tile_set_*) and the tile-set queries (tileset_get_texture, tileset_get_uvs,
// tileset_get_name). Layer_RegisterFunctions registers them in the family's order.
//
// Tile indices come from cells that scripts set: a tile index is checked against its tile set's tile
// count before anything looks it up, and layer_tilemap_create refuses negative sizes.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

#define DOREVU_TILEMAP_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_TILEMAP_BUILTIN(F_LayerTilemapGetId);
DOREVU_TILEMAP_BUILTIN(F_LayerTilemapExists);
DOREVU_TILEMAP_BUILTIN(F_LayerTilemapCreate);
DOREVU_TILEMAP_BUILTIN(F_LayerTilemapDestroy);
DOREVU_TILEMAP_BUILTIN(F_TilemapTileset);
DOREVU_TILEMAP_BUILTIN(F_TilemapX);
DOREVU_TILEMAP_BUILTIN(F_TilemapY);
DOREVU_TILEMAP_BUILTIN(F_TilemapSet);
DOREVU_TILEMAP_BUILTIN(F_TilemapSetAtPixel);
DOREVU_TILEMAP_BUILTIN(F_TilesetGetTexture);
DOREVU_TILEMAP_BUILTIN(F_TilesetGetUvs);
DOREVU_TILEMAP_BUILTIN(F_TilesetGetName);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileset);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileWidth);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetTileHeight);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetWidth);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetHeight);
DOREVU_TILEMAP_BUILTIN(F_TilemapSetWidth);
DOREVU_TILEMAP_BUILTIN(F_TilemapSetHeight);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetX);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetY);
DOREVU_TILEMAP_BUILTIN(F_TilemapGet);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetAtPixel);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetCellXAtPixel);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetCellYAtPixel);
DOREVU_TILEMAP_BUILTIN(F_TilemapClear);
DOREVU_TILEMAP_BUILTIN(F_TilemapSetGlobalMask);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetGlobalMask);
DOREVU_TILEMAP_BUILTIN(F_TilemapSetMask);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetMask);
DOREVU_TILEMAP_BUILTIN(F_TilemapGetFrame);
DOREVU_TILEMAP_BUILTIN(F_TileSetEmpty);
DOREVU_TILEMAP_BUILTIN(F_TileSetIndex);
DOREVU_TILEMAP_BUILTIN(F_TileSetFlip);
DOREVU_TILEMAP_BUILTIN(F_TileSetMirror);
DOREVU_TILEMAP_BUILTIN(F_TileSetRotate);
DOREVU_TILEMAP_BUILTIN(F_TileGetEmpty);
DOREVU_TILEMAP_BUILTIN(F_TileGetIndex);
DOREVU_TILEMAP_BUILTIN(F_TileGetFlip);
DOREVU_TILEMAP_BUILTIN(F_TileGetMirror);
DOREVU_TILEMAP_BUILTIN(F_TileGetRotate);

#undef DOREVU_TILEMAP_BUILTIN
