#include "engine/platform/clipboard.h"

#include <SDL.h>

namespace {

bool Available() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

bool Clipboard_HasText() {
    return Available() && SDL_HasClipboardText() == SDL_TRUE;
}

bool Clipboard_GetText(std::string& out) {
    out.clear();
    if (!Clipboard_HasText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    out = text;
    SDL_free(text);
    return !out.empty();
}

bool Clipboard_SetText(const char* text) {
    if (!Available() || !text) return false;
    return SDL_SetClipboardText(text) == 0;
}
