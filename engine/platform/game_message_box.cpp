#include "engine/platform/game_message_box.h"

#include "engine/gpu/display_hooks.h"
#include "engine/platform/message_box.h"

void ShowMessageBox(const char* text) {
    Display_BeforeModalDialog();
    Platform_ShowMessageBox("Dorevu", text);
}
