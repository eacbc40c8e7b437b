// Start-up, registration and shutdown steps of subsystems that are not built yet: the one place that
// lists them. Each is a first form that does nothing (or reports the neutral result) and says which
// subsystem completes it; the program entry, the built-in registration and the options reader call
// them in their places, so each later subsystem only fills its body here (or moves it to its own
// file and drops the line).
//
// Main thread only.
#pragma once

#include "engine/gpu/gpu_state.h"     // GPU_GetTextureInterpolation, GPU_SetTextureInterpolation
#include "engine/gpu/texture_pages.h" // TexturePages_FreeAll
#include "engine/app/graphics_start.h" // Graphics_Shutdown
#include "engine/services/platform_service_state.h" // PellarinFunctions_Free
#include "engine/audio/sound_assets.h" // Audio_PrepareAll, Audio_PostSystemStatus
#include "engine/app/physics_builtins.h" // InitPhysicsFunctions
#include "engine/physics/physics_checks.h" // Physics_InstallAssertHandler
#include "engine/library/network_builtins.h" // Network_RegisterBuiltins
#include "engine/net/socket_table.h" // Network_FreeAllSockets
#include "engine/app/sequence_chunk.h" // Sequence_Prepare
#include "engine/app/timeline_chunk.h" // TimeLine_Prepare
#include "engine/sequence/sequence.h" // Sequence_FreeAll
#include "engine/world/timelines.h" // TimeLine_FreeAll
#include "engine/library/extensions.h" // Extension_Prepare
#include "engine/services/steam_builtins.h" // Steam_RegisterFunctions
#include "engine/services/steam_layer.h" // Steam_Shutdown

#include <cstdint>


// ---- Built-in families, in registration order ----------------------------------------------------

// ---- Command line and options.ini ----------------------------------------------------------------

// ---- Game_Init -----------------------------------------------------------------------------------
void Input_ClearTouchState();         // input devices

// ---- StartUp and PrepareGame ---------------------------------------------------------------------
void MemoryManager_InitMutex();     // memory manager (its lock is made on first use today)
// PrepareGame_Finish steps: true when the step succeeded.
bool InitGraphics();                // graphics back end

// ---- Main loop and its end -----------------------------------------------------------------------
void Input_CopyTouchState();        // input devices (current touch state into the previous frame's)

// ---- ShutDown ------------------------------------------------------------------------------------
void Value_ShutdownHook();          // value model
void Variable_ShutdownHook();       // code registries
void Object_ShutdownHook();         // object resources
void Graphics_ShutdownHook();       // graphics back end
void FreeGlobalBlockTable();        // input devices
