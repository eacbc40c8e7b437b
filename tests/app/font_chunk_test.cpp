// The font table read from game data files: records of the builder's font chunk (float and integer size
// words, the range word, the ascender, glyph tables sorted by code point with their kerning pairs, the
// texture item), the older layout below format version 17, and damaged records that must fail the load
// with a message instead of reading outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/font_chunk.h"
#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/core/code/game_header.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "tests/support/built_file_bytes.h"
#include "tests/support/game_data_writer.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamedata::FontDef;
using gamedata::FontGlyphDef;

using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

// Describes a glyph for GameDataWriter, which also writes records that the builder's check would
// refuse. Only the fields that the tests vary are parameters.
GameDataWriter::FontGlyphRecord Glyph(uint16_t code, int16_t x, int16_t height,
                                      std::vector<std::pair<uint16_t, int16_t>> kerning = {}) {
    GameDataWriter::FontGlyphRecord g;
    g.code = code;
    g.x = x;
    g.y = 1;
    g.width = 3;
    g.height = height;
    g.shift = 4;
    g.kerning = std::move(kerning);
    return g;
}

FontDef Def(const std::string& name, std::vector<FontGlyphDef> glyphs = {}) {
    FontDef d;
    d.name = name;
    // The face differs from the name so that a test can tell them apart: CFontTW::GetName gives
    // the face, Font_GetName the name of the slot.
    d.face = "Face of " + name;
    d.glyphs = std::move(glyphs);
    return d;
}

class FontChunkTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The font table and the game header are global, so both are reset for the next test.
        Font_Init();
        GameHeader_Reset();
    }
    // Reads the header (first pass) and the font chunk of a built file; `patch` may damage it first.
    bool Load(Bytes built, const std::function<void(Bytes&, size_t font)>& patch = nullptr) {
        // The file is kept in the fixture because a loaded font's `entry` points at the texture
        // item inside these bytes.
        bytes = std::move(built);
        // The view takes the address and size before the patch runs, so a patch may overwrite
        // bytes but must not resize the buffer.
        GameDataView view{bytes.data(), bytes.size()};
        error.clear();
        GameHeader_Reset();
        const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
        // The header has to be read first, since the format version in it decides which layout
        // Font_Load expects.
        EXPECT_TRUE(GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error)) << error;
        const auto [font, length] = Chunk(bytes, "FONT");
        if (patch) patch(bytes, font);
        return Font_Load(bytes.data() + font, length, view, &error);
    }
    bool LoadBuilt(std::vector<std::optional<FontDef>> fonts) {
        gamedata::GameDataContents g;
        g.texturePages.push_back({0, 0, {'R', 'A', 'W', ' '}});
        gamedata::TextureItem item;
        // The first field is the source x, 5, and the next pair of sizes, 40 by 24, becomes the
        // font's texture size. A font refers to this item by index 0, the only one in the file.
        const int16_t fields[10] = {5, 6, 40, 24, 0, 0, 40, 24, 40, 24};
        std::memcpy(item.fields, fields, sizeof fields);
        g.textureItems.push_back(item);
        g.fonts = std::move(fonts);
        EXPECT_EQ(gamedata::CheckGameData(g), "");
        return Load(gamedata::WriteGameData(g));
    }
    Bytes bytes;
    std::string error;
};

TEST_F(FontChunkTest, BuilderRecordsFillTheirFonts) {
    struct Row {
        const char* what;
        FontDef def;
        float size;
        uint32_t first, charset;
        int32_t antialias, last, ascender;
    };
    // Each row changes the defaults only where its label says; the other expected values are those
    // of an untouched definition.
    auto with = [](std::function<void(FontDef&)> change) {
        FontDef d = Def("f");
        change(d);
        return d;
    };
    // A float size is stored negated: 0xC1400000 is -12.0 and reads back as 12, while the integer
    // word 14 is taken as it is. In the range word 0x02000020 the low part 0x20 is the first
    // character, 32, and the top byte is the antialias level plus one, so 2 gives 1; a top byte of
    // 0 gives 0 as well.
    const Row table[] = {
        {"a float size word (0xC1400000)", with([](FontDef& d) { d.size = 12.0f; }), 12.0f, 32, 0, 0, 127, 0},
        {"a fractional size", with([](FontDef& d) { d.size = 10.5f; }), 10.5f, 32, 0, 0, 127, 0},
        {"an integer size word", with([](FontDef& d) { d.size = 14; d.integerSize = true; }), 14.0f, 32, 0, 0, 127, 0},
        {"antialias byte 2 without a character set (range word 0x02000020)",
         with([](FontDef& d) { d.antialiasPlusOne = 2; }), 12.0f, 32, 0, 1, 127, 0},
        {"character set and antialias", with([](FontDef& d) { d.first = 65; d.charset = 1; d.antialiasPlusOne = 3; d.last = 90; }),
         12.0f, 65, 1, 2, 90, 0},
        {"an ascender offset", with([](FontDef& d) { d.ascender = -3; }), 12.0f, 32, 0, 0, 127, -3},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(LoadBuilt({row.def})) << error;
        const CFontTW* f = Font_Data(0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetSize(), row.size);
        EXPECT_EQ(f->GetFirst(), static_cast<int32_t>(row.first));
        EXPECT_EQ(f->charset, row.charset);
        EXPECT_EQ(f->antialias, row.antialias);
        EXPECT_EQ(f->GetLast(), row.last);
        EXPECT_EQ(f->ascenderOffset, row.ascender);
        EXPECT_STREQ(f->GetName(), "Face of f");
    }
}

