#include "engine/platform/main_window.h"

namespace {

bool g_Exists = false;
bool g_Destroyed = false;

} // namespace

void Window_Create(int, int) {
    g_Exists = true;
    g_Destroyed = false;
}

bool Window_Exists() {
    return g_Exists;
}

void Window_Destroy() {
    if (!g_Exists) return;
    g_Exists = false;
    g_Destroyed = true;
}

bool Window_WasDestroyed() {
    return g_Destroyed;
}

void Window_TakeFocus() {}
