/*
 * Holds placeholder bodies for subsystem steps: the void ones do nothing and InitGraphics reports
 * success.
 */
#include "engine/app/first_form_steps.h"


void Input_ClearTouchState() {}
void MemoryManager_InitMutex() {}
bool InitGraphics() { return true; }
void Input_CopyTouchState() {}
void Value_ShutdownHook() {}
void Variable_ShutdownHook() {}
void Object_ShutdownHook() {}
void Graphics_ShutdownHook() {}
void FreeGlobalBlockTable() {}
