// A GL 3.3 core context on SDL's offscreen driver (Mesa's llvmpipe, no display needed) with the
// graphics layer started on it, for pixel tests of the drawing path. Tests skip when no context can
// be made.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/viewport.h"
#include "tests/gpu/gl_test_window.h"

class GlContextTest : public ::testing::Test {
  public:
    static constexpr int kWindowSize = 32;

  protected:

    static void SetUpTestSuite() { gltest::StartVideo(); }
    void SetUp() override {
        if (std::string why = gltest::OpenWindow(windowWidth, windowHeight, 0, window, backend); !why.empty())
            GTEST_SKIP() << why;
        float identity[16] = {};
        for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0f;
        StateManager_SetTransforms(identity, identity, identity);
    }
    void TearDown() override { gltest::CloseWindow(window, backend); }
    // Drawing as the pixel tests compare it: lighting, the depth test and blending off, the world
    // matrix the identity.
    static void PlainDrawing() {
        GPU_State().SetRenderState(21, 0); // lighting off
        GPU_State().SetRenderState(1, 0);  // no depth test
        GPU_State().SetRenderState(12, 0); // no blending
        float identity[16];
        Matrix_Identity(identity);
        Matrix_Set(kMatrixWorld, identity);
    }
    // A render-target texture made current (level 1).
    GRTexture* Target(int w, int h) {
        const int id = Texture_CreateEmpty(w, h, true, 4);
        GRTexture* t = Texture_GetGRTexture(id);
        RenderTarget_PushLevel();
        RenderTarget_Set(0, t);
        // Through the device layer, so its record of the viewport (which clears read) is the target's
        // whole area whatever an earlier test of the program left there.
        GR_SetViewportScissor(0, 0, w, h);
        return t;
    }
    std::vector<uint32_t> Read(int w, int h) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        EXPECT_TRUE(backend->ReadPixels(0, 0, w, h, pixels.data()));
        return pixels;
    }

    // The window's size; a fixture may set another in its constructor.
    int windowWidth = kWindowSize, windowHeight = kWindowSize;
    SDL_Window* window = nullptr;
    GlBackend* backend = nullptr;
};
