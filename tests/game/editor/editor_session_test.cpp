// The editor session itself: it makes the screen and the editor as the game does, its steps put the
// input into the frame's state where the editor's Update reads it (keys, typed characters, the mouse on
// the 128 x 128 screen, the live keyboard), its helpers give the key sequences a keyboard gives, and
// its frames draw into the screen's picture, which reads back as palette indices.
#include "tests/game/editor/editor_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "game/console/console_names.h"
#include "game/console/screen.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/lang_script.h"
#include "game/lang/script_support.h"

namespace {

using namespace editortest;

// What a probe standing in for the editor's Update saw, one line per step.
std::vector<std::string> g_seen;
PLObjectBase* g_probeSelf = nullptr;

std::string Number(const ScriptValue& v) { return std::to_string(static_cast<long long>(v.Real())); }

// Reads the input the way the editor's scripts read it: through the built-ins.
LANG_SCRIPT(ProbeUpdate) {
    static const char* const kName = "ProbeUpdate";
    ScriptEntry s(kName, self, other, result, argc, args);
    g_probeSelf = self;
    auto call = [&s](const lang::BuiltinRef& builtin, std::initializer_list<ScriptValue> a) {
        return lang::Builtin(s, kName, builtin, a);
    };
    std::string keys;
    for (const int k : {kVkShift, kVkControl, kVkLeft, 65, 66}) {
        const bool held = lang::Truth(call(lang::b_keyboard_check, {k}));
        const bool pressed = lang::Truth(call(lang::b_keyboard_check_pressed, {k}));
        const bool released = lang::Truth(call(lang::b_keyboard_check_released, {k}));
        if (held || pressed || released)
            keys += std::to_string(k) + (held ? "h" : "") + (pressed ? "p" : "") + (released ? "r" : "") + " ";
    }
    ScriptValue typed;
    {
        const int32_t id = Variable_BuiltIn_Find("keyboard_lastchar");
        Variable_GetInstanceValue(self, id, kNoIndex, &typed.Raw(), false, false);
    }
    ScriptValue key;
    Variable_GetInstanceValue(self, Variable_BuiltIn_Find("keyboard_key"), kNoIndex, &key.Raw(), false, false);
    std::string line = keys + "key " + Number(key) + " char '" + (typed.Text() ? typed.Text() : "?") + "'";
    line += " direct " + Number(call(lang::b_keyboard_check_direct, {kVkLeftControl})) +
            Number(call(lang::b_keyboard_check_direct, {kVkLeftShift}));
    line += " mouse " + Number(call(lang::b_device_mouse_x, {0})) + "," + Number(call(lang::b_device_mouse_y, {0}));
    line += " b " + Number(call(lang::b_device_mouse_check_button, {0, 1})) +
            Number(call(lang::b_device_mouse_check_button_pressed, {0, 1}));
    line += " w " + Number(call(lang::b_mouse_wheel_up, {})) + Number(call(lang::b_mouse_wheel_down, {}));
    g_seen.push_back(line);
    return s.Return();
}

// Draws a square of palette index 7 at (10, 10) to (13, 13).
LANG_SCRIPT(ProbeDraw) {
    ScriptEntry s("ProbeDraw", self, other, result, argc, args);
    s.CallMethod(ScriptValue::Object(Variable_GetGlobalObject()), ScriptEntry::Global(console::v_DrawRectangle),
                 {10, 10, 13, 13, 7, 0});
    return s.Return();
}

// Draws a square of palette index 9 at (100, 120) to (101, 121).
LANG_SCRIPT(ProbeHud) {
    ScriptEntry s("ProbeHud", self, other, result, argc, args);
    s.CallMethod(ScriptValue::Object(Variable_GetGlobalObject()), ScriptEntry::Global(console::v_DrawRectangle),
                 {100, 120, 101, 121, 9, 0});
    return s.Return();
}

class EditorSessionProbe : public EditorSessionTest {
protected:
    void SetUp() override {
        EditorSessionTest::SetUp();
        if (HasFatalFailure()) return;
        g_seen.clear();
        g_probeSelf = nullptr;
        lang::DefineGlobalFunction(Editor(), editor::v_Update, ProbeUpdate);
    }
};

TEST_F(EditorSessionTest, MakesOneScreenAndOneEditorWithTheirCreateEventsRun) {
    EXPECT_EQ(Instance_Count(console::kScreenObject), 1);
    EXPECT_EQ(Instance_Count(2), 1);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(static_cast<CInstance*>(Editor())->objectIndex, 2);
    EXPECT_TRUE(static_cast<CInstance*>(Editor())->flags & kInstanceFlagCreated);
    // The screen's Create set its size.
    EXPECT_EQ(ScriptEntry::Get(ScreenInstance(), lang::v_width.id).Real(), 128);
    EXPECT_EQ(ScriptEntry::Get(ScreenInstance(), console::v_height.id).Real(), 128);
}

// Every helper's steps, as the editor's Update sees them through the built-ins. A helper's key comes
// up on the next step; capitals bring Shift; Ctrl is down for keyboard_check_direct too; the mouse
// position is screen pixels and stays between steps.
TEST_F(EditorSessionProbe, TheUpdateSeesEachStepsInputThroughTheBuiltins) {
    Type("aB");
    Step();
    Press(kVkLeft, kModCtrl);
    Step({.mouseX = 9, .mouseY = 21});
    Click(30, 40);
    Step({.wheelDown = true});
    Hold(66, 3);
    Step({.pressed = {65}, .released = {65}, .character = 'q'});
    const std::vector<std::string> expected = {
        "65hp key 65 char 'a' direct 00 mouse -1,-1 b 00 w 00",
        "65r key 0 char '' direct 00 mouse -1,-1 b 00 w 00",
        "16hp 66hp key 66 char 'B' direct 01 mouse -1,-1 b 00 w 00",
        "16r 66r key 0 char '' direct 00 mouse -1,-1 b 00 w 00",
        "key 0 char '' direct 00 mouse -1,-1 b 00 w 00",
        "17hp 37hp key 37 char '' direct 10 mouse -1,-1 b 00 w 00",
        "17r 37r key 0 char '' direct 00 mouse 9,21 b 00 w 00",
        "key 0 char '' direct 00 mouse 30,40 b 11 w 00",
        "key 0 char '' direct 00 mouse 30,40 b 00 w 01",
        "66hp key 66 char 'b' direct 00 mouse 30,40 b 00 w 00",
        "66h key 66 char '' direct 00 mouse 30,40 b 00 w 00",
        "66h key 66 char '' direct 00 mouse 30,40 b 00 w 00",
        // A key down and up within one step is pressed and released, and leaves keyboard_key 0.
        "65pr 66r key 0 char 'q' direct 00 mouse 30,40 b 00 w 00",
    };
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(g_probeSelf, Editor()) << "Update runs with the editor as self";
}

// Steps(n) repeats a held input without its edges; the typed character is the first step's only. A
// step that no longer holds a key or button releases it.
TEST_F(EditorSessionProbe, StepsKeepTheKeysDownWithoutNewEdges) {
    Steps(3, {.pressed = {kVkLeft}, .character = 'x', .buttonsPressed = {1}});
    Step();
    const std::vector<std::string> expected = {
        "37hp key 37 char 'x' direct 00 mouse -1,-1 b 11 w 00",
        "37h key 37 char '' direct 00 mouse -1,-1 b 10 w 00",
        "37h key 37 char '' direct 00 mouse -1,-1 b 10 w 00",
        "37r key 0 char '' direct 00 mouse -1,-1 b 00 w 00",
    };
    EXPECT_EQ(g_seen, expected);
}

TEST_F(EditorSessionTest, KeyCharactersFollowAUsLayout) {
    struct Row {
        int vk;
        unsigned mods;
        uint32_t character;
    };
    const Row rows[] = {
        {65, kModNone, 'a'}, {65, kModShift, 'A'}, {67, kModCtrl, 3},     {67, kModAlt, 0},         {'1', kModShift, '!'},
        {'9', kModNone, '9'}, {186, kModShift, ':'}, {222, kModNone, '\''}, {kVkEnter, kModNone, 13},
        {kVkBackspace, kModCtrl, 127}, {kVkLeft, kModNone, 0}, {kVkDelete, kModNone, 0}, {65, kModAltGr, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(KeyCharacter(r.vk, r.mods), r.character) << r.vk << " mods " << r.mods;
}

// Entry i of a global array: the array it holds.
const RefDynamicArrayOfRValue* Entry(const NameIdRef& global, int i) {
    ScriptValue all = ScriptEntry::Global(global);
    return RValue_GetArray(RValue_ArrayIndex(&all.Raw(), i));
}

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("var v" + std::to_string(i) + " = " + std::to_string(i) + ";");
    return lines;
}

// SetPage replaces the lines of the very array the editor shows and keeps one token array per line,
// whether the page shrinks or grows; the page's rescan leaves no errors behind.
TEST_F(EditorSessionTest, SetPageReplacesTheShownPageInPlaceWithATokenArrayPerLine) {
    const RefDynamicArrayOfRValue* shown = RValue_GetArray(&Field(editor::v_page).Raw());
    ASSERT_NE(shown, nullptr);
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"fn a() {", "  print \"x\";", "}"}, Numbered(40), std::vector<std::string>{""}}) {
        SetPage(lines);
        EXPECT_EQ(Page(), lines);
        EXPECT_EQ(RValue_GetArray(&Field(editor::v_page).Raw()), shown) << "the same array";
        EXPECT_EQ(Entry(editor::v_gSOURCE_TEXT_ARRAY, 0), shown);
        EXPECT_EQ(RValue_GetArray(&Field(lang::v_tokens).Raw()), Entry(editor::v_gSOURCE_TOKENS_ARRAY, 0));
        EXPECT_EQ(TokenRows(), static_cast<int>(lines.size()));
        EXPECT_TRUE(ErrorMessages().empty());
    }
    SetPage({"fn a() {", "  print \"x\";", "}"});
    EXPECT_EQ(Lexemes(1), (std::vector<std::string>{"print", "\"x\"", ";"}));
    // The other pages keep the default program's lines.
    EXPECT_EQ(Page(1).size(), 6u);
    SetPage({"// one"}, 2);
    EXPECT_EQ(ProgramPages().back(), std::vector<std::string>{"// one"});
    EXPECT_EQ(Lexemes(0, 2), std::vector<std::string>{"// one"});
}

