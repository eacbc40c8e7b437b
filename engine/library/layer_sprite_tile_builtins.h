// The built-ins of sprite elements (`layer_sprite_*`) and of single tile elements (`layer_tile_*`) of
// the layer family. Layer_RegisterFunctions registers them in their places of the family.
//
// Every one presets its result, checks its argument count, then works on the target room
// (Layer_GetTargetRoom); a missing room, layer or element leaves the preset (or, for the getters, the
// getter's default) and is silent, except where a function below says otherwise.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

// ---- sprite elements ---------------------------------------------------------------------------------
void F_LayerSpriteGetId(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// A missing layer raises "layer_sprite_create() - could not find specified layer in current room\n".
void F_LayerSpriteCreate(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteDestroy(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteChange(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteIndex(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteSpeed(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteXScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteYScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteAngle(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteBlend(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteAlpha(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteX(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteY(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetSprite(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetIndex(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetSpeed(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetXScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetYScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetAngle(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetBlend(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetAlpha(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetX(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerSpriteGetY(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// ---- tile elements -----------------------------------------------------------------------------------
// One argument (element): 1 when the room has an element with that id, of any kind; two (layer,
// element): 1 when that layer holds the id as a tile element. Any other count raises
// "layer_tile_exists() - takes one or two parameters".
void F_LayerTileExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// A missing layer prints "layer_tile_create() - could not find specified layer in current room\n" on the
// debug console and leaves -1, without an error.
void F_LayerTileCreate(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileDestroy(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileChange(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileXScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileYScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileBlend(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileAlpha(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileX(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileY(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileRegion(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileVisible(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetSprite(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetXScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetYScale(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetBlend(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetAlpha(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetX(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetY(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// A new array of four reals: left, top, width, height.
void F_LayerTileGetRegion(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_LayerTileGetVisible(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// ---- drawing tiles and tilemaps ----------------------------------------------------------------------
// (tile set, tile data, frame, x, y): the tile at the calling instance's depth. A missing tile set
// prints "draw_tile() - couldn't find specified tilemap\n", an index not below the tile count
// "draw_tile() - tile index outside tile set count\n".
void F_DrawTile(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// (tilemap element, x, y): the whole tilemap with its top-left corner at (x, y), no layer offset, at the
// calling instance's depth. A missing element or one of another kind prints
// "draw_tilemap() - couldn't find specified tilemap\n"; one without cells raises
// "draw_tilemap() - tilemap element corrupted".
void F_DrawTilemap(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
