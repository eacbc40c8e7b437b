/*
 * Each call checks whether SDL's video subsystem is up and then uses either SDL's clipboard or a
 * process-local string, so text set in one state is not carried over to the other.
 */
#include "engine/platform/clipboard.h"

#include <SDL.h>

namespace {

// The clipboard of a process without a video driver.
std::string g_InProcessText;

bool VideoRunning() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

bool Clipboard_HasText() {
    if (!VideoRunning()) return !g_InProcessText.empty();
    return SDL_HasClipboardText() == SDL_TRUE;
}

bool Clipboard_GetText(std::string& out) {
    out.clear();
    if (!VideoRunning()) {
        out = g_InProcessText;
        return !out.empty();
    }
    if (!Clipboard_HasText()) return false;
    // SDL allocates this copy, so it is freed once out holds the text.
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    out = text;
    SDL_free(text);
    return !out.empty();
}

bool Clipboard_SetText(const char* text) {
    if (!text) return false;
    if (!VideoRunning()) {
        g_InProcessText = text;
        return true;
    }
    return SDL_SetClipboardText(text) == 0;
}
