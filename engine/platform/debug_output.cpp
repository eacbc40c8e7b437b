// Linux has no operating-system debugger-output channel; standard error is the nearest equivalent.
#include "engine/platform/debug_output.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/terminal_text.h"

void Platform_DebugOutput(const char* text) {
    if (!text) return;
    Terminal_Write(stderr, text, std::strlen(text));
}
