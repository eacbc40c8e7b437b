// The code editor's views, recorded as draw calls: the whole code view over the default program, the
// syntax colour of every token kind, indentation marks, the rows in view, the start and end markers
// and the caret with its blink frame, selection bars and error markers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/library/array_builtins.h"
#include "game/editor/code_drawing.h"
#include "game/editor/code_hud.h"
#include "game/lang/error_list.h"
#include "tests/game/editor/editor_view_fixture.h"

namespace {

using editortest::DrawRecording;
using editortest::EditorGame;

class EditorDrawing : public EditorGame {
protected:
    // Page 0 holds these lines (a new page array in the source) and is shown, rescanned, with an empty
    // error list.
    void SetLines(const std::vector<std::string>& lines) const {
        ScriptValue page = Array({}), tokens = Array({});
        for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
            const ScriptValue text(lines[static_cast<size_t>(i)].c_str()), none = Array({});
            Array_SetIntrinsic(&page.Raw(), i, &text.Raw());
            Array_SetIntrinsic(&tokens.Raw(), i, &none.Raw());
        }
        ScriptValue source = Global(editor::v_gSOURCE_TEXT_ARRAY), sourceTokens = Global(editor::v_gSOURCE_TOKENS_ARRAY);
        Array_SetIntrinsic(&source.Raw(), 0, &page.Raw());
        Array_SetIntrinsic(&sourceTokens.Raw(), 0, &tokens.Raw());
        Run(editor::twc_Script_Tab, {0});
    }
    void SetCursor(double x, double y, double sx, double sy) const {
        const ScriptValue cursor = Get(editor::v_cursor);
        ScriptEntry::SetField(cursor, editor::v_x, x);
        ScriptEntry::SetField(cursor, editor::v_y, y);
        ScriptEntry::SetField(cursor, editor::v_sx, sx);
        ScriptEntry::SetField(cursor, editor::v_sy, sy);
    }
    // The calls one view makes from the origin (ox, oy).
    std::vector<std::string> View(CompiledScriptFunction view, double ox, double oy) const {
        DrawRecording recording;
        Run(view, {ox, oy});
        return DrawRecording::Take();
    }
    static void Report(double line, double column, const ScriptValue& width) {
        PLObjectBase* global = Variable_GetGlobalObject();
        const ScriptValue args[] = {line, column, "Compiler", "test", width};
        RValue* pointers[5];
        for (int i = 0; i < 5; ++i) pointers[i] = const_cast<RValue*>(&args[i].Raw());
        ScriptValue out;
        lang::twc_Script_Report(global, global, out.Raw(), 5, pointers);
    }
};

TEST_F(EditorDrawing, TheCodeViewOverTheDefaultProgram) {
    DrawRecording recording;
    Method(console::v_Draw);
    EXPECT_EQ(DrawRecording::Take(), (std::vector<std::string>{
                                         // the selection: none, a bar of no width at the caret
                                         "draw_sprite_ext(4,0,1,21,0,1,0,1,1)",
                                         // no errors; the markers and the caret
                                         "DrawText(1,15,5,\"---Start of File---\")",
                                         "DrawText(1,45,5,\"---End of File---\")",
                                         "draw_sprite_ext(2,0,1,21,1,1,0,3,1)",
                                         // the words, last
                                         "DrawText(1,21,3,\"// Initialization\")",
                                         "DrawText(1,27,9,\"print\")",
                                         "DrawText(25,27,10,\"\"Hello world!\"\")",
                                         "DrawText(81,27,6,\";\")",
                                     }));
}

struct ColourCase {
    const char* line;
    std::vector<std::pair<const char*, int>> words; // lexeme and colour, in drawing order
};

