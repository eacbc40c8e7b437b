// The Graphic family's registration: every entry in its fixed order with its argument count, the two
// spellings of a colour word sharing one implementation and distinct built-ins never sharing one, the
// built ones in place, and every first form raising its own "not available yet" error.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/graphic_registration.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/main_window.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using Entries = std::vector<std::pair<std::string, int32_t>>;

// Expected table for the Graphic family, as name and argument count pairs in registration order.
// The order test compares it by position, so entry i here must be entry i of the built-in table,
// and a name added in the middle moves the expected place of each later one. Where a colour word
// has two spellings, both are listed as entries of their own with equal counts. Which spelling
// comes first varies: window_set_color precedes its twin, while skeleton_slot_colour_set comes
// before skeleton_slot_color_set.
const Entries kFamily = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0},
    {"display_get_frequency", 0}, {"display_get_orientation", 0}, {"display_set_size", 2},
    {"display_set_colordepth", 1}, {"display_set_frequency", 1}, {"display_set_all", 4},
    {"display_test_all", 4}, {"display_reset", 2}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
    {"display_mouse_set", 2}, {"draw_enable_drawevent", 1}, {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
    {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"window_set_visible", 1},
    {"window_get_visible", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0},
    {"window_set_showborder", 1}, {"window_get_showborder", 0}, {"window_set_showicons", 1},
    {"window_get_showicons", 0}, {"window_set_stayontop", 1}, {"window_get_stayontop", 0},
    {"window_set_sizeable", 1}, {"window_get_sizeable", 0}, {"window_set_caption", 1},
    {"window_get_caption", 0}, {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1},
    {"window_set_colour", 1}, {"window_get_color", 0}, {"window_get_colour", 0}, {"window_set_min_width", 1},
    {"window_set_max_width", 1}, {"window_set_min_height", 1}, {"window_set_max_height", 1},
    {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4}, {"window_center", 0},
    {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0},
    {"window_mouse_get_y", 0}, {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1},
    {"window_view_mouse_get_y", 1}, {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0},
    {"window_views_mouse_get_y", 0}, {"window_views_mouse_set", 2}, {"screen_save", 1},
    {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2}, {"draw_set_color", 1},
    {"draw_set_colour", 1}, {"draw_set_alpha", 1}, {"draw_get_color", 0}, {"draw_get_colour", 0},
    {"draw_get_alpha", 0}, {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3},
    {"make_colour_hsv", 3}, {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1},
    {"colour_get_green", 1}, {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1},
    {"colour_get_hue", 1}, {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1},
    {"colour_get_value", 1}, {"merge_color", 3}, {"merge_colour", 3}, {"draw_clear", 1},
    {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
    {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_triangle", 7},
    {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11},
    {"draw_path", 4}, {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6},
    {"draw_line_colour", 6}, {"draw_line_width_color", 7}, {"draw_line_width_colour", 7},
    {"draw_rectangle_color", 9}, {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7},
    {"draw_roundrect_colour", 7}, {"draw_roundrect_color_ext", 9}, {"draw_roundrect_colour_ext", 9},
    {"draw_triangle_color", 10}, {"draw_triangle_colour", 10}, {"draw_circle_color", 6},
    {"draw_circle_colour", 6}, {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7},
    {"draw_get_circle_precision", 0}, {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1},
    {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2},
    {"draw_vertex_color", 4}, {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4},
    {"draw_vertex_texture_color", 6}, {"draw_vertex_texture_colour", 6}, {"sprite_get_uvs", 2},
    {"font_get_uvs", 2}, {"sprite_get_texture", 2}, {"font_get_texture", 1}, {"texture_get_width", 1},
    {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
    {"texture_global_scale", 1}, {"texture_get_uvs", 1}, {"draw_get_font", 0}, {"draw_set_font", 1},
    {"draw_get_halign", 0}, {"draw_set_halign", 1}, {"draw_get_valign", 0}, {"draw_set_valign", 1},
    {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3},
    {"draw_text", 3}, {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
    {"draw_text_color", 8}, {"draw_text_colour", 8}, {"draw_text_transformed_color", 11},
    {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10}, {"draw_text_ext_colour", 10},
    {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13}, {"draw_self", 0},
    {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11}, {"draw_sprite_stretched", 6},
    {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12},
    {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8},
    {"shader_enable_corner_id", 1}, {"surface_create", 2}, {"surface_create_ext", 3}, {"surface_resize", 3},
    {"surface_free", 1}, {"surface_exists", 1}, {"surface_get_width", 1}, {"surface_get_height", 1},
    {"surface_get_texture", 1}, {"surface_get_target", 0}, {"surface_set_target", 1},
    {"surface_get_target_ext", 1}, {"surface_set_target_ext", 2}, {"surface_reset_target", 0},
    {"surface_depth_disable", 1}, {"surface_get_depth_disable", 0}, {"draw_surface", 3},
    {"draw_surface_ext", 8}, {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7},
    {"draw_surface_part", 7}, {"draw_surface_part_ext", 11}, {"draw_surface_general", 15},
    {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2}, {"surface_save_part", 6},
    {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4}, {"surface_copy_part", 8},
    {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0}, {"skeleton_animation_mix", 3},
    {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1},
    {"skeleton_animation_clear", 1}, {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2},
    {"skeleton_attachment_set", 2}, {"skeleton_attachment_get", 2}, {"skeleton_attachment_create", 8},
    {"skeleton_attachment_create_colour", 10}, {"skeleton_attachment_create_color", 10},
    {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2},
    {"skeleton_bone_state_get", 2}, {"skeleton_bone_state_set", 2}, {"draw_skeleton", 11},
    {"draw_skeleton_time", 11}, {"draw_skeleton_instance", 11}, {"draw_skeleton_collision", 9},
    {"draw_enable_skeleton_blendmodes", 1}, {"draw_get_enable_skeleton_blendmodes", 0},
    {"skeleton_animation_list", 2}, {"skeleton_skin_list", 2}, {"skeleton_bone_list", 2},
    {"skeleton_slot_list", 2}, {"skeleton_slot_data", 2}, {"skeleton_slot_data_instance", 1},
    {"skeleton_slot_colour_set", 3}, {"skeleton_slot_color_set", 3}, {"skeleton_slot_colour_get", 1},
    {"skeleton_slot_color_get", 1}, {"skeleton_slot_alpha_get", 1}, {"skeleton_animation_get_frame", 1},
    {"skeleton_animation_set_frame", 2}, {"skeleton_animation_get_event_frames", 2},
    {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0}, {"skeleton_get_bounds", 1},
    {"skeleton_find_slot", 3}, {"draw_enable_swf_aa", 1}, {"draw_set_swf_aa_level", 1},
    {"draw_get_swf_aa_level", 0}};

// The colour spelling of a name: its "color" words become "colour".
std::string ColourSpelling(const std::string& name) {
    // The lookahead accepts "color" only before an underscore or at the end of the name, and it
    // does not consume that character. So color_get_red becomes colour_get_red and draw_text_color
    // becomes draw_text_colour, while display_get_colordepth stays as it is because a "d" follows.
    // A name already spelt "colour" does not contain "color" and comes back unchanged, which lets
    // callers detect the short spelling by comparing input and output.
    return std::regex_replace(name, std::regex("color(?=_|$)"), "colour");
}

// Fixture that gives each test a built-in table holding the Graphic family alone. The table is
// shared by the whole process, so it is emptied on both sides of a test; entry numbers then start
// at 0 and line up with kFamily.
class GraphicRegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the registration: entries left by an earlier test in the same process
        // would otherwise push display_get_width away from index 0 and make every position
        // comparison wrong.
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
    }
    // Runs even when a test stopped early at a failed ASSERT, so the next test does not inherit
    // these entries.
    void TearDown() override { Code_Function_FreeAll(); }
};

TEST_F(GraphicRegistrationTest, EveryEntryInItsOrderWithItsArgumentCount) {
    // Pins the length of the expected list itself. Without it, dropping the same entry from both
    // the list and the registration would pass unnoticed, since the comparison below only checks
    // that the two agree.
    ASSERT_EQ(kFamily.size(), 257u);
    const Entries got = builtincall::EntriesFrom(0);
    // Fatal on purpose: the loop runs to got.size() and indexes kFamily with the same i, so
    // unequal lengths could read past the end of the expected list.
    ASSERT_EQ(got.size(), kFamily.size());
    // Checks name and count together as one pair. The checks are non-fatal, so one missing
    // registration shows up as a run of mismatches from its index onward; the first index reported
    // is the one to look at.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], kFamily[i]) << "entry " << i;
}

// Works in two passes. The first groups all entries by implementation and checks each "color" name
// against its "colour" twin; the second looks at the groups and demands that names sharing an
// implementation differ in nothing but that spelling.
TEST_F(GraphicRegistrationTest, ColourSpellingsShareOneImplementationAndOthersNone) {
    // Each implementation to the names (in their colour spelling) registered with it.
    std::map<BuiltinFunctionPtr, std::set<std::string>> names;
    std::map<std::string, std::pair<BuiltinFunctionPtr, int32_t>> byColourSpelling;
    int colorSpellings = 0;
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const BuiltinFunction* e = Code_Function_GetEntry(i);
        // A null implementation stops the test here, because several null entries would fall into
        // one group of the map and look like built-ins sharing code.
        ASSERT_NE(e->function, nullptr) << e->name;
        const std::string colour = ColourSpelling(e->name);
        // Storing the normalised name is what makes the later size check work: draw_set_color and
        // draw_set_colour both insert "draw_set_colour", so their shared implementation keeps a
        // set of size 1. Two different built-ins on one implementation would give it size 2.
        names[e->function].insert(colour);
        // Equality means the name has no separate colour word in the short spelling: either it has
        // none, as draw_line, or it is already the "colour" form. Only the short spellings go on
        // to the twin search, so each pair is checked once.
        if (colour == e->name) continue;
        ++colorSpellings;
        // Its colour spelling is registered too, with the same implementation and count.
        bool found = false;
        // Searches the whole table instead of the neighbouring entry, because the twin may stand
        // before or after and need not be adjacent. The scan does not stop at the first hit, so if
        // the name were registered twice, both entries would have to agree with this one.
        for (int32_t j = 0; j < Code_Function_GetCount(); ++j) {
            const BuiltinFunction* other = Code_Function_GetEntry(j);
            if (other->name != colour) continue;
            found = true;
            EXPECT_EQ(other->function, e->function) << e->name;
            EXPECT_EQ(other->argumentCount, e->argumentCount) << e->name;
        }
        // A missing twin would leave the inner loop with nothing to compare and so raise no
        // failure there; this flag turns that silent case into one.
        EXPECT_TRUE(found) << e->name << " has no " << colour;
    }
    // The twin checks start from the "color" side only, so a pair that lost its "color" entry
    // would not be noticed by them. The fixed total catches that: there are 31 such names in
    // kFamily, from window_set_color to skeleton_slot_color_get.
    EXPECT_EQ(colorSpellings, 31);
    for (const auto& [function, shared] : names) {
        // The one permitted case of two distinct names on one implementation. The comparison is
        // with the exact set, so a third name joining these two would no longer match and would
        // fail the size check below.
        if (shared == std::set<std::string>{"skeleton_animation_get", "skeleton_animation_get_ext"}) continue;
        EXPECT_EQ(shared.size(), 1u) << *shared.begin() << " shares its implementation";
    }
    // skeleton_animation_get_ext is registered with the implementation of skeleton_animation_get.
    int32_t get = -1, getExt = -1;
    // The loop above only tolerates this pair sharing an implementation; these lines require it.
    // The lookups are fatal on failure so that the initial -1 is never used as an entry index.
    ASSERT_TRUE(Code_Function_Find("skeleton_animation_get", &get));
    ASSERT_TRUE(Code_Function_Find("skeleton_animation_get_ext", &getExt));
    EXPECT_EQ(Code_Function_GetEntry(get)->function, Code_Function_GetEntry(getExt)->function);
}

// The entries whose implementations are built; every other entry is a first form.
const std::set<std::string> kBuilt = {
    "draw_enable_drawevent", "display_set_windows_alternate_sync", "draw_getpixel", "draw_getpixel_ext",
    "draw_set_color", "draw_set_colour", "draw_set_alpha", "draw_get_color", "draw_get_colour",
    "draw_get_alpha", "make_color_rgb", "make_colour_rgb", "make_color_hsv", "make_colour_hsv",
    "color_get_red", "colour_get_red", "color_get_green", "colour_get_green", "color_get_blue",
    "colour_get_blue", "color_get_hue", "colour_get_hue", "color_get_saturation", "colour_get_saturation",
    "color_get_value", "colour_get_value", "merge_color", "merge_colour", "draw_clear", "draw_clear_alpha",
    "draw_point", "draw_line", "draw_line_width", "draw_rectangle", "draw_roundrect", "draw_roundrect_ext",
    "draw_triangle", "draw_circle", "draw_ellipse", "draw_arrow", "draw_button", "draw_healthbar", "draw_path",
    "draw_point_color", "draw_point_colour", "draw_line_color", "draw_line_colour", "draw_line_width_color",
    "draw_line_width_colour", "draw_rectangle_color", "draw_rectangle_colour", "draw_roundrect_color",
    "draw_roundrect_colour", "draw_roundrect_color_ext", "draw_roundrect_colour_ext", "draw_triangle_color",
    "draw_triangle_colour", "draw_circle_color", "draw_circle_colour", "draw_ellipse_color",
    "draw_ellipse_colour", "draw_get_circle_precision", "draw_set_circle_precision", "draw_primitive_begin",
    "draw_primitive_begin_texture", "draw_primitive_end", "draw_vertex", "draw_vertex_color",
    "draw_vertex_colour", "draw_vertex_texture", "draw_vertex_texture_color", "draw_vertex_texture_colour",
    "shader_enable_corner_id", "draw_enable_skeleton_blendmodes", "draw_get_enable_skeleton_blendmodes",
    "draw_enable_swf_aa", "draw_set_swf_aa_level", "draw_get_swf_aa_level", "draw_self",
    // surfaces
    "surface_create", "surface_create_ext", "surface_resize", "surface_free", "surface_exists",
    "surface_get_width", "surface_get_height", "surface_get_texture", "surface_get_target",
    "surface_set_target", "surface_get_target_ext", "surface_set_target_ext", "surface_reset_target",
    "surface_depth_disable", "surface_get_depth_disable", "draw_surface", "draw_surface_ext",
    "draw_surface_stretched", "draw_surface_stretched_ext", "draw_surface_part", "draw_surface_part_ext",
    "draw_surface_general", "draw_surface_tiled", "draw_surface_tiled_ext", "surface_save", "surface_save_part",
    "surface_getpixel", "surface_getpixel_ext", "surface_copy", "surface_copy_part",
    // window and display
    "display_get_width", "display_get_height", "display_get_colordepth", "display_get_frequency",
    "display_get_orientation", "display_set_size", "display_set_colordepth", "display_set_frequency",
    "display_set_all", "display_test_all", "display_reset", "display_mouse_get_x", "display_mouse_get_y",
    "display_mouse_set", "display_set_ui_visibility", "display_set_timing_method", "display_get_timing_method",
    "display_set_sleep_margin", "display_get_sleep_margin", "window_set_visible", "window_get_visible",
    "window_set_fullscreen", "window_get_fullscreen", "window_set_showborder", "window_get_showborder",
    "window_set_showicons", "window_get_showicons", "window_set_stayontop", "window_get_stayontop",
    "window_set_sizeable", "window_get_sizeable", "window_set_caption", "window_get_caption",
    "window_set_cursor", "window_get_cursor", "window_set_color", "window_set_colour", "window_get_color",
    "window_get_colour", "window_set_min_width", "window_set_max_width", "window_set_min_height",
    "window_set_max_height", "window_set_position", "window_set_size", "window_set_rectangle", "window_center",
    "window_default", "window_get_x", "window_get_y", "window_get_width", "window_get_height",
    "window_get_visible_rects", "window_mouse_get_x", "window_mouse_get_y", "window_mouse_set",
    "window_view_mouse_get_x", "window_view_mouse_get_y", "window_view_mouse_set", "window_views_mouse_get_x",
    "window_views_mouse_get_y", "window_views_mouse_set",
    // sprites
    "sprite_get_uvs", "sprite_get_texture", "draw_sprite", "draw_sprite_ext", "draw_sprite_pos",
    "draw_sprite_stretched", "draw_sprite_stretched_ext", "draw_sprite_part", "draw_sprite_part_ext",
    "draw_sprite_general", "draw_sprite_tiled", "draw_sprite_tiled_ext",
    // text, fonts, textures and screen capture
    "screen_save", "screen_save_part", "font_get_uvs", "font_get_texture", "texture_get_width",
    "texture_get_height", "texture_preload", "texture_set_priority", "texture_global_scale", "texture_get_uvs",
    "draw_get_font", "draw_set_font", "draw_get_halign", "draw_set_halign", "draw_get_valign", "draw_set_valign",
    "string_width", "string_height", "string_width_ext", "string_height_ext", "draw_text", "draw_text_ext",
    "draw_text_transformed", "draw_text_ext_transformed", "draw_text_color", "draw_text_colour",
    "draw_text_transformed_color", "draw_text_transformed_colour", "draw_text_ext_color", "draw_text_ext_colour",
    "draw_text_ext_transformed_color", "draw_text_ext_transformed_colour",
    // skeleton built-ins
    "skeleton_animation_set", "skeleton_animation_get", "skeleton_animation_mix", "skeleton_animation_set_ext",
    "skeleton_animation_get_ext", "skeleton_animation_get_duration", "skeleton_animation_get_frames",
    "skeleton_animation_clear", "skeleton_skin_set", "skeleton_skin_get", "skeleton_attachment_set",
    "skeleton_attachment_get", "skeleton_attachment_create", "skeleton_attachment_create_colour",
    "skeleton_attachment_create_color", "skeleton_collision_draw_set", "skeleton_bone_data_get",
    "skeleton_bone_data_set", "skeleton_bone_state_get", "skeleton_bone_state_set", "draw_skeleton",
    "draw_skeleton_time", "draw_skeleton_instance", "draw_skeleton_collision", "skeleton_animation_list",
    "skeleton_skin_list", "skeleton_bone_list", "skeleton_slot_list", "skeleton_slot_data",
    "skeleton_slot_data_instance", "skeleton_slot_colour_set", "skeleton_slot_color_set",
    "skeleton_slot_colour_get", "skeleton_slot_color_get", "skeleton_slot_alpha_get",
    "skeleton_animation_get_frame", "skeleton_animation_set_frame", "skeleton_animation_get_event_frames",
    "skeleton_get_minmax", "skeleton_get_num_bounds", "skeleton_get_bounds", "skeleton_find_slot"};

// Calls each registered built-in for real with plain numbers and sorts it by the error text that
// comes back. An error of the "not available yet" form marks a first form, which must be absent
// from kBuilt; any other outcome, including no error or a complaint about the arguments, counts as
// built and must be listed there. The test therefore says nothing about whether a built entry
// gives right results.
TEST_F(GraphicRegistrationTest, FirstFormsRaiseTheirOwnNameAndBuiltEntriesDoNot) {
    // Declared first so that it outlives the device, which is handed its address in the next line
    // and is shut down before this function returns.
    RecordingBackend backend;
    // The built drawing and surface entries actually run in the loop, so a device has to be up
    // before the first call. If that fails the test ends here instead of calling them without one.
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    TexturePageTable_Clear();
    Draw_ResetState();
    const std::regex notYet("(.*) is not available yet");
    int firstForms = 0;
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const BuiltinFunction* e = Code_Function_GetEntry(i);
        const std::string name = e->name;
        // The parentheses matter: they build a vector of argumentCount elements, each 1.0, so
        // draw_line is called with four ones and display_get_width with none. Counts must be zero
        // or more, as they are throughout kFamily, since a negative one would convert to an
        // enormous size.
        std::string error = builtincall::ErrorOfReals(e->name, std::vector<double>(e->argumentCount, 1.0));
        std::smatch m;
        // The whole message has to match, so an empty string or a longer message that merely
        // contains the phrase is treated as built. The match results point into the error string,
        // which is why it is a named variable that lives as long as they do.
        if (!std::regex_match(error, m, notYet)) {
            // Non-fatal, as are the other checks in this loop, so a single run reports all the
            // misplaced entries and still reaches the clean-up at the end.
            EXPECT_TRUE(kBuilt.count(name)) << name << " is no first form: " << error;
            continue;
        }
        ++firstForms;
        EXPECT_FALSE(kBuilt.count(name)) << name << " is built but raises: " << error;
        // Two spellings share one implementation, so its message can carry only one name, and that
        // is the "colour" form: an unbuilt window_set_color would have to report
        // window_set_colour. skeleton_animation_get_ext likewise reports the name of the
        // implementation it borrows.
        const std::string expected =
            name == "skeleton_animation_get_ext" ? "skeleton_animation_get" : ColourSpelling(name);
        EXPECT_EQ(m[1].str(), expected) << name;
    }
    // Catches what the loop cannot see: a name in kBuilt that is not registered is never visited,
    // but it raises the set's size and breaks the sum. When an entry becomes built, its name must
    // be added to kBuilt. The list now covers all of kFamily, so the sum is 0 + 257.
    EXPECT_EQ(firstForms + static_cast<int>(kBuilt.size()), Code_Function_GetCount());
    // The clean-up runs from the top layer down: pending vertices first, then draw state, surfaces
    // and texture pages, and the device last, because the earlier steps deal with things that
    // belong to it.
    VertexBatch_Flush();
    Draw_ResetState();
    Draw_ResetBuiltinSwitches();
    Surface_ResetAll();
    TexturePages_FreeAll();
    GR_Shutdown();
    // What the window, display and timing built-ins changed on the way.
    Window_State() = MainWindowState{};
    // The calls above included the timing built-ins with an argument of 1, and this state outlives
    // the test, so the pacer and the sleep margin are put back for whatever runs next in the
    // process.
    FramePacer_Reset();
    StartupSettings_SetSleepMargin(10);
}

