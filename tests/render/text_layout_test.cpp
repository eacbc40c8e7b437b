// Text layout with fonts made by hand (no pages needed): splitting at CR and LF pairs, the "#" rule
// outside version-2 mode (on a copy), wrapping at break spaces, words longer than the wrap width,
// text that cannot fit at all, widths and heights; the glyph lookups and width truncation of a font;
// sprite fonts from sprites' frames; and the font table's run-time slots and the font built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/base/utf8.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/texture_pages.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/render/direct_calls.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/text.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Error;
using builtincall::ErrorOfArgs;
using builtincall::Real;

// Every printable ASCII character, and tab and U+00A0, with shift 2 (W: 5); line height 12.
std::unique_ptr<CFontTW> MonoFont() {
    // Code points 32 to 126 get a glyph. Two of them break the pattern so the tests can tell which
    // value was used: "W" advances 5 instead of 2, and "g" is 12 high instead of 10.
    auto f = std::make_unique<CFontTW>();
    for (uint32_t c = 32; c < 127; ++c) {
        FontGlyph g;
        g.codePoint = static_cast<uint16_t>(c);
        g.width = 2;
        // WidthsAndHeights expects 12 for "abc", which has no "g", so a line takes its height from
        // the font and not from the characters in the text.
        g.height = c == 'g' ? 12 : 10;
        // 5 is more than the wrap width 4 used below, so a "W" alone cannot fit a line there,
        // while two ordinary characters fill it exactly.
        g.shift = c == 'W' ? 5 : 2;
        f->glyphs.push_back(g);
    }
    f->SortGlyphs();
    return f;
}

// Takes a line of code points that ends in 0 and gives back UTF-8, so expected lines can be
// written as plain string literals.
std::string Utf8(const uint32_t* line) {
    std::string out;
    for (; *line; ++line) {
        // UTF-8 needs at most 4 bytes for a code point, so 8 is enough. The encoder moves the
        // cursor past what it wrote, which makes buffer to cursor the bytes to append.
        char buffer[8];
        char* cursor = buffer;
        Utf8_Encode(&cursor, *line);
        out.append(buffer, cursor);
    }
    return out;
}

// Each line is copied into a string before the local TextLines goes away, so the result does not
// depend on its storage. A wrap of -1 means no wrapping.
std::vector<std::string> Split(const char* text, int32_t wrap) {
    TextLines lines;
    Text_SplitLines(text, wrap, lines);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.Count(); ++i) out.push_back(Utf8(lines.Line(i)));
    return out;
}

// Gives each test one font in slot 0, already current, with version-2 mode on. Tests that need "#"
// handling or the debug font switch the mode off themselves.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        Sprite_Init();
        Font_ResetSlots(1);
        Font_FillSlot(0, MonoFont(), "fnt_mono");
        // Has to follow the fill: choosing an index without a font stores -1, as
        // DrawStateAndTheFallbackToTheDefaultFont checks, and the tests would then measure with
        // another font.
        Text_SetFont(0);
        GameHeader_SetVersionTwoMode(true);
    }
    void TearDown() override {
        Text_Free();
        Font_Init();
        Sprite_Init();
        // The mode is global and outlives the fixture, so it is put back to off here whatever the
        // test left it at.
        GameHeader_SetVersionTwoMode(false);
        Code_Function_FreeAll();
    }
};

