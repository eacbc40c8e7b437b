/*
 * Draws a start-up picture and owns its loading, fitting, pacing and release. Splash_Show runs the
 * sequence: each pass draws through Splash_DrawFrame, which gets the texture from EnsureTexture on
 * demand, places it with Splash_Placement and pauses; a last call with a negative number lets the
 * picture go. The functions share s_splash, so the window size has to be set through
 * Splash_SetWindowSize before the first frame is drawn.
 */
#include "engine/app/splash.h"

#include <chrono>
#include <thread>

#include "engine/app/game_data_file.h"
#include "engine/app/game_file_header.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/splash_quad.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/window_messages.h"
#include "engine/storage/save_area.h"

namespace {

constexpr const char* kSplashFile = "splash.png";

struct SplashState {
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    uint8_t* fileData = nullptr; // splash.png, read once
    int32_t fileSize = 0;
    // Either equal to builtinTexture or made from fileData; the release in Splash_DrawFrame tells
    // the two apart by comparing the pointers.
    GRTexture* texture = nullptr;        // the picture in use
    GRTexture* builtinTexture = nullptr; // the built-in picture's, kept once made
    int32_t drawCount = 0;
};

SplashState s_splash;

void DefaultSleep(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Not null at any time: Splash_SetSleepFunction turns null into DefaultSleep, so Splash_DrawFrame
// calls it without a check.
void (*s_sleep)(int32_t) = DefaultSleep;

bool UsesBuiltinImage() {
    return (GameData_GetInfoFlags() & kGameInfoBuiltinSplash) != 0;
}

// The picture's texture: the built-in image's, made once, or splash.png's, read and made once.
bool EnsureTexture() {
    SplashState& s = s_splash;
    if (s.texture) return true;
    if (UsesBuiltinImage()) {
        if (!s.builtinTexture) s.builtinTexture = BuiltinImages_CreateTexture(kBuiltinSplashImage);
        s.texture = s.builtinTexture;
        return s.texture != nullptr;
    }
    if (!LoadSave_BundleFileExists(kSplashFile)) return false;
    // The bytes stay in the state until the release, so if making the texture fails, the next
    // frame tries again without reading the file a second time.
    if (!s.fileData) s.fileData = LoadSave_ReadBundleFile(kSplashFile, &s.fileSize);
    if (!s.fileData) return false;
    ImageInfo info;
    s.texture = GRTexture_CreateFromImage(s.fileData, static_cast<size_t>(s.fileSize), &info, false);
    return s.texture != nullptr;
}

} // namespace

// Reads the size from the PNG block itself, so it works before a texture exists and leaves the
// splash state untouched.
bool Splash_BuiltinPictureSize(int32_t* width, int32_t* height) {
    int32_t size = 0;
    const uint8_t* block = BuiltinImages_Block(kBuiltinSplashImage, &size);
    return block && size > 0 && PNG_ReadSize(block, static_cast<size_t>(size), width, height);
}

void Splash_SetWindowSize(int32_t width, int32_t height) {
    s_splash.windowWidth = width;
    s_splash.windowHeight = height;
}

bool Splash_IsAvailable() {
    return UsesBuiltinImage() || LoadSave_BundleFileExists(kSplashFile);
}

void Splash_Show() {
    if (g_Settings.noSplash || !Splash_IsAvailable()) return;
    // The picture is usually scaled to the window, so interpolation is on for the splash; the
    // caller's setting is put back after the loop.
    const bool interpolation = GPU_GetTextureInterpolation();
    GPU_SetTextureInterpolation(true);
    for (int32_t n = 0; n < 5; ++n) {
        Graphics_StartFrame();
        Graphics_ClearAll(0xff000000u);
        Splash_DrawFrame(n);
        Graphics_EndFrame(true);
        ProcessMessages();
        VertexBatch_Flush();
    }
    GPU_SetTextureInterpolation(interpolation);
    Splash_DrawFrame(-1);
}

// Compares the aspect ratios and insets one axis equally on both sides. A 1024 x 1024 picture in a
// 1920 x 1080 window has a = 1 and A = 1.778, so inset = (1 - 0.5625) / 2 = 0.21875 and the
// picture spans x from 0.21875 to 0.78125, which is pixels 420 to 1500.
SplashPlacement Splash_Placement(int32_t W, int32_t H, int32_t w, int32_t h) {
    SplashPlacement p{0.0f, 0.0f, 1.0f, 1.0f};
    // A zero height would divide by zero below; the whole window is the answer then.
    if (h == 0 || H == 0) return p;
    const float a = static_cast<float>(w) / static_cast<float>(h);
    const float A = static_cast<float>(W) / static_cast<float>(H);
    if (A > a) {
        const float inset = (1.0f - a / A) * 0.5f;
        p.x0 = inset;
        p.x1 = 1.0f - inset;
    } else if (A < a) {
        const float inset = (1.0f - A / a) * 0.5f;
        p.y0 = inset;
        p.y1 = 1.0f - inset;
    }
    return p;
}

void Splash_DrawFrame(int32_t n) {
    SplashState& s = s_splash;
    // Only the sign of n matters here: which frame it is does not change what is drawn.
    if (n < 0) {
        // The built-in image's texture is kept for another launch; a file's is freed (before the file
        // data it was made from).
        if (s.texture && s.texture != s.builtinTexture) GRTexture_Free(s.texture);
        s.texture = nullptr;
        MemoryManager_Free(s.fileData);
        s.fileData = nullptr;
        s.fileSize = 0;
        return;
    }
    if (!EnsureTexture()) return; // nothing to draw
    const SplashPlacement p =
        Splash_Placement(s.windowWidth, s.windowHeight, s.texture->width, s.texture->height);
    const auto W = static_cast<float>(s.windowWidth), H = static_cast<float>(s.windowHeight);
    Graphics_DrawSplashQuad(s.texture, p.x0 * W, p.y0 * H, p.x1 * W, p.y1 * H, W, H);
    // The count runs on across splashes, so the first splash pauses four times (2 seconds) and a
    // later one five times (2.5 seconds).
    if (s.drawCount > 0) s_sleep(500);
    ++s.drawCount;
}

int32_t Splash_DrawCount() {
    return s_splash.drawCount;
}

GRTexture* Splash_Texture() {
    return s_splash.texture;
}

void Splash_SetSleepFunction(void (*sleepMilliseconds)(int32_t)) {
    s_sleep = sleepMilliseconds ? sleepMilliseconds : DefaultSleep;
}
