/*
 * Adds the resource functions to the built-in table in a single pass, where one call gives a name,
 * the body that runs for it and its argument count. Most entries are written out here, while
 * texture groups, asset look-ups and tags are handed to their own register functions at their
 * places in the sequence. The mode is read once at the start and decides whether the version-2
 * blocks are entered. Those blocks sit among the others, so the names common to both modes keep
 * the same relative order in each.
 */
#include "engine/app/resource_registration.h"

#include "engine/app/asset_builtins.h"
#include "engine/app/object_room_builtins.h"
#include "engine/app/path_builtins.h"
#include "engine/app/sequence_builtins.h"
#include "engine/app/texture_group_builtins.h"
#include "engine/app/timeline_builtins.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/rvalue.h"
#include "engine/library/layer_sequence_builtins.h"
#include "engine/library/script_builtins.h"
#include "engine/render/sprite_builtins.h"
#include "engine/render/text_builtins.h"

void Resource_RegisterFunctions() {
    // Read once, so all the guards below agree. The game header has to be settled before this
    // runs: a later change of mode neither adds nor removes a name here.
    const bool versionTwo = GameHeader_IsVersionTwoMode();
    // Sprite queries and collision shapes
    Code_Function_Add("sprite_name", F_SpriteName, 1);
    Code_Function_Add("sprite_exists", F_SpriteExists, 1);
    // Shares its body with sprite_name above, so the two names are synonyms. Fonts, paths,
    // timelines and objects have the same pair, while scripts and rooms have only the longer form.
    // A change to the argument count has to be made on both lines of a pair.
    Code_Function_Add("sprite_get_name", F_SpriteName, 1);
    Code_Function_Add("sprite_get_number", F_SpriteGetNumber, 1);
    Code_Function_Add("sprite_get_width", F_SpriteGetWidth, 1);
    Code_Function_Add("sprite_get_height", F_SpriteGetHeight, 1);
    Code_Function_Add("sprite_get_xoffset", F_SpriteGetXOffset, 1);
    Code_Function_Add("sprite_get_yoffset", F_SpriteGetYOffset, 1);
    Code_Function_Add("sprite_get_bbox_mode", F_SpriteGetBboxMode, 1);
    Code_Function_Add("sprite_get_bbox_left", F_SpriteGetBboxLeft, 1);
    Code_Function_Add("sprite_get_bbox_right", F_SpriteGetBboxRight, 1);
    Code_Function_Add("sprite_get_bbox_top", F_SpriteGetBboxTop, 1);
    Code_Function_Add("sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1);
    // Nine arguments, against one for the queries above. The count has to match what the body
    // reads from its argument array, so the two change together.
    Code_Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
    // Four names share one body, the font one included, so that they stay callable. Their counts
    // differ (3 for the _ext form, 2 for the others), so the shared body must not rely on a third
    // argument.
    Code_Function_Add("sprite_set_cache_size", F_SpriteInert, 2);
    Code_Function_Add("sprite_set_cache_size_ext", F_SpriteInert, 3);
    Code_Function_Add("font_set_cache_size", F_SpriteInert, 2);
    Code_Function_Add("sprite_get_tpe", F_SpriteInert, 2);
    Code_Function_Add("sprite_set_offset", F_SpriteSetOffset, 3);
    Code_Function_Add("sprite_set_bbox_mode", F_SpriteSetBboxMode, 2);
    Code_Function_Add("sprite_set_bbox", F_SpriteSetBbox, 5);
    Code_Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
    // Adding and replacing sprites
    Code_Function_Add("sprite_add", F_SpriteAdd, 6);
    // Not a synonym of sprite_add_from_surface: this one takes 9 arguments and the next takes 8,
    // each with a body of its own. The position of an argument in one cannot be assumed for the
    // other.
    Code_Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9);
    Code_Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8);
    Code_Function_Add("sprite_replace", F_SpriteReplace, 7);
    Code_Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2);
    // Copying, deleting, saving and texture residency
    Code_Function_Add("sprite_delete", F_SpriteDelete, 1);
    Code_Function_Add("sprite_duplicate", F_SpriteDuplicate, 1);
    Code_Function_Add("sprite_assign", F_SpriteAssign, 2);
    Code_Function_Add("sprite_merge", F_SpriteMerge, 2);
    Code_Function_Add("sprite_save", F_SpriteSave, 3);
    Code_Function_Add("sprite_prefetch", F_SpritePrefetch, 1);
    // The _multi forms also take a single argument, as the plain forms do, so the count does not
    // tell them apart. Only the separate body does.
    Code_Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1);
    Code_Function_Add("sprite_flush", F_SpriteFlush, 1);
    Code_Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1);
    // Playback speed
    if (versionTwo) {
        // These three names exist in version-2 mode only. The guard stands here rather than around
        // one large block at the end, which would move the names behind the later families.
        Code_Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3);
        Code_Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1);
        Code_Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1);
    }
    // Nine-slice
    Code_Function_Add("sprite_get_nineslice", F_SpriteGetNineslice, 1);
    Code_Function_Add("sprite_set_nineslice", F_SpriteSetNineslice, 2);
    // Takes no arguments, unlike its two neighbours, which take 1 and 2. All three are outside the
    // guards and so are present in both modes.
    Code_Function_Add("sprite_nineslice_create", F_SpriteNinesliceCreate, 0);
    // Texture groups
    if (versionTwo) {
        // Texture group functions are listed in their own module. The call keeps its place between
        // the nine-slice and font entries, and the names it adds are missing outside version-2
        // mode.
        TextureGroupBuiltins_Register();
    }
    // Fonts
    Code_Function_Add("font_name", F_FontGetName, 1);
    Code_Function_Add("font_exists", F_FontExists, 1);
    Code_Function_Add("font_get_name", F_FontGetName, 1);
    // A different body from font_get_name despite the similar name, so it is not one of the
    // synonym pairs.
    Code_Function_Add("font_get_fontname", F_FontGetFontname, 1);
    Code_Function_Add("font_get_size", F_FontGetSize, 1);
    Code_Function_Add("font_get_bold", F_FontGetBold, 1);
    Code_Function_Add("font_get_italic", F_FontGetItalic, 1);
    Code_Function_Add("font_get_first", F_FontGetFirst, 1);
    Code_Function_Add("font_get_last", F_FontGetLast, 1);
    Code_Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1);
    Code_Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0);
    Code_Function_Add("font_add", F_FontAdd, 6);
    // The plain and _ext forms take the same number of arguments, 4 here and 5 for the replace
    // pair below. Swapping two bodies would therefore not show up as a wrong count.
    Code_Function_Add("font_add_sprite", F_FontAddSprite, 4);
    Code_Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4);
    Code_Function_Add("font_replace_sprite", F_FontReplaceSprite, 5);
    Code_Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5);
    Code_Function_Add("font_delete", F_FontDelete, 1);
    // Scripts
    Code_Function_Add("script_exists", F_ScriptExists, 1);
    Code_Function_Add("script_get_name", F_ScriptGetName, 1);
    // A count of -1 stands for no fixed number of arguments. Both execute functions use it, so
    // their bodies have to go by the argument count they receive at the call.
    Code_Function_Add("script_execute", F_ScriptExecute, -1);
    Code_Function_Add("script_execute_ext", F_ScriptExecuteExt, -1);
    // Paths
    Code_Function_Add("path_name", F_PathGetName, 1);
    Code_Function_Add("path_exists", F_PathExists, 1);
    Code_Function_Add("path_get_name", F_PathGetName, 1);
    Code_Function_Add("path_get_length", F_PathGetLength, 1);
    Code_Function_Add("path_get_kind", F_PathGetKind, 1);
    Code_Function_Add("path_get_closed", F_PathGetClosed, 1);
    Code_Function_Add("path_get_precision", F_PathGetPrecision, 1);
    Code_Function_Add("path_get_number", F_PathGetNumber, 1);
    // The path_get_point_ functions and path_get_x, path_get_y and path_get_speed all take 2
    // arguments but have separate bodies. Keep the two sets apart when editing, since their counts
    // are identical.
    Code_Function_Add("path_get_point_x", F_PathGetPointX, 2);
    Code_Function_Add("path_get_point_y", F_PathGetPointY, 2);
    Code_Function_Add("path_get_point_speed", F_PathGetPointSpeed, 2);
    Code_Function_Add("path_get_x", F_PathGetX, 2);
    Code_Function_Add("path_get_y", F_PathGetY, 2);
    Code_Function_Add("path_get_speed", F_PathGetSpeed, 2);
    Code_Function_Add("path_set_kind", F_PathSetKind, 2);
    Code_Function_Add("path_set_closed", F_PathSetClosed, 2);
    Code_Function_Add("path_set_precision", F_PathSetPrecision, 2);
    Code_Function_Add("path_add", F_PathAdd, 0);
    Code_Function_Add("path_duplicate", F_PathDuplicate, 1);
    Code_Function_Add("path_assign", F_PathAssign, 2);
    Code_Function_Add("path_append", F_PathAppend, 2);
    Code_Function_Add("path_delete", F_PathDelete, 1);
    Code_Function_Add("path_add_point", F_PathAddPoint, 4);
    // Inserting and changing a point take 5 arguments, one more than the 4 of path_add_point.
    Code_Function_Add("path_insert_point", F_PathInsertPoint, 5);
    Code_Function_Add("path_change_point", F_PathChangePoint, 5);
    Code_Function_Add("path_delete_point", F_PathDeletePoint, 2);
    Code_Function_Add("path_clear_points", F_PathClearPoints, 1);
    Code_Function_Add("path_reverse", F_PathReverse, 1);
    Code_Function_Add("path_mirror", F_PathMirror, 1);
    Code_Function_Add("path_flip", F_PathFlip, 1);
    Code_Function_Add("path_rotate", F_PathRotate, 2);
    Code_Function_Add("path_rescale", F_PathRescale, 3);
    Code_Function_Add("path_shift", F_PathShift, 3);
    // Timelines
    Code_Function_Add("timeline_name", F_TimelineGetName, 1);
    Code_Function_Add("timeline_exists", F_TimelineExists, 1);
    Code_Function_Add("timeline_get_name", F_TimelineGetName, 1);
    Code_Function_Add("timeline_add", F_TimelineAdd, 0);
    Code_Function_Add("timeline_delete", F_TimelineDelete, 1);
    Code_Function_Add("timeline_moment_clear", F_TimelineMomentClear, 2);
    Code_Function_Add("timeline_clear", F_TimelineClear, 1);
    Code_Function_Add("timeline_moment_add", F_TimelineMomentAdd, 3);
    // Takes 3 arguments just like timeline_moment_add, but through its own body, so the two are
    // not interchangeable.
    Code_Function_Add("timeline_moment_add_script", F_TimelineMomentAddScript, 3);
    Code_Function_Add("timeline_size", F_TimelineSize, 1);
    Code_Function_Add("timeline_max_moment", F_TimelineMaxMoment, 1);
    // Objects
    Code_Function_Add("object_name", F_ObjectGetName, 1);
    Code_Function_Add("object_exists", F_ObjectExists, 1);
    Code_Function_Add("object_get_name", F_ObjectGetName, 1);
    Code_Function_Add("object_get_sprite", F_ObjectGetSprite, 1);
    Code_Function_Add("object_get_solid", F_ObjectGetSolid, 1);
    Code_Function_Add("object_get_visible", F_ObjectGetVisible, 1);
    Code_Function_Add("object_get_persistent", F_ObjectGetPersistent, 1);
    Code_Function_Add("object_get_mask", F_ObjectGetMask, 1);
    Code_Function_Add("object_get_parent", F_ObjectGetParent, 1);
    Code_Function_Add("object_get_physics", F_ObjectGetPhysics, 1);
    Code_Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2);
    Code_Function_Add("object_set_sprite", F_ObjectSetSprite, 2);
    Code_Function_Add("object_set_solid", F_ObjectSetSolid, 2);
    Code_Function_Add("object_set_visible", F_ObjectSetVisible, 2);
    Code_Function_Add("object_set_persistent", F_ObjectSetPersistent, 2);
    Code_Function_Add("object_set_mask", F_ObjectSetMask, 2);
    Code_Function_Add("object_set_parent", F_ObjectSetParent, 2);
    Code_Function_Add("object_add", F_ObjectAdd, 0);
    Code_Function_Add("object_delete", F_ObjectDelete, 1);
    Code_Function_Add("object_event_clear", F_ObjectEventClear, 3);
    // Adding an event takes one argument more than clearing one: 4 against 3.
    Code_Function_Add("object_event_add", F_ObjectEventAdd, 4);
    // Rooms
    Code_Function_Add("room_exists", F_RoomExists, 1);
    Code_Function_Add("room_get_name", F_RoomGetName, 1);
    Code_Function_Add("room_set_width", F_RoomSetWidth, 2);
    Code_Function_Add("room_set_height", F_RoomSetHeight, 2);
    Code_Function_Add("room_set_caption", F_RoomSetCaption, 2);
    Code_Function_Add("room_set_persistent", F_RoomSetPersistent, 2);
    // Both spellings lead to the same body with the same 3 arguments. Any change has to be made to
    // the two lines together.
    Code_Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3);
    Code_Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3);
    if (versionTwo) {
        // The first of two version-2 blocks among the rooms. In that mode room_get_viewport is
        // registered with 2 arguments, otherwise the name is not added at all.
        Code_Function_Add("room_set_viewport", F_RoomSetViewport, 7);
        Code_Function_Add("room_get_viewport", F_RoomGetViewport, 2);
    }
    // Outside the guard on purpose of order and mode alike: this name is registered in both modes,
    // between the viewport and camera blocks.
    Code_Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2);
    Code_Function_Add("room_add", F_RoomAdd, 0);
    Code_Function_Add("room_duplicate", F_RoomDuplicate, 1);
    Code_Function_Add("room_assign", F_RoomAssign, 2);
    Code_Function_Add("room_instance_add", F_RoomInstanceAdd, 4);
    Code_Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
    if (versionTwo) {
        // Kept apart from the viewport block because the common room functions lie between them.
        // Joining the two would change the order of registration in version-2 mode.
        Code_Function_Add("room_get_camera", F_RoomGetCamera, 2);
        Code_Function_Add("room_set_camera", F_RoomSetCamera, 3);
    }
    // Assets, sequences and animation curves
    AssetBuiltins_RegisterLookup();
    // The asset look-ups just above and the tags at the end are registered in both modes.
    // Everything inside this block, sequences and animation curves alike, depends on version-2
    // mode.
    if (versionTwo) {
        // These four short names are not synonyms of the sequence_get_ functions below, unlike
        // sprite_name and its pair. They take 2 arguments instead of 1 and have their own bodies.
        Code_Function_Add("sequence_length", F_SequenceLength, 2);
        Code_Function_Add("sequence_fps", F_SequenceFps, 2);
        Code_Function_Add("sequence_loopmode", F_SequenceLoopmode, 2);
        Code_Function_Add("sequence_name", F_SequenceName, 2);
        Code_Function_Add("sequence_get_length", F_SequenceGetLength, 1);
        Code_Function_Add("sequence_get_fps", F_SequenceGetFps, 1);
        Code_Function_Add("sequence_get_loopmode", F_SequenceGetLoopmode, 1);
        Code_Function_Add("sequence_get_name", F_SequenceGetName, 1);
        Code_Function_Add("sequence_get_tracks", F_SequenceGetTracks, 1);
        Code_Function_Add("sequence_track_get_name", F_SequenceTrackGetName, 1);
        Code_Function_Add("sequence_track_get_type", F_SequenceTrackGetType, 1);
        Code_Function_Add("sequence_track_get_animcurves", F_SequenceTrackGetAnimCurves, 1);
        Code_Function_Add("sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1);
        Code_Function_Add("sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2);
        Code_Function_Add("sequence_track_get_tracks", F_SequenceTrackGetTracks, 1);
        Code_Function_Add("animcurve_get", F_AnimCurveGet, 1);
        // Looks like the next entry and takes the same 2 arguments, yet each has its own body.
        Code_Function_Add("animcurve_get_channel", F_AnimCurveGetChannel, 2);
        Code_Function_Add("animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2);
        Code_Function_Add("animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2);
        // The create functions and the new functions for channels and points take no arguments,
        // whereas the new functions for keyframes, keyframe data and tracks take 1.
        Code_Function_Add("sequence_create", F_SequenceCreate, 0);
        Code_Function_Add("sequence_destroy", F_SequenceDestroy, 1);
        Code_Function_Add("sequence_get", F_SequenceGet, 1);
        Code_Function_Add("sequence_exists", F_SequenceExists, 1);
        Code_Function_Add("animcurve_create", F_AnimCurveCreate, 0);
        Code_Function_Add("animcurve_destroy", F_AnimCurveDestroy, 1);
        Code_Function_Add("animcurve_exists", F_AnimCurveExists, 1);
        Code_Function_Add("animcurve_channel_new", F_AnimCurveChannelNew, 0);
        Code_Function_Add("animcurve_point_new", F_AnimCurvePointNew, 0);
        Code_Function_Add("sequence_keyframe_new", F_SequenceKeyframeNew, 1);
        Code_Function_Add("sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1);
        Code_Function_Add("sequence_track_new", F_SequenceTrackNew, 1);
        Code_Function_Add("sequence_get_objects", F_SequenceGetObjects, 1);
        // The only entry in this block with 3 arguments.
        Code_Function_Add("sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3);
    }
    // Tags
    AssetBuiltins_RegisterTags();
}