// With 2 per character, "ab cd" is 10 wide: at wrap 6 it is cut back to the space, at wrap 10 it
// stays whole because equal width fits. "abcdef" is 12 wide and has no space to cut back to, so it
// runs over the 6 up to the next space. "  ab" is 8 wide at wrap 4 and still one line, so leading
// spaces are no place to cut.
TEST_F(TextLayoutTest, SplitsAtLineBreaksAndWrapsAtSpaces) {
    const struct {
        const char* what;
        const char* text;
        int32_t wrap;
        std::vector<std::string> lines;
    } table[] = {
        {"CR LF is one break", "a\r\nb", -1, {"a", "b"}},
        {"LF CR is one break", "a\n\rb", -1, {"a", "b"}},
        {"two LFs make an empty line", "a\n\nb", -1, {"a", "", "b"}},
        {"two CRs make an empty line", "a\r\rb", -1, {"a", "", "b"}},
        {"CR LF CR LF", "a\r\n\r\nb", -1, {"a", "", "b"}},
        {"a final break starts no line", "a\n", -1, {"a"}},
        {"only a break", "\r\n", -1, {""}},
        {"an empty text", "", -1, {}},
        {"trailing spaces go", "ab   \ncd", -1, {"ab", "cd"}},
        {"no wrap for a long line", "ab cd ef gh", -1, {"ab cd ef gh"}},
        {"two words that do not fit together", "ab cd", 6, {"ab", "cd"}},
        {"a line exactly as wide as the wrap width fits", "ab cd", 10, {"ab cd"}},
        {"a word longer than the width overflows whole", "abcdef gh", 6, {"abcdef", "gh"}},
        {"leading spaces stay in the line", "  ab cd", 4, {"  ab", "cd"}},
        {"tabs do not break", "ab\tcd ef", 6, {"ab\tcd", "ef"}},
        {"no-break space does not break", "ab\xC2\xA0" "cd ef", 6, {"ab\xC2\xA0" "cd", "ef"}},
        {"an ideographic space breaks", "ab\xE3\x80\x80" "cd", 4, {"ab", "cd"}},
        {"only U+0020 is a place to cut back to", "ab\xE3\x80\x80" "cd", 6, {"ab\xE3\x80\x80" "cd"}},
        {"wrapping and breaks together", "ab cd\nef", 6, {"ab", "cd", "ef"}},
        {"'#' is an ordinary character in version-2 mode", "a#b", -1, {"a#b"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Split(row.text, row.wrap), row.lines);
    }
}

TEST_F(TextLayoutTest, HashBreaksLinesOutsideVersionTwoModeOnACopy) {
    GameHeader_SetVersionTwoMode(false);
    // A writable array and not a literal, so that a split working in place would show up as
    // changed text in the comparison below. The characters are a#b\#c: the bare "#" breaks the
    // line, the escaped one becomes a plain "#".
    char text[] = "a#b\\#c";
    EXPECT_EQ(Split(text, -1), (std::vector<std::string>{"a", "b#c"}));
    EXPECT_STREQ(text, "a#b\\#c") << "the caller's text is never rewritten";
    // Two lines of 12. Had the "#" after the backslash broken the line too, this would be 36.
    EXPECT_EQ(Text_StringHeight(text, -1, -1), 24);
}

// Differs from an over-long word, which is let through whole: here not even the first character of
// a line fits. At width 0 that is "a" (2), so no line comes out. At width 4 "ab" fits exactly,
// then "W" (5) ends the split and "Wc" is dropped.
TEST_F(TextLayoutTest, ACharacterThatCannotFitEndsTheSplitWithAMessage) {
    CapturingConsole console;
    EXPECT_EQ(Split("ab\ncd", 0), std::vector<std::string>{});
    // Asserted and not just expected, since the next line indexes the first piece. It also pins
    // the message to a single write.
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "string \"ab\ncd\" with width 0 - unable to fit\ncallstack - \n");
    // Lines already split stay.
    EXPECT_EQ(Split("ab\nWc", 4), std::vector<std::string>{"ab"});
}