TEST_F(FontChunkTest, GlyphTablesNamesSlotsAndTheTextureItem) {
    // The glyphs must stand in ascending code-point order, which the builder checks and the lookup
    // by halves relies on. The fields run code point, x, y, width, height, shift, offset, kerning.
    FontDef a = Def("fnt_a", {{33, 1, 2, 3, 7, 4, 0, {}},
                              {65, 10, 0, 5, 9, 6, -1, {{33, -2}, {66, 1}}},
                              {0x25AF, 20, 0, 4, 4, 5, 1, {}}});
    a.item = 0;
    a.xscale = 2.0f;
    a.yscale = 0.5f;
    a.bold = true;
    FontDef b = Def("fnt_b", {{32, 0, 0, 0, 0, 3, 0, {}}});
    b.italic = true;
    ASSERT_TRUE(LoadBuilt({a, std::nullopt, b})) << error;

    // The number counts slots, the empty one in the middle included, so "fnt_b" keeps index 2.
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_EQ(Font_Capacity(), 3);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_TRUE(Font_Exists(2));
    EXPECT_STREQ(Font_GetName(0), "fnt_a");
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    // An index past the end gives the same text as an empty slot.
    EXPECT_STREQ(Font_GetName(3), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_b"), 2);
    EXPECT_EQ(Font_Find("fnt_c"), -1);

    CFontTW* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsBold());
    EXPECT_FALSE(f->IsItalic());
    EXPECT_TRUE(Font_Data(2)->IsItalic());
    ASSERT_EQ(f->glyphs.size(), 3u);
    const FontGlyph* g = f->GetGlyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, 10);
    EXPECT_EQ(g->width, 5);
    EXPECT_EQ(g->height, 9);
    EXPECT_EQ(g->shift, 6);
    EXPECT_EQ(g->offset, -1);
    ASSERT_EQ(g->kerning.size(), 2u);
    EXPECT_EQ(g->kerning[0].before, 33);
    EXPECT_EQ(g->kerning[0].amount, -2);
    EXPECT_EQ(g->kerning[1].before, 66);
    // The greatest glyph height; scaled by the y scale and truncated.
    EXPECT_EQ(f->lineHeight, 9);
    // 9 * 0.5 = 4.5, cut to 4. The x scale of 2 plays no part in it.
    EXPECT_EQ(f->GetLineHeight(), 4);
    // The item's source size, and the item itself in the file.
    ASSERT_NE(f->entry, nullptr);
    EXPECT_EQ(f->entry->sourceX, 5);
    EXPECT_EQ(f->textureWidth, 40);
    EXPECT_EQ(f->textureHeight, 24);
    // A font without an item has no entry, and its texture size stays 0.
    EXPECT_EQ(Font_Data(2)->entry, nullptr);
    EXPECT_EQ(Font_Data(2)->textureWidth, 0);
    // Lookups by halves: a code point without a glyph falls back to U+25AF.
    EXPECT_EQ(f->GetGlyph(33)->x, 1);
    // 34 lies between the glyphs 33 and 65, so the search ends without a match.
    EXPECT_EQ(f->GetGlyph(34)->codePoint, 0x25AF);
    // The low 16 bits of 0x10021 are 33, which has a glyph, so a lookup that cut the code point to
    // 16 bits would wrongly find it.
    EXPECT_EQ(f->GetGlyph(0x10021)->codePoint, 0x25AF);
    // This font has no glyph for U+25AF either, so there is nothing to fall back to and callers
    // must expect null.
    EXPECT_EQ(Font_Data(2)->GetGlyph(34), nullptr);
}

TEST(FontChunkBuilderTest, RefusesGlyphsOutOfOrderAndMissingItems) {
    gamedata::GameDataContents g;
    FontDef unsorted = Def("a", {{66, 0, 0, 1, 1, 1, 0, {}}, {65, 0, 0, 1, 1, 1, 0, {}}});
    FontDef noItem = Def("b");
    noItem.item = 0;
    g.fonts = {unsorted, std::nullopt, noItem};
    // The check goes on after the first problem and gives each one a line, with the font's slot
    // index in it. Item 0 is refused because these contents have no texture items.
    EXPECT_EQ(gamedata::CheckGameData(g), "font 0: glyphs are not in ascending code-point order\n"
                                          "font 2: item 0 is not a texture item\n");
}

