// The splash: five frames of a picture, fitted to the window, before the game is prepared. The picture
// is the built-in splash image when the header's info flags ask for it (kGameInfoBuiltinSplash), else
// splash.png of the program folder; without either there is no splash. Headless runs show none.
//
// The clear and the quad are the graphics back end's (graphics_clear.h, splash_quad.h); the availability
// rule, the picture's texture, the frame sequence, the fitting and the pacing (500 ms before every
// frame drawn after the very first) are here. The built-in picture's texture is made once and kept for
// later launches; a file's is made once per splash and freed after it.
//
// Main thread only.
#pragma once

#include <cstdint>

// The window size the splash fits its picture to (start-up sets it when it creates the window).
void Splash_SetWindowSize(int32_t width, int32_t height);

bool Splash_IsAvailable();
// Skipped when headless or when no splash is available.
void Splash_Show();
// n >= 0 draws frame n; n < 0 frees the picture.
void Splash_DrawFrame(int32_t n);

// The size of the built-in splash image (entry kBuiltinSplashImage of the recorded built-in image
// table); false when the table has no readable PNG there.
bool Splash_BuiltinPictureSize(int32_t* width, int32_t* height);

// Where the picture goes, as fractions of the window: the whole window, narrowed on the longer side so
// that the picture keeps its aspect. Window W x H, picture w x h.
struct SplashPlacement {
    float x0, y0, x1, y1;
};
SplashPlacement Splash_Placement(int32_t W, int32_t H, int32_t w, int32_t h);

// Frames drawn so far (never reset), and the pause between frames (tests make it instant).
int32_t Splash_DrawCount();
// The picture's texture while the splash holds one (null otherwise).
struct GRTexture;
GRTexture* Splash_Texture();
void Splash_SetSleepFunction(void (*sleepMilliseconds)(int32_t));
