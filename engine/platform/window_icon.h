// The main window's icon: the program's own, an orb drawn in code (nothing is read from a file), made
// at the two sizes a window takes, the big icon (32 x 32) and the small one (16 x 16).
//
// Window_Create loads both before it makes the window, writing "Unable to load icon\n" or "Unable to
// load small icon\n" to the error console for one that cannot be made, and gives the window the big
// one once it exists (SDL takes one image and scales it where the system wants another size): the
// small one stands in when the big one is missing, and a window without either keeps the system's.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

inline constexpr int kWindowIconSize = 32;
inline constexpr int kWindowSmallIconSize = 16;

// The icon at size x size pixels (1 to 256; anything else gives none), row by row from the top, each
// pixel 0xAARRGGBB with straight (not premultiplied) alpha.
std::vector<uint32_t> WindowIcon_Pixels(int size);

// An SDL surface (ARGB8888) holding WindowIcon_Pixels, owned by the caller (SDL_FreeSurface); null
// when it cannot be made.
SDL_Surface* WindowIcon_MakeSurface(int size);
// What makes an icon image of a size, as WindowIcon_MakeSurface does, which is the default. Tests
// install one that fails; null puts the default back.
using WindowIconMaker = SDL_Surface* (*)(int size);
void WindowIcon_SetMaker(WindowIconMaker maker);

// Makes the big and the small icon, logging each one that cannot be made; icons loaded before are
// freed first.
void WindowIcon_Load();
// Gives the window the big icon, else the small one; nothing when neither was loaded. The size given
// (0 for none) is kept in the window state (main_window.h).
void WindowIcon_Apply(SDL_Window* window);
// Frees both icons.
void WindowIcon_Free();
// Whether each icon is loaded.
bool WindowIcon_HasBig();
bool WindowIcon_HasSmall();
