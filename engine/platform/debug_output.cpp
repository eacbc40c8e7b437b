// Linux has no operating-system debugger-output channel; standard error is the nearest equivalent.
#include "engine/platform/debug_output.h"

#include <cstdio>

void Platform_DebugOutput(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
}
