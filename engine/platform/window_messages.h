// The main window's message queue as the rest of the engine uses it.
//
// The queue is SDL's event queue. ProcessMessages drains it on the main thread and hands each event
// to Window_HandleEvent, the window's event handling: closing the window posts the quit message;
// keys, typed characters, mouse buttons and the wheel go to the message-side input handlers
// (input_messages.h), the fingers of touch screens to the touch devices (touch_fingers.h); focus and size changes update the window state (main_window.h).
//
// The quit message is SDL's quit event. When it reaches the pump, the run flag drops and the quit flag
// is set, and the pump stops at once (later events stay queued for the next pump). Without an event
// queue (no window, no video), a posted quit is only recorded, and the next pump takes it the same way.
#pragma once

union SDL_Event;

// Drains the window message queue (main thread; does nothing when called from another thread).
void ProcessMessages();

// Posts the quit message to the main window.
void Window_PostQuit();
// True once a quit message was posted and not yet taken.
bool Window_IsQuitPosted();
// Takes the posted quit request (the main loop does this when it ends).
void Window_ClearQuit();

// The run flag (true at load; the main loop runs while it is true) and the quit flag (set when the
// quit message reaches the pump). The frame loop also clears the run flag when the game ends.
bool Program_IsRunning();
void Program_SetRunning(bool running);
bool Program_QuitReceived();
void Program_SetQuitReceived(bool received);

// Handles one event of the main window (the pump calls it for every event but the quit event); the
// events of an open dialog window (dialog_window.h) go to the dialog.
void Window_HandleEvent(const SDL_Event& event);
// Called when the main window loses the focus to another program (installed by the platform
// services, which raise the pause event; nothing without one).
void Window_SetDeactivationHandler(void (*handler)());
// Called when a joystick is plugged in or out (installed by the joystick events; nothing without one).
void Window_SetDeviceChangeHandler(void (*handler)());
