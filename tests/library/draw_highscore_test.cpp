// draw_highscore as scripts call it, read back from the glyph quads the recording back end receives:
// a font whose every character sits in its own column of the page, so each quad's texture column names
// the character and its corner the pen position. Ten rows from y1, (y2 - y1) / 10 apart; each name
// at x1 and each score ending at x2; in the current colour.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/hiscore.h"
#include "engine/library/interaction_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/text.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::ErrorOfArgs;

constexpr char kAlphabet[] = "0123456789-<>abcdefghijklmnopqrstuvwxyz";
constexpr int kPageWidth = 128, kShift = 3;

// A text drawn at one pen position: consecutive glyphs on a row, kShift apart.
struct DrawnText {
    float x, y;
    std::string text;
    bool operator==(const DrawnText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnText& r) {
    return out << '"' << r.text << "\" at (" << r.x << ", " << r.y << ")";
}

class DrawHighscoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Draw_ResetState();
        std::vector<uint32_t> pixels(kPageWidth * 4, 0xFFFFFFFFu);
        const int page = Texture_CreateFromPixels(kPageWidth, 4, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        // Character i of the alphabet: one texel at column 1 + 2i, so its quad (widened by a texel)
        // starts at column 2i.
        auto font = std::make_unique<CFontTW>();
        for (int i = 0; kAlphabet[i]; ++i) {
            FontGlyph g;
            g.codePoint = static_cast<uint16_t>(kAlphabet[i]);
            g.x = static_cast<int16_t>(1 + 2 * i), g.y = 1, g.width = 1, g.height = 1, g.shift = kShift;
            font->glyphs.push_back(g);
        }
        font->SortGlyphs();
        font->ownedEntry = std::make_unique<TexturePageEntry>(TexturePageEntry{
            0, 0, kPageWidth, 4, 0, 0, kPageWidth, 4, kPageWidth, 4, static_cast<int16_t>(page)});
        font->entry = font->ownedEntry.get();
        Font_Init();
        Font_ResetSlots(1);
        Font_FillSlot(0, std::move(font), "fnt_columns");
        Text_SetFont(0);
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        HighScore_Reset();
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        VertexBatch_Flush();
        Code_Function_FreeAll();
        HighScore_Reset();
        HighScore_ReadFile("no-such-file"); // forget the changed mark
        Text_Free();
        Font_Init();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
    }

    std::vector<QuadVertex> Drawn() {
        VertexBatch_Flush();
        return backend.TakeVertices<QuadVertex>();
    }

    // The texts drawn, in order, from each quad's first corner (the pen position less a texel).
    std::vector<DrawnText> Texts() {
        const std::vector<QuadVertex> vertices = Drawn();
        EXPECT_EQ(vertices.size() % 6, 0u);
        std::vector<DrawnText> runs;
        for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
            const QuadVertex& corner = vertices[i];
            const float x = corner.x + 1, y = corner.y + 1;
            const auto column = static_cast<size_t>(corner.u * kPageWidth + 0.5f) / 2;
            const char c = column < sizeof kAlphabet - 1 ? kAlphabet[column] : '?';
            if (runs.empty() || runs.back().y != y ||
                runs.back().x + static_cast<float>(kShift * runs.back().text.size()) != x)
                runs.push_back({x, y, ""});
            runs.back().text += c;
        }
        return runs;
    }

    RecordingBackend backend;
};

TEST_F(DrawHighscoreTest, RowsHoldEachRanksNameAtTheLeftAndItsScoreEndingAtTheRight) {
    HighScore_Insert("bob", 7);
    HighScore_Insert("ann", 120);
    HighScore_Insert("cy", 120);  // after ann: equal scores stay ahead
    HighScore_Insert(nullptr, 3); // an entry without a name draws only its score
    ASSERT_EQ(ErrorOfArgs("draw_highscore", {10, 20, 100, 75}), "<no error>");

    // (75 - 20) / 10 = 5 in integer division; scores end at 100.
    const std::vector<DrawnText> want = {
        {10, 20, "ann"},      {100 - 3 * 3, 20, "120"}, {10, 25, "cy"}, {100 - 3 * 3, 25, "120"},
        {10, 30, "bob"},      {100 - 3, 30, "7"},       {100 - 3, 35, "3"},
        {10, 40, "<nobody>"}, {100 - 3, 40, "0"},       {10, 45, "<nobody>"}, {100 - 3, 45, "0"},
        {10, 50, "<nobody>"}, {100 - 3, 50, "0"},       {10, 55, "<nobody>"}, {100 - 3, 55, "0"},
        {10, 60, "<nobody>"}, {100 - 3, 60, "0"},       {10, 65, "<nobody>"}, {100 - 3, 65, "0"},
    };
    EXPECT_EQ(Texts(), want);
}

// The corners are read as whole numbers; a box drawn upwards and leftwards steps rows up and puts the
// scores' ends left of the names.
TEST_F(DrawHighscoreTest, ArgumentsAreWholeNumbersAndMayRunBackwards) {
    HighScore_Insert("zed", -1); // below every zero: the table stays the defaults
    HighScore_Insert("al", 1000);
    ASSERT_EQ(ErrorOfArgs("draw_highscore", {50.9, 100.2, 20, 0}), "<no error>");
    const std::vector<DrawnText> runs = Texts();
    ASSERT_EQ(runs.size(), 20u);
    EXPECT_EQ(runs[0], (DrawnText{50, 100, "al"}));
    EXPECT_EQ(runs[1], (DrawnText{20 - 4 * 3, 100, "1000"}));
    for (size_t row = 1; row < 10; ++row) {
        const float y = 100 - 10 * static_cast<float>(row);
        EXPECT_EQ(runs[2 * row], (DrawnText{50, y, "<nobody>"})) << row;
        EXPECT_EQ(runs[2 * row + 1], (DrawnText{20 - 3, y, "0"})) << row;
    }
}

TEST_F(DrawHighscoreTest, TextTakesTheCurrentDrawColour) {
    const auto colourOf = [&](uint32_t colour) {
        Draw_SetColour(colour);
        Text_Draw(0, 0, "a", -1, -1);
        return Drawn().at(0).colour;
    };
    const uint32_t white = colourOf(0xFFFFFF), blue = colourOf(0xFF3010);
    ASSERT_NE(white, blue);
    ASSERT_EQ(ErrorOfArgs("draw_highscore", {0, 0, 60, 40}), "<no error>");
    const std::vector<QuadVertex> vertices = Drawn();
    ASSERT_FALSE(vertices.empty());
    for (size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(vertices[i].colour, blue) << i;
}

} // namespace