// The overlay's timing bar "Text" (the colour 0xFFFF00) times text drawn in the draw colour.
TEST_F(TextLayoutTest, TextInTheDrawColourIsTimedAsText) {
    const struct {
        const char* what;
        void (*draw)();
        bool timed;
    } rows[] = {
        {"plain", [] { Text_Draw(0, 0, "ab", -1, -1); }, true},
        {"transformed", [] { Text_DrawTransformed(0, 0, "ab", -1, -1, 2, 2, 30); }, true},
        {"coloured", [] { Text_DrawColour(0, 0, "ab", -1, -1, 1, 2, 3, 4, 1); }, false},
        {"transformed and coloured", [] { Text_DrawTransformedColour(0, 0, "ab", -1, -1, 2, 2, 30, 1, 2, 3, 4, 1); },
         false},
    };
    for (const auto& row : rows) {
        // Starts the bars afresh for each row. Without it the counts would add up from row to row.
        Overlay_BeginFrame();
        row.draw();
        int32_t count = 0;
        const TimingBar* bars = TimingBars(&count);
        // The frame itself holds bar 0, so a timed draw gives two bars and an untimed one leaves a
        // single bar.
        ASSERT_EQ(count, row.timed ? 2 : 1) << row.what;
        // Without a text bar there is no entry 1 to look at.
        if (!row.timed) continue;
        EXPECT_STREQ(bars[1].label, "Text");
        EXPECT_EQ(bars[1].colour, 0xFFFF00u);
        EXPECT_NE(bars[1].end, 0) << "closed";
        EXPECT_EQ(bars[0].end, 0) << "the frame's bar stays open";
    }
    // A frame whose bars are used up has no bar for the text, and the text closes none of the others.
    Overlay_BeginFrame();
    // Takes index 1, after the frame's own bar, and is left open on purpose so that a stray end
    // would have something to close.
    TimingBar_Begin(0xFF0000FFu, "Draw");
    // Fills indices 2 to kMaxTimingBars - 1 and closes each one, so only the frame's bar and
    // "Draw" are still open when the text is drawn.
    for (int32_t n = 2; n < kMaxTimingBars; ++n) {
        TimingBar_Begin(1, "filler");
        TimingBar_End();
    }
    // Gets no bar. If it ended one regardless, the innermost open bar, "Draw", would get an end
    // time and the last check would fail.
    Text_Draw(0, 0, "ab", -1, -1);
    int32_t count = 0;
    const TimingBar* bars = TimingBars(&count);
    EXPECT_EQ(count, kMaxTimingBars);
    EXPECT_EQ(bars[1].end, 0) << "\"Draw\" is still open";
}

// The width is that of the widest line. The height is the separation for every line but the last,
// plus one line height of 12: two lines at separation 20 give 20 + 12 = 32, at 15 they give 27. A
// separation of -1 stands for the line height, so two lines give 24. An empty text has no lines
// and measures 0 by 0.
TEST_F(TextLayoutTest, WidthsAndHeights) {
    const struct {
        const char* text;
        int32_t separation, wrap;
        int32_t width, height;
    } table[] = {
        {"", -1, -1, 0, 0},
        {"abc", -1, -1, 6, 12},
        {"a\nbcd", -1, -1, 6, 24},
        {"a\nbcd", 20, -1, 6, 32},
        {"ab cd", -1, 6, 4, 24},
        {"  ab cd", 15, 4, 8, 27}, // leading spaces count in the width
        {"W W", -1, -1, 12, 12},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Text_StringWidth(row.text, row.separation, row.wrap), row.width);
        EXPECT_EQ(Text_StringHeight(row.text, row.separation, row.wrap), row.height);
    }
}

