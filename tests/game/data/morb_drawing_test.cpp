// M-ORB's drawing layer on a real GL context: the start-up script makes the game font from sprite 7 and
// the drawing state, and the wrappers draw text, rectangles, circles and sprite frames into a surface
// in the colour value they are given, unchanged (a palette index reads back as red = the index).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/game_start.h"
#include "game/lang/compiler.h"
#include "game/lang/lang_names.h"
#include "game/lang/program_limits.h"
#include "game/lang/vm.h"
#include "tests/game/data/morb_gl_fixture.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/error_of.h"
#include "tests/support/morb_assets.h"
#include "tests/support/script_calls.h"
#include "tests/support/surface_pixels.h"
#include "tools/game_data_builder/sprite_art.h"

namespace {

using builtincall::Arg;
using Wrapper = RValue& (*)(PLObjectBase*, PLObjectBase*, RValue&, int, RValue**);

constexpr int32_t kAdvance = 4, kGlyphW = 3, kGlyphH = 6;
constexpr int32_t kW = 32, kH = 32;

// Calls a wrapper as the game's code does, with the global object as self and other.
void CallWrapper(Wrapper fn, std::initializer_list<Arg> args) {
    std::vector<RValue*> pointers;
    for (const Arg& a : args)
        pointers.push_back(const_cast<RValue*>(a.value.get()));
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue out;
    fn(global, global, out.Raw(), static_cast<int>(pointers.size()),
       pointers.empty() ? nullptr : pointers.data());
    EXPECT_EQ(out.Raw().Kind(), VALUE_UNDEFINED);
}

class MorbDrawingTest : public MorbGlTest {
  protected:
    void SetUp() override {
        MorbGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Graphic_RegisterFunctions();
        Resource_RegisterFunctions();
        Graphics_RegisterMatrixFunctions();
        // The drawing start-up once more, now that the engine draws.
        PLObjectBase* global = Variable_GetGlobalObject();
        ScriptValue out;
        console::twc_GlobalScript_script_drawing(global, global, out.Raw(), 0, nullptr);
        surface = Surface_Create(kW, kH);
        ASSERT_TRUE(Surface_SetTarget(0, surface));
        Draw_ClearAlpha(0, 0.0);
    }
    // The surface's pixels, one 0xAABBGGRR word each.
    std::vector<uint32_t> Pixels() {
        EXPECT_TRUE(Surface_ResetTargetDirect());
        return SurfacePixels(surface, kW, kH);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int32_t x, int32_t y) {
        return p[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
    }
    static uint32_t Index(uint32_t n) { return 0xFF000000u | n; }
    int32_t surface = -1;
};

TEST_F(MorbDrawingTest, StartUpMakesTheGameFontAndTheDrawingState) {
    const ScriptValue font = ScriptEntry::Global(console::v_gFONT);
    ASSERT_EQ(font.Raw().Kind(), VALUE_REAL);
    EXPECT_GE(font.Real(), 0);
    EXPECT_EQ(builtincall::Real("draw_get_font", {}), font.Real());
    EXPECT_EQ(builtincall::Real("draw_get_colour", {}), 0xFFFFFF);
    EXPECT_EQ(ScriptEntry::Global(console::v_gBACKGROUND_COLOR).Raw().Kind(), VALUE_INT64);
    EXPECT_EQ(builtincall::Real("gpu_get_alphatestenable", {}), 1);
    EXPECT_EQ(builtincall::Real("gpu_get_alphatestref", {}), 128);
    EXPECT_EQ(builtincall::Real("gpu_get_ztestenable", {}), 1);
    EXPECT_EQ(builtincall::Real("gpu_get_zwriteenable", {}), 1);
    for (const NameIdRef* f : {&console::v_DrawText, &console::v_DrawTextExt, &console::v_DrawSprite,
                               &console::v_DrawRectangle, &console::v_DrawCircle})
        EXPECT_EQ(ScriptEntry::Global(*f).Raw().Kind(), VALUE_OBJECT) << f->name;
}

TEST_F(MorbDrawingTest, DrawTextPutsTheGlyphsInTheColourValueAtTheTopLeftCorner) {
    CallWrapper(console::twc_Script_DrawText, {Arg(10), Arg(20), Arg(7), Arg("HI")});
    const gamedata::SpriteArt art = MorbAssets_FontArt();
    std::vector<uint32_t> expected(static_cast<size_t>(kW * kH), 0u);
    const std::string text = "HI";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& frame = art.frames[static_cast<size_t>(text[i] - 33)];
        for (int32_t py = 0; py < kGlyphH; ++py)
            for (int32_t px = 0; px < kGlyphW; ++px)
                if (frame[static_cast<size_t>(py * kGlyphW + px)] == gamedata::kArtInk)
                    expected[static_cast<size_t>(20 + py) * kW +
                             static_cast<size_t>(10 + kAdvance * static_cast<int32_t>(i) + px)] = Index(7);
    }
    EXPECT_EQ(Pixels(), expected);
}

// Shapes: filled unless the outline argument is above 0.5; a missing outline is filled.
struct ShapeCase {
    const char* name;
    bool circle;
    bool passOutline;
    double outline;
    bool filled;
};

class MorbDrawingShapes : public MorbDrawingTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(MorbDrawingShapes, FilledOrOutlinedInTheColourValue) {
    const ShapeCase& c = GetParam();
    if (c.circle) {
        if (c.passOutline)
            CallWrapper(console::twc_Script_DrawCircle, {Arg(16), Arg(16), Arg(8), Arg(12), Arg(c.outline)});
        else
            CallWrapper(console::twc_Script_DrawCircle, {Arg(16), Arg(16), Arg(8), Arg(12)});
    } else if (c.passOutline) {
        CallWrapper(console::twc_Script_DrawRectangle,
                    {Arg(8), Arg(8), Arg(24), Arg(24), Arg(12), Arg(c.outline)});
    } else {
        CallWrapper(console::twc_Script_DrawRectangle, {Arg(8), Arg(8), Arg(24), Arg(24), Arg(12)});
    }
    const std::vector<uint32_t> p = Pixels();
    ASSERT_EQ(p.size(), static_cast<size_t>(kW * kH));
    // The centre is inked only when filled; the left edge (x 7 to 9 on the middle row) always; far
    // outside never.
    EXPECT_EQ(At(p, 16, 16), c.filled ? Index(12) : 0u);
    EXPECT_TRUE(At(p, 7, 16) == Index(12) || At(p, 8, 16) == Index(12) || At(p, 9, 16) == Index(12));
    EXPECT_EQ(At(p, 1, 1), 0u);
    for (uint32_t word : p)
        EXPECT_TRUE(word == 0u || word == Index(12)) << std::hex << word;
}

INSTANTIATE_TEST_SUITE_P(Outline, MorbDrawingShapes,
                         ::testing::Values(ShapeCase{"RectangleNoOutlineArgument", false, false, 0, true},
                                           ShapeCase{"RectangleOutline1", false, true, 1, false},
                                           ShapeCase{"RectangleOutline0", false, true, 0, true},
                                           ShapeCase{"CircleNoOutlineArgument", true, false, 0, true},
                                           ShapeCase{"CircleOutlineHalf", true, true, 0.5, true},
                                           ShapeCase{"CircleOutline1", true, true, 1, false}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// The text wrappers hand their arguments on in the built-ins' order: each draws what the built-in
// draws when called directly with the same text, colour and wrap width.
struct TextCase {
    const char* name;
    bool ext;
    bool passText;
};

class MorbDrawingText : public MorbDrawingTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MorbDrawingText, DrawsAsTheBuiltInItStandsFor) {
    const TextCase& c = GetParam();
    const char* text = c.passText ? "AB CD EFGH" : "undefined";
    if (c.ext)
        CallWrapper(console::twc_Script_DrawTextExt, {Arg(1), Arg(2), Arg(9), Arg(text), Arg(12)});
    else if (c.passText)
        CallWrapper(console::twc_Script_DrawText, {Arg(1), Arg(2), Arg(9), Arg(text)});
    else
        CallWrapper(console::twc_Script_DrawText, {Arg(1), Arg(2), Arg(9)});
    const std::vector<uint32_t> wrapped = Pixels();
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    Draw_ClearAlpha(0, 0.0);
    if (c.ext)
        builtincall::CallArgs("draw_text_ext_colour",
                              {Arg(1), Arg(2), Arg(text), Arg(-1), Arg(c.passText ? 12 : -1), Arg(9), Arg(9),
                               Arg(9), Arg(9), Arg(1)});
    else
        builtincall::CallArgs("draw_text_colour",
                              {Arg(1), Arg(2), Arg(text), Arg(9), Arg(9), Arg(9), Arg(9), Arg(1)});
    const std::vector<uint32_t> direct = Pixels();
    EXPECT_EQ(wrapped, direct);
    int inked = 0;
    for (uint32_t word : wrapped)
        inked += word == Index(9);
    EXPECT_GT(inked, 0);
    // With a wrap width of 12 the second word goes below the first: ink under the first line.
    if (c.ext && c.passText) {
        bool below = false;
        for (int32_t x = 0; x < kW; ++x)
            below = below || At(wrapped, x, 2 + 6 + 1) == Index(9);
        EXPECT_TRUE(below);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, MorbDrawingText,
                         ::testing::Values(TextCase{"DrawText", false, true},
                                           TextCase{"DrawTextUndefined", false, false},
                                           TextCase{"DrawTextExtWraps", true, true}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.name);
                         });

// The text a wrapper hands its built-in, recorded.
std::vector<std::string> g_handedTexts;
BuiltinFunctionPtr g_textBuiltins[2] = {};

template <int k>
void RecordText(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    const ScriptValue text = ScriptValue::Copy(args[2]);
    g_handedTexts.push_back(text.Kind() == VALUE_STRING && text.Text() ? text.Text() : "<not a string>");
    g_textBuiltins[k](result, self, other, argc, args);
}

BuiltinFunctionPtr BodyOf(const char* name) {
    int32_t id = -1;
    const char* found = nullptr;
    BuiltinFunctionPtr body = nullptr;
    int32_t count = 0;
    if (Code_Function_Find(name, &id)) Code_Function_GetEx(id, &found, &body, &count);
    return body;
}

// The text wrappers hand their built-ins a value's text within the print limit, as print writes it: a
// string within the limit as it is; a longer string, or the text of an array that reaches 2^30 items,
// cut at 64 KB and marked; a number or undefined in its text form.
TEST_F(MorbDrawingTest, TheTextWrappersHandOnTextWithinThePrintLimit) {
    const char* const builtins[2] = {"draw_text_color", "draw_text_ext_color"};
    for (int k = 0; k < 2; ++k) {
        g_textBuiltins[k] = BodyOf(builtins[k]);
        ASSERT_NE(g_textBuiltins[k], nullptr) << builtins[k];
    }
    Code_Function_Replace(builtins[0], RecordText<0>);
    Code_Function_Replace(builtins[1], RecordText<1>);
    valuetext::Owned doubling = valuetext::Array();
    for (int i = 0; i < 30; ++i) {
        valuetext::Owned next = valuetext::Array({&doubling, &doubling});
        doubling = std::move(next);
    }
    const std::string cut = std::string(lang::kPrintTextLimit, 'A') + lang::kPrintCutMark;
    std::string items;
    for (int i = 0; i < 30; ++i) items += "[ ";
    const struct {
        const char* what;
        Arg text;
        std::string handed; // the whole text, or (for the arrays) how it starts
    } cases[] = {
        {"a short string", Arg("HI"), "HI"},
        {"a string at the limit", Arg(std::string(lang::kPrintTextLimit, 'A')),
         std::string(lang::kPrintTextLimit, 'A')},
        {"a longer string", Arg(std::string(100000, 'A')), cut},
        {"a number", Arg(12), "12"},
        {"arrays of 2^30 leaves", Arg(doubling), items},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_handedTexts.clear();
        CallWrapper(console::twc_Script_DrawText, {Arg(1), Arg(2), Arg(9), Arg(c.text.value)});
        CallWrapper(console::twc_Script_DrawTextExt, {Arg(1), Arg(2), Arg(9), Arg(c.text.value), Arg(12)});
        ASSERT_EQ(g_handedTexts.size(), 2u);
        for (const std::string& handed : g_handedTexts) {
            if (c.handed == items) {
                EXPECT_EQ(handed.size(), cut.size());
                EXPECT_EQ(handed.substr(0, items.size()), items);
                EXPECT_EQ(handed.substr(handed.size() - std::strlen(lang::kPrintCutMark)), lang::kPrintCutMark);
            } else {
                EXPECT_EQ(handed, c.handed);
            }
        }
    }
    Code_Function_Replace(builtins[0], g_textBuiltins[0]);
    Code_Function_Replace(builtins[1], g_textBuiltins[1]);
}

// A missing number reaches the built-in as undefined, and its own argument check raises.
TEST_F(MorbDrawingTest, AMissingNumberIsTheBuiltInsError) {
    const std::string error = ErrorOf([] {
        CallWrapper(console::twc_Script_DrawTextExt, {Arg(1), Arg(2), Arg(9), Arg("AB")});
    });
    EXPECT_NE(error.find("draw_text_ext_colo"), std::string::npos) << error;
    const std::string rect = ErrorOf([] {
        CallWrapper(console::twc_Script_DrawRectangle, {Arg(1), Arg(2), Arg(3)});
    });
    EXPECT_NE(rect.find("draw_rectangle_colo"), std::string::npos) << rect;
}

TEST_F(MorbDrawingTest, ColourValuesAreNotClamped) {
    CallWrapper(console::twc_Script_DrawRectangle, {Arg(0), Arg(0), Arg(3), Arg(3), Arg(20)});
    EXPECT_EQ(At(Pixels(), 1, 1), Index(20));
}

TEST_F(MorbDrawingTest, DrawSpriteTruncatesItsArgumentsAndDrawsTheFrame) {
    // Sprite 7 frame 2 (the glyph of '#') with blend colour 5 at (10.5, 3.25) matches draw_sprite_ext of
    // frame 2 at the same place with colour 5 drawn into a second surface.
    CallWrapper(console::twc_Script_DrawSprite, {Arg(7.8), Arg(2.9), Arg(10.5), Arg(3.25), Arg(5.9)});
    const std::vector<uint32_t> wrapped = Pixels();
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    Draw_ClearAlpha(0, 0.0);
    builtincall::Call("draw_sprite_ext", {7, 2, 10.5, 3.25, 1, 1, 0, 5, 1});
    const std::vector<uint32_t> direct = Pixels();
    EXPECT_EQ(wrapped, direct);
    int inked = 0;
    for (uint32_t word : wrapped)
        inked += word == Index(5);
    EXPECT_GT(inked, 0);
}

// The IDE's bars: sprite 6, one pixel with its origin at its top-left corner, scaled up (downwards from
// its origin with a negative vertical scale) covers exactly the scaled rectangle in the blend colour.
TEST_F(MorbDrawingTest, TheOnePixelSpriteScaledFillsItsRectangle) {
    builtincall::Call("draw_sprite_ext", {6, 0, 2, 3, 20, 4, 0, 3, 1});
    builtincall::Call("draw_sprite_ext", {6, 0, 0, 32, 32, -5, 0, 9, 1});
    const std::vector<uint32_t> p = Pixels();
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t expected = y >= 27 ? Index(9) : (x >= 2 && x < 22 && y >= 3 && y < 7) ? Index(3) : 0;
            ASSERT_EQ(At(p, x, y), expected) << x << "," << y;
        }
}

TEST_F(MorbDrawingTest, DrawSpriteErrors) {
    EXPECT_EQ(ErrorOf([] {
                  CallWrapper(console::twc_Script_DrawSprite, {Arg(7), Arg(0), Arg(1), Arg(1)});
              }),
              "REAL argument is undefined");
    EXPECT_EQ(ErrorOf([] {
                  CallWrapper(console::twc_Script_DrawSprite, {Arg(9999), Arg(0), Arg(1), Arg(1), Arg(1)});
              }),
              "Unable to render sprite 9999\n");
}

// A program of the game's language draws through the natives rect, text and circle: its draw() run by
// the machine with a 128 x 128 picture as the target leaves the palette indices themselves in the
// picture, and nothing anywhere else.
TEST_F(MorbDrawingTest, AProgramsDrawFunctionLeavesPaletteIndicesInThePicture) {
    constexpr int32_t kSide = 128;
    const int32_t picture = Surface_Create(kSide, kSide);
    ASSERT_TRUE(Surface_SetTarget(0, picture));
    Draw_ClearAlpha(0, 0.0);

    auto make = [](const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
        return scriptcall::New(ScriptValue(constructor.id), args);
    };
    const ScriptValue compiler = make(lang::f_Compiler, {});
    const ScriptValue main = lang::Compiler_CompileLines(
        compiler,
        {"fn update() {}",
         "fn draw() { rect(0, 0, 9, 9, 8); text(20, 20, 7, \"HI\"); circle(64, 64, 10, 12, false); }"});
    ASSERT_EQ(main.Kind(), VALUE_OBJECT);
    lang::VirtualMachine vm;
    vm.Init(ScriptEntry::Field(compiler, lang::v_globals), ScriptEntry::Field(compiler, lang::v_globalNames));
    ASSERT_EQ(vm.Execute(main), lang::kRunOk);
    const ScriptValue draw = make(lang::f_ObjClosure, {ScriptEntry::Field(compiler, lang::v_drawFunction)});
    vm.Push(draw);
    ASSERT_TRUE(vm.CallValue(draw.Raw(), 0));
    ASSERT_EQ(vm.Run(), lang::kRunOk);

    ASSERT_TRUE(Surface_ResetTargetDirect());
    const std::vector<uint32_t> p = SurfacePixels(picture, kSide, kSide);
    ASSERT_EQ(p.size(), static_cast<size_t>(kSide) * kSide);
    auto at = [&p](int32_t x, int32_t y) {
        return p[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
    };
    // The rectangle's pixels, (0, 0) to (8, 8) at least.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(at(x, y), Index(8)) << x << ", " << y;
    // The glyph pixels of "HI" at (20, 20), and only those, in 7.
    const gamedata::SpriteArt art = MorbAssets_FontArt();
    for (int32_t i = 0; i < 2; ++i) {
        const auto& frame = art.frames[static_cast<size_t>("HI"[i] - 33)];
        for (int32_t py = 0; py < kGlyphH; ++py)
            for (int32_t px = 0; px < kGlyphW; ++px)
                EXPECT_EQ(at(20 + kAdvance * i + px, 20 + py),
                          frame[static_cast<size_t>(py * kGlyphW + px)] == gamedata::kArtInk ? Index(7) : 0u);
    }
    // A filled circle: its centre and points within the radius in 12.
    for (const auto& [x, y] :
         std::vector<std::pair<int32_t, int32_t>>{{64, 64}, {58, 64}, {70, 64}, {64, 58}, {64, 70}})
        EXPECT_EQ(at(x, y), Index(12)) << x << ", " << y;
    // Nothing else: every pixel is one of the three indices or untouched (index 0 once shown).
    int others = 0;
    for (uint32_t word : p)
        others += !(word == 0u || word == Index(8) || word == Index(7) || word == Index(12));
    EXPECT_EQ(others, 0);
    EXPECT_EQ(at(100, 10), 0u);
    EXPECT_EQ(at(127, 127), 0u);
}

} // namespace
