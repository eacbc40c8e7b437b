// The code editor object: its creation state over the default program, one editor only, Init, the
// order of a step and the panel that stops it, and the drawing that the open panel suppresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/console/palette.h"
#include "game/console/screen.h"
#include "tests/game/editor/editor_view_fixture.h"

namespace {

using editortest::DrawRecording;
using editortest::EditorGame;

using EditorObject = EditorGame;

// The null test comes before objectType is read, so a value that holds no object answers false.
bool IsMethod(const ScriptValue& v) { return v.Obj() && v.Obj()->objectType == OBJECT_TYPE_METHOD; }

TEST_F(EditorObject, CreationShowsPageZeroOfTheDefaultProgram) {
    EXPECT_EQ(Get(editor::v_tab).Real(), 0);
    EXPECT_EQ(Get(editor::v_maxTabs).Real(), 8);
    // The very arrays the source holds, not copies.
    EXPECT_EQ(ArrayOf(Get(editor::v_page)), ArrayOf(At(Global(editor::v_gSOURCE_TEXT_ARRAY), 0)));
    // Comparing the array objects shows that a write through the editor's fields reaches the
    // source. EditorSession::SetPage depends on this when it fills a page in place.
    EXPECT_EQ(ArrayOf(Get(lang::v_tokens)), ArrayOf(At(Global(editor::v_gSOURCE_TOKENS_ARRAY), 0)));
    EXPECT_EQ(Length(Get(editor::v_page)), 4);
    EXPECT_EQ(Length(Get(lang::v_tokens)), 4);
    EXPECT_EQ(Str(At(Get(editor::v_page), 0)), "// Initialization");
    // Every line of every page was scanned with the editor's scanner.
    const ScriptValue tokens = Global(editor::v_gSOURCE_TOKENS_ARRAY);
    // An ASSERT, since the loop below indexes three pages and three entries of lines; a different
    // count has to end the test here.
    ASSERT_EQ(Length(tokens), 3);
    const int32_t lines[] = {4, 6, 6};
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(Length(At(tokens, p)), lines[p]) << "page " << p;
    EXPECT_EQ(Length(At(At(tokens, 0), 0)), 1); // the comment
    EXPECT_EQ(Field(At(At(At(tokens, 0), 0), 0), lang::v_type).Real(), 79);

    // x, y, hSep and yScroll place the text together: row r is drawn at y + (r - yScroll) * hSep.
    // With these values row 0 lands at 9 + 2 * 6 = 21, which the next test looks for.
    EXPECT_EQ(Editor()->x, 1);
    EXPECT_EQ(Editor()->y, 9);
    EXPECT_EQ(Get(editor::v_wSep).Real(), 4);
    EXPECT_EQ(Get(editor::v_hSep).Real(), 6);
    EXPECT_EQ(Get(editor::v_xScroll).Real(), 0);
    EXPECT_EQ(Get(editor::v_yScroll).Real(), -2);
    EXPECT_EQ(Get(editor::v_showCount).Real(), 19);
    EXPECT_EQ(Get(editor::v_syntaxCheck).Real(), 0);
    EXPECT_EQ(Get(editor::v_syntaxCheckWait).Real(), 60);
    for (const NameIdRef* record : {&lang::v_scanner, &lang::v_compiler, &editor::v_cursor, &editor::v_typer,
                                    &editor::v_errors})
        EXPECT_NE(Get(*record).Obj(), nullptr) << record->name;
    for (const NameIdRef* method : {&lang::v_Init, &editor::v_Update, &console::v_Draw, &editor::v_Hud})
        EXPECT_TRUE(IsMethod(Get(*method))) << method->name;
}

TEST_F(EditorObject, TheViewsDrawFromTheOriginOneTwentyOne) {
    DrawRecording recording;
    Method(console::v_Draw);
    const std::vector<std::string> calls = DrawRecording::Take();
    // The start marker one row above row 0, the first word at row 0.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawText(1,15,5,\"---Start of File---\")"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawText(1,21,3,\"// Initialization\")"), calls.end());
    // Scrolled to row 3: row 3 at the top of the text area, so row 0 at 9 - 18.
    Set(editor::v_yScroll, 3);
    // Row 0 now lies at 9 + (0 - 3) * 6 = -9 and the start marker one row above it, at -15. The
    // marker is still drawn although it is above the picture's top edge.
    Method(console::v_Draw);
    const std::vector<std::string> scrolled = DrawRecording::Take();
    EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), "DrawText(1,-15,5,\"---Start of File---\")"),
              scrolled.end());
}