TEST_F(TextLayoutTest, GlyphLookupsAndTruncatedWidths) {
    CFontTW* f = Font_Data(0);
    // At shift 2 each glyph adds exactly 3, so truncation cannot show yet. At shift 3 each adds
    // 4.5: the running width is cut to 4 after "a", and 4 + 4.5 is cut to 8 after "b". Truncating
    // only the final sum would give 9.
    f->xscale = 1.5f;
    const uint32_t ab[] = {'a', 'b', 0};
    EXPECT_EQ(f->GetTextWidth(ab), 6);
    for (FontGlyph& g : f->glyphs) g.shift = 3;
    EXPECT_EQ(f->GetTextWidth(ab), 8) << "4, then 8, not 9";
    EXPECT_EQ(f->GetTextWidth(nullptr), 0);
    // No glyph and no U+25AF: nothing, and no width.
    const uint32_t missing[] = {'a', 0x1F600, 0x10061, 'b', 0};
    EXPECT_EQ(f->GetTextWidth(missing), 8);
    // The low 16 bits of 0x10061 are 0x61, the letter "a", which the font has. Narrowing the code
    // point before the comparison would wrongly find that glyph.
    EXPECT_EQ(f->GetGlyph(0x10061), nullptr) << "code points above 65535 never match";
    EXPECT_EQ(f->GetShift(0x263A), 0);
    // With U+25AF every missing code point shows it.
    FontGlyph box;
    box.codePoint = 0x25AF;
    box.shift = 7;
    f->glyphs.push_back(box);
    // Sorted again after every change to the glyph list, even though U+25AF already lies above all
    // the others.
    f->SortGlyphs();
    EXPECT_EQ(f->GetShift(0x263A), 7);
    EXPECT_EQ(f->GetGlyph(0x10061)->codePoint, 0x25AF);
}

TEST_F(TextLayoutTest, DrawStateAndTheFallbackToTheDefaultFont) {
    // Decides which default font the last part of the test gets: outside version-2 mode it is the
    // debug font.
    GameHeader_SetVersionTwoMode(false);
    EXPECT_EQ(Text_GetFont(), 0);
    Text_SetFont(7);
    EXPECT_EQ(Text_GetFont(), -1);
    Text_SetFont(0);
    // Values outside 0 to 2 are stored as 0 and not clamped to the nearest end, so 3 gives 0 and
    // not 2.
    const struct {
        int32_t value, stored;
    } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& a : aligns) {
        Text_SetHalign(a.value);
        Text_SetValign(a.value);
        EXPECT_EQ(Text_GetHalign(), a.stored);
        EXPECT_EQ(Text_GetValign(), a.stored);
    }
    Text_ResetDrawState();
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_EQ(Text_GetHalign(), 0);
    // A deleted current font: the default font (the debug font outside version-2 mode) measures.
    Text_SetFont(0);
    // Deleted after being made current, so the fallback is tried with an index that was valid when
    // it was set and now names an empty slot.
    Font_Delete(0);
    CFontTW* font = Text_FontInUse();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "debug");
    EXPECT_EQ(font->glyphs.size(), 105u);
    EXPECT_EQ(font->texelPadding, 0.5f);
}

