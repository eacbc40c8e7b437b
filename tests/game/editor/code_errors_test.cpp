// The error panel record: its corner from the screen's size, the blink it shares with the error
// markers, and, on a real GL context, the icon and the open panel it draws, the hover square, the wheel
// scrolling and the show flag the editor's step reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/input/input_state.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/world/room.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/editor/code_errors.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "tests/game/data/morb_gl_fixture.h"
#include "tests/game/editor/editor_step_fixture.h"
#include "tests/support/recording_console.h"
#include "tests/support/script_calls.h"
#include "tests/support/surface_pixels.h"

namespace {

using editortest::EditorStepTest;

constexpr int kControlObject = 5;
constexpr int kKeyA = 65, kKeyControl = 17;

// ---- The record and its blink (no drawing) -----------------------------------------------------------

class EditorErrorsRecord : public EditorStepTest {
protected:
    void SetUp() override {
        EditorStepTest::SetUp();
        if (HasFatalFailure()) return;
        errors = New("twc_Script_CodeErrors");
    }
    void Update() { CallMethod(errors, editor::v_Update); }
    void CallMethod(const ScriptValue& object, const NameIdRef& method) {
        scriptcall::Method(object.Obj(), Field(object, method), {});
    }
    double Get(const NameIdRef& ref) const { return Field(errors, ref).Real(); }

    ScriptValue errors;
};

// The fields in their order and values; the icon's corner comes from the screen's size.
TEST_F(EditorErrorsRecord, ConstructorSetsTheFieldsAndTheSharedMethods) {
    ASSERT_EQ(errors.Kind(), VALUE_OBJECT);
    const std::vector<std::pair<const NameIdRef*, double>> fields = {
        {&editor::v_blink, 0}, {&editor::v_blinking, 0}, {&editor::v_show, 0},
        {&editor::v_scroll, 0}, {&editor::v_x, 119},      {&editor::v_y, 114},
    };
    for (const auto& [ref, value] : fields) {
        EXPECT_EQ(Field(errors, *ref).Kind(), VALUE_REAL) << ref->name;
        EXPECT_EQ(Field(errors, *ref).Real(), value) << ref->name;
    }
    const ScriptValue second = New("twc_Script_CodeErrors");
    for (const NameIdRef* method : {&editor::v_Update, &console::v_Draw}) {
        EXPECT_EQ(Field(errors, *method).Kind(), VALUE_OBJECT) << method->name;
        EXPECT_EQ(Field(errors, *method).Obj(), Field(second, *method).Obj()) << "one shared " << method->name;
    }
}

// blink follows 4 + 4 round(dsin(3 blinking)): a 120-step cycle of 4, 8, 4, 0, 4. At the counts where
// the sine is exactly a half the double result decides: the first cycle's are pinned; in later cycles
// the angle differs, and so may they.
TEST_F(EditorErrorsRecord, BlinkFollowsTheTable) {
    Keys({});
    for (int count = 1; count <= 360; ++count) {
        Update();
        const int phase = count % 120;
        const double expected = (phase >= 11 && phase <= 49) ? 8 : (phase >= 70 && phase <= 110) ? 0 : 4;
        ASSERT_EQ(Get(editor::v_blinking), count);
        const bool halfSine = phase == 10 || phase == 50 || phase == 70 || phase == 110;
        if (count <= 130 || !halfSine) {
            ASSERT_EQ(Get(editor::v_blink), expected) << "blinking " << count;
        }
    }
}

// A key held holds the blink at 4 from the next step on; releasing it starts the cycle again.
TEST_F(EditorErrorsRecord, AHeldKeyHoldsTheBlinkAtFour) {
    Keys({});
    for (int i = 0; i < 30; ++i) Update();
    ASSERT_EQ(Get(editor::v_blink), 8);
    Keys({}, {kKeyA});
    Update();
    EXPECT_EQ(Get(editor::v_blink), 8) << "the step's blink comes before the reset";
    EXPECT_EQ(Get(editor::v_blinking), 0);
    Keys({kKeyA});
    for (int i = 0; i < 100; ++i) {
        Update();
        ASSERT_EQ(Get(editor::v_blink), 4);
        ASSERT_EQ(Get(editor::v_blinking), 0);
    }
    Keys({}, {}, {kKeyA});
    for (int count = 1; count <= 11; ++count) Update();
    EXPECT_EQ(Get(editor::v_blinking), 11);
    EXPECT_EQ(Get(editor::v_blink), 8);
}

// ---- Drawing on a real GL context ----------------------------------------------------------------------

constexpr int32_t kSize = 128;

// The error icon's front frame (sprite 3, frame 14); its ground (frame 15) fills the rows above the last.
const char* const kIconFront[8] = {
    "########", "#..##..#", "#..##..#", "#..##..#", "#......#", "#..##..#", "########", "........",
};

class EditorErrorsDrawing : public MorbGlTest {
protected:
    void SetUp() override {
        MorbGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The game as the program starts it, every family registered, with its first room (a Screen
        // and the Control), drawing with the state the program starts with (the fixture's plain
        // drawing has blending off; the game draws its icons and panel blended).
        Graphics_ResetRenderState();
        Script_Free();
        GameData_Free();
        IO_ResetState();
        std::string error;
        ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
        Run_Start();
        DeviceMouse_SetMapping([](int) { return s_mouseX; }, [](int) { return s_mouseY; });
        Point(0, 0);
        surface = Surface_Create(kSize, kSize);
        ASSERT_GE(surface, 0);
        errors = Make();
        // The controller's pointer frame as it stands between frames.
        PLObjectBase* control = Instance_FindFirst(nullptr, nullptr, kControlObject);
        ASSERT_NE(control, nullptr);
        ScriptEntry::Set(control, editor::v_mouse.id, ScriptValue(10));
    }
    void TearDown() override {
        if (!IsSkipped()) Game_EndAll();
        DeviceMouse_SetMapping(nullptr, nullptr);
        IO_ResetState();
        MorbGlTest::TearDown();
    }

    static PLObjectBase* Global() { return Variable_GetGlobalObject(); }
    static ScriptValue Make() {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find("twc_Script_CodeErrors", &id));
        return scriptcall::New(ScriptValue(id), {});
    }
    static void Point(int x, int y) {
        s_mouseX = x;
        s_mouseY = y;
    }
    // n errors reported with lines 1..n and the texts given (or "e<line>").
    static void Report(int n, const std::string& text = "") {
        for (int i = 1; i <= n; ++i) {
            const ScriptValue args[] = {ScriptValue(i), ScriptValue(1), ScriptValue("Compiler"),
                                        ScriptValue((text.empty() ? "e" + std::to_string(i) : text).c_str()),
                                        ScriptValue(1)};
            RValue* pointers[5];
            for (int k = 0; k < 5; ++k) pointers[k] = const_cast<RValue*>(&args[k].Raw());
            ScriptValue out;
            lang::twc_Script_Report(Global(), Global(), out.Raw(), 5, pointers);
        }
    }
    double Get(const NameIdRef& ref) const { return ScriptEntry::Get(errors.Obj(), ref.id).Real(); }
    void Set(const NameIdRef& ref, double value) const { ScriptEntry::Set(errors.Obj(), ref.id, ScriptValue(value)); }
    static ScriptValue ControlMouse() {
        PLObjectBase* control = Instance_FindFirst(nullptr, nullptr, kControlObject);
        return control ? ScriptEntry::Get(control, editor::v_mouse.id) : ScriptValue();
    }

