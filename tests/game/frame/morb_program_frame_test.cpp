// A program of the game's language drawing in M-ORB's frame: M-ORB's data file runs windowed under SDL's
// offscreen driver with a clock that only the frame waits move. Between two frames the test runs the
// program's draw() between Screen::Draw and Screen::End, as an object of the game does in its draw
// event; the next frame's screen shows the picture through the palette shader into the application
// surface, which the test reads back at the following wait. Every drawn pixel shows its screen palette
// entry exactly and every other pixel entry 0's colour; after plte(0, 40), master entry 40.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/gpu_device.h"
#include "engine/render/surfaces.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/lang/compiler.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm.h"
#include "game/shell/shell_names.h"
#include "tests/game/frame/stay_in_first_room.h"
#include "tests/support/morb_main_run.h"
#include "tests/support/script_calls.h"
#include "tests/support/surface_pixels.h"
#include "tests/support/morb_assets.h"
#include "tools/game_data_builder/sprite_art.h"

namespace {

constexpr int32_t kSide = 128;
constexpr int32_t kControlObject = 5;
constexpr int32_t kAdvance = 4, kGlyphW = 3, kGlyphH = 6;

std::function<bool(int)> g_onWait;
int g_waits = 0;

int RunGame() {
    const StayInFirstRoom stay;
    const int status = MorbGame_RunOnWaits({}, g_onWait, &g_waits);
    g_onWait = nullptr;
    return status;
}

ScriptValue Make(const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    return scriptcall::New(ScriptValue(constructor.id), args);
}

// Compiles the program, runs its top level and then its draw() into the screen's picture.
bool DrawProgram(const std::vector<std::string>& lines) {
    const ScriptValue compiler = Make(lang::f_Compiler, {});
    const ScriptValue main = lang::Compiler_CompileLines(compiler, lines);
    if (main.Kind() != VALUE_OBJECT) return false;
    lang::VirtualMachine vm;
    vm.Init(ScriptEntry::Field(compiler, lang::v_globals), ScriptEntry::Field(compiler, lang::v_globalNames));
    if (vm.Execute(main) != lang::kRunOk) return false;
    const ScriptValue draw = Make(lang::f_ObjClosure, {ScriptEntry::Field(compiler, lang::v_drawFunction)});
    console::Screen::Draw();
    vm.Push(draw);
    const bool ok = vm.CallValue(draw.Raw(), 0) && vm.Run() == lang::kRunOk;
    console::Screen::End();
    return ok;
}

// The application surface as 0xAABBGGRR words, row by row.
std::vector<uint32_t> ApplicationSurface() {
    return SurfacePixels(Surface_GetApplicationSurface(), kSide, kSide);
}

TEST(MorbProgramFrame, DrawnIndicesShowTheirPaletteColoursAndTheRestEntryZero) {
    const std::vector<std::string> program = {
        "fn update() {}",
        "fn draw() { rect(0, 0, 9, 9, 8); text(20, 20, 7, \"HI\"); circle(64, 64, 10, 12, false); }"};
    const std::vector<std::string> recoloured = {
        "fn update() {}",
        "fn draw() { plte(0, 40); rect(0, 0, 9, 9, 8); text(20, 20, 7, \"HI\"); circle(64, 64, 10, 12, false); }"};
    constexpr int kFirst = 5;
    bool device = false, drawn = false, redrawn = false;
    std::vector<uint32_t> first, second;
    g_onWait = [&](int waits) {
        if (waits == kFirst) {
            // As while a program runs: the controller draws no pointer over the picture.
            if (PLObjectBase* control = Instance_FindFirst(nullptr, nullptr, kControlObject))
                ScriptEntry::Set(control, shell::v_MOUSE.id, ScriptValue(0));
            device = GR_HasDevice();
            drawn = DrawProgram(program);
        }
        if (waits == kFirst + 1) {
            first = ApplicationSurface();
            redrawn = DrawProgram(recoloured);
        }
        if (waits == kFirst + 2) {
            second = ApplicationSurface();
            return false;
        }
        return true;
    };
    EXPECT_EQ(RunGame(), 0);
    ASSERT_GE(g_waits, kFirst + 2);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(redrawn);
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";

    // The picture the program draws, as palette indices: the rectangle (0, 0) to (8, 8), the ink of the
    // glyphs of "HI" at (20, 20), the filled circle's centre and points inside its radius.
    std::vector<int> index(static_cast<size_t>(kSide * kSide), -1);
    auto set = [&index](int32_t x, int32_t y, int v) { index[static_cast<size_t>(y * kSide + x)] = v; };
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) set(x, y, 8);
    const gamedata::SpriteArt art = MorbAssets_FontArt();
    for (int32_t i = 0; i < 2; ++i) {
        const auto& frame = art.frames[static_cast<size_t>("HI"[i] - 33)];
        for (int32_t py = 0; py < kGlyphH; ++py)
            for (int32_t px = 0; px < kGlyphW; ++px)
                set(20 + kAdvance * i + px, 20 + py,
                    frame[static_cast<size_t>(py * kGlyphW + px)] == gamedata::kArtInk ? 7 : 0);
    }
    for (int32_t y = 56; y <= 72; ++y)
        for (int32_t x = 56; x <= 72; ++x)
            if ((x - 64) * (x - 64) + (y - 64) * (y - 64) <= 8 * 8) set(x, y, 12);
    // Far from every shape: the background.
    for (int32_t y = 90; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) set(x, y, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 40; x < kSide; ++x) set(x, y, 0);

    const uint32_t* master = console::MasterPalette();
    for (const auto& [pixels, background] :
         {std::pair{&first, master[0]}, std::pair{&second, master[40]}}) {
        ASSERT_EQ(pixels->size(), static_cast<size_t>(kSide * kSide));
        int wrong = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const int v = index[static_cast<size_t>(y * kSide + x)];
                if (v < 0) continue;
                const uint32_t expected = ReadBackWord(v == 0 ? background : master[v]);
                const uint32_t got = (*pixels)[static_cast<size_t>(y * kSide + x)];
                if (got != expected && ++wrong <= 10)
                    ADD_FAILURE() << x << ", " << y << ": index " << v << " shows " << std::hex << got
                                  << " not " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Every pixel of the frame is one of the four colours.
    for (const auto& [pixels, background] :
         {std::pair{&first, master[0]}, std::pair{&second, master[40]}}) {
        int others = 0;
        for (uint32_t word : *pixels)
            others += !(word == ReadBackWord(background) || word == ReadBackWord(master[8]) ||
                        word == ReadBackWord(master[7]) || word == ReadBackWord(master[12]));
        EXPECT_EQ(others, 0);
    }
}

} // namespace
