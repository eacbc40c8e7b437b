// Registers every built-in family of the runtime, as start-up does, for the fuzz programs. Families
// added later come last, so that the ids of the earlier ones (which the corpora hold) stay put. Script
// method values are coded past the last built-in, so the seeds that hold them are written again
// (fuzz_seeds) whenever a family is added.
//
// The matrix family registers in version-2 mode, so that the matrix stack, gpu_ state and lighting
// built-ins are there too; the gpu_ state built-ins reach ds_maps through the library's access. The
// vertex format and vertex buffer built-ins come after them, then the Graphic family (colours, the draw
// state, clears, primitives, surfaces, and the first forms of the parts still to come) and the layer
// built-ins. The Interaction family (dialogs, keyboard and mouse, high scores) comes next, in
// headless mode so that its dialogs show nothing and answer as cancelled. The audio built-ins come
// next; no audio engine runs (no output, audio disabled), so they answer their failure values, and
// the harness skips the ones that open capture devices. The resource family (sprites, and the first
// forms of the asset managers still to come) comes next. The gamepad built-ins come last, with the
// twelve gamepad slots made as the window makes them (no device is read: nothing updates them). The
// collision, placement, geometry and motion built-ins follow, with the game family's argument counts.
#pragma once

#include <cstring>

#include "engine/library/buffer_builtins.h"
#include "engine/library/date_builtins.h"
#include "engine/library/ds_registration.h"
#include "engine/library/file_registration.h"
#include "engine/library/gc_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/misc_registration.h"
#include "engine/library/variable_builtins.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/library/gpu_state_maps.h"
#include "engine/library/layer_builtins.h"
#include "engine/app/graphic_registration.h"
#include "engine/base/settings.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/audio_builtins.h"
#include "engine/app/resource_registration.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/library/gamepad_builtins.h"
#include "engine/app/collision_builtins.h"
#include "engine/app/motion_builtins.h"

inline void Fuzz_RegisterEveryBuiltin() {
    JS_RegisterOperatorFunctions();
    Math_RegisterFunctions();
    DS_RegisterFunctions();
    Variable_RegisterFunctions();
    Date_RegisterFunctions();
    GC_RegisterFunctions();
    File_RegisterFunctions();
    Buffer_RegisterBuiltins();
    Misc_RegisterFunctions();
    GameHeader_SetVersionTwoMode(true);
    GpuStateMaps_Install();
    Graphics_RegisterMatrixFunctions();
    VertexFormat_RegisterFunctions();
    Vertex_RegisterFunctions();
    Graphic_RegisterFunctions();
    Layer_RegisterFunctions();
    g_Settings.headless = true;
    Interaction_RegisterFunctions();
    Audio_RegisterFunctions();
    Resource_RegisterFunctions();
    Gamepad_RegisterFunctions();
    DirectInput_CreateSlots();
    Gamepad_Init(kDInputSlots);
    // The game family's argument counts of the collision and motion built-ins (-1 variable).
    static constexpr struct {
        const char* name;
        int32_t count;
    } kCounts[] = {
        {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
        {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
        {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce_solid", 1}, {"move_bounce_all", 1},
        {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2}, {"distance_to_object", 1},
        {"collision_point", 5}, {"collision_point_list", 7}, {"collision_rectangle", 7},
        {"collision_rectangle_list", 9}, {"collision_circle", 6}, {"collision_circle_list", 8},
        {"collision_ellipse", 7}, {"collision_ellipse_list", 9}, {"collision_line", 7}, {"collision_line_list", 9},
        {"instance_position", 3}, {"instance_position_list", 4}, {"instance_place", 3}, {"instance_place_list", 5},
        {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
        {"point_in_rectangle", 6}, {"point_in_triangle", 8}, {"point_in_circle", 5}, {"rectangle_in_rectangle", 8},
        {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
    };
    for (const auto& entry : kCounts)
        for (std::span<const BuiltinBody> bodies : {CollisionBuiltins_Bodies(), MotionBuiltins_Bodies()})
            for (const BuiltinBody& body : bodies)
                if (std::strcmp(body.name, entry.name) == 0) Code_Function_Add(body.name, body.function, entry.count);
}
