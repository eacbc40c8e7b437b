// A test fixture drawing into the recording back end: a 64 x 48 device, empty texture pages, the
// draw state at its start and nothing recorded; at the end the batch is flushed and everything freed.
#pragma once

#include <gtest/gtest.h>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "tests/gpu/recording_backend.h"

class RecordedDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        VertexBatch_Flush();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
    }

    RecordingBackend backend;
};
