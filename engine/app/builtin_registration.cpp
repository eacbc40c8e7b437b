/*
 * Registers the engine's built-in functions group by group and joins the platform code to the
 * window's coordinate mapping. InitTWCFunctions walks one constant table, in which a row pairs a
 * label for the release console with the functions to call. Most rows point straight at functions
 * of other modules; the platform row starts with a local one that installs its hooks first.
 */
#include "engine/app/builtin_registration.h"

#include "engine/app/game_builtins.h"
#include "engine/app/graphic_registration.h"
#include "engine/app/physics_builtins.h"
#include "engine/app/resource_registration.h"
#include "engine/app/view_mapping.h"
#include "engine/base/debug_console.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/library/audio_builtins.h"
#include "engine/library/buffer_builtins.h"
#include "engine/library/ds_registration.h"
#include "engine/library/file_registration.h"
#include "engine/library/gamepad_builtins.h"
#include "engine/library/gpu_state_maps.h"
#include "engine/library/hiscore.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/layer_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/particle_builtins.h"
#include "engine/library/misc_registration.h"
#include "engine/library/network_builtins.h"
#include "engine/render/game_shaders.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/services/platform_builtins.h"
#include "engine/services/platform_registration.h"
#include "engine/services/steam_builtins.h"

namespace {

// Adapts the window's rectangle struct to the four out-parameters of the platform query.
void AppSurfaceRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    const SurfaceRect rect = Window_GetAppSurfaceRect();
    left = rect.x1;
    top = rect.y1;
    right = rect.x2;
    bottom = rect.y2;
}

// The platform family, with its device positions and surface rectangle joined to the window's
// mapping first.
void RegisterPlatformFamily() {
    // Both hooks are set before the functions are registered, so the mapping is in place by the
    // time scripts can reach them.
    DeviceMouse_SetMapping(Window_DeviceMouseX, Window_DeviceMouseY);
    PlatformBuiltins_SetAppSurfaceRectQuery(AppSurfaceRect);
    Pellarin_RegisterFunctions();
}

// Places that a row leaves out of registrars are null, which the loop skips. A fifth function in
// one group needs a larger array.
struct FamilyGroup {
    const char* label;
    void (*registrars[4])();
};

// The calls run in row order and, within a row, left to right, so the place of a new entry decides
// when it runs.
const FamilyGroup kFamilyGroups[] = {
    {"HighScore..", {HighScore_Load}},
    {"Game..", {Game_RegisterFunctions}},
    {"Math..", {Math_RegisterFunctions}},
    {"Graphic..", {Graphic_RegisterFunctions}},
    {"Action..", {Audio_InitHook}},
    {"File..", {File_RegisterFunctions}},
    {"Resource..", {Resource_RegisterFunctions}},
    {"Interaction..", {Interaction_RegisterFunctions}},
    {"3D..", {GpuStateMaps_Install, Graphics_RegisterMatrixFunctions}},
    {"Particle..", {InitParticleFunctions}},
    {"Misc..", {Misc_RegisterFunctions}},
    {"DS..", {DS_RegisterFunctions}},
    {"Sound..", {Audio_RegisterFunctions}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {Gamepad_RegisterFunctions}},
    {"Buffers..", {Buffer_RegisterBuiltins, Vertex_RegisterFunctions}},
    {"Networking..", {Network_RegisterBuiltins}},
    {"Shaders..", {Shader_RegisterFunctions, VertexFormat_RegisterFunctions, Steam_RegisterFunctions, InitPushFunctions}},
    {"Pellarin..", {RegisterPlatformFamily, LiveTile_RegisterFunctions, Layer_RegisterFunctions}},
};

} // namespace

void InitTWCFunctions() {
    for (const FamilyGroup& group : kFamilyGroups) {
        // The label is printed before the calls, so if a register function stops the program, the
        // last label names its group.
        ReleaseConsole->Output("%s", group.label);
        for (void (*registrar)() : group.registrars)
            if (registrar) registrar();
    }
    ReleaseConsole->Output("Fini\n");
}
