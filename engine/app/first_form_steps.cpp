#include "engine/app/first_form_steps.h"


void Steam_RegisterFunctions() {}
void Input_ClearTouchState() {}
void MemoryManager_InitMutex() {}
bool Extension_Prepare() { return true; }
bool InitGraphics() { return true; }
void Input_CopyTouchState() {}
void Steam_Shutdown() {}
void Value_ShutdownHook() {}
void Variable_ShutdownHook() {}
void Object_ShutdownHook() {}
void Graphics_ShutdownHook() {}
void FreeGlobalBlockTable() {}
