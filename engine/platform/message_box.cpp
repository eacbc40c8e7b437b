// Placeholder until the window layer shows a real (SDL2) message box: writes "title: text" to
// standard error.
#include "engine/platform/message_box.h"

#include <cstdio>

void Platform_ShowMessageBox(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}