TEST_F(EditorObject, ASecondEditorDestroysItselfAndTheFirstKeepsItsState) {
    // 5 differs from the -2 that creation sets, so a second creation that reset the first editor
    // would show in the last check.
    Set(editor::v_yScroll, 5);
    // The returned pointer is not used: the new instance is already gone when the instances are
    // counted on the next line.
    Command_InstanceCreateDepth(editor::kEditorCodeObject, 0, 0, 0);
    EXPECT_EQ(Instance_Count(editor::kEditorCodeObject), 1);
    EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, editor::kEditorCodeObject), Editor());
    EXPECT_EQ(Get(editor::v_yScroll).Real(), 5);
}

TEST_F(EditorObject, InitShowsTheEditorsColoursAndRestartsTheSyntaxCheck) {
    // Init has to bring back 0, so the counter starts from another value to make the reset
    // visible.
    Set(editor::v_syntaxCheck, 50);
    Method(lang::v_Init);
    EXPECT_EQ(Get(editor::v_syntaxCheck).Real(), 0);
    EXPECT_EQ(Global(console::v_gBACKGROUND_COLOR).Real(), 0);
    const uint32_t* master = console::MasterPalette();
    for (int32_t i = 0; i < 16; ++i) {
        const uint32_t rgb = master[32 + i];
        // The screen's palette is a flat list with three numbers a slot, so slot i starts at 3 * i
        // with red, and blue is at 3 * i + 2. Channels are divided by 256, not 255: a full channel
        // of 255 is 0.99609375, not 1.
        EXPECT_DOUBLE_EQ(console::Screen::PaletteElement(3 * i), (rgb >> 16) / 256.0) << "slot " << i;
        EXPECT_DOUBLE_EQ(console::Screen::PaletteElement(3 * i + 2), (rgb & 255) / 256.0) << "slot " << i;
    }
}

// Which record method ran, in order (the records' own methods shadowed by recording ones).
std::vector<std::string> g_steps;
// Tells StepUpdate which of the two records it runs on; it has to be set before the step that is
// recorded.
PLObjectBase* g_errorsRecord = nullptr;

// Stands in for Update on both the errors and the typer record, so it names its caller by
// comparing self with g_errorsRecord. Anything that is not the errors record is logged as the
// typer.
RValue& StepUpdate(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_steps.push_back(self == g_errorsRecord ? "errors.Update" : "typer.Update");
    return result;
}
RValue& StepRelease(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    g_steps.push_back("typer.Release");
    return result;
}

// Puts a method value around fn into the record's own field, so a call by that name reaches fn
// instead of the method that was there. fn still receives the record as self, which StepUpdate
// needs.
void Shadow(const ScriptValue& record, const NameIdRef& var, CompiledScriptFunction fn) {
    ScriptValue method;
    RValue_MakeMethod(&method.Raw(), fn, nullptr);
    ScriptEntry::SetField(record, var, method);
}

TEST_F(EditorObject, AStepRunsThePanelFirstAndOnlyThePanelWhileItIsOpen) {
    const ScriptValue errors = Get(editor::v_errors), typer = Get(editor::v_typer);
    g_errorsRecord = errors.Obj();
    Shadow(errors, editor::v_Update, StepUpdate);
    Shadow(typer, editor::v_Update, StepUpdate);
    Shadow(typer, editor::v_Release, StepRelease);

    ScriptEntry::SetField(errors, editor::v_show, 0);
    // Cleared right before the step, so the list holds only what this one Update ran.
    g_steps.clear();
    Method(editor::v_Update);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"errors.Update", "typer.Update", "typer.Release"}));

    ScriptEntry::SetField(errors, editor::v_show, 1);
    // Read before the step and compared after it: an open panel also has to leave the syntax check
    // counter where it was.
    const double syntaxCheck = Get(editor::v_syntaxCheck).Real();
    g_steps.clear();
    Method(editor::v_Update);
    EXPECT_EQ(g_steps, std::vector<std::string>{"errors.Update"});
    EXPECT_EQ(Get(editor::v_syntaxCheck).Real(), syntaxCheck);

    // The open panel hides the four text layers too.
    DrawRecording recording;
    Method(console::v_Draw);
    EXPECT_TRUE(DrawRecording::Take().empty());
    // Closing the panel again shows that the empty recording came from the panel, not from a
    // recording that catches nothing.
    ScriptEntry::SetField(errors, editor::v_show, 0);
    Method(console::v_Draw);
    EXPECT_FALSE(DrawRecording::Take().empty());
}

} // namespace