TEST_F(TextLayoutTest, DirectEntryPoints) {
    // Index 9 has no font, so the direct call must store -1 in place of the 0 set by the fixture,
    // just as Text_SetFont does.
    Text_SetFontDirect(9);
    EXPECT_EQ(Text_GetFont(), -1);
    Text_SetFontDirect(0);
    EXPECT_EQ(Text_GetFont(), 0);
    std::string message;
    try {
        DrawSpriteExt(nullptr, 42, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    } catch (const ScriptRuntimeError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Unable to render sprite 42\n");
}

// ---- Sprite fonts ---------------------------------------------------------------------------------------

// A sprite of `frames` frames whose entries crop frame k to columns k .. k + 2 of a 6 x 8 frame (entries
// without textures: enough to build fonts from).
int32_t AddSprite(int32_t frames, std::vector<TexturePageEntry>* store) {
    auto s = std::make_unique<CSprite>();
    s->width = 6;
    s->height = 8;
    s->frameCount = frames;
    // Sized before the loop because the sprite keeps raw pointers into this vector. Growing it
    // afterwards could move the entries and leave those pointers dangling, and the caller has to
    // keep the vector alive while the sprite is used.
    store->resize(static_cast<size_t>(frames));
    for (int32_t k = 0; k < frames; ++k) {
        (*store)[static_cast<size_t>(k)] = TexturePageEntry{0, 0, 3, 8, static_cast<int16_t>(k), 0, 3, 8, 6, 8, 0};
        s->entries.push_back(reinterpret_cast<const uint8_t*>(&(*store)[static_cast<size_t>(k)]));
    }
    // Read before the reset, which changes the number of slots.
    const int32_t index = Sprite_Number();
    Sprite_ResetSlots(static_cast<uint32_t>(index + 1)); // one sprite per test
    Sprite_FillSlot(index, std::move(s), "spr_font");
    return index;
}

// Fixed width: shift is the sprite's width plus the separation, 6 + 1 = 7, with offset 0.
// Proportional: the crop's width plus the separation, 3 + 1 = 4, with offset -k to take back the k
// empty columns of frame k. A space missing from the map is added with the frame number after the
// last letter's. With 5 frames for "abcdefgh" only "a" to "e" get glyphs, and the space gets
// number 5.
TEST_F(TextLayoutTest, SpriteFontsFromFrames) {
    std::vector<TexturePageEntry> store;
    const int32_t sprite = AddSprite(5, &store);
    const struct {
        const char* what;
        const char* map;
        bool proportional;
        int32_t separation;
        // code, frame, shift, offset for every glyph in table order
        std::vector<std::array<int32_t, 4>> glyphs;
        // The last value is the first plus the number of glyphs and not the highest code point:
        // "ABC" with its space gives 32 + 4 = 36, although "C" is 67.
        int32_t first, last;
    } table[] = {
        {"three letters and an added space", "ABC", false, 1,
         {{32, 3, 7, 0}, {65, 0, 7, 0}, {66, 1, 7, 0}, {67, 2, 7, 0}}, 32, 36},
        {"proportional: the entries' crop, the widest shift for the added space", "CBA", true, 1,
         {{32, 3, 4, -3}, {65, 2, 4, -2}, {66, 1, 4, -1}, {67, 0, 4, 0}}, 32, 36},
        {"a space of the map keeps its own shift", "A B", true, 0,
         {{32, 1, 3, -1}, {65, 0, 3, 0}, {66, 2, 3, -2}}, 32, 35},
        {"more code points than frames", "abcdefgh", false, 0,
         {{32, 5, 6, 0}, {97, 0, 6, 0}, {98, 1, 6, 0}, {99, 2, 6, 0}, {100, 3, 6, 0}, {101, 4, 6, 0}}, 32, 38},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        CFontTW f;
        f.CreateFromSprite(sprite, row.map, row.proportional, row.separation);
        ASSERT_TRUE(f.IsValid());
        ASSERT_EQ(f.glyphs.size(), row.glyphs.size());
        for (size_t i = 0; i < row.glyphs.size(); ++i) {
            EXPECT_EQ(f.glyphs[i].codePoint, row.glyphs[i][0]) << i;
            // In a sprite font a glyph's width field holds the frame number, not a size in pixels.
            EXPECT_EQ(f.glyphs[i].width, row.glyphs[i][1]) << i;
            EXPECT_EQ(f.glyphs[i].shift, row.glyphs[i][2]) << i;
            EXPECT_EQ(f.glyphs[i].offset, row.glyphs[i][3]) << i;
            EXPECT_EQ(f.glyphs[i].height, 8);
        }
        EXPECT_EQ(f.GetFirst(), row.first);
        EXPECT_EQ(f.GetLast(), row.last);
        EXPECT_EQ(f.lineHeight, 8);
        EXPECT_EQ(f.sprite, sprite);
    }
    CFontTW none;
    // No sprite has this index, so the font stays invalid and without glyphs. Nothing is raised at
    // this level; the built-ins tested below report the missing sprite themselves.
    none.CreateFromSprite(sprite + 1, "A", false, 0);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.glyphs.empty());
}

TEST_F(TextLayoutTest, FontTableSlotsAndTheFontBuiltins) {
    std::vector<TexturePageEntry> store;
    const int32_t sprite = AddSprite(3, &store);
    Code_Function_FreeAll();
    Resource_RegisterFunctions();
    // Replaces the fixture's single slot, so that the first added font lands at index 3.
    Font_ResetSlots(3);
    for (int32_t i = 0; i < 3; ++i) Font_FillSlot(i, MonoFont(), ("fnt_" + std::to_string(i)).c_str());

    // Appended after three loaded fonts: index 3, capacity 3 + 5.
    ASSERT_EQ(Real("font_add_sprite", {static_cast<double>(sprite), 65, 0, 1}), 3);
    EXPECT_EQ(Font_Capacity(), 8);
    EXPECT_STREQ(Font_GetName(3), "__newfont3");
    const CFontTW* f = Font_Data(3);
    ASSERT_NE(f, nullptr);
    // Three frames give "A", "B" and "C", and the added space makes four. It sorts first, which
    // puts "A" at index 1 and "C", drawn from frame 2, at index 3.
    ASSERT_EQ(f->glyphs.size(), 4u);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->glyphs[1].codePoint, 'A');
    EXPECT_EQ(f->glyphs[3].codePoint, 'C');
    EXPECT_EQ(f->glyphs[3].width, 2);
    EXPECT_EQ(Real("font_get_first", {3}), 32);
    EXPECT_EQ(Real("font_get_last", {3}), 36);
    // Index 9 lies beyond the capacity of 8. The getters answer with -1, 0 or an empty text and do
    // not raise, unlike the calls in the error table.
    EXPECT_EQ(Real("font_get_first", {9}), -1);
    EXPECT_EQ(Real("font_get_size", {9}), 0);
    EXPECT_EQ(Real("font_exists", {3}), 1);
    EXPECT_EQ(builtincall::Text("font_get_name", {1}), "fnt_1");
    EXPECT_EQ(builtincall::Text("font_get_fontname", {9}), "");

    EXPECT_EQ(Real("font_add_sprite_ext", {static_cast<double>(sprite), 0, 1, 0}), 4)
        << "a map read as text: \"0\"";
    EXPECT_EQ(Font_Data(4)->glyphs[1].codePoint, '0');

    // Replacing keeps the slot's name, so the name finds the new font.
    ASSERT_EQ(ErrorOfArgs("font_replace_sprite_ext", {1, static_cast<double>(sprite), "xyz", 0, 0}), "<no error>");
    EXPECT_EQ(Font_Find("fnt_1"), 1);
    EXPECT_EQ(Font_Data(1)->sprite, sprite);
    EXPECT_EQ(Font_Data(1)->glyphs[1].codePoint, 'x');

    // Deleting leaves the slot empty and the count as it was.
    EXPECT_EQ(Real("font_delete", {3}), 1);
    EXPECT_EQ(Font_Number(), 5);
    EXPECT_STREQ(Font_GetName(3), "<undefined>");

    // Depends on the steps above: font 3 must already be deleted, and font 0 must still exist so
    // that its rows get as far as the check of the sprite. No sprite 9 was ever made.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
    } errors[] = {
        {"font_add_sprite", {9, 65, 0, 0}, "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext", {9, 65, 0, 0}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {3, static_cast<double>(sprite), 65, 0, 0}, "Trying to replace non-existing font."},
        {"font_replace_sprite", {0, 9, 65, 0, 0}, "Trying to replace font from non-existing sprite."},
        {"font_replace_sprite_ext", {0, 9, 65, 0, 0}, "Trying to replace font from non-existing sprite."},
        {"font_delete", {3}, "Trying to delete non-existing font."},
    };
    for (const auto& e : errors) EXPECT_EQ(builtincall::ErrorOfReals(e.name, e.args), e.error) << e.name;

    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 1);
    builtincall::Call("font_add_enable_aa", {0});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 0);
    // Nothing in the fixture resets this switch, so it goes back to the value the test found.
    builtincall::Call("font_add_enable_aa", {1});
}

} // namespace
