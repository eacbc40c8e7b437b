// What the drawing benchmarks share: a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen
// driver, no display needed) with one render target every frame draws into, and the count options
// they take out of the command line before Google Benchmark reads it.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/base/heap_tuning.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/platform/matrix_identity.h"
#include "engine/render/draw_state.h"

namespace bench {

// The context and the target, made once for the whole program.
struct GlTarget {
    SDL_Window* window = nullptr;
    GlBackend* backend = nullptr;
    GRTexture* target = nullptr;
    std::string error;

    // A width x height target (with a depth buffer or without) set as the only render target, its
    // viewport and scissor the whole target, the draw state at its start. The caller sets the view.
    bool Start(int width, int height, bool depth) {
        // The heap as the program keeps it.
        Heap_KeepFreedBlocks();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("no SDL video: ");
        // The GL library stays loaded to the end: Mesa keeps allocations for its lifetime, which a
        // leak checker reports without symbols once it is unloaded.
        SDL_GL_LoadLibrary(nullptr);
        window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return Fail("no window: ");
        backend = new GlBackend(window);
        GR_Init(backend, 64, 64, 0);
        if (!backend->HasDevice()) {
            error = "no GL 3.3 core context: " + backend->LastError();
            return false;
        }
        float identity[16];
        Matrix_Identity(identity);
        StateManager_SetTransforms(identity, identity, identity);
        Matrix_Set(kMatrixWorld, identity);
        Draw_ResetState();

        Texture_SetSurfaceDepth(depth);
        target = Texture_GetGRTexture(Texture_CreateEmpty(width, height, true, 4));
        if (!target) {
            error = "no render target";
            return false;
        }
        RenderTarget_PushLevel();
        RenderTarget_Set(0, target);
        backend->SetViewport(0, 0, width, height);
        backend->SetScissor(0, 0, width, height);
        return true;
    }
    bool Fail(const char* what) {
        error = std::string(what) + SDL_GetError();
        return false;
    }
    void Stop() {
        if (backend && backend->HasDevice()) {
            while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
            RenderTarget_Set(0, nullptr);
            TexturePages_FreeAll();
        }
        if (backend) GR_Shutdown();
        delete backend;
        if (window) SDL_DestroyWindow(window);
    }
    // Waits for the GPU: the pixel can only be read once the frame is drawn.
    uint32_t ReadOnePixel() {
        uint32_t pixel = 0;
        backend->ReadPixels(0, 0, 1, 1, &pixel);
        return pixel;
    }
};

// Takes "--name N" or "--name=N" out of the arguments; false when the value is not a number from 1 to
// 1000000. An absent option leaves *value as it is.
inline bool TakeCountOption(int& argc, char** argv, const char* name, int* value) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        const char* text = nullptr;
        int used = 1;
        if (std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
            text = argv[i + 1];
            used = 2;
        } else if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            text = argv[i] + length + 1;
        } else {
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*text == '\0' || *end != '\0' || n < 1 || n > 1000000) return false;
        *value = static_cast<int>(n);
        for (int j = i; j + used < argc; ++j) argv[j] = argv[j + used];
        argc -= used;
        return true;
    }
    return true;
}

struct CountOption {
    const char* name;
    int* value;
};

// A drawing benchmark's command line: its count options taken out (each a number from 1 to
// 1000000), then Google Benchmark's own. False, with the reason printed, when any is wrong.
inline bool ReadOptions(int& argc, char** argv, std::initializer_list<CountOption> options) {
    for (const CountOption& option : options)
        if (!TakeCountOption(argc, argv, option.name, option.value)) {
            std::fprintf(stderr, "%s takes a number from 1 to 1000000\n", option.name);
            return false;
        }
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

} // namespace bench
