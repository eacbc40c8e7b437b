/*
 * Keeps the window's caption, cursor and clear colour in the shared Window_State and passes
 * caption and cursor on to SDL. A cursor constant becomes a slot, and the slot picks a cursor made
 * beforehand by Window_LoadCursors. Values are stored even while no window exists; the SDL window
 * calls are then skipped.
 */
#include "engine/platform/window_appearance.h"

#include <SDL.h>

#include "engine/platform/dialog_caption.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_sources.h"

namespace {

// Owned here, one per slot. Slots that show no cursor stay null, as do those SDL could not make.
SDL_Cursor* g_Cursors[kWindowCursorSlots] = {};

} // namespace

// Several constants may share a slot: -13 to -18 all give 11. No constant gives slot 15.
int Window_CursorSlot(int constant) {
    switch (constant) {
    case 0:
    case -2: return 0;
    case -1:
    case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12:
    case -21: return 10;
    case -13:
    case -14:
    case -15:
    case -16:
    case -17:
    case -18: return 11;
    case -19: return 12;
    case -20: return 13;
    case -22: return 14;
    default: return -1;
    }
}

int Window_CursorSlotSystemCursor(int slot) {
    static const int kTable[kWindowCursorSlots] = {
        SDL_SYSTEM_CURSOR_ARROW,     -1,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,
        SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_SIZEALL,   -1,
    };
    if (slot < 0 || slot >= kWindowCursorSlots) return -1;
    return kTable[slot];
}

void Window_LoadCursors() {
    for (int slot = 0; slot < kWindowCursorSlots; ++slot) {
        const int system = Window_CursorSlotSystemCursor(slot);
        // Drivers without system cursors (offscreen, dummy) give null; the slot then shows nothing new.
        if (system >= 0 && !g_Cursors[slot]) {
            g_Cursors[slot] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(system));
        }
    }
}

void Window_FreeCursors() {
    for (SDL_Cursor*& cursor : g_Cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        // Nulling the entry lets a later Window_LoadCursors make the cursor again and prevents a
        // second free.
        cursor = nullptr;
    }
}

void Window_ShowCursorSlot(int slot) {
    Window_State().cursorSlot = slot;
    if (!Window_Exists()) return;
    // This also catches slots outside the table, so the index into g_Cursors below is in range.
    if (Window_CursorSlotSystemCursor(slot) < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // When the slot's cursor could not be made, the one that was current stays and is still made
    // visible.
    if (g_Cursors[slot]) SDL_SetCursor(g_Cursors[slot]);
    SDL_ShowCursor(SDL_ENABLE);
}

void Window_SetCaption(const char* text, bool force) {
    MainWindowState& state = Window_State();
    // The state holds its own copy, so the caller's text need not outlive the call. The pointer
    // from Window_GetCaption may become invalid at the next change.
    state.caption = text ? text : "";
    DialogCaption_Set(state.caption.c_str());
    if (!state.window) return;
    // Setting a title sends requests to the X server every time; SDL keeps the window's title itself,
    // so a title the window already has is not set again.
    const char* shown = SDL_GetWindowTitle(state.window);
    if (!force && shown && state.caption == shown) return;
    SDL_SetWindowTitle(state.window, state.caption.c_str());
}

const char* Window_GetCaption() {
    return Window_State().caption.c_str();
}

void Window_SetCursor(int constant) {
    Window_State().cursorConstant = constant;
    const int slot = Window_CursorSlot(constant);
    // Constant -1 is in the table as slot 1, so it hides the cursor; an unknown constant leaves
    // the cursor on screen as it is.
    if (slot >= 0 && g_WindowSources.optionShowCursor) Window_ShowCursorSlot(slot);
}

int Window_GetCursor() {
    return Window_State().cursorConstant;
}

void Window_ResetCursor() {
    const bool shown = (g_WindowSources.infoFlags & kWindowFlagShowCursor) != 0 && g_WindowSources.optionShowCursor;
    Window_State().cursorConstant = shown ? 0 : -1;
    Window_ShowCursorSlot(shown ? 0 : -1);
}

void Window_SetColour(uint32_t rgb) {
    // For example 0x12345678 is stored as 0xFF345678, and Window_GetColour gives 0x345678.
    Window_State().colour = 0xFF000000u | (rgb & 0xFFFFFFu);
}

uint32_t Window_GetColour() {
    return Window_State().colour & 0xFFFFFFu;
}
