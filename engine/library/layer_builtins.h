// The layer family of built-ins: layers of the target room found by name or id, created, destroyed,
// moved, scrolled, shown and hidden; their shaders and begin and end scripts; their elements listed
// and moved between layers; instances put on layers and activated or deactivated by layer; the target
// room the family acts on; the forced drawing depth of every layer.
//
// The family also registers the background-element built-ins (engine/library/layer_background_builtins.h),
// the tilemap, tile-data and tile-set built-ins (engine/library/layer_tilemap_builtins.h), and the
// sprite-element and tile-element built-ins with draw_tile and draw_tilemap
// (engine/library/layer_sprite_tile_builtins.h) and the sequence-element built-ins
// (engine/library/layer_sequence_builtins.h).
//
// Main thread only.
#pragma once

// Appends the family's 183 built-ins to the built-in table in its fixed order.
void Layer_RegisterFunctions();