TEST_F(EditorDrawing, EachTokenKindInItsColour) {
    const ColourCase cases[] = {
        {"var a = 10 mod 3;", {{"var", 9}, {"a", 13}, {"=", 6}, {"10", 15}, {"mod", 6}, {"3", 15}, {";", 6}}},
        {"b = 7 div 2 % 1;", {{"b", 13}, {"=", 6}, {"7", 15}, {"div", 9}, {"2", 15}, {"%", 6}, {"1", 15}, {";", 6}}},
        {"fn f() { return self; }",
         {{"fn", 9}, {"f", 13}, {"(", 6}, {")", 6}, {"{", 9}, {"return", 9}, {"self", 15}, {";", 6}, {"}", 9}}},
        {"function g(x) {}", {{"function", 9}, {"g", 13}, {"(", 6}, {"x", 13}, {")", 6}, {"{", 9}, {"}", 9}}},
        // (Each line fits the screen's 32 columns: what lies right of them is not drawn.)
        {"if (true and false or nil)",
         {{"if", 9}, {"(", 6}, {"true", 15}, {"and", 9}, {"false", 15}, {"or", 9}, {"nil", 15}, {")", 6}}},
        {"print this;", {{"print", 9}, {"this", 15}, {";", 6}}},
        {"while null else super undefined", {{"while", 9}, {"null", 15}, {"else", 9}, {"super", 15}, {"undefined", 15}}},
        {"switch case default break", {{"switch", 6}, {"case", 6}, {"default", 6}, {"break", 6}}},
        {"continue", {{"continue", 6}}},
        {"s = \"a b\"; // note", {{"s", 13}, {"=", 6}, {"\"a b\"", 10}, {";", 6}, {"// note", 3}}},
        {"t = \"open", {{"t", 13}, {"=", 6}, {"\"open", 10}}},
        {"x[1] != y.z ? -1 : 2;",
         {{"x", 13}, {"[", 6}, {"1", 15}, {"]", 6}, {"!=", 6}, {"y", 13}, {".", 6}, {"z", 13}, {"?", 6},
          {"-", 6}, {"1", 15}, {":", 6}, {"2", 15}, {";", 6}}},
        {"@", {{"@", 6}}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.line);
        SetLines({c.line});
        std::vector<std::string> expected;
        for (const auto& [lexeme, colour] : c.words) {
            expected.push_back(std::string(",21,") + std::to_string(colour) + ",\"" + lexeme + "\")");
        }
        std::vector<std::string> got;
        for (const std::string& call : View(editor::twc_Script_editor_code_draw_words, 1, 21)) {
            // DrawText(x,21,colour,"lexeme"): the x is pinned by the layout tests; here the rest.
            const size_t comma = call.find(',');
            got.push_back(call.substr(0, 9) == "DrawText(" ? call.substr(comma) : call);
        }
        EXPECT_EQ(got, expected);
    }
}

// Every token type the scanner or the compiler makes, as a token of its own: its colour, and for the
// end-of-file token the background colour at the moment of drawing.
TEST_F(EditorDrawing, TheColourOfEveryTokenType) {
    std::map<int, int> colours;
    for (int type : {4, 5, 15, 51, 52, 53, 59, 60, 61, 62, 65, 66, 68, 69}) colours[type] = 9;
    for (int type : {50, 54, 55, 56, 57, 58}) colours[type] = 15;
    colours[49] = 10;
    colours[48] = 13;
    colours[79] = 3;
    for (int background : {0, 4}) {
        ScriptEntry::SetGlobal(console::v_gBACKGROUND_COLOR, background);
        colours[80] = background;
        for (int type = 0; type <= 80; ++type) {
            SCOPED_TRACE(type);
            ScriptValue token;
            PLObjectBase* record = RValue_NewStruct(&token.Raw());
            ScriptEntry::Set(record, lang::v_type.id, ScriptValue(type));
            ScriptEntry::Set(record, lang::v_lexeme.id, ScriptValue("w"));
            DrawRecording recording;
            Run(editor::twc_Script_DrawWord, {token, 30, 40});
            const int colour = colours.count(type) ? colours[type] : 6;
            EXPECT_EQ(DrawRecording::Take(), std::vector<std::string>{"DrawText(30,40," + std::to_string(colour) + ",\"w\")"});
        }
    }
}

TEST_F(EditorDrawing, WordsAtTheirColumnsThenOneIndentationMarkPerLeadingColumn) {
    SetLines({"    x = 1;", "   ", "  // c", "y"});
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_words, 1, 21),
              (std::vector<std::string>{
                  "DrawText(17,21,13,\"x\")", "DrawText(25,21,6,\"=\")", "DrawText(33,21,15,\"1\")",
                  "DrawText(37,21,6,\";\")", "DrawSprite(1,0,1,21,5)", "DrawSprite(1,0,5,21,5)",
                  "DrawSprite(1,0,9,21,5)", "DrawSprite(1,0,13,21,5)",
                  // the row of spaces draws nothing
                  "DrawText(9,33,3,\"// c\")", "DrawSprite(1,0,1,33,5)", "DrawSprite(1,0,5,33,5)",
                  "DrawText(1,39,13,\"y\")",
              }));
}

struct RowsCase {
    double yScroll;
    int first, last; // rows drawn, first to last; last < first: none
};

