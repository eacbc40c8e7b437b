// Tile cells and the tilemap element's own operations.
//
// A tile cell is a 32-bit word:
//   bits 0-18   tile index into the tile set; index 0 is the empty tile and is never drawn
//   bits 19-27  no meaning; carried unchanged
//   bit 28      mirror (left to right)
//   bit 29      flip (top to bottom)
//   bit 30      rotate (a quarter turn)
//   bit 31      no meaning; removed by the default masks before drawing
//
// A tilemap draws its cells ANDed with its effective mask: its own mask AND the program-wide mask
// g_TilemapGlobalMask (engine/world/layer_pools.h). Reading and clearing cells ignore both masks.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"

inline constexpr uint32_t kTileIndexMask = 0x0007FFFFu;
inline constexpr uint32_t kTileFlagsMask = 0xFFF80000u; // everything but the index
inline constexpr uint32_t kTileMirrorBit = 0x10000000u;
inline constexpr uint32_t kTileFlipBit = 0x20000000u;
inline constexpr uint32_t kTileRotateBit = 0x40000000u;
inline constexpr uint32_t kTileDefaultMask = 0x7FFFFFFFu;

constexpr uint32_t TileCell_Index(uint32_t cell) { return cell & kTileIndexMask; }
constexpr bool TileCell_IsEmpty(uint32_t cell) { return (cell & kTileIndexMask) == 0; }
constexpr bool TileCell_Mirror(uint32_t cell) { return (cell & kTileMirrorBit) != 0; }
constexpr bool TileCell_Flip(uint32_t cell) { return (cell & kTileFlipBit) != 0; }
constexpr bool TileCell_Rotate(uint32_t cell) { return (cell & kTileRotateBit) != 0; }
// The index is not masked: bits of the index above bit 18 reach the flag bits.
constexpr uint32_t TileCell_SetIndex(uint32_t cell, uint32_t index) { return (cell & kTileFlagsMask) | index; }
constexpr uint32_t TileCell_SetEmpty(uint32_t cell) { return cell & kTileFlagsMask; }
constexpr uint32_t TileCell_SetBit(uint32_t cell, uint32_t bit, bool on) { return on ? (cell | bit) : (cell & ~bit); }

// The tilemap's mask AND the global mask.
inline uint32_t Tilemap_EffectiveMask(const CLayerTilemapElement& tilemap) {
    return tilemap.mask & g_TilemapGlobalMask;
}

// Gives the tilemap a zero-filled block of width x height cells of its own (none for 0 cells) and sets
// its size; an old block is given back unless it lies in the game data. False, nothing changed, for a
// negative size or a block that cannot be had.
bool Tilemap_SetCells(CLayerTilemapElement* tilemap, int32_t width, int32_t height);
// Resizes keeping the overlapping cells at their (column, row); cells outside the overlap are 0. The
// same size changes nothing; sizes below 1 become 1.
void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);

// The cell under a room position, for a tile set of that tile size: false (outside the map) when the
// position lies left of or above the map's origin (its x, y plus the layer's) or at or beyond its
// width x tile width, height x tile height. The cell is not clamped.
bool Tilemap_PixelToCell(const CLayerTilemapElement& tilemap, const CLayer& layer, int32_t tileWidth,
                         int32_t tileHeight, float x, float y, int32_t* cellX, int32_t* cellY);
