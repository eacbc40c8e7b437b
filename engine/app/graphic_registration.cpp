/*
 * Binds the names that game code calls to the C++ functions that carry them out. Each entry hands
 * the built-in table a name, a function and an argument count; the functions themselves come
 * almost entirely from the headers included here. They share one signature: a result, two object
 * pointers, the number of arguments and the argument array. Registration is a straight run of
 * calls without branches, so the order of the lines is the order of the table.
 */
#include "engine/app/graphic_registration.h"

#include "engine/app/draw_getpixel_builtins.h"
#include "engine/app/screen_capture.h"
#include "engine/app/window_display_builtins.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/skeleton_builtins.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_self.h"
#include "engine/render/sprite_builtins.h"
#include "engine/render/surface_builtins.h"
#include "engine/render/text_builtins.h"

namespace {

// First forms of built-ins whose subsystems are not built yet: each raises "<name> is not available
// yet". The subsystem that completes each group is named above it. A colour word's two spellings share
// one first form, as they will share one implementation.
#define DOREVU_NOT_YET(function, name)                                               \
    void function(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {             \
        Error_Runtime("%s is not available yet", name);                             \
    }


// Completed by the path table (draw_path draws a path through it).
DOREVU_NOT_YET(F_DrawPath, "draw_path")

#undef DOREVU_NOT_YET

} // namespace

// An entry inserted in the middle moves each later one by a place, so the sequence must be kept
// even where related names stand apart. Nothing here looks at a result from the table, and a
// second call would run all the additions again.
void Graphic_RegisterFunctions() {
    // The last number is the argument count the game code sees. It does not include the result or
    // the object pointers that the C++ function also receives, so a plain query like this one is
    // entered with 0.
    Code_Function_Add("display_get_width", F_DisplayGetWidth, 0);
    Code_Function_Add("display_get_height", F_DisplayGetHeight, 0);
    Code_Function_Add("display_get_colordepth", F_DisplayGetColordepth, 0);
    Code_Function_Add("display_get_frequency", F_DisplayGetFrequency, 0);
    Code_Function_Add("display_get_orientation", F_DisplayGetOrientation, 0);
    Code_Function_Add("display_set_size", F_DisplaySetSize, 2);
    Code_Function_Add("display_set_colordepth", F_DisplaySetColordepth, 1);
    Code_Function_Add("display_set_frequency", F_DisplaySetFrequency, 1);
    // The four arguments match the separate setters put together: two for the size, one for the
    // colour depth and one for the frequency. The test form has the same count, so the same values
    // can be tried and then set.
    Code_Function_Add("display_set_all", F_DisplaySetAll, 4);
    Code_Function_Add("display_test_all", F_DisplayTestAll, 4);
    Code_Function_Add("display_reset", F_DisplayReset, 2);
    Code_Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Code_Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Code_Function_Add("display_mouse_set", F_DisplayMouseSet, 2);
    // This drawing switch stands among the display entries because of the fixed order; moving it
    // to the drawing group would renumber the entries between.
    Code_Function_Add("draw_enable_drawevent", F_DrawEnableDrawEvent, 1);
    Code_Function_Add("display_set_windows_alternate_sync", F_DisplaySetWindowsAlternateSync, 1);
    Code_Function_Add("display_set_ui_visibility", F_DisplaySetUiVisibility, 1);
    Code_Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1);
    Code_Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0);
    Code_Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
    Code_Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
    // The window switches come in pairs, a setter with 1 argument followed by a getter with 0. A
    // new switch needs both counts right, as the two functions read different numbers of
    // arguments.
    Code_Function_Add("window_set_visible", F_WindowSetVisible, 1);
    Code_Function_Add("window_get_visible", F_WindowGetVisible, 0);
    Code_Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1);
    Code_Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0);
    Code_Function_Add("window_set_showborder", F_WindowSetShowborder, 1);
    Code_Function_Add("window_get_showborder", F_WindowGetShowborder, 0);
    Code_Function_Add("window_set_showicons", F_WindowSetShowicons, 1);
    Code_Function_Add("window_get_showicons", F_WindowGetShowicons, 0);
    Code_Function_Add("window_set_stayontop", F_WindowSetStayontop, 1);
    Code_Function_Add("window_get_stayontop", F_WindowGetStayontop, 0);
    Code_Function_Add("window_set_sizeable", F_WindowSetSizeable, 1);
    Code_Function_Add("window_get_sizeable", F_WindowGetSizeable, 0);
    Code_Function_Add("window_set_caption", F_WindowSetCaption, 1);
    Code_Function_Add("window_get_caption", F_WindowGetCaption, 0);
    Code_Function_Add("window_set_cursor", F_WindowSetCursor, 1);
    Code_Function_Add("window_get_cursor", F_WindowGetCursor, 0);
    // Both spellings point at the same function, so a change to it reaches both names. A change of
    // argument count, however, has to be made on both lines, because each entry carries its own.
    Code_Function_Add("window_set_color", F_WindowSetColour, 1);
    Code_Function_Add("window_set_colour", F_WindowSetColour, 1);
    Code_Function_Add("window_get_color", F_WindowGetColour, 0);
    Code_Function_Add("window_get_colour", F_WindowGetColour, 0);
    // The four size limits have setters only; there is no matching getter in this family.
    Code_Function_Add("window_set_min_width", F_WindowSetMinWidth, 1);
    Code_Function_Add("window_set_max_width", F_WindowSetMaxWidth, 1);
    Code_Function_Add("window_set_min_height", F_WindowSetMinHeight, 1);
    Code_Function_Add("window_set_max_height", F_WindowSetMaxHeight, 1);
    Code_Function_Add("window_set_position", F_WindowSetPosition, 2);
    Code_Function_Add("window_set_size", F_WindowSetSize, 2);
    // Four arguments cover in one call what window_set_position and window_set_size take as two
    // each.
    Code_Function_Add("window_set_rectangle", F_WindowSetRectangle, 4);
    Code_Function_Add("window_center", F_WindowCenter, 0);
    Code_Function_Add("window_default", F_WindowDefault, 0);
    Code_Function_Add("window_get_x", F_WindowGetX, 0);
    Code_Function_Add("window_get_y", F_WindowGetY, 0);
    Code_Function_Add("window_get_width", F_WindowGetWidth, 0);
    Code_Function_Add("window_get_height", F_WindowGetHeight, 0);
    Code_Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4);
    Code_Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0);
    Code_Function_Add("window_mouse_get_y", F_WindowMouseGetY, 0);
    Code_Function_Add("window_mouse_set", F_WindowMouseSet, 2);
    // The three mouse groups differ in how the view is chosen. The window_view_ forms name one
    // view, which adds an argument: 1 to read and 3 to set. The window_mouse_ and window_views_
    // forms name none and keep 0 to read and 2 to set.
    Code_Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
    Code_Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
    Code_Function_Add("window_view_mouse_set", F_WindowViewMouseSet, 3);
    Code_Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
    Code_Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
    Code_Function_Add("window_views_mouse_set", F_WindowViewsMouseSet, 2);
    Code_Function_Add("screen_save", F_ScreenSave, 1);
    // The part form takes the file name of screen_save plus four numbers for the rectangle, hence
    // 5. The surface_save pair further down grows the same way, from 2 to 6.
    Code_Function_Add("screen_save_part", F_ScreenSavePart, 5);
    // The plain and the ext form have equal counts, so only the name separates them and each needs
    // its own function.
    Code_Function_Add("draw_getpixel", F_DrawGetPixel, 2);
    Code_Function_Add("draw_getpixel_ext", F_DrawGetPixelExt, 2);
    Code_Function_Add("draw_set_color", F_DrawSetColour, 1);
    Code_Function_Add("draw_set_colour", F_DrawSetColour, 1);
    Code_Function_Add("draw_set_alpha", F_DrawSetAlpha, 1);
    Code_Function_Add("draw_get_color", F_DrawGetColour, 0);
    Code_Function_Add("draw_get_colour", F_DrawGetColour, 0);
    Code_Function_Add("draw_get_alpha", F_DrawGetAlpha, 0);
    // Three components make one colour, while each of the color_get_ entries below takes one
    // colour and gives back a single component. Both the RGB and the HSV sets therefore need three
    // calls to take a colour apart.
    Code_Function_Add("make_color_rgb", F_MakeColourRGB, 3);
    Code_Function_Add("make_colour_rgb", F_MakeColourRGB, 3);
    Code_Function_Add("make_color_hsv", F_MakeColourHSV, 3);
    Code_Function_Add("make_colour_hsv", F_MakeColourHSV, 3);
    Code_Function_Add("color_get_red", F_ColourGetRed, 1);
    Code_Function_Add("colour_get_red", F_ColourGetRed, 1);
    Code_Function_Add("color_get_green", F_ColourGetGreen, 1);
    Code_Function_Add("colour_get_green", F_ColourGetGreen, 1);
    Code_Function_Add("color_get_blue", F_ColourGetBlue, 1);
    Code_Function_Add("colour_get_blue", F_ColourGetBlue, 1);
    Code_Function_Add("color_get_hue", F_ColourGetHue, 1);
    Code_Function_Add("colour_get_hue", F_ColourGetHue, 1);
    Code_Function_Add("color_get_saturation", F_ColourGetSaturation, 1);
    Code_Function_Add("colour_get_saturation", F_ColourGetSaturation, 1);
    Code_Function_Add("color_get_value", F_ColourGetValue, 1);
    Code_Function_Add("colour_get_value", F_ColourGetValue, 1);
    Code_Function_Add("merge_color", F_MergeColour, 3);
    Code_Function_Add("merge_colour", F_MergeColour, 3);
    Code_Function_Add("draw_clear", F_DrawClear, 1);
    // The alpha is the one argument added to draw_clear, which takes just the colour.
    Code_Function_Add("draw_clear_alpha", F_DrawClearAlpha, 2);
    Code_Function_Add("draw_point", F_DrawPoint, 2);
    Code_Function_Add("draw_line", F_DrawLine, 4);
    Code_Function_Add("draw_line_width", F_DrawLineWidth, 5);
    // Two corners make four arguments and the outline switch is the fifth. The round rectangle has
    // the same five, and its ext form adds two radii to reach 7.
    Code_Function_Add("draw_rectangle", F_DrawRectangle, 5);
    Code_Function_Add("draw_roundrect", F_DrawRoundRect, 5);
    Code_Function_Add("draw_roundrect_ext", F_DrawRoundRectExt, 7);
    Code_Function_Add("draw_triangle", F_DrawTriangle, 7);
    Code_Function_Add("draw_circle", F_DrawCircle, 4);
    Code_Function_Add("draw_ellipse", F_DrawEllipse, 5);
    Code_Function_Add("draw_arrow", F_DrawArrow, 5);
    Code_Function_Add("draw_button", F_DrawButton, 5);
    Code_Function_Add("draw_healthbar", F_DrawHealthbar, 11);
    Code_Function_Add("draw_path", F_DrawPath, 4);
    // The coloured shapes add one argument for each colour they take. A point goes from 2 to 3, a
    // line from 4 to 6, a rectangle from 5 to 9 with a colour for each corner, and a triangle from
    // 7 to 10. Circles and ellipses add two, one for the centre and one for the edge.
    Code_Function_Add("draw_point_color", F_DrawPointColour, 3);
    Code_Function_Add("draw_point_colour", F_DrawPointColour, 3);
    Code_Function_Add("draw_line_color", F_DrawLineColour, 6);
    Code_Function_Add("draw_line_colour", F_DrawLineColour, 6);
    Code_Function_Add("draw_line_width_color", F_DrawLineWidthColour, 7);
    Code_Function_Add("draw_line_width_colour", F_DrawLineWidthColour, 7);
    Code_Function_Add("draw_rectangle_color", F_DrawRectangleColour, 9);
    Code_Function_Add("draw_rectangle_colour", F_DrawRectangleColour, 9);
    Code_Function_Add("draw_roundrect_color", F_DrawRoundRectColour, 7);
    Code_Function_Add("draw_roundrect_colour", F_DrawRoundRectColour, 7);
    // Here the suffix follows the colour word, while the text entries put ext before it, as in
    // draw_text_ext_color. The names are what game code spells, so the two patterns must not be
    // made alike.
    Code_Function_Add("draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9);
    Code_Function_Add("draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9);
    Code_Function_Add("draw_triangle_color", F_DrawTriangleColour, 10);
    Code_Function_Add("draw_triangle_colour", F_DrawTriangleColour, 10);
    Code_Function_Add("draw_circle_color", F_DrawCircleColour, 6);
    Code_Function_Add("draw_circle_colour", F_DrawCircleColour, 6);
    Code_Function_Add("draw_ellipse_color", F_DrawEllipseColour, 7);
    Code_Function_Add("draw_ellipse_colour", F_DrawEllipseColour, 7);
    Code_Function_Add("draw_get_circle_precision", F_DrawGetCirclePrecision, 0);
    Code_Function_Add("draw_set_circle_precision", F_DrawSetCirclePrecision, 1);
    // The primitive entries are used in sequence by game code: a begin, then a run of vertices,
    // then the end. The begin with a texture takes that texture as its second argument.
    Code_Function_Add("draw_primitive_begin", F_DrawPrimitiveBegin, 1);
    Code_Function_Add("draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2);
    Code_Function_Add("draw_primitive_end", F_DrawPrimitiveEnd, 0);
    Code_Function_Add("draw_vertex", F_DrawVertex, 2);
    // Colour and alpha add two arguments to the position, and texture coordinates also add two.
    // draw_vertex_color and draw_vertex_texture thus both have 4 with different meanings, and the
    // form with both has 6.
    Code_Function_Add("draw_vertex_color", F_DrawVertexColour, 4);
    Code_Function_Add("draw_vertex_colour", F_DrawVertexColour, 4);
    Code_Function_Add("draw_vertex_texture", F_DrawVertexTexture, 4);
    Code_Function_Add("draw_vertex_texture_color", F_DrawVertexTextureColour, 6);
    Code_Function_Add("draw_vertex_texture_colour", F_DrawVertexTextureColour, 6);
    Code_Function_Add("sprite_get_uvs", F_SpriteGetUvs, 2);
    Code_Function_Add("font_get_uvs", F_FontGetUvs, 2);
    Code_Function_Add("sprite_get_texture", F_SpriteGetTexture, 2);
    Code_Function_Add("font_get_texture", F_FontGetTexture, 1);
    Code_Function_Add("texture_get_width", F_TextureGetWidth, 1);
    Code_Function_Add("texture_get_height", F_TextureGetHeight, 1);
    Code_Function_Add("texture_preload", F_TexturePreload, 1);
    Code_Function_Add("texture_set_priority", F_TextureSetPriority, 2);
    Code_Function_Add("texture_global_scale", F_TextureGlobalScale, 1);
    Code_Function_Add("texture_get_uvs", F_TextureGetUvs, 1);
    // From here the getter comes before the setter, the reverse of the colour and alpha entries
    // above.
    Code_Function_Add("draw_get_font", F_DrawGetFont, 0);
    Code_Function_Add("draw_set_font", F_DrawSetFont, 1);
    Code_Function_Add("draw_get_halign", F_DrawGetHalign, 0);
    Code_Function_Add("draw_set_halign", F_DrawSetHalign, 1);
    Code_Function_Add("draw_get_valign", F_DrawGetValign, 0);
    Code_Function_Add("draw_set_valign", F_DrawSetValign, 1);
    Code_Function_Add("string_width", F_StringWidth, 1);
    Code_Function_Add("string_height", F_StringHeight, 1);
    // The ext forms add a line separation and a wrapping width to the string, the same two
    // arguments that draw_text_ext adds to draw_text. A text can so be measured with the layout it
    // will be drawn with.
    Code_Function_Add("string_width_ext", F_StringWidthExt, 3);
    Code_Function_Add("string_height_ext", F_StringHeightExt, 3);
    // The text counts add up from parts. The base is 3 for position and string, ext adds 2,
    // transformed adds 3 for two scales and an angle, and colour adds 5 for four corner colours
    // and an alpha. The largest form is 3 + 2 + 3 + 5 = 13.
    Code_Function_Add("draw_text", F_DrawText, 3);
    Code_Function_Add("draw_text_ext", F_DrawTextExt, 5);
    Code_Function_Add("draw_text_transformed", F_DrawTextTransformed, 6);
    Code_Function_Add("draw_text_ext_transformed", F_DrawTextExtTransformed, 8);
    Code_Function_Add("draw_text_color", F_DrawTextColour, 8);
    Code_Function_Add("draw_text_colour", F_DrawTextColour, 8);
    Code_Function_Add("draw_text_transformed_color", F_DrawTextTransformedColour, 11);
    Code_Function_Add("draw_text_transformed_colour", F_DrawTextTransformedColour, 11);
    Code_Function_Add("draw_text_ext_color", F_DrawTextExtColour, 10);
    Code_Function_Add("draw_text_ext_colour", F_DrawTextExtColour, 10);
    Code_Function_Add("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13);
    Code_Function_Add("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13);
    // With no arguments, what is drawn has to come from the instance handed over with the call.
    Code_Function_Add("draw_self", F_DrawSelf, 0);
    Code_Function_Add("draw_sprite", F_DrawSprite, 4);
    Code_Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9);
    // The sprite and its sub-image, four corner points of two numbers each and one alpha make 2 +
    // 8 + 1 = 11.
    Code_Function_Add("draw_sprite_pos", F_DrawSpritePos, 11);
    Code_Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6);
    Code_Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
    Code_Function_Add("draw_sprite_part", F_DrawSpritePart, 8);
    Code_Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
    // The part form with ext has 12 arguments; this one has four more because it takes four corner
    // colours and an angle where the other takes a single colour.
    Code_Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16);
    Code_Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4);
    Code_Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
    Code_Function_Add("shader_enable_corner_id", F_ShaderEnableCornerId, 1);
    Code_Function_Add("surface_create", F_SurfaceCreate, 2);
    Code_Function_Add("surface_create_ext", F_SurfaceCreateExt, 3);
    Code_Function_Add("surface_resize", F_SurfaceResize, 3);
    Code_Function_Add("surface_free", F_SurfaceFree, 1);
    Code_Function_Add("surface_exists", F_SurfaceExists, 1);
    Code_Function_Add("surface_get_width", F_SurfaceGetWidth, 1);
    Code_Function_Add("surface_get_height", F_SurfaceGetHeight, 1);
    Code_Function_Add("surface_get_texture", F_SurfaceGetTexture, 1);
    Code_Function_Add("surface_get_target", F_SurfaceGetTarget, 0);
    // The plain form takes only the surface, and the ext form puts a target index in front of it.
    // The reset takes nothing, as it does not name the surface being left.
    Code_Function_Add("surface_set_target", F_SurfaceSetTarget, 1);
    Code_Function_Add("surface_get_target_ext", F_SurfaceGetTargetExt, 1);
    Code_Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2);
    Code_Function_Add("surface_reset_target", F_SurfaceResetTarget, 0);
    Code_Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1);
    Code_Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0);
    // Each surface drawing entry has exactly one argument fewer than its sprite counterpart, since
    // a surface has no sub-image: 3 against 4 for the plain form, 8 against 9 for ext, 15 against
    // 16 for general. This is a quick test for a count when either group changes.
    Code_Function_Add("draw_surface", F_DrawSurface, 3);
    Code_Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8);
    Code_Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5);
    Code_Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7);
    Code_Function_Add("draw_surface_part", F_DrawSurfacePart, 7);
    Code_Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11);
    Code_Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15);
    Code_Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3);
    Code_Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7);
    Code_Function_Add("surface_save", F_SurfaceSave, 2);
    Code_Function_Add("surface_save_part", F_SurfaceSavePart, 6);
    // These take the surface in front of the two coordinates, so they have 3 arguments where
    // draw_getpixel has 2.
    Code_Function_Add("surface_getpixel", F_SurfaceGetpixel, 3);
    Code_Function_Add("surface_getpixel_ext", F_SurfaceGetpixelExt, 3);
    Code_Function_Add("surface_copy", F_SurfaceCopy, 4);
    // Four more arguments than surface_copy give the rectangle to take from the source.
    Code_Function_Add("surface_copy_part", F_SurfaceCopyPart, 8);
    Code_Function_Add("skeleton_animation_set", F_SkeletonAnimationSet, 1);
    Code_Function_Add("skeleton_animation_get", F_SkeletonAnimationGet, 0);
    Code_Function_Add("skeleton_animation_mix", F_SkeletonAnimationMix, 3);
    Code_Function_Add("skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2);
    // The ext name shares its function with skeleton_animation_get, once with 0 arguments and once
    // with 1. That function therefore has to work with both counts, and must not read the first
    // argument without regard to the number passed.
    Code_Function_Add("skeleton_animation_get_ext", F_SkeletonAnimationGet, 1);
    Code_Function_Add("skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1);
    Code_Function_Add("skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1);
    Code_Function_Add("skeleton_animation_clear", F_SkeletonAnimationClear, 1);
    Code_Function_Add("skeleton_skin_set", F_SkeletonSkinSet, 2);
    Code_Function_Add("skeleton_skin_get", F_SkeletonSkinGet, 2);
    Code_Function_Add("skeleton_attachment_set", F_SkeletonAttachmentSet, 2);
    Code_Function_Add("skeleton_attachment_get", F_SkeletonAttachmentGet, 2);
    Code_Function_Add("skeleton_attachment_create", F_SkeletonAttachmentCreate, 8);
    // The colour form adds a colour and an alpha to the eight arguments of the plain one. In the
    // skeleton entries the spelling colour comes before color, the other way round from the rest
    // of the family, and the fixed order depends on that.
    Code_Function_Add("skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10);
    Code_Function_Add("skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10);
    Code_Function_Add("skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1);
    Code_Function_Add("skeleton_bone_data_get", F_SkeletonBoneDataGet, 2);
    Code_Function_Add("skeleton_bone_data_set", F_SkeletonBoneDataSet, 2);
    Code_Function_Add("skeleton_bone_state_get", F_SkeletonBoneStateGet, 2);
    Code_Function_Add("skeleton_bone_state_set", F_SkeletonBoneStateSet, 2);
    // The three drawing forms have the same count, so a call that mixes them up cannot be told by
    // its number of arguments. The collision form has two fewer.
    Code_Function_Add("draw_skeleton", F_DrawSkeleton, 11);
    Code_Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11);
    Code_Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, 11);
    Code_Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9);
    Code_Function_Add("draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1);
    Code_Function_Add("draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0);
    Code_Function_Add("skeleton_animation_list", F_SkeletonAnimationList, 2);
    Code_Function_Add("skeleton_skin_list", F_SkeletonSkinList, 2);
    Code_Function_Add("skeleton_bone_list", F_SkeletonBoneList, 2);
    Code_Function_Add("skeleton_slot_list", F_SkeletonSlotList, 2);
    Code_Function_Add("skeleton_slot_data", F_SkeletonSlotData, 2);
    // The instance form leaves out the sprite that skeleton_slot_data takes, and so has one
    // argument instead of two.
    Code_Function_Add("skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1);
    // Setting takes the slot, a colour and an alpha in one call. Reading is split over two
    // entries, one for the colour and one for the alpha, each with the slot as its only argument.
    Code_Function_Add("skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3);
    Code_Function_Add("skeleton_slot_color_set", F_SkeletonSlotColourSet, 3);
    Code_Function_Add("skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1);
    Code_Function_Add("skeleton_slot_color_get", F_SkeletonSlotColourGet, 1);
    Code_Function_Add("skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1);
    // The getter takes the track and the setter takes the track and the new frame, so unlike most
    // pairs here the counts are 1 and 2.
    Code_Function_Add("skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1);
    Code_Function_Add("skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2);
    Code_Function_Add("skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2);
    Code_Function_Add("skeleton_get_minmax", F_SkeletonGetMinmax, 0);
    Code_Function_Add("skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0);
    Code_Function_Add("skeleton_get_bounds", F_SkeletonGetBounds, 1);
    Code_Function_Add("skeleton_find_slot", F_SkeletonFindSlot, 3);
    // The switch and the level are separate entries; only the level has a getter.
    Code_Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1);
    Code_Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1);
    Code_Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0);
}
