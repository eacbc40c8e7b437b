// A main window on SDL's offscreen video driver for tests (no display needed). Each test starts from
// fresh window state, default sources and an empty input record, and the window is destroyed after.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/platform/input_messages.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/window_sources.h"

class OffscreenWindowTest : public testing::Test {
  protected:
    // Header flags of the window to create (before SetUp runs).
    uint32_t m_infoFlags = kWindowFlagShowCursor;

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Window_State() = MainWindowState{};
        g_WindowSources = WindowSources{};
        g_WindowSources.infoFlags = m_infoFlags;
        g_WindowSources.displayName = "Offscreen Game";
        g_WindowSources.displayWidth = 1920;
        g_WindowSources.displayHeight = 1080;
        Window_ClearQuit();
        Program_SetRunning(true);
        Program_SetQuitReceived(false);
        InputMessages_SetLogging(true);
        Window_Create(640, 480);
        if (!Window_Exists()) GTEST_SKIP() << "SDL's offscreen video driver is not available: " << SDL_GetError();
        // Events that creating the window queued are not the tests' business.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        InputMessages_Clear();
    }

    void TearDown() override {
        Window_Destroy();
        Window_ClearQuit();
        Program_SetRunning(true);
        Program_SetQuitReceived(false);
        InputMessages_SetLogging(false);
        Window_State() = MainWindowState{};
        g_WindowSources = WindowSources{};
    }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static SDL_Event WindowEvent(uint8_t kind, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Window_Id();
        e.window.event = kind;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    static SDL_Event Key(bool down, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Window_Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }

    static SDL_Event Button(bool down, uint8_t button, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Window_Id();
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
};
