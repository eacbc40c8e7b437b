#include "engine/app/first_form_steps.h"


void InitParticleFunctions() {}
void InitPhysicsFunctions() {}
void Network_RegisterBuiltins() {}
void Steam_RegisterFunctions() {}
void Physics_InstallAssertHandler() {}
void Particle_Init() {}
void Path_ResetTable() {}
void Input_ClearTouchState() {}
void MemoryManager_InitMutex() {}
void Particle_CreateTextures() {}
void Debugger_InitHook() {}
void Breakpoints_Clear() {}
bool Extension_Prepare() { return true; }
bool InitGraphics() { return true; }
void Input_CopyTouchState() {}
void Profiler_Finish() {}
void Network_FreeAllSockets() {}
void Steam_Shutdown() {}
void Value_ShutdownHook() {}
void Variable_ShutdownHook() {}
void MPGrid_FreeAll() {}
void Object_ShutdownHook() {}
void Particle_FreeAll() {}
void Graphics_ShutdownHook() {}
void FreeGlobalBlockTable() {}
void Path_FreeAll() {}
void Profiler_Free() {}
