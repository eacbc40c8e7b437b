// Message boxes: the line always goes to standard error ("title: text", through Terminal_PrintF); when
// a display is available and message boxes are not switched off (-headless), an SDL2 message box shows
// it as well. Questions and information boxes go through SDL alone.
#include "engine/platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "engine/base/settings.h"
#include "engine/platform/sdl_video.h"
#include "engine/platform/terminal_text.h"

void Platform_ShowMessageBox(const char* title, const char* text) {
    if (!title) title = "";
    if (!text) text = "";
    Terminal_PrintF(stderr, "%s: %s\n", title, text);

    if (g_Settings.headless || g_Settings.noMessageBoxes || !Platform_DisplayNamed()) return;
    SdlVideoScope video;
    if (!video.Ok()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

namespace {

BoxAnswer ShowBox(Uint32 flags, const char* title, const char* text, bool question) {
    if (g_Settings.headless || g_Settings.noMessageBoxes || !Platform_DisplayNamed()) return BoxAnswer::Unavailable;
    SdlVideoScope video;
    if (!video.Ok()) return BoxAnswer::Unavailable;
    enum { kNo = 0, kYes = 1 };
    const SDL_MessageBoxButtonData questionButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "No"},
    };
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kYes, "OK"},
    };
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.title = title ? title : "";
    box.message = text ? text : "";
    box.numbuttons = question ? 2 : 1;
    box.buttons = question ? questionButtons : okButton;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return BoxAnswer::Unavailable;
    return pressed == kYes || !question ? BoxAnswer::Yes : BoxAnswer::No;
}

} // namespace

BoxAnswer Platform_AskQuestionBox(const char* title, const char* text) {
    return ShowBox(SDL_MESSAGEBOX_INFORMATION, title, text, true);
}

BoxAnswer Platform_ShowInformationBox(const char* title, const char* text) {
    return ShowBox(SDL_MESSAGEBOX_INFORMATION, title, text, false);
}
