// A room's layers as a whole: built from the game data's layer records, copied from a resource room
// into a running room, given their run-time data at room start and released at room end, freed with
// the room, and kept in saved room states.
//
// Layer records of the game data (all integers little-endian 32-bit; offsets are file offsets, 0 none):
//
//   layer list: count, then count offsets of layer records (each non-zero).
//   layer record: +0 name, +4 id, +8 type (1 background, 2 instances, 3 assets, 4 tilemap; any other
//     type: no elements), +12 depth, +16 x, +20 y, +24 hspeed, +28 vspeed (floats), +32 visible, then:
//     type 1: +36 visible, +40 foreground, +44 sprite, +48 htiled, +52 vtiled, +56 stretch, +60 colour
//       (blend in the low 24 bits, alpha in the top byte), +64 image index, +68 animation speed
//       (floats), +72 speed type;
//     type 2: +36 count, then count instance ids;
//     type 3: +36 legacy tile list, +40 sprite list, +44 sequence list (each 0 or a count and that many
//       record offsets); a legacy tile record is 48 bytes {x, y, background, source left, source top,
//       width, height, depth, tile id, xscale, yscale, colour}; sprite and sequence records are 44 bytes
//       {name, sprite or sequence, x, y, xscale, yscale, colour, animation speed or speed scale, speed
//       type, image index or head position, rotation};
//     type 4: +36 tile set, +40 width, +44 height in cells, +48 width x height cell words.
//
// Every offset, count and text is checked against the file: a record that does not lie inside it fails
// the load. A tilemap's cells are used in place (writes go to the loaded data) when they lie on a
// 4-byte boundary of the file, and copied otherwise.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CLayer;
class CRoom;
class IBuffer;

// Builds a resource room's layers from the layer list at file offset `list` of the loaded game data
// (`file`, `size` bytes, which outlives the room). True for a null room or a list offset of 0 (no
// layers); false with a line in `error` when a record does not lie inside the file.
bool Room_LoadLayers(CRoom* room, uint8_t* file, size_t size, uint32_t list, std::string* error);
// Replaces the room's layers by copies of the source's, keeping element ids and names.
void Room_CopyLayers(CRoom* room, const CRoom* source);
// Room start (version-2 mode only): makes the run-time data of every element not built yet (binds
// instance elements, builds legacy tile blocks, creates sequence instances), puts every live instance
// of the room on a layer and sorts the deactivated ones to the ends of their layers.
void Layer_BuildRoomElements(CRoom* room);
// Room end: releases the run-time data of every built element (instances leave their layers, tile
// blocks and sequence instances go) and drops the shared layer-script instance. The elements stay.
void Room_ReleaseLayerData(CRoom* room);
// Removes every element and layer (instances are not destroyed) and frees the three maps' slots.
void Room_FreeLayers(CRoom* room);

// A layer in a saved room state: id, name, depth, position and speeds, visibility, the automatic
// flag, both scripts (-1 for a method value), the shader, then its background, tilemap, sprite and tile
// elements, each kind as a count and the records in list order. Instance elements, legacy tile lists,
// particle systems and sequences are not kept.
void Layer_WriteState(const CLayer* layer, IBuffer* buffer);
// Reads one layer block into the room: a new layer with new element ids; the elements' run-time data
// is made when the room is the current room. Counts and sizes that the rest of the buffer cannot hold
// end the block early.
void Layer_ReadState(CRoom* room, IBuffer* buffer);
