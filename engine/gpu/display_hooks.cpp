/*
 * Registers the empty Display_BeforeModalDialog with the message box during static initialisation.
 */
#include "engine/gpu/display_hooks.h"

#include "engine/platform/game_message_box.h"

void Display_BeforeModalDialog() {}

namespace {
[[maybe_unused]] const bool s_messageBoxStepInstalled = (MessageBox_SetBeforeModalStep(Display_BeforeModalDialog), true);
} // namespace
