// Drawing paths against the recording back end: how many vertices a path of each length draws, where
// they lie (relative to the start or where the path lies), their colour and depth, and draw_path's error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/path_draw.h"
#include "engine/render/primitives.h"
#include "engine/world/path_table.h"
#include "tests/render/recorded_drawing.h"
#include "tests/support/error_of.h"

namespace {

class PathDrawTest : public RecordedDrawingTest {
protected:
    void TearDown() override {
        RecordedDrawingTest::TearDown();
        Path_FreeAll();
    }
    // The vertices of every line strip drawn since the last look.
    std::vector<ColourVertex> Drawn() {
        VertexBatch_Flush();
        std::vector<ColourVertex> out;
        for (const auto& d : backend.draws) {
            EXPECT_EQ(static_cast<int>(d.topology), kPrimitiveLineStrip);
            EXPECT_EQ(d.stride, 16);
            for (size_t at = 0; at + 16 <= d.vertices.size(); at += 16) {
                ColourVertex v;
                std::memcpy(&v, d.vertices.data() + at, sizeof v);
                out.push_back(v);
            }
        }
        backend.draws.clear();
        return out;
    }
    static CPath Line(float length, bool closed) {
        CPath path;
        // A closed path of two points runs there and back.
        path.Load(0, closed, 4, {{10, 20, 100}, {10 + (closed ? length / 2 : length), 20, 100}});
        return path;
    }
};

TEST_F(PathDrawTest, OneVertexPerFourUnitsOfLength) {
    struct Case {
        const char* name;
        float length;
        bool closed;
        size_t vertices;
    };
    const Case cases[] = {
        {"length 1.9: nothing", 1.9f, false, 0},
        {"length 2: nothing (halves to even)", 2, false, 0},
        {"open, length 6", 6, false, 2},
        {"closed, length 6", 6, true, 3},
        {"open, length 10 (2.5 to even)", 10, false, 2},
        {"open, length 40", 40, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path_Draw(Line(c.length, c.closed), 0, 0, true);
        EXPECT_EQ(Drawn().size(), c.vertices);
    }
    Path_Draw(CPath(), 0, 0, true);
    EXPECT_TRUE(Drawn().empty());
    // A length whose count of vertices is beyond the integers, or NaN, draws nothing.
    for (const float length : {1e20f, 3e10f, NAN}) {
        Path_Draw(Line(length, false), 0, 0, true);
        EXPECT_TRUE(Drawn().empty()) << length;
    }
}

TEST_F(PathDrawTest, VerticesSampleThePathFromWhereItIsDrawn) {
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(0.5);
    const CPath path = Line(16, false); // (10, 20) to (26, 20): 4 vertices at 0, 1/4, 2/4, 3/4
    Path_Draw(path, 0, 0, true);
    std::vector<ColourVertex> v = Drawn();
    ASSERT_EQ(v.size(), 4u);
    for (size_t k = 0; k < v.size(); ++k) {
        EXPECT_FLOAT_EQ(v[k].x, 10 + 4.0f * static_cast<float>(k));
        EXPECT_FLOAT_EQ(v[k].y, 20);
        EXPECT_EQ(v[k].z, Draw_GetDepth());
        EXPECT_EQ(v[k].colour, Draw_WithCurrentAlpha(0x0000FF));
    }
    // Relative: the path's start lands on (x, y).
    Path_Draw(path, 100, 50, false);
    v = Drawn();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].y, 50);
    EXPECT_FLOAT_EQ(v[3].x, 112);
}

TEST_F(PathDrawTest, DrawPathBuiltin) {
    const int32_t path = Path_Add();
    Path_Data(path)->SetClosed(false);
    Path_Data(path)->AddPoint(10, 20, 100);
    Path_Data(path)->AddPoint(26, 20, 100);
    const auto draw = [](std::vector<ScriptValue> args) {
        std::vector<RValue> raw;
        for (ScriptValue& a : args) raw.push_back(a.Raw());
        RValue result;
        RValue_SetUndefinedRaw(&result);
        F_DrawPath(result, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    };
    draw({path, 100, 50, 0});
    std::vector<ColourVertex> v = Drawn();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 100);
    draw({path, 100, 50, 1}); // absolute: where the path lies
    v = Drawn();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_EQ(ErrorOf([&] { draw({path + 1, 0, 0, 0}); }), "Trying to drawn non-existing path.");
}

} // namespace