    // Draws one frame of the panel into the cleared surface; the surface's pixels after it.
    std::vector<uint32_t> Draw() {
        return Render([this] {
            scriptcall::Method(errors.Obj(), ScriptEntry::Get(errors.Obj(), console::v_Draw.id), {});
        });
    }
    template <class F>
    std::vector<uint32_t> Render(F draw) {
        EXPECT_TRUE(Surface_SetTarget(0, surface));
        Draw_ClearAlpha(0, 0.0);
        draw();
        VertexBatch_Flush();
        EXPECT_TRUE(Surface_ResetTargetDirect());
        return SurfacePixels(surface, kSize, kSize);
    }
    // A wrapper called as the game's code calls it.
    static void Wrapper(RValue& (*fn)(PLObjectBase*, PLObjectBase*, RValue&, int, RValue**),
                        std::initializer_list<ScriptValue> args) {
        scriptcall::Script(fn, Global(), args);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int32_t x, int32_t y) {
        return p[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
    }
    static uint32_t Index(uint32_t n) { return 0xFF000000u | n; }

    // The icon as it must appear at (119, 114) in colour `blink` over its ground in colour 0.
    static void ExpectIcon(const std::vector<uint32_t>& p, uint32_t blink) {
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t expected = kIconFront[y][x] == '#' ? Index(blink) : y < 7 ? Index(0) : At(p, 119 + x, 114 + y);
                EXPECT_EQ(At(p, 119 + x, 114 + y), expected) << "icon pixel " << x << "," << y;
            }
    }

