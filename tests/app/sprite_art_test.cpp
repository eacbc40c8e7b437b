// The game-data builder's sprites: art text read into frames (and refused with the line at fault),
// frames placed on texture pages apart from each other, and manifest sprites written as records whose
// frames name texture items that show exactly the art's pixels.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/game_data_builder/manifest.h"
#include "tools/game_data_builder/sprite_art.h"
#include "tools/game_data_builder/sprite_pages.h"

namespace {

using gamedata::kArtClear;
using gamedata::kArtInk;

// Expected pixels are flat lists, row by row from the top, so {I, O, O, I} at width 2 reads as
// ink, clear over clear, ink.
constexpr uint32_t I = kArtInk, O = kArtClear;

// Frames come out in reading order: left to right within a row of frames, then the next row. The
// art "#. .#" over ".. ##" gives {I, O, O, O} first, because the left frame's two lines are joined
// before the right frame begins.
TEST(SpriteArtTest, ReadsFramesSideBySideAndRowAfterRow) {
    const struct {
        const char* name;
        std::string text;
        int32_t width, height;
        // One inner list per frame, holding width * height pixels.
        std::vector<std::vector<uint32_t>> frames;
    } table[] = {
        {"one pixel", "#\n", 1, 1, {{I}}},
        {"no final line break", ".#", 2, 1, {{O, I}}},
        {"two frames beside each other", "#. .#\n.. ##\n", 2, 2, {{I, O, O, O}, {O, I, I, I}}},
        // Comments and blank lines end a row of frames; the last row may hold fewer frames.
        {"rows of frames, a short last row",
         "; sheet\n#. .#\n\n; second row\n##\n",
         2,
         1,
         {{I, O}, {O, I}, {I, I}}},
        {"carriage returns and trailing spaces", "#.  \r\n.#\r\n", 2, 2, {{I, O, O, I}}},
        {"a row of frames between comments", ";a\n#\n#\n;b\n.\n#\n;c", 1, 2, {{I, I}, {O, I}}},
    };
    for (const auto& row : table) {
        gamedata::SpriteArt art;
        std::string why;
        // ASSERT leaves the test at the first refused row, as art that was not read has nothing to
        // compare.
        ASSERT_TRUE(gamedata::ReadSpriteArt(row.text, &art, &why)) << row.name << ": " << why;
        EXPECT_EQ(art.width, row.width) << row.name;
        EXPECT_EQ(art.height, row.height) << row.name;
        EXPECT_EQ(art.frames, row.frames) << row.name;
    }
}

TEST(SpriteArtTest, RefusesArtThatIsNotAGridOfEqualFrames) {
    // One pixel past the limit and no final line break, so the width check must also hold for a
    // line that ends with the text.
    const std::string tooWide(gamedata::kArtFrameMaxSide + 1, '#');
    std::string tooTall;
    for (int32_t k = 0; k <= gamedata::kArtFrameMaxSide; ++k)
        tooTall += "#\n";
    const struct {
        std::string text;
        const char* why;
    } table[] = {
        {"", "no frames"},
        {"; only a comment\n\n", "no frames"},
        {"#x\n", "line 1: \"x\" is neither ink (#) nor clear (.)"},
        {"#\t\n", "line 1: \"\t\" is neither ink (#) nor clear (.)"},
        {"##\n#\n", "line 2: a frame is 1 pixels wide, not 2"},
        {"## #\n", "line 1: a frame is 1 pixels wide, not 2"},
        {"#  #\n", "line 1: frames stand one space apart"},
        {" #\n", "line 1: frames stand one space apart"},
        {"# #\n#\n", "line 2: 1 frames beside each other, not 2 as in the row's first line"},
        {"#\n#\n\n#\n", "line 4: a row of frames 1 lines high, not 2"},
        {tooWide, "line 1: a frame is wider than 1024"},
        {tooTall, "line 1: a frame is taller than 1024"},
    };
    for (const auto& row : table) {
        gamedata::SpriteArt art;
        std::string why;
        // EXPECT lets the remaining rows run after a failure. Both strings are new for each row,
        // so a message cannot be left over from the row before.
        EXPECT_FALSE(gamedata::ReadSpriteArt(row.text, &art, &why)) << row.why;
        EXPECT_EQ(why, row.why);
    }
}

// Grows both frames by the padding on all four sides and tests whether the results share a texel.
// Frames on different pages do not overlap, whatever their coordinates.
bool Overlap(const gamedata::FramePlace& a, const gamedata::FrameSize& sa, const gamedata::FramePlace& b,
             const gamedata::FrameSize& sb) {
    // Padded rectangles, half-open.
    const int32_t p = gamedata::kPagePadding;
    // The strict < lets borders touch. With a padding of 1, frames one texel wide at x = 1 and x =
    // 4 cover 0 .. 3 and 3 .. 6, and 3 < 3 is false; at x = 3 the second would start at 2 and
    // overlap.
    return a.page == b.page && a.x - p < b.x + sb.width + p && b.x - p < a.x + sa.width + p &&
           a.y - p < b.y + sb.height + p && b.y - p < a.y + sa.height + p;
}

// The sides are checked exactly, which fixes both the number of pages and their sizes. The places
// are checked only by rules (inside the page, apart from each other), so the packing order may
// change without touching this test.
TEST(SpritePagesTest, FramesKeepClearBordersOnTheSmallestPagesThatHoldThem) {
    using Sizes = std::vector<gamedata::FrameSize>;
    // With its border a glyph takes 5 x 8 texels. A side of 64 holds 12 across and 8 down, 96
    // places for 94 glyphs, while 32 x 32 has 1024 texels for the 3760 needed.
    Sizes font(94, {3, 6});
    // With borders these take 510 texels in all: too many for the 256 of a 16 x 16 page, about
    // half of a 32 x 32 one.
    Sizes mixed = {{1, 1}, {8, 8}, {3, 6}, {7, 9}, {4, 6}, {8, 8}, {1, 6}, {7, 8}};
    const struct {
        const char* name;
        Sizes frames;
        std::vector<int32_t> sides;
    } table[] = {
        {"one pixel", {{1, 1}}, {16}},
        {"a frame of the smallest page's side minus its border", {{14, 14}}, {16}},
        {"one texel more needs the next side", {{15, 14}}, {32}},
        {"a font of 94 glyphs", font, {64}},
        {"mixed sizes", mixed, {32}},
        // Four 1000 x 1000 frames fill a page of the largest side (2 x 1002 <= 2048); the fifth starts
        // the next page, which is as small as that one frame allows.
        {"more than the largest page holds", Sizes(5, {1000, 1000}), {2048, 1024}},
        {"the largest frame", {{2046, 2046}, {1, 1}}, {2048, 16}},
    };
    for (const auto& row : table) {
        gamedata::PageLayout layout;
        std::string why;
        ASSERT_TRUE(gamedata::PlaceFrames(row.frames, &layout, &why)) << row.name << ": " << why;
        EXPECT_EQ(layout.sides, row.sides) << row.name;
        // Places run parallel to the frames passed in; the loop below indexes both with the same
        // number, hence the ASSERT.
        ASSERT_EQ(layout.places.size(), row.frames.size()) << row.name;
        for (size_t a = 0; a < row.frames.size(); ++a) {
            const gamedata::FramePlace& at = layout.places[a];
            // The page number is used as an index right after, so both ends of its range must hold
            // before going on.
            ASSERT_GE(at.page, 0);
            ASSERT_LT(static_cast<size_t>(at.page), layout.sides.size());
            const int32_t side = layout.sides[static_cast<size_t>(at.page)];
            EXPECT_GE(at.x, gamedata::kPagePadding) << row.name << " frame " << a;
            EXPECT_GE(at.y, gamedata::kPagePadding) << row.name << " frame " << a;
            // The far border may end exactly at the page's edge: a 14 wide frame at x = 1 gives 1
            // + 14 + 1 = 16 on a page of side 16.
            EXPECT_LE(at.x + row.frames[a].width + gamedata::kPagePadding, side)
                << row.name << " frame " << a;
            EXPECT_LE(at.y + row.frames[a].height + gamedata::kPagePadding, side)
                << row.name << " frame " << a;
            // Taking b below a visits each pair once and does not compare a frame with itself.
            for (size_t b = 0; b < a; ++b)
                EXPECT_FALSE(Overlap(layout.places[a], row.frames[a], layout.places[b], row.frames[b]))
                    << row.name << ": frames " << b << " and " << a;
        }
    }
}

TEST(SpritePagesTest, RefusesFramesNoPageHolds) {
    // Zero, negative and one past the limit, the last in both directions. The limit is the largest
    // page side less a border on either side: 2048 - 2 = 2046.
    const gamedata::FrameSize bad[] = {{0, 1}, {1, 0}, {-3, 4}, {2047, 1}, {1, 2047}};
    for (const auto& size : bad) {
        gamedata::PageLayout layout;
        std::string why;
        // A valid frame goes first, so the message has to name index 1 and not simply the first
        // frame.
        EXPECT_FALSE(gamedata::PlaceFrames({{1, 1}, size}, &layout, &why))
            << size.width << " x " << size.height;
        EXPECT_EQ(why, "frame 1 is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                           ": each side must lie in 1 .. 2046");
    }
}

// Texel (x, y) of a 32-bit "RAW " page.
uint32_t Texel(const gamedata::TexturePage& page, int32_t x, int32_t y) {
    // The page's side is the header's second 32-bit word. Copying with memcpy avoids reading a
    // word through a byte pointer that may not be aligned for it.
    uint32_t side = 0, v = 0;
    std::memcpy(&side, page.image.data() + 4, 4);
    // Pixels follow the 16 byte header, four bytes each, row by row. On a page of side 16, texel
    // (3, 2) starts at 16 + 4 * (2 * 16 + 3) = 156.
    std::memcpy(&v, page.image.data() + 16 + 4 * (static_cast<size_t>(y) * side + static_cast<size_t>(x)), 4);
    return v;
}

TEST(SpritePagesTest, PagesShowEachFrameAtItsItemAndNothingElse) {
    gamedata::GameDataContents game;
    // Two pages and three items exist beforehand, so the new ones must be appended: the page
    // becomes number 2 and the items start at 3. Sprites already naming earlier items would
    // otherwise point at the wrong ones.
    game.texturePages.resize(2, gamedata::TexturePage{0, 0, {'R', 'A', 'W', ' '}});
    game.textureItems.resize(3);
    // The single pixel of b is neither ink nor clear, which shows that pixels are copied as they
    // are and not reduced to the two art colours.
    const std::vector<uint32_t> a = {I, O, O, I, I, I}, b = {0x80402010u}, c(4 * 4, I);
    const std::vector<gamedata::FramePixels> frames = {{3, 2, &a}, {1, 1, &b}, {4, 4, &c}};
    int32_t first = -1;
    std::string why;
    ASSERT_TRUE(gamedata::AddFramePages(frames, &game, &first, &why)) << why;
    EXPECT_EQ(first, 3);
    ASSERT_EQ(game.texturePages.size(), 3u);
    ASSERT_EQ(game.textureItems.size(), 6u);
    const gamedata::TexturePage& page = game.texturePages[2];
    uint32_t header[4];
    std::memcpy(header, page.image.data(), 16);
    // The bytes 'R', 'A', 'W', ' ' read as one little-endian word.
    EXPECT_EQ(header[0], 0x20574152u);
    EXPECT_EQ(header[1], 16u);
    EXPECT_EQ(header[2], 16u);
    EXPECT_EQ(header[3], 2u);
    ASSERT_EQ(page.image.size(), 16u + 16 * 16 * 4);
    // The expected page starts clear and receives each frame where its item says it is. Comparing
    // the full page afterwards also catches pixels written into the borders or the free area.
    std::vector<uint32_t> expected(16 * 16, O);
    for (size_t k = 0; k < frames.size(); ++k) {
        // Items follow the order of the frames passed in, after the three that were there.
        const gamedata::TextureItem& item = game.textureItems[3 + k];
        const int16_t w = static_cast<int16_t>(frames[k].width), h = static_cast<int16_t>(frames[k].height);
        EXPECT_EQ(item.page, 2) << k;
        // Untrimmed: the source is the whole frame, placed at 0, 0 of a frame of its own size.
        const int16_t rest[8] = {w, h, 0, 0, w, h, w, h};
        // Compares fields 2 to 9; fields 0 and 1 are the place on the page, which the packer is
        // free to choose. The 3 x 2 frame must give 3, 2, 0, 0, 3, 2, 3, 2.
        EXPECT_TRUE(std::equal(rest, rest + 8, item.fields + 2)) << k;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                expected[static_cast<size_t>(item.fields[1] + y) * 16 +
                         static_cast<size_t>(item.fields[0] + x)] =
                    (*frames[k].pixels)[static_cast<size_t>(y * w + x)];
    }
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(Texel(page, x, y), expected[static_cast<size_t>(y * 16 + x)]) << x << "," << y;
}

// A folder of art files for one test.
class ManifestSpritesTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(dir.Make("sprite-art")); }
    void Write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // Binary mode writes the line breaks exactly as the test gives them.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Wraps the sprites' JSON in a manifest that already lists one page and one texture item, so
    // art frames get items from 1 on and pages from 1 on. The text goes in unchecked, which lets a
    // test pass something other than an array.
    static std::string Manifest(const std::string& sprites) {
        return R"({"header": {"name": "t"}, "texturePages": [{"raw": {"width": 1, "height": 1, "colour": 0}}],
                  "textureItems": [{"page": 0, "source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "bounds": [1, 1]}],
                  "sprites": )" +
               sprites + "}";
    }
    TempDir dir;
};

TEST_F(ManifestSpritesTest, SpritesTakeSizeFramesAndInkBoxFromTheirArt) {
    Write("caret.txt", "; two frames\n.#. ...\n.#. ...\n.#. ...\n");
    Write("bar.txt", "##\n");
    Write("empty.txt", "...\n...\n");
    gamedata::GameDataContents game;
    std::string error;
    // The null entry keeps its slot empty, so the sprites after it hold indexes 2 and 3. Sprite
    // indexes are positions in this list.
    ASSERT_TRUE(
        gamedata::ReadManifest(Manifest(R"([{"name": "spr_caret", "art": "caret.txt", "origin": [1, -2]},
                                                  null, {"name": "spr_bar", "art": "bar.txt"},
                                                  {"name": "spr_empty", "art": "empty.txt"}])"),
                               dir.string(), &game, &error))
        << error;
    ASSERT_EQ(game.sprites.size(), 4u);
    EXPECT_FALSE(game.sprites[1].has_value());
    const struct {
        size_t slot;
        const char* name;
        // The box includes its right and bottom pixels: the caret's ink column at x = 1 over three
        // lines gives left 1, right 1, top 0, bottom 2.
        int32_t width, height, xOrigin, yOrigin, left, top, right, bottom;
        // Texture item numbers. Item 0 is the manifest's own, the caret's two frames take 1 and 2,
        // and the next sprites continue from 3.
        std::vector<int32_t> frames;
    } table[] = {
        {0, "spr_caret", 3, 3, 1, -2, 1, 0, 1, 2, {1, 2}},
        {2, "spr_bar", 2, 1, 0, 0, 0, 0, 1, 0, {3}},
        {3, "spr_empty", 3, 2, 0, 0, 0, 0, 2, 1, {4}}, // no ink: the whole frame
    };
    for (const auto& row : table) {
        // An empty slot must stop the test before the optional is dereferenced.
        ASSERT_TRUE(game.sprites[row.slot].has_value()) << row.name;
        const gamedata::SpriteDef& s = *game.sprites[row.slot];
        EXPECT_EQ(s.name, row.name);
        EXPECT_EQ(s.width, row.width) << row.name;
        EXPECT_EQ(s.height, row.height) << row.name;
        EXPECT_EQ(s.xOrigin, row.xOrigin) << row.name;
        EXPECT_EQ(s.yOrigin, row.yOrigin) << row.name;
        EXPECT_EQ(s.bboxLeft, row.left) << row.name;
        EXPECT_EQ(s.bboxTop, row.top) << row.name;
        EXPECT_EQ(s.bboxRight, row.right) << row.name;
        EXPECT_EQ(s.bboxBottom, row.bottom) << row.name;
        EXPECT_EQ(s.frames, row.frames) << row.name;
        EXPECT_EQ(s.maskCount, 0) << row.name;
        EXPECT_TRUE(s.extended) << row.name;
        // Each frame's item shows the frame whole on a page after the listed one.
        for (int32_t f : s.frames) {
            const gamedata::TextureItem& item = game.textureItems[static_cast<size_t>(f)];
            EXPECT_GE(item.page, 1) << row.name;
            EXPECT_EQ(item.fields[2], row.width) << row.name;
            EXPECT_EQ(item.fields[3], row.height) << row.name;
        }
    }
    // The caret's second frame is clear, its first shows the ink column.
    const gamedata::TextureItem& first = game.textureItems[1];
    const gamedata::TexturePage& page = game.texturePages[static_cast<size_t>(first.page)];
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Texel(page, first.fields[0] + x, first.fields[1] + y), x == 1 ? I : O) << x << "," << y;
    const gamedata::TextureItem& second = game.textureItems[2];
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Texel(page, second.fields[0] + x, second.fields[1] + y), O);
    // The result as a whole must also pass the builder's own check, where an empty string means no
    // problem.
    EXPECT_EQ(gamedata::CheckGameData(game), "");
}

