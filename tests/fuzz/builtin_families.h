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
// headless mode so that its dialogs show nothing and answer at once. The audio built-ins come
// next; no audio engine runs (no output, audio disabled), so they answer their failure values, and
// the harness skips the ones that open capture devices. The resource family (sprites, and the first
// forms of the asset managers still to come) comes next. The gamepad built-ins come next, with the
// twelve gamepad slots made as the window makes them (no device is read: nothing updates them). The
// game family (instances, rooms, the game, collisions, placement and motion, with the stand-ins of
// the path, motion-planning and saved-game built-ins still to come) comes next. The particle and
// effect built-ins (in version-2 mode, with the layer forms) come after it, and the physics built-ins
// next, with a world in the current room. The network built-ins come last; the harness
// calls only those that touch no network (sockets made, options set, slots freed). The Steam built-ins
// come last; the header has no app id, so Steam stays off and they answer their fallbacks.
#pragma once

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
#include "engine/app/game_builtins.h"
#include "engine/app/physics_builtins.h"
#include "engine/app/resource_registration.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/library/gamepad_builtins.h"
#include "engine/library/particle_builtins.h"
#include "engine/library/network_builtins.h"
#include "engine/services/steam_builtins.h"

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
    Game_RegisterFunctions();
    InitParticleFunctions();
    InitPhysicsFunctions();
    Network_RegisterBuiltins();
    Steam_RegisterFunctions();
}
