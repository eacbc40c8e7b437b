#include "engine/library/layer_builtins.h"

#include <iterator>
#include <cstdint>

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

namespace {

// ---- Built-ins of element kinds that come later ------------------------------------------------------
// Backgrounds, sprites, tilemaps and tile data, tiles and sequences (with draw_tile, draw_tilemap and
// the tile-set queries): each raises "<name> is not available yet" until its element kind is built.

// The message names the built-in being called, so a second name of the same first form reports itself.
void F_NotAvailableYet(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    Error_Runtime("%s is not available yet", Builtin_GetCurrentName());
}

struct Registration {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

#define DOREVU_LATER(name, count) {name, F_NotAvailableYet, count}

// The family in its registration order.
const Registration kLayerFamily[] = {
    // Layers.
    DOREVU_LATER("layer_get_id", 1),
    DOREVU_LATER("layer_get_id_at_depth", 1),
    DOREVU_LATER("layer_get_depth", 1),
    DOREVU_LATER("layer_create", 2),
    DOREVU_LATER("layer_destroy", 1),
    DOREVU_LATER("layer_destroy_instances", 1),
    DOREVU_LATER("layer_add_instance", 2),
    DOREVU_LATER("layer_has_instance", 2),
    DOREVU_LATER("layer_set_visible", 2),
    DOREVU_LATER("layer_get_visible", 1),
    DOREVU_LATER("layer_exists", 1),
    DOREVU_LATER("layer_x", 2),
    DOREVU_LATER("layer_y", 2),
    DOREVU_LATER("layer_get_x", 1),
    DOREVU_LATER("layer_get_y", 1),
    DOREVU_LATER("layer_hspeed", 2),
    DOREVU_LATER("layer_vspeed", 2),
    DOREVU_LATER("layer_get_hspeed", 1),
    DOREVU_LATER("layer_get_vspeed", 1),
    DOREVU_LATER("layer_script_begin", 2),
    DOREVU_LATER("layer_script_end", 2),
    DOREVU_LATER("layer_shader", 2),
    DOREVU_LATER("layer_get_script_begin", 1),
    DOREVU_LATER("layer_get_script_end", 1),
    DOREVU_LATER("layer_get_shader", 1),
    DOREVU_LATER("layer_set_target_room", 1),
    DOREVU_LATER("layer_get_target_room", 0),
    DOREVU_LATER("layer_reset_target_room", 0),
    DOREVU_LATER("layer_get_all", 0),
    DOREVU_LATER("layer_get_all_elements", 1),
    DOREVU_LATER("layer_get_name", 1),
    DOREVU_LATER("layer_depth", 2),
    DOREVU_LATER("layer_get_element_layer", 1),
    DOREVU_LATER("layer_get_element_type", 1),
    DOREVU_LATER("layer_element_move", 2),
    DOREVU_LATER("layer_force_draw_depth", 2),
    DOREVU_LATER("layer_is_draw_depth_forced", 0),
    DOREVU_LATER("layer_get_forced_depth", 0),
    // Background elements; layer_background_change is a second name of layer_background_sprite.
    DOREVU_LATER("layer_background_get_id", 1),
    DOREVU_LATER("layer_background_exists", 2),
    DOREVU_LATER("layer_background_create", 2),
    DOREVU_LATER("layer_background_destroy", 1),
    DOREVU_LATER("layer_background_visible", 2),
    DOREVU_LATER("layer_background_change", 2),
    DOREVU_LATER("layer_background_sprite", 2),
    DOREVU_LATER("layer_background_htiled", 2),
    DOREVU_LATER("layer_background_vtiled", 2),
    DOREVU_LATER("layer_background_stretch", 2),
    DOREVU_LATER("layer_background_xscale", 2),
    DOREVU_LATER("layer_background_yscale", 2),
    DOREVU_LATER("layer_background_blend", 2),
    DOREVU_LATER("layer_background_alpha", 2),
    DOREVU_LATER("layer_background_index", 2),
    DOREVU_LATER("layer_background_speed", 2),
    DOREVU_LATER("layer_background_get_visible", 1),
    DOREVU_LATER("layer_background_get_sprite", 1),
    DOREVU_LATER("layer_background_get_htiled", 1),
    DOREVU_LATER("layer_background_get_vtiled", 1),
    DOREVU_LATER("layer_background_get_stretch", 1),
    DOREVU_LATER("layer_background_get_xscale", 1),
    DOREVU_LATER("layer_background_get_yscale", 1),
    DOREVU_LATER("layer_background_get_blend", 1),
    DOREVU_LATER("layer_background_get_alpha", 1),
    DOREVU_LATER("layer_background_get_index", 1),
    DOREVU_LATER("layer_background_get_speed", 1),
    // Sprite elements.
    DOREVU_LATER("layer_sprite_get_id", 2),
    DOREVU_LATER("layer_sprite_exists", 2),
    DOREVU_LATER("layer_sprite_create", 4),
    DOREVU_LATER("layer_sprite_destroy", 1),
    DOREVU_LATER("layer_sprite_change", 2),
    DOREVU_LATER("layer_sprite_index", 2),
    DOREVU_LATER("layer_sprite_speed", 2),
    DOREVU_LATER("layer_sprite_xscale", 2),
    DOREVU_LATER("layer_sprite_yscale", 2),
    DOREVU_LATER("layer_sprite_angle", 2),
    DOREVU_LATER("layer_sprite_blend", 2),
    DOREVU_LATER("layer_sprite_alpha", 2),
    DOREVU_LATER("layer_sprite_x", 2),
    DOREVU_LATER("layer_sprite_y", 2),
    DOREVU_LATER("layer_sprite_get_sprite", 1),
    DOREVU_LATER("layer_sprite_get_index", 1),
    DOREVU_LATER("layer_sprite_get_speed", 1),
    DOREVU_LATER("layer_sprite_get_xscale", 1),
    DOREVU_LATER("layer_sprite_get_yscale", 1),
    DOREVU_LATER("layer_sprite_get_angle", 1),
    DOREVU_LATER("layer_sprite_get_blend", 1),
    DOREVU_LATER("layer_sprite_get_alpha", 1),
    DOREVU_LATER("layer_sprite_get_x", 1),
    DOREVU_LATER("layer_sprite_get_y", 1),
    // Activation by layer.
    DOREVU_LATER("instance_activate_layer", 1),
    DOREVU_LATER("instance_deactivate_layer", 1),
    // Tilemap elements, the tile-set queries, the two drawing built-ins, masks and tile data.
    DOREVU_LATER("layer_tilemap_get_id", 1),
    DOREVU_LATER("layer_tilemap_exists", 2),
    DOREVU_LATER("layer_tilemap_create", 6),
    DOREVU_LATER("layer_tilemap_destroy", 1),
    DOREVU_LATER("tilemap_tileset", 2),
    DOREVU_LATER("tilemap_x", 2),
    DOREVU_LATER("tilemap_y", 2),
    DOREVU_LATER("tilemap_set", 4),
    DOREVU_LATER("tilemap_set_at_pixel", 4),
    DOREVU_LATER("tileset_get_texture", 1),
    DOREVU_LATER("tileset_get_uvs", 1),
    DOREVU_LATER("tileset_get_name", 1),
    DOREVU_LATER("tilemap_get_tileset", 1),
    DOREVU_LATER("tilemap_get_tile_width", 1),
    DOREVU_LATER("tilemap_get_tile_height", 1),
    DOREVU_LATER("tilemap_get_width", 1),
    DOREVU_LATER("tilemap_get_height", 1),
    DOREVU_LATER("tilemap_set_width", 2),
    DOREVU_LATER("tilemap_set_height", 2),
    DOREVU_LATER("tilemap_get_x", 1),
    DOREVU_LATER("tilemap_get_y", 1),
    DOREVU_LATER("tilemap_get", 3),
    DOREVU_LATER("tilemap_get_at_pixel", 3),
    DOREVU_LATER("tilemap_get_cell_x_at_pixel", 3),
    DOREVU_LATER("tilemap_get_cell_y_at_pixel", 3),
    DOREVU_LATER("tilemap_clear", 2),
    DOREVU_LATER("draw_tilemap", 3),
    DOREVU_LATER("draw_tile", 5),
    DOREVU_LATER("tilemap_set_global_mask", 1),
    DOREVU_LATER("tilemap_get_global_mask", 0),
    DOREVU_LATER("tilemap_set_mask", 2),
    DOREVU_LATER("tilemap_get_mask", 1),
    DOREVU_LATER("tilemap_get_frame", 1),
    DOREVU_LATER("tile_set_empty", 1),
    DOREVU_LATER("tile_set_index", 2),
    DOREVU_LATER("tile_set_flip", 2),
    DOREVU_LATER("tile_set_mirror", 2),
    DOREVU_LATER("tile_set_rotate", 2),
    DOREVU_LATER("tile_get_empty", 1),
    DOREVU_LATER("tile_get_index", 1),
    DOREVU_LATER("tile_get_flip", 1),
    DOREVU_LATER("tile_get_mirror", 1),
    DOREVU_LATER("tile_get_rotate", 1),
    // Tile elements.
    DOREVU_LATER("layer_tile_exists", 2),
    DOREVU_LATER("layer_tile_create", 8),
    DOREVU_LATER("layer_tile_destroy", 1),
    DOREVU_LATER("layer_tile_change", 2),
    DOREVU_LATER("layer_tile_xscale", 2),
    DOREVU_LATER("layer_tile_yscale", 2),
    DOREVU_LATER("layer_tile_blend", 2),
    DOREVU_LATER("layer_tile_alpha", 2),
    DOREVU_LATER("layer_tile_x", 2),
    DOREVU_LATER("layer_tile_y", 2),
    DOREVU_LATER("layer_tile_region", 5),
    DOREVU_LATER("layer_tile_visible", 2),
    DOREVU_LATER("layer_tile_get_sprite", 1),
    DOREVU_LATER("layer_tile_get_xscale", 1),
    DOREVU_LATER("layer_tile_get_yscale", 1),
    DOREVU_LATER("layer_tile_get_blend", 1),
    DOREVU_LATER("layer_tile_get_alpha", 1),
    DOREVU_LATER("layer_tile_get_x", 1),
    DOREVU_LATER("layer_tile_get_y", 1),
    DOREVU_LATER("layer_tile_get_region", 1),
    DOREVU_LATER("layer_tile_get_visible", 1),
    // Instance elements.
    DOREVU_LATER("layer_instance_get_instance", 1),
    // Sequence elements.
    DOREVU_LATER("layer_sequence_create", 4),
    DOREVU_LATER("layer_sequence_destroy", 1),
    DOREVU_LATER("layer_sequence_exists", 2),
    DOREVU_LATER("layer_sequence_x", 2),
    DOREVU_LATER("layer_sequence_y", 2),
    DOREVU_LATER("layer_sequence_angle", 2),
    DOREVU_LATER("layer_sequence_xscale", 2),
    DOREVU_LATER("layer_sequence_yscale", 2),
    DOREVU_LATER("layer_sequence_headpos", 2),
    DOREVU_LATER("layer_sequence_headdir", 2),
    DOREVU_LATER("layer_sequence_pause", 1),
    DOREVU_LATER("layer_sequence_play", 1),
    DOREVU_LATER("layer_sequence_speedscale", 2),
    DOREVU_LATER("layer_sequence_get_x", 1),
    DOREVU_LATER("layer_sequence_get_y", 1),
    DOREVU_LATER("layer_sequence_get_angle", 1),
    DOREVU_LATER("layer_sequence_get_xscale", 1),
    DOREVU_LATER("layer_sequence_get_yscale", 1),
    DOREVU_LATER("layer_sequence_get_headpos", 1),
    DOREVU_LATER("layer_sequence_get_headdir", 1),
    DOREVU_LATER("layer_sequence_get_sequence", 1),
    DOREVU_LATER("layer_sequence_get_instance", 1),
    DOREVU_LATER("layer_sequence_is_paused", 1),
    DOREVU_LATER("layer_sequence_is_finished", 1),
    DOREVU_LATER("layer_sequence_get_speedscale", 1),
    DOREVU_LATER("layer_sequence_get_length", 1),
    DOREVU_LATER("sequence_instance_exists", 1),
};

#undef DOREVU_LATER

static_assert(std::size(kLayerFamily) == 183);

} // namespace

void Layer_RegisterFunctions() {
    for (const Registration& entry : kLayerFamily) Code_Function_Add(entry.name, entry.function, entry.argumentCount);
}
