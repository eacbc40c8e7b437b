// Message boxes: the line always goes to standard error ("title: text"); when a display is available
// and message boxes are not switched off (-headless), an SDL2 message box shows it as well.
#include "engine/platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "engine/base/settings.h"
#include "engine/platform/sdl_video.h"

void Platform_ShowMessageBox(const char* title, const char* text) {
    if (!title) title = "";
    if (!text) text = "";
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);

    if (g_Settings.headless || g_Settings.noMessageBoxes || !Platform_DisplayNamed()) return;
    SdlVideoScope video;
    if (!video.Ok()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