    static inline int s_mouseX = 0, s_mouseY = 0;
    CapturingConsole debugLines{DebugConsole};
    CapturingConsole errorLines{ErrorConsole};
    int32_t surface = -1;
    ScriptValue errors;
};

TEST_F(EditorErrorsDrawing, AnEmptyListDrawsNothingAndLeavesThePointerAlone) {
    Point(122, 117);
    Set(editor::v_show, 1);
    Set(editor::v_scroll, 5);
    const std::vector<uint32_t> p = Draw();
    ASSERT_EQ(p.size(), static_cast<size_t>(kSize * kSize));
    for (uint32_t word : p) ASSERT_EQ(word, 0u);
    EXPECT_EQ(Get(editor::v_show), 0);
    EXPECT_EQ(Get(editor::v_scroll), 0);
    EXPECT_EQ(ControlMouse().Real(), 10) << "the pointer frame is not touched";
}

// With errors and the pointer elsewhere only the icon shows: its ground, then its front in blink.
TEST_F(EditorErrorsDrawing, ErrorsShowTheIconAlone) {
    Report(1);
    Point(40, 40);
    Set(editor::v_blink, 8);
    Set(editor::v_scroll, 2);
    const std::vector<uint32_t> p = Draw();
    ASSERT_EQ(p.size(), static_cast<size_t>(kSize * kSize));
    ExpectIcon(p, 8);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            if (x < 119 || x > 126 || y < 114 || y > 121) {
                ASSERT_EQ(At(p, x, y), 0u) << x << "," << y;
            }
    EXPECT_EQ(Get(editor::v_show), 0);
    EXPECT_EQ(Get(editor::v_scroll), 0);
    EXPECT_EQ(ControlMouse().Real(), 10);
}

// The panel opens while the pointer is on the icon's 8 x 8 square, columns 119-126 and rows 114-121.
TEST_F(EditorErrorsDrawing, ThePanelOpensOnTheIconsSquareOnly) {
    Report(1);
    struct Row {
        int x, y;
        bool open;
    };
    const Row rows[] = {
        {119, 114, true}, {126, 121, true}, {122, 117, true}, {127, 114, false},
        {119, 122, false}, {118, 117, false}, {122, 113, false}, {127, 122, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y);
        Point(r.x, r.y);
        Draw();
        EXPECT_EQ(Get(editor::v_show), r.open ? 1 : 0);
    }
}

// A game without the controller has no pointer frame to set: the panel opens all the same.
TEST_F(EditorErrorsDrawing, WithoutTheControllerThePanelStillOpens) {
    PLObjectBase* control = Instance_FindFirst(nullptr, nullptr, kControlObject);
    int32_t destroy = -1;
    ASSERT_TRUE(Code_Function_Find("instance_destroy", &destroy));
    ScriptValue ignored;
    Builtin_CallByIndex(control, control, ignored.Raw(), 0, destroy, nullptr);
    ASSERT_EQ(Instance_FindFirst(nullptr, nullptr, kControlObject), nullptr);
    Report(2);
    Point(122, 117);
    const std::vector<uint32_t> p = Draw();
    ASSERT_EQ(p.size(), static_cast<size_t>(kSize * kSize));
    EXPECT_EQ(Get(editor::v_show), 1);
    EXPECT_EQ(At(p, 100, 100), Index(0));
}

// The open panel: the pointer frame 9, the filled rectangle outlined in blink, the list in colour 8
// from (9, 9), and the icon over it all. It is what the wrappers draw when called in that order.
TEST_F(EditorErrorsDrawing, TheOpenPanelListsTheErrorsOldestFirst) {
    Report(3);
    Point(126, 121);
    Set(editor::v_blink, 4);
    const std::vector<uint32_t> p = Draw();
    ASSERT_EQ(p.size(), static_cast<size_t>(kSize * kSize));
    EXPECT_EQ(Get(editor::v_show), 1);
    EXPECT_EQ(ControlMouse().Real(), 9);
    EXPECT_EQ(At(p, 100, 100), Index(0)) << "the panel is filled";
    EXPECT_EQ(At(p, 6, 60), 0u) << "left of the panel";
    // The filled panel spans columns 8 to 120; the engine draws its outline on the columns beside it.
    for (int32_t x = 8; x <= 120; x += 56) EXPECT_EQ(At(p, x, 60), Index(0)) << x;
    EXPECT_EQ(At(p, 7, 60), Index(4)) << "the border";
    EXPECT_EQ(At(p, 121, 60), Index(4)) << "the border";
    EXPECT_EQ(At(p, 122, 60), 0u);
    ExpectIcon(p, 4);

    const std::vector<uint32_t> expected = Render([] {
        Wrapper(console::twc_Script_DrawRectangle, {8, 0, 120, 128, 0, 0});
        Wrapper(console::twc_Script_DrawRectangle, {8, 0, 120, 128, 4, 1});
        Wrapper(console::twc_Script_DrawTextExt, {9, 9, 8, "L1: e1\nL2: e2\nL3: e3\n", 112});
        Wrapper(console::twc_Script_DrawSprite, {3, 15, 119, 114, 0});
        Wrapper(console::twc_Script_DrawSprite, {3, 14, 119, 114, 4});
    });
    EXPECT_EQ(p, expected);
    // The three lines, one text row (6 pixels) apart, in colour 8.
    for (int32_t line = 0; line < 3; ++line) {
        bool inked = false;
        for (int32_t y = 9 + 6 * line; y < 15 + 6 * line; ++y)
            for (int32_t x = 9; x < 40; ++x) inked = inked || At(p, x, y) == Index(8);
        EXPECT_TRUE(inked) << "line " << line;
    }
}

// A text wider than 112 pixels wraps within the panel.
TEST_F(EditorErrorsDrawing, ALongErrorWrapsWithinThePanel) {
    Report(1, "a long error text that does not fit on one line of the panel");
    Point(120, 115);
    const std::vector<uint32_t> p = Draw();
    ASSERT_EQ(p.size(), static_cast<size_t>(kSize * kSize));
    bool secondLine = false;
    for (int32_t x = 9; x < 119; ++x)
        for (int32_t y = 15; y < 21; ++y) secondLine = secondLine || At(p, x, y) == Index(8);
    EXPECT_TRUE(secondLine);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 121; x < kSize; ++x)
            if (y < 114 || y > 121) {
                ASSERT_NE(At(p, x, y), Index(8)) << "no text right of the panel";
            }
}

