// The code editor's head-up layer: the status line and the page tab strip as drawn, the mouse on the
// strip (switching, adding and deleting pages), and Tab and TabDelete keeping the two source arrays in
// step with the page shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/input/input_state.h"
#include "engine/library/array_builtins.h"
#include "engine/services/device_mouse_builtins.h"
#include "game/editor/code_hud.h"
#include "game/lang/lang_names.h"
#include "tests/game/editor/editor_view_fixture.h"
#include "tests/support/script_calls.h"

namespace {

using editortest::DrawRecording;
using editortest::EditorGame;

int g_mouseX = -100, g_mouseY = -100;
int MouseX(int) { return g_mouseX; }
int MouseY(int) { return g_mouseY; }

class EditorHud : public EditorGame {
protected:
    void SetUp() override {
        EditorGame::SetUp();
        if (HasFatalFailure()) return;
        IO_ResetState();
        DeviceMouse_SetMapping(MouseX, MouseY);
        Mouse(-100, -100);
        m_control = Instance_FindFirst(nullptr, nullptr, editor::kControlObject);
        ASSERT_NE(m_control, nullptr);
        ScriptEntry::Set(m_control, editor::v_mouse.id, ScriptValue(10));
    }
    void TearDown() override {
        DeviceMouse_SetMapping(Window_DeviceMouseX, Window_DeviceMouseY);
        IO_ResetState();
        EditorGame::TearDown();
    }

    // The mouse at (x, y) on this frame, with the buttons that went down on it.
    static void Mouse(int x, int y, bool left = false, bool right = false) {
        g_mouseX = x;
        g_mouseY = y;
        IO_SetMouseButtonState(1, 0, left, left, false);
        IO_SetMouseButtonState(2, 0, right, right, false);
    }
    double Pointer() const { return ScriptEntry::Get(m_control, editor::v_mouse.id).Real(); }
    void ResetPointer() const { ScriptEntry::Set(m_control, editor::v_mouse.id, ScriptValue(10)); }

    // Appends a page of these lines to the program (and its token entry: one empty list per line).
    void AddPage(std::initializer_list<const char*> lines) const {
        ScriptValue page = Array({}), tokens = Array({});
        int32_t i = 0;
        for (const char* line : lines) {
            const ScriptValue text(line), none = Array({});
            Array_SetIntrinsic(&page.Raw(), i, &text.Raw());
            Array_SetIntrinsic(&tokens.Raw(), i++, &none.Raw());
        }
        Push(editor::v_gSOURCE_TEXT_ARRAY, page);
        Push(editor::v_gSOURCE_TOKENS_ARRAY, tokens);
    }
    static void Push(const NameIdRef& var, const ScriptValue& value) {
        scriptcall::Builtin(lang::f_array_push.id, {Global(var), value});
    }
    static int32_t Pages() { return Length(Global(editor::v_gSOURCE_TEXT_ARRAY)); }

    // The page arrays of the program, in order, and of its token arrays: the two stay in step.
    static std::vector<const void*> TextPages() {
        std::vector<const void*> out;
        for (int32_t i = 0; i < Pages(); ++i) out.push_back(ArrayOf(At(Global(editor::v_gSOURCE_TEXT_ARRAY), i)));
        return out;
    }
    static std::vector<const void*> TokenPages() {
        std::vector<const void*> out;
        const ScriptValue tokens = Global(editor::v_gSOURCE_TOKENS_ARRAY);
        for (int32_t i = 0; i < Length(tokens); ++i) out.push_back(ArrayOf(At(tokens, i)));
        return out;
    }
    // The editor shows page `tab`: its index and both arrays of that page.
    void ExpectShowing(int32_t tab) const {
        EXPECT_EQ(Get(editor::v_tab).Real(), tab);
        EXPECT_EQ(ArrayOf(Get(editor::v_page)), ArrayOf(At(Global(editor::v_gSOURCE_TEXT_ARRAY), tab)));
        EXPECT_EQ(ArrayOf(Get(lang::v_tokens)), ArrayOf(At(Global(editor::v_gSOURCE_TOKENS_ARRAY), tab)));
    }
    // One frame's head-up layer, as the IDE draws it.
    std::vector<std::string> Hud() const {
        DrawRecording recording;
        Method(editor::v_Hud);
        return DrawRecording::Take();
    }

