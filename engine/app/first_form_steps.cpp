#include "engine/app/first_form_steps.h"


void Steam_RegisterFunctions() {}
void Input_ClearTouchState() {}
void MemoryManager_InitMutex() {}
void Debugger_InitHook() {}
void Breakpoints_Clear() {}
bool Extension_Prepare() { return true; }
bool TimeLine_Prepare() { return true; }
bool Sequence_Prepare() { return true; }
bool InitGraphics() { return true; }
void Input_CopyTouchState() {}
void Profiler_Finish() {}
void Steam_Shutdown() {}
void Sequence_FreeAll() {}
void Value_ShutdownHook() {}
void Variable_ShutdownHook() {}
void Object_ShutdownHook() {}
void Graphics_ShutdownHook() {}
void FreeGlobalBlockTable() {}
void TimeLine_FreeAll() {}
void Profiler_Free() {}