TEST_F(ManifestSpritesTest, RefusesBadSpriteEntries) {
    // dot.txt is valid, so rows that use it can fail only through the entry itself. bad.txt shows
    // that the art reader's message, with its line number, reaches the manifest's error.
    Write("dot.txt", "#\n");
    Write("bad.txt", "#\n##\n");
    const struct {
        const char* sprites;
        const char* problem;
    } table[] = {
        {R"({})", "sprites: should be an array"},
        {R"([{"name": "a", "art": "dot.txt", "frames": 2}])", "sprites[0]: unknown key \"frames\""},
        {R"([{"art": "dot.txt"}])", "sprites[0]: needs a name of its own"},
        {R"([{"name": "a", "art": "dot.txt"}, {"name": "a", "art": "dot.txt"}])",
         "sprites[1]: needs a name of its own"},
        {R"([{"name": "a"}])", "sprites[0]: has no \"art\" file"},
        {R"([{"name": "a", "art": "missing.txt"}])", "sprites[0].art: cannot read"},
        {R"([{"name": "a", "art": "bad.txt"}])", "bad.txt\": line 2: a frame is 2 pixels wide, not 1"},
        {R"([{"name": "a", "art": "dot.txt", "origin": [1]}])", "sprites[0].origin: should be [x, y]"},
        {R"([{"name": "a", "art": "dot.txt", "origin": [0, 99999]}])", "sprites[0].origin[1]: should lie in"},
        {R"([{"name": "a", "art": "dot.txt", "origin": [0.5, 0]}])",
         "sprites[0].origin[0]: should be an integer"},
    };
    for (const auto& row : table) {
        gamedata::GameDataContents game;
        std::string error;
        EXPECT_FALSE(gamedata::ReadManifest(Manifest(row.sprites), dir.string(), &game, &error))
            << row.sprites;
        // Only a part of the error is matched, as the full text may hold more, such as the art
        // file's path.
        EXPECT_NE(error.find(row.problem), std::string::npos) << row.sprites << "\n" << error;
    }
}

} // namespace