// The steps reach the editor's own Update: the wheel scrolls the view (one row with Ctrl held), End and
// Home move the caret and the view, within the limits of the page that SetPage gave.
TEST_F(EditorSessionTest, StepsDriveTheEditorsUpdate) {
    SetPage(Numbered(30));
    ASSERT_EQ(Number(editor::v_yScroll), -2);
    Step({.wheelDown = true});
    EXPECT_EQ(Number(editor::v_yScroll), 1);
    Step({.held = {kVkControl, kVkLeftControl}, .wheelDown = true});
    EXPECT_EQ(Number(editor::v_yScroll), 2);
    Press(kVkEnd);
    EXPECT_EQ(Number(editor::v_yScroll), 22);
    EXPECT_EQ(Caret().y, 29);
    Press(kVkHome);
    EXPECT_EQ(Number(editor::v_yScroll), -1);
    EXPECT_EQ(Caret().y, 0);
}

class EditorDrawProbe : public EditorDrawTest {
protected:
    void SetUp() override {
        EditorDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        lang::DefineGlobalFunction(Editor(), console::v_Draw, ProbeDraw);
        lang::DefineGlobalFunction(Editor(), editor::v_Hud, ProbeHud);
    }
};

// A frame draws the editor's Draw and Hud into the screen's picture; the picture reads back as
// palette indices, with the background (index 0) elsewhere, and is cleared at the next frame.
TEST_F(EditorDrawProbe, AFrameDrawsIntoTheScreenPictureReadBackAsIndices) {
    ASSERT_TRUE(Frame());
    std::vector<int> expected(static_cast<size_t>(kScreenSide * kScreenSide), 0);
    for (int y = 10; y <= 13; ++y)
        for (int x = 10; x <= 13; ++x) expected[static_cast<size_t>(y * kScreenSide + x)] = 7;
    for (int y = 120; y <= 121; ++y)
        for (int x = 100; x <= 101; ++x) expected[static_cast<size_t>(y * kScreenSide + x)] = 9;
    EXPECT_EQ(ScreenIndices(), expected);
    EXPECT_EQ(ScreenIndex(13, 13), 7);
    EXPECT_EQ(ScreenIndex(14, 13), 0);

    lang::DefineGlobalFunction(Editor(), console::v_Draw, ProbeHud);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(ScreenIndex(11, 11), 0) << "the picture is cleared before each frame";
    EXPECT_EQ(ScreenIndex(100, 120), 9);
}

// The editor's own drawing reaches the picture: the status line "Line: 1/4" in colour 7 along the
// bottom rows, and the default program's words above it.
TEST_F(EditorDrawTest, AFrameDrawsTheEditorIntoThePicture) {
    ASSERT_TRUE(Frame());
    const std::vector<int> picture = ScreenIndices();
    ASSERT_EQ(picture.size(), static_cast<size_t>(kScreenSide * kScreenSide));
    int status = 0, text = 0;
    for (int y = 0; y < kScreenSide; ++y)
        for (int x = 0; x < kScreenSide; ++x) {
            const int v = picture[static_cast<size_t>(y * kScreenSide + x)];
            if (y >= 122 && v == 7) ++status;
            if (y >= 9 && y < 121 && v != 0) ++text;
        }
    EXPECT_GT(status, 20);
    EXPECT_GT(text, 100);
}

} // namespace