TEST_F(EditorDrawing, OnlyTheRowsInViewAreDrawn) {
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("r" + std::to_string(i));
    SetLines(lines);
    const RowsCase cases[] = {{-2, 0, 18}, {0, 0, 18}, {3, 3, 21}, {20, 20, 29}, {29, 29, 29}, {30, 0, -1}, {45, 0, -1}};
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.yScroll);
        Set(editor::v_yScroll, c.yScroll);
        std::vector<std::string> expected;
        for (int i = c.first; i <= c.last; ++i)
            expected.push_back("DrawText(1," + std::to_string(7 + 6 * i) + ",13,\"r" + std::to_string(i) + "\")");
        EXPECT_EQ(View(editor::twc_Script_editor_code_draw_words, 1, 7), expected);
    }
}

TEST_F(EditorDrawing, MarkersAndTheCaretWithItsBlinkFrame) {
    SetLines(std::vector<std::string>(12, "abcd"));
    SetCursor(3, 2, 3, 2);
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_other, 1, 9),
              (std::vector<std::string>{"DrawText(1,3,5,\"---Start of File---\")",
                                        "DrawText(1,81,5,\"---End of File---\")",
                                        "draw_sprite_ext(2,0,13,21,1,1,0,3,1)"}));
    ScriptEntry::SetField(Get(editor::v_cursor), editor::v_blink, 1);
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_other, 1, 9).back(), "draw_sprite_ext(2,1,13,21,1,1,0,3,1)");
}

struct SelectCase {
    const char* name;
    std::vector<std::string> lines;
    double x, y, sx, sy;
    std::vector<std::string> bars; // left,top,columns of each highlight
};

TEST_F(EditorDrawing, SelectionBarsCoverTheSelectedCharacters) {
    const std::vector<std::string> text = {"zero", "abcdef", "gh", "ijklmnop"};
    const SelectCase cases[] = {
        {"no selection", text, 2, 1, 2, 1, {"9,15,0"}},
        {"one row rightwards", text, 5, 1, 2, 1, {"9,15,3"}},
        {"one row leftwards", text, 2, 1, 5, 1, {"9,15,3"}},
        {"three rows downwards", text, 5, 3, 2, 1, {"9,15,4", "1,21,2", "1,27,5"}},
        {"three rows upwards", text, 2, 1, 5, 3, {"9,15,4", "1,21,2", "1,27,5"}},
        {"an empty middle line, ending at column 0", {"abc", "", "xyz"}, 0, 2, 1, 0, {"5,9,2", "1,15,0", "1,21,0"}},
        {"from the end of a line", {"abc", "xyz"}, 2, 1, 3, 0, {"13,9,0", "1,15,2"}},
        // A row longer than the screen is counted only as far as the screen reaches (caret column 32 is
        // the first past it): its bar still reaches past the right edge.
        {"over a row longer than the screen", {std::string(5000, 'a'), "b"}, 1, 1, 2, 0, {"9,9,31", "1,15,1"}},
        {"from a column right of the screen", {std::string(5000, 'a'), "b"}, 1, 1, 40, 0, {"161,9,1", "1,15,1"}},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines(c.lines);
        SetCursor(c.x, c.y, c.sx, c.sy);
        std::vector<std::string> expected;
        for (const std::string& bar : c.bars) {
            const size_t last = bar.rfind(',');
            expected.push_back("draw_sprite_ext(4,0," + bar.substr(0, last) + "," + bar.substr(last + 1) + ",1,0,1,1)");
        }
        EXPECT_EQ(View(editor::twc_Script_editor_code_draw_select, 1, 9), expected);
    }
}

// Of the rows between the ends of a selection only those whose bars reach the screen are drawn.
TEST_F(EditorDrawing, SelectionBarsOfRowsOffTheScreenAreLeftOut) {
    SetLines(std::vector<std::string>(1000, "rr"));
    SetCursor(0, 999, 1, 0);
    std::vector<std::string> expected = {"draw_sprite_ext(4,0,5,9,1,1,0,1,1)"};
    for (int row = 1; row <= 19; ++row) expected.push_back("draw_sprite_ext(4,0,1," + std::to_string(9 + 6 * row) + ",2,1,0,1,1)");
    expected.push_back("draw_sprite_ext(4,0,1," + std::to_string(9 + 6 * 999) + ",0,1,0,1,1)");
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_select, 1, 9), expected);
    // Scrolled down: the rows in view are the ones from the origin's row on.
    expected = {"draw_sprite_ext(4,0,5,-2991,1,1,0,1,1)"};
    for (int row = 498; row <= 519; ++row)
        expected.push_back("draw_sprite_ext(4,0,1," + std::to_string(-2991 + 6 * row) + ",2,1,0,1,1)");
    expected.push_back("draw_sprite_ext(4,0,1," + std::to_string(-2991 + 6 * 999) + ",0,1,0,1,1)");
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_select, 1, -2991), expected);
}

