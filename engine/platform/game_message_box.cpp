/*
 * Runs the installed step, if there is one, and then shows the platform's message box under the
 * window's current caption.
 */
#include "engine/platform/game_message_box.h"

#include "engine/platform/message_box.h"
#include "engine/platform/window_appearance.h"

namespace {
void (*s_beforeModalStep)() = nullptr;
} // namespace

void MessageBox_SetBeforeModalStep(void (*step)()) {
    s_beforeModalStep = step;
}

void ShowMessageBox(const char* text) {
    if (s_beforeModalStep) s_beforeModalStep();
    Platform_ShowMessageBox(Window_GetCaption(), text);
}