// The wheel scrolls 3 rows a notch (1 with Control), from -4 up to the list's rows less 4; the list is
// drawn with the scroll from before the frame's wheel movement; leaving the icon scrolls back to 0.
TEST_F(EditorErrorsDrawing, TheWheelScrollsWithinItsLimits) {
    Report(3);
    Point(122, 117);
    struct Step {
        bool down, up, control;
        double scroll;
    };
    // Three lines: the highest scroll is max(0, 3 - 4) = 0.
    const Step shortList[] = {
        {true, false, false, 0}, {false, true, false, -3}, {false, true, false, -4},
        {false, true, true, -4}, {true, false, true, -3},  {false, false, false, -3},
    };
    for (const Step& st : shortList) {
        IO_SetWheel(st.up, st.down);
        IO_SetKeyState(kKeyControl, st.control, false, false);
        Draw();
        ASSERT_EQ(Get(editor::v_scroll), st.scroll);
    }
    // Moving off the icon puts the list back at the top.
    IO_SetWheel(false, false);
    Point(10, 10);
    Draw();
    EXPECT_EQ(Get(editor::v_scroll), 0);

    // Twenty lines: the highest scroll is 16.
    ScriptValue ignored;
    lang::twc_Script_EmptyErrors(Global(), Global(), ignored.Raw(), 0, nullptr);
    Report(20);
    Point(122, 117);
    IO_SetKeyState(kKeyControl, false, false, false);
    for (double scroll : {3, 6, 9, 12, 15, 16, 16}) {
        IO_SetWheel(false, true);
        Draw();
        ASSERT_EQ(Get(editor::v_scroll), scroll);
    }
    // The frame draws with the scroll it starts with: 16 rows up, error 17's line at the list's top.
    IO_SetWheel(false, false);
    const std::vector<uint32_t> p = Draw();
    const std::vector<uint32_t> line17 = Render([] {
        Wrapper(console::twc_Script_DrawTextExt, {9, 9, 8, "L17: e17\n", 112});
    });
    ASSERT_EQ(p.size(), line17.size());
    for (int32_t y = 9; y < 15; ++y)
        for (int32_t x = 9; x < 119; ++x)
            ASSERT_EQ(At(p, x, y) == Index(8), At(line17, x, y) == Index(8)) << x << "," << y;
}

} // namespace