// What a row draws does not grow with its length: the words and marks right of the screen are not
// visited, and of a word that reaches past an edge only the characters in view are drawn, at their own
// columns.
TEST_F(EditorDrawing, OnlyTheColumnsInViewAreDrawn) {
    std::string tokens;
    for (int i = 0; i < 20000; ++i) tokens += "a ";
    std::vector<std::string> words;
    for (int column = 1; column <= 31; column += 2)
        words.push_back("DrawText(" + std::to_string(1 + 4 * (column - 1)) + ",21,13,\"a\")");
    struct Case {
        const char* name;
        std::string line;
        double originX;
        std::vector<std::string> calls;
    };
    std::vector<std::string> marks;
    for (int k = 0; k < 32; ++k) marks.push_back("DrawSprite(1,0," + std::to_string(1 + 4 * k) + ",21,5)");
    const std::string comment = "// " + std::string(100000, 'c');
    const std::vector<Case> cases = {
        {"20,000 words", tokens, 1, words},
        {"one long comment", "  " + comment, 1,
         {"DrawText(9,21,3,\"" + comment.substr(0, 30) + "\")", "DrawSprite(1,0,1,21,5)", "DrawSprite(1,0,5,21,5)"}},
        {"50,000 columns of indentation", std::string(50000, ' ') + "x", 1, marks},
        // Scrolled 100 columns to the right: the string from column 5 to 206 is drawn from its 95th
        // character (column 99, one column left of the screen) on, 34 characters up to column 132.
        {"a word that starts left of the screen", "x = \"" + std::string(200, 's') + "\" + y", 1 - 4 * 100,
         {"DrawText(-7,21,10,\"" + std::string(34, 's') + "\")"}},
        {"words that end left of the screen", "x = 12345;" + std::string(60, ' ') + "w", 1 - 4 * 50,
         {"DrawText(81,21,13,\"w\")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines({c.line});
        Set(editor::v_yScroll, 0);
        EXPECT_EQ(View(editor::twc_Script_editor_code_draw_words, c.originX, 21), c.calls);
    }
}

struct ErrorCase {
    const char* name;
    double line, column;
    ScriptValue width;
    const char* bar; // x,y,xscale
};

TEST_F(EditorDrawing, OneErrorBarPerEntryInThePanelsBlinkColour) {
    const ErrorCase cases[] = {
        {"line 3, columns 5 to 8", 3, 5, ScriptValue(4), "17,21,4"},
        {"no column", 2, -1, ScriptValue(4), "1,15,128"},
        {"no width", 1, 6, ScriptValue(), "1,9,128"},
        {"no width and no column", 4, -1, ScriptValue(), "1,27,128"},
        {"width 0", 1, 2, ScriptValue(0), "5,9,0"},
        {"a row far below the view", 40, 1, ScriptValue(2), "1,243,2"},
    };
    const ScriptValue errors = Get(editor::v_errors);
    EXPECT_TRUE(View(editor::twc_Script_editor_code_draw_errors, 1, 9).empty());
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(lang::twc_Script_EmptyErrors, {});
        Report(c.line, c.column, c.width);
        for (const auto& [blink, colour] : {std::pair{0.0, 0}, std::pair{4.0, 4}, std::pair{8.9, 8}}) {
            ScriptEntry::SetField(errors, editor::v_blink, blink);
            const std::string bar = c.bar;
            const size_t last = bar.rfind(',');
            EXPECT_EQ(View(editor::twc_Script_editor_code_draw_errors, 1, 9),
                      std::vector<std::string>{"draw_sprite_ext(4,0," + bar.substr(0, last) + "," + bar.substr(last + 1) +
                                               ",1,0," + std::to_string(colour) + ",1)"});
        }
    }
    // Every entry gets its bar, in list order, whatever page or row it names.
    Run(lang::twc_Script_EmptyErrors, {});
    Report(2, 3, ScriptValue(1));
    Report(2, 3, ScriptValue(5));
    ScriptEntry::SetField(errors, editor::v_blink, 4);
    EXPECT_EQ(View(editor::twc_Script_editor_code_draw_errors, 1, -9),
              (std::vector<std::string>{"draw_sprite_ext(4,0,9,-3,1,1,0,4,1)", "draw_sprite_ext(4,0,9,-3,5,1,0,4,1)"}));
}

} // namespace
