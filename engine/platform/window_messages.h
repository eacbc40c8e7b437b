// The main window's message queue as the rest of the engine uses it.
//
// First form until the main window exists: there are no window messages to drain, and a posted quit
// request is only recorded, for the main loop to act on.
#pragma once

// Drains the window message queue (main thread).
void ProcessMessages();

// Posts the quit message to the main window.
void Window_PostQuit();
// True once a quit message was posted and not yet taken.
bool Window_IsQuitPosted();
// Takes the posted quit request (the main loop does this when it ends).
void Window_ClearQuit();
