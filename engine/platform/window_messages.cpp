#include "engine/platform/window_messages.h"

namespace {

bool g_QuitPosted = false;

} // namespace

void ProcessMessages() {}

void Window_PostQuit() {
    g_QuitPosted = true;
}

bool Window_IsQuitPosted() {
    return g_QuitPosted;
}

void Window_ClearQuit() {
    g_QuitPosted = false;
}
