/*
 * Passes a text to the platform's message box under a fixed title.
 */
#include "engine/app/game_message_box.h"

#include "engine/platform/message_box.h"

void ShowMessageBox(const char* text) {
    Platform_ShowMessageBox("Dorevu", text);
}