    PLObjectBase* m_control = nullptr;
};

TEST_F(EditorHud, StatusLineAndStripOverTheDefaultProgram) {
    EXPECT_EQ(Hud(), (std::vector<std::string>{
                         "DrawText(1,122,7,\"Line: 1/4\")",
                         "DrawSprite(3,7,2,0,7)", "DrawText(4,2,3,\"0\")",
                         "DrawSprite(3,7,11,0,11)", "DrawText(13,2,3,\"1\")",
                         "DrawSprite(3,7,20,0,11)", "DrawText(22,2,3,\"2\")",
                         "DrawSprite(3,8,29,0,11)",
                     }));
    ScriptEntry::SetField(Get(editor::v_cursor), editor::v_y, 3);
    Set(editor::v_tab, 2);
    const std::vector<std::string> calls = Hud();
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(calls[0], "DrawText(1,122,7,\"Line: 4/4\")"); // the page shown is still page 0's array
    EXPECT_EQ(calls[1], "DrawSprite(3,7,2,0,11)");
    EXPECT_EQ(calls[5], "DrawSprite(3,7,20,0,7)");
}

TEST_F(EditorHud, EightPagesHaveNoAddCellAndEveryPageACell) {
    for (int i = 0; i < 6; ++i) AddPage({""});
    ASSERT_EQ(Pages(), 9);
    const std::vector<std::string> calls = Hud();
    ASSERT_EQ(calls.size(), 1u + 2 * 9);
    EXPECT_EQ(calls.back(), "DrawText(76,2,3,\"8\")");
    // Where the add cell would be, nothing is live.
    Mouse(2 + 9 * 9, 3, true);
    Hud();
    EXPECT_EQ(Pages(), 9);
    EXPECT_EQ(Pointer(), 10);
}

TEST_F(EditorHud, AClickOnTheAddCellAddsAnEmptyPageToBothArraysAndStays) {
    for (int i = 0; i < 4; ++i) AddPage({"x"});
    ASSERT_EQ(Pages(), 7);
    Mouse(65, 7, true);
    Hud();
    EXPECT_EQ(Pointer(), 9);
    ASSERT_EQ(Pages(), 8);
    ASSERT_EQ(Length(Global(editor::v_gSOURCE_TOKENS_ARRAY)), 8);
    EXPECT_EQ(PageLines(7), std::vector<std::string>{""});
    const ScriptValue tokens = At(Global(editor::v_gSOURCE_TOKENS_ARRAY), 7);
    ASSERT_EQ(Length(tokens), 1);
    EXPECT_EQ(Length(At(tokens, 0)), 0);
    ExpectShowing(0);
    // From the next frame on the add cell is gone.
    Mouse(-100, -100);
    const std::vector<std::string> calls = Hud();
    EXPECT_EQ(calls.back(), "DrawText(67,2,3,\"7\")");
    // The new page is empty, so a right click on it deletes it again.
    Mouse(65, 0, false, true);
    Hud();
    EXPECT_EQ(Pages(), 7);
    EXPECT_EQ(Length(Global(editor::v_gSOURCE_TOKENS_ARRAY)), 7);
}

struct MouseCase {
    const char* name;
    int x, y;
    bool left, right;
    int32_t tab;  // the page shown afterwards
    double pointer;
};

TEST_F(EditorHud, TheMouseOnTheStrip) {
    const MouseCase cases[] = {
        {"left press on page 1", 11, 0, true, false, 1, 9},
        {"left press on page 2's last pixel", 27, 7, true, false, 2, 9},
        {"hover only", 11, 3, false, false, 0, 9},
        {"below the strip", 11, 8, true, false, 0, 10},
        {"the column between two cells", 10, 3, true, false, 0, 10},
        {"left of the strip", 1, 3, true, false, 0, 10},
        {"both buttons switch only", 20, 3, true, true, 2, 9},
        {"right press on a page with text", 11, 3, false, true, 0, 9},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(editor::twc_Script_Tab, {0});
        ResetPointer();
        Mouse(c.x, c.y, c.left, c.right);
        Hud();
        ExpectShowing(c.tab);
        EXPECT_EQ(Pointer(), c.pointer);
        EXPECT_EQ(Pages(), 3);
    }
}

TEST_F(EditorHud, TabClampsItsIndexCollapsesTheSelectionAndEmptiesTheErrorList) {
    const ScriptValue cursor = Get(editor::v_cursor);
    ScriptEntry::SetField(cursor, editor::v_x, 9);
    ScriptEntry::SetField(cursor, editor::v_y, 5);
    ScriptEntry::SetField(cursor, editor::v_sx, 0);
    ScriptEntry::SetField(cursor, editor::v_sy, 0);
    Set(editor::v_yScroll, 1);
    Set(editor::v_syntaxCheck, 33);
    // An error in the list, and a token array of page 1 that the rescan replaces.
    Push(lang::v_CODE_ERROR_ARRAY_LIST, ScriptValue(1));
    const void* before = ArrayOf(At(At(Global(editor::v_gSOURCE_TOKENS_ARRAY), 1), 1));

    Run(editor::twc_Script_Tab, {99});
    ExpectShowing(2);
    // Page 2's row 5 is "", so the caret comes to column 0 there, and the anchor onto it.
    EXPECT_EQ(Field(cursor, editor::v_x).Real(), 0);
    EXPECT_EQ(Field(cursor, editor::v_y).Real(), 5);
    EXPECT_EQ(Field(cursor, editor::v_sx).Real(), 0);
    EXPECT_EQ(Field(cursor, editor::v_sy).Real(), 5);
    EXPECT_EQ(Length(Global(lang::v_CODE_ERROR_ARRAY_LIST)), 0);
    EXPECT_NE(ArrayOf(At(At(Global(editor::v_gSOURCE_TOKENS_ARRAY), 1), 1)), before);
    EXPECT_EQ(Get(editor::v_yScroll).Real(), 1);
    EXPECT_EQ(Get(editor::v_syntaxCheck).Real(), 33);

    Run(editor::twc_Script_Tab, {-3});
    ExpectShowing(0);
    EXPECT_EQ(Field(cursor, editor::v_y).Real(), 3); // page 0 has 4 lines
    Run(editor::twc_Script_Tab, {1.7});
    EXPECT_NEAR(Get(editor::v_tab).Real(), 1.7, 1e-9); // clamp keeps a fraction; the arrays read row 1
    EXPECT_EQ(ArrayOf(Get(editor::v_page)), ArrayOf(At(Global(editor::v_gSOURCE_TEXT_ARRAY), 1)));
}

struct DeleteCase {
    const char* name;
    std::vector<std::vector<const char*>> extra; // pages after the default three
    int32_t current;                             // the page shown before
    int32_t index;                               // the page deleted
    int32_t pages;                               // pages afterwards
    int32_t tab;                                 // the page shown afterwards
    int32_t shownBefore;                         // index, before, of the page shown afterwards
};

TEST_F(EditorHud, TabDeleteRemovesOnlyAnEmptyPageFromBothArrays) {
    const DeleteCase cases[] = {
        {"a page with text", {}, 0, 1, 3, 0, 0},
        {"a page of one space", {{" "}}, 0, 3, 4, 0, 0},
        {"a page of two empty lines", {{"", ""}}, 0, 3, 4, 0, 0},
        {"the empty current page", {{""}}, 3, 3, 3, 2, 2},
        {"an empty page before the current one", {{""}, {"x"}}, 4, 3, 4, 3, 4},
        {"an empty page after the current one", {{""}}, 1, 3, 3, 1, 1},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const auto& page : c.extra) {
            if (page.size() == 1) AddPage({page[0]});
            else AddPage({page[0], page[1]});
        }
        Run(editor::twc_Script_Tab, {c.current});
        const std::vector<const void*> text = TextPages(), tokens = TokenPages();
        Run(editor::twc_Script_TabDelete, {c.index});
        ASSERT_EQ(Pages(), c.pages);
        std::vector<const void*> expectText = text, expectTokens = tokens;
        if (c.pages < static_cast<int32_t>(text.size())) {
            expectText.erase(expectText.begin() + c.index);
            expectTokens.erase(expectTokens.begin() + c.index);
        }
        EXPECT_EQ(TextPages(), expectText);
        EXPECT_EQ(TokenPages(), expectTokens);
        ExpectShowing(c.tab);
        EXPECT_EQ(ArrayOf(Get(editor::v_page)), text[static_cast<size_t>(c.shownBefore)]);
    }
}

TEST_F(EditorHud, DeletingTheEmptyPageZeroShowsThePageThatMovesIntoItsPlace) {
    ScriptValue pages = Global(editor::v_gSOURCE_TEXT_ARRAY);
    const ScriptValue empty = Array({ScriptValue("")});
    Array_SetIntrinsic(&pages.Raw(), 0, &empty.Raw());
    Run(editor::twc_Script_Tab, {0});
    const std::vector<const void*> text = TextPages();
    Run(editor::twc_Script_TabDelete, {0});
    EXPECT_EQ(Pages(), 2);
    ExpectShowing(0);
    EXPECT_EQ(ArrayOf(Get(editor::v_page)), text[1]);
    // The only page left is never deleted.
    Run(editor::twc_Script_Tab, {1});
    const ScriptValue another = Array({ScriptValue("")});
    Array_SetIntrinsic(&pages.Raw(), 1, &another.Raw());
    Run(editor::twc_Script_TabDelete, {1});
    Run(editor::twc_Script_TabDelete, {0});
    EXPECT_EQ(Pages(), 1);
}

} // namespace