// Checks the same family as part of the full start-up registration, where other families surround
// it. It is a plain TEST without the fixture, since the fixture would register the Graphic family
// beforehand, and so it empties the table itself before and after.
TEST(GraphicFamilyAtStartUp, ColourSpellingsOfTheDrawColourAreTwoEntries) {
    Code_Function_FreeAll();
    InitTWCFunctions();
    // Holds pointers to the table's own entries, so they may be used only until the table is freed
    // at the end of the test.
    std::vector<const BuiltinFunction*> found;
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const BuiltinFunction* e = Code_Function_GetEntry(i);
        // Wrapping the entry's name in a string makes this a comparison of the characters,
        // whichever type the name field has.
        if (std::string(e->name) == "draw_set_colour" || std::string(e->name) == "draw_set_color")
            found.push_back(e);
    }
    // Exactly two: one would mean a spelling is missing, three that one was registered twice by
    // different start-up steps. It is fatal because the lines below index both elements.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->function, found[1]->function);
    EXPECT_EQ(found[0]->argumentCount, 1);
    EXPECT_EQ(found[1]->argumentCount, 1);
    // The family follows the math family and comes before the file family.
    int32_t math = -1, graphic = -1, file = -1;
    // One known member stands for each family, and its index shows when it was registered.
    // display_get_width is the first Graphic entry, so the comparisons place the start of the
    // family between the two others; they do not check each entry of the three families.
    ASSERT_TRUE(Code_Function_Find("sqrt", &math));
    ASSERT_TRUE(Code_Function_Find("display_get_width", &graphic));
    ASSERT_TRUE(Code_Function_Find("file_exists", &file));
    EXPECT_LT(math, graphic);
    EXPECT_LT(graphic, file);
    Code_Function_FreeAll();
}

} // namespace
