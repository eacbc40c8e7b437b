// The game data's object and room chunks (OBJT, ROOM) and what the world takes from the header.
//
// OBJT body: u32 count N, then N u32 file offsets of object entries (0: no object at that index).
// Entry: +0 name, +4 sprite, +8 visible, +12 solid, +16 depth, +20 persistent, +24 parent, +28 mask,
// then (format 6 and up) the physics block: +32 uses physics, +36 sensor, +40 shape, +44 density,
// +48 restitution, +52 group, +56 linear and +60 angular damping, +64 vertex count V, and from format 9
// +68 friction, +72 awake, +76 kinematic, then V (x, y) float pairs; then the event lists: u32 count T
// and T offsets, one per event type, each at a u32 count M and M offsets of event entries {subtype,
// action count, offset of the first action}; the action's u32 at +32 is the handler's code id.
//
// ROOM body: u32 count n, n offsets of room records (0: empty index). Record: +0 name, +4 caption,
// +8 width, +12 height, +16 speed, +20 persistent, +24 colour, +28 show colour, +32 creation code id,
// +36 u16 flags (bit 0 views, bit 1 view clear, bit 2 no display clear), +38 u16 level, +40/+44/+48/+52
// offsets of the background, view, instance and tile lists (each a u32 count and that many entry
// offsets), +56 physics, +76/+80 gravity, +84 pixels to metres, +88 layers (read from level 2 on,
// engine/world/room_layers.h), +92 sequences. Background
// entry (40 bytes): visible, foreground, background, x, y, tiled h/v, speed h/v, stretch. View entry (56
// bytes): enabled, view x/y/w/h, port x/y/w/h, border h/v, speed h/v, followed object. Instance entry
// (48 bytes): x, y, object, id, creation code, xscale, yscale, image speed, image index, colour, angle,
// pre-create code. Tile entry (48 bytes): x, y, background, source left/top, width, height, depth, id,
// xscale, yscale, colour.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

bool Object_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
bool Room_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Whether Room_Load reads each room's layers (on by default). A program that never enters a room (the
// program runner) turns it off for its load: its rooms then have no layers, their layer records are not
// read (nor checked), and the layer pools, filled when the first layers are read, stay empty.
void Room_SetLoadsLayers(bool loads);
// Preparation steps after loading (they log and succeed).
bool Object_Prepare();
bool Room_Prepare();
// At the start of the chunk pass: empty object and room tables.
void WorldChunks_Begin();
// After the chunk pass: the global object container (made when missing), the room order, the last instance id, version-2 mode, the object model and
// the game speed from the header.
void WorldChunks_ApplyHeader();
// Frees both tables.
void WorldChunks_Free();