// Below format version 17 the size word is an integer and the record has no ascender word.
TEST_F(FontChunkTest, OlderRecordsReadTheSizeAsAnIntegerAndHaveNoAscender) {
    GameDataWriter::FontRecord r;
    r.name = "old";
    r.face = "Old Face";
    r.sizeWord = 0xC1400000u;
    r.range = 0x02000020u;
    r.glyphs = {Glyph(65, 1, 6), Glyph(66, 5, 8)};
    ASSERT_TRUE(Load(GameDataWriter().Header(16).Fonts({r}, /*modern=*/false).Build())) << error;
    const CFontTW* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    // The same word that means 12.0 in the newer layout is read here as a signed integer:
    // 0xC1400000 - 2^32 = -1052770304.
    EXPECT_EQ(f->GetSize(), static_cast<float>(-1052770304));
    EXPECT_EQ(f->ascenderOffset, 0);
    EXPECT_EQ(f->antialias, 1);
    ASSERT_EQ(f->glyphs.size(), 2u);
    EXPECT_EQ(f->glyphs[1].codePoint, 66);
    EXPECT_EQ(f->lineHeight, 8);
    EXPECT_STREQ(Font_GetName(0), "old");
}

TEST_F(FontChunkTest, DamagedRecordsFailTheLoad) {
    // Starts from a sound record with two glyphs and lets the row spoil one field, so that the
    // message can come from that field alone.
    auto font = [](std::function<void(GameDataWriter::FontRecord&)> change) {
        GameDataWriter::FontRecord r;
        r.name = "bad";
        r.face = "Bad";
        r.sizeWord = 12;
        r.glyphs = {Glyph(65, 1, 6), Glyph(66, 5, 8, {{65, 1}})};
        change(r);
        return GameDataWriter().Header(17).Fonts({r}, true).Build();
    };
    // File offsets of the record's words: the first record starts right after the slot table.
    auto recordAt = [](const Bytes& b, size_t chunk) { return Get(b, chunk + 4); };
    // Positive as a signed 32-bit number, yet adding 16 or more to it overflows one, so a bounds
    // check has to avoid that sum.
    const uint32_t kFar = 0x7FFFFFF0u;
    struct Row {
        const char* what;
        Bytes file;
        // Null where the writer itself produces the damage. Otherwise the patch overwrites a word
        // of the first record: the name offset at 0, the texture item at 28, the glyph count at 44
        // or the first glyph offset at 48. Offsets such as size - 10 start inside the file but
        // leave too little room, here for an item of ten 16-bit fields, which takes 20 bytes.
        std::function<void(Bytes&, size_t)> patch;
        const char* message;
    } table[] = {
        {"a zero glyph offset", font([](auto& r) { r.glyphs[1].zeroOffset = true; }), nullptr,
         "Font 0: a glyph offset is 0"},
        {"a negative kerning count", font([](auto& r) { r.glyphs[0].kerningCount = -1; }), nullptr,
         "Font 0: a glyph's kerning count is negative"},
        {"kerning pairs past the end of the file", font([](auto& r) { r.glyphs[1].kerningCount = 0x7FFF; }), nullptr,
         "Font 0: a glyph's kerning pairs run past the end of the file"},
        {"a glyph record outside the file", font([](auto&) {}),
         [&](Bytes& b, size_t c) { Set(b, recordAt(b, c) + 48, static_cast<uint32_t>(b.size() - 8)); },
         "Font 0: a glyph record lies outside the file"},
        {"a glyph count beyond the file", font([](auto&) {}),
         [&](Bytes& b, size_t c) { Set(b, recordAt(b, c) + 44, kFar); },
         "Font 0: the glyph table runs past the end of the file"},
        {"a texture item outside the file", font([](auto&) {}),
         [&](Bytes& b, size_t c) { Set(b, recordAt(b, c) + 28, static_cast<uint32_t>(b.size() - 10)); },
         "Font 0: the texture-page item lies outside the file"},
        {"a name outside the file", font([](auto&) {}), [&](Bytes& b, size_t c) { Set(b, recordAt(b, c), kFar); },
         "Font 0: the name lies outside the file"},
        {"a record outside the file", font([](auto&) {}),
         [](Bytes& b, size_t c) { Set(b, c + 4, static_cast<uint32_t>(b.size() - 20)); },
         "Font 0: the record runs past the end of the file"},
        {"a slot count beyond the chunk", font([](auto&) {}), [](Bytes& b, size_t c) { Set(b, c, 1000); },
         "Font chunk: the font count runs past the end of the chunk"},
    };
    for (Row& row : table) {
        SCOPED_TRACE(row.what);
        // The file is passed by value, so the patch changes the fixture's copy and not the row.
        EXPECT_FALSE(Load(row.file, row.patch));
        // Searched for as a part of the error, so text around the message does not matter.
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
        // A failed load leaves no font behind.
        EXPECT_EQ(Font_Number(), 0);
    }
}

} // namespace
