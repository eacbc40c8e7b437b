#include "engine/platform/error_dialog.h"

#include <SDL.h>

#include <string>

#include "engine/platform/sdl_video.h"

namespace {

ErrorDialogHook g_Hook = nullptr;

constexpr int kButtonAbort = 1;
constexpr int kButtonIgnore = 0;
constexpr int kButtonCopy = 2;

// The report is laid out with Windows line ends; the box and the clipboard get plain line feeds.
std::string WithLineFeeds(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        out.push_back(*p);
    }
    return out;
}

} // namespace

void Platform_SetErrorDialogHook(ErrorDialogHook hook) {
    g_Hook = hook;
}

bool Platform_ErrorDialogAvailable() {
    return g_Hook || Platform_DisplayNamed();
}

int Platform_RunErrorDialog(const char* text, bool ignoreAllowed) {
    if (!text) text = "";
    if (g_Hook) return g_Hook(text, ignoreAllowed);
    if (!Platform_DisplayNamed()) return kErrorDialogFailed;

    SdlVideoScope video;
    if (!video.Ok()) return kErrorDialogFailed;

    const std::string shown = WithLineFeeds(text);

    // Abort is the default for Return; Escape and closing the box choose nothing, so the box comes
    // back until a button is pressed.
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonAbort, "Abort"};
    if (ignoreAllowed) buttons[count++] = {0, kButtonIgnore, "Ignore"};
    buttons[count++] = {0, kButtonCopy, "Copy"};

    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.window = nullptr;
    box.title = "Code Error";
    box.message = shown.c_str();
    box.numbuttons = count;
    box.buttons = buttons;

    for (;;) {
        int pressed = -1;
        if (SDL_ShowMessageBox(&box, &pressed) != 0) return kErrorDialogFailed;
        switch (pressed) {
        case kButtonAbort:
            return kErrorDialogAbort;
        case kButtonIgnore:
            return kErrorDialogIgnore;
        case kButtonCopy:
            SDL_SetClipboardText(shown.c_str());
            break;
        default:
            break;
        }
    }
}
