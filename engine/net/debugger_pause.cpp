/*
 * Each function here returns at once and has no effect.
 */
#include "engine/net/debugger_pause.h"

void Debugger_SetErrorText(const char* /*text*/) {}

void Debugger_RequestPause() {}

void Debugger_PauseLoop() {}
