// dorevu-gpu-demo: opens a window and draws the demo's texture-page quads (demo_scene.h) at 60 steps
// per second, paced by sleeping as the frame loop paces a game, until the window is closed, Escape is
// pressed or the given number of frames has been presented.
//
//   dorevu-gpu-demo [--frames N] [--screenshot FILE.png]
//
// --frames N: stop after N frames. --screenshot: at the end, write the last presented frame, read back
// from the frame texture, as a PNG. Without a display (and no SDL_VIDEODRIVER) the window lives on
// SDL's offscreen driver, as the engine's window does.
#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/platform/main_window.h"
#include "engine/platform/matrix_identity.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_sources.h"
#include "engine/world/frame_loop.h"
#include "tools/gpu_demo/demo_scene.h"

namespace {

constexpr int32_t kStepsPerSecond = 60;
constexpr const char* kUsage = "usage: dorevu-gpu-demo [--frames N] [--screenshot FILE.png]\n";

struct Options {
    int64_t frames = -1; // -1: until closed
    std::string screenshot;
};

// False with the reason in error for anything but the options above.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--frames" && arg != "--screenshot") {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--screenshot") {
            if (!*value) {
                *error = "--screenshot needs a file name";
                return false;
            }
            options->screenshot = value;
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(value, &end, 10);
        if (!*value || *end || errno == ERANGE || n < 1) {
            *error = std::string("--frames needs a whole number of at least 1, not '") + value + "'";
            return false;
        }
        options->frames = n;
    }
    return true;
}

// Handles the window's messages; true when the window was closed or Escape pressed.
bool QuitRequested() {
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit = true;
    }
    return quit;
}

// One step: the whole frame is the viewport, with an upright view of it, cleared and drawn.
void DrawFrame(int64_t step) {
    Graphics_SetViewport(0, 0, kDemoWidth, kDemoHeight);
    float identity[16];
    Matrix_Identity(identity);
    Matrix_Set(kMatrixWorld, identity);
    Graphics_SetViewArea(0, 0, kDemoWidth, kDemoHeight, 0);
    Graphics_Clear(0xFF000000, 1.0f, 0);
    DemoScene_Draw(step);
}

// The frame texture as a PNG file. The window shows no alpha, so the picture is written opaque.
bool WriteScreenshot(const std::string& name, std::string* error) {
    const int w = Graphics_GetScreenWidth(), h = Graphics_GetScreenHeight();
    uint32_t* pixels = Screen_ReadPixels(0, 0, w, h);
    if (!pixels) {
        *error = "the frame could not be read back";
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        pixels[i] |= 0xFF000000u;
    std::vector<uint8_t> png;
    const bool encoded = PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(pixels), w, h, &png);
    MemoryManager_Free(pixels);
    if (!encoded) {
        *error = "the frame could not be encoded as PNG";
        return false;
    }
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        *error = "cannot write '" + name + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write '" + name + "'";
        return false;
    }
    return true;
}

// Steps at 60 per second until told to stop; the number of frames presented.
int64_t RunFrames(const Options& options) {
    // Sleep pacing: each step waits out what is left of its 1/60 s, as the frame loop does when no
    // vertical-blank wait can be had, and presentation follows the vsync switch only.
    FramePacer_SetSleepTiming(true);
    int64_t frameStart = Timing_Time();
    int64_t step = 0;
    while ((options.frames < 0 || step < options.frames) && !QuitRequested()) {
        const FramePacing pacing = Run_ComputePacing(kStepsPerSecond, Timing_Time() - frameStart,
                                                     FramePacer_RefreshRate(), GR_Display().vsync, false);
        FramePacer_SetFrame(kStepsPerSecond, pacing.swapInterval);
        Timing_Wait(pacing.budget, true);
        frameStart = Timing_Time();
        Graphics_StartFrame();
        DrawFrame(step);
        Graphics_EndFrame(true);
        ++step;
    }
    return step;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "dorevu-gpu-demo: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "dorevu-gpu-demo: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    Timing_Init();
    g_WindowSources.displayName = "Dorevu GPU demo";
    Window_Create(kDemoWidth, kDemoHeight);
    if (!Window_Handle()) return Fail(std::string("no window: ") + SDL_GetError());
    auto backend = std::make_unique<GlBackend>(Window_Handle());
    GR_Init(backend.get(), kDemoWidth, kDemoHeight, 0);
    int status = 0;
    if (!backend->HasDevice()) {
        status = Fail("no OpenGL 3.3 core context: " + backend->LastError());
    } else if (!DemoScene_Create()) {
        status = Fail("the sprite page could not be made");
    } else {
        const int64_t presented = RunFrames(options);
        if (!options.screenshot.empty()) {
            if (presented == 0)
                status = Fail("no frame was presented, so no screenshot was written");
            else if (!WriteScreenshot(options.screenshot, &error))
                status = Fail(error);
        }
        DemoScene_Free();
    }
    TexturePages_FreeAll();
    GR_Shutdown();
    backend.reset();
    Window_Destroy();
    return status;
}
