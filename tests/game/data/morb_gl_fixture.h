// The set-up the tests of M-ORB's data on a real GL context share: plain drawing over the whole test
// window and M-ORB's data file started; afterwards the batch flushed, surfaces, draw and text state
// reset, and the game's scripts, data and built-ins freed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "game/game_start.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/morb_game.h"

class MorbGlTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        Draw_ResetState();
        PlainDrawing();
        Graphics_SetViewport(0, 0, kWindowSize, kWindowSize);
        Graphics_SetViewArea(0, 0, kWindowSize, kWindowSize, 0);
        std::string error;
        ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Surface_ResetAll();
            Draw_ResetState();
            Text_Free();
        }
        MorbGame_Free();
        GlContextTest::TearDown();
    }
};
