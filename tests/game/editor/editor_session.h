// An editor session for the code editor's tests: M-ORB's game data started as the game starts it (every
// engine family and the built-in variables registered, the script-file initialisers run), the spare
// room (which places only the Screen) made current, and then an obj_ide_editor_code made with the
// engine's instance creation, so that Screen's and the editor's PreCreate and Create events run. The
// editor's Init then runs as when the IDE activates its tab.
//
// Two gtest fixtures hold a session:
//   EditorSessionTest   headless: steps, text, caret, tokens, errors and clipboards; no drawing.
//   EditorDrawTest      the same on a GL 3.3 context of SDL's offscreen driver (llvmpipe); its tests
//                       skip when no context can be made. Frame() draws; ScreenIndex() reads back.
// Tests use the session's methods directly:
//
//     TEST_F(EditorSessionTest, TypingInsertsAtTheCaret) {
//         SetPage({"abcdef"});
//         SetCaret(3, 0);
//         Type("x");
//         EXPECT_EQ(Page(), (std::vector<std::string>{"abcxdef"}));
//         EXPECT_EQ(Caret(), (CaretPos{4, 0, 4, 0}));
//     }
//
// One step. Step(input) is one frame of the game for the editor: the input update runs (the mouse
// position goes through the window's transfer, so device_mouse_x/y(0) read it as pixels of the 128 x
// 128 screen), then the frame's keyboard and mouse state is written from `input` the way a playback
// frame writes it, and then the editor instance's method value `Update` is called with the editor as
// self (nothing is called while it holds no method). StepInput gives:
//   held, pressed, released   virtual-key codes. A pressed key is held unless it is also released (down
//                             and up within the step). A key held after the step before that this step
//                             does not hold comes up on this step (it is added to `released`), as on a
//                             real keyboard; so do mouse buttons.
//   character                 keyboard_lastchar's code for the step (0 reads as ""); a step without
//                             one has none, whatever the step before typed.
//   key                       keyboard_key; by default what the key messages leave: the last key that
//                             went down and is still down, else the one down before it, else 0.
//   mouseX, mouseY            the pointer on the screen; kept from the step before when not given (the
//                             session starts with it off the screen, at (-1, -1)).
//   buttonsHeld/Pressed/Released   mouse buttons of device 0 (1 left, 2 right, 3 middle), as the keys.
//   wheelUp, wheelDown        the wheel turned on this step.
//   direct                    keys keyboard_check_direct sees down besides the held ones (it sees every
//                             held key: Ctrl held through the step is down for it too).
//
// Helpers. Each is the steps it names; the keys it put down come up on the next step, whatever that is.
//   Steps(n, input)       n steps: the first as given, the rest holding what it put down, without
//                         edges, character or wheel.
//   Press(vk, mods)       one step: the modifiers and the key go down, with the character the key types
//                         under those modifiers on a US layout (letters, digits, punctuation, space,
//                         Enter 13, Backspace 8, Tab 9; with Ctrl a letter gives its control code,
//                         Backspace 127; none with Alt or AltGr, or for keys that type nothing).
//   Type(text)            two steps per character (UTF-8 text, one code point at a time): its key goes
//                         down with the character (Shift with it for capitals and shifted symbols), then
//                         comes up. (A key coming up ends the key auto-repeat's key on that step, so a
//                         release on the step of the next press would keep Enter, Backspace and the
//                         other commands from acting.) "\n" is Enter (character 13), "\t" Tab,
//                         "\b" Backspace; characters without a US key (non-ASCII, control codes, 127)
//                         use key 226, which no command uses.
//   Hold(vk, steps, mods) the key (and modifiers) go down on the first step and stay held for `steps`.
//   Click(x, y)           one step with the left button going down at (x, y).
//
// The program and the editor. ProgramPages() / Page(tab) read gSOURCE_TEXT_ARRAY (Page() the shown page,
// `tab`); Lexemes(row, tab) / TokenTypes(row, tab) a line's tokens; TokenRows(tab) the number of
// per-line token arrays of a page; Caret() the cursor's x, y, sx, sy; Field(name) / Number(name) the
// editor's fields (by the editor's NameIdRefs or by name); ErrorMessages() the messages of
// CODE_ERROR_ARRAY_LIST; Clipboard() gCLIPBOARD; SystemClipboard() / SetSystemClipboard(text) the
// system clipboard. SetPage(lines, tab) replaces a page's lines in place (the editor's `page` and the
// source array keep the same array), cuts or grows its token array to one entry per line and rescans
// the program with PageUpdateTokens, run with the editor as self; it clears the error list afterwards.
// SetCaret(x, y) puts the caret and the anchor; SetField sets a field; MakeInstance(object) makes
// another instance (Control, obj_ide_hud) in the room. RunScript(fn, args) calls one
// of the editor's scripts with the editor as self, as its Update does; CallMethod(name, args) calls a
// method value of the editor. LastChar() is keyboard_lastchar as a script reads it now (after a step:
// what the editor left); debugLines holds the debug output of the session (Report writes each error).
// No collection runs between steps, so values a test holds in ScriptValues stay valid.
//
// Drawing (EditorDrawTest). Frame() clears the screen picture to the background colour (as the
// screen's draw-end event leaves it after a frame), then calls Screen::Draw, the editor's Draw and
// Screen::End (the IDE's draw event), then the editor's Hud between Screen::Draw and Screen::End (the
// IDE's draw-end event draws with the screen picture as the target); false without GL.
// ScreenIndices() / ScreenIndex(x, y) read the picture back: the palette index of every pixel (its red
// channel), row by row.
//
// Main thread only; one session at a time.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/recording_console.h"

namespace editortest {

// Virtual-key codes the editor's tests use.
inline constexpr int kVkBackspace = 8, kVkTab = 9, kVkEnter = 13, kVkShift = 16, kVkControl = 17, kVkAlt = 18,
                     kVkEscape = 27, kVkSpace = 32, kVkPageUp = 33, kVkPageDown = 34, kVkEnd = 35, kVkHome = 36,
                     kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkDelete = 46, kVkLeftShift = 160,
                     kVkRightShift = 161, kVkLeftControl = 162, kVkRightControl = 163, kVkLeftAlt = 164,
                     kVkRightAlt = 165, kVkOther = 226;

// Modifiers of Press and Hold (a mask). Shift holds 16 and 160, Ctrl 17 and 162, Alt 18 and 164; AltGr
// (right Alt) holds 18 and 165 with 17 and 162, as the system reports it.
enum Mods : unsigned { kModNone = 0, kModShift = 1, kModCtrl = 2, kModAlt = 4, kModAltGr = 8 };

inline constexpr int kMouseKeep = INT_MIN;

struct StepInput {
    std::vector<int> held{}, pressed{}, released{};
    uint32_t character = 0;   // keyboard_lastchar's code; 0 for ""
    int key = -1;             // keyboard_key; -1: as the key messages leave it
    int mouseX = kMouseKeep;  // screen pixels; kMouseKeep: where it was
    int mouseY = kMouseKeep;
    std::vector<int> buttonsHeld{}, buttonsPressed{}, buttonsReleased{};
    bool wheelUp = false, wheelDown = false;
    std::vector<int> direct{};  // keyboard_check_direct sees these down besides the held keys
};

// The caret and the selection anchor (Cursor's x, y, sx, sy).
struct CaretPos {
    double x = 0, y = 0, sx = 0, sy = 0;
    bool operator==(const CaretPos&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const CaretPos& c) {
    return out << "{x " << c.x << ", y " << c.y << ", sx " << c.sx << ", sy " << c.sy << "}";
}

using Pages = std::vector<std::vector<std::string>>;

class EditorSession {
public:
    static constexpr int kScreenSide = 128;

    // Starts the game and makes the screen and the editor; false with the reason in `error`.
    bool StartSession(bool withGl, std::string* error);
    // Ends the room (the instances' clean-up runs) and frees the game; safe when never started.
    void StopSession();

    // ---- Input ---------------------------------------------------------------------------------------
    void Step(const StepInput& input = {});
    void Steps(int n, const StepInput& input = {});
    void Press(int vk, unsigned mods = kModNone);
    void Type(std::string_view text);
    void Hold(int vk, int steps, unsigned mods = kModNone);
    void Click(int x, int y);
    // The character a key types under the modifiers (US layout), 0 for none.
    static uint32_t KeyCharacter(int vk, unsigned mods);

    // ---- The editor ----------------------------------------------------------------------------------
    PLObjectBase* Editor() const { return m_editor; }
    PLObjectBase* ScreenInstance() const { return m_screen; }
    // Another instance made with the engine's instance creation in the current room (its events run):
    // for instance the controller Control (object 5), whose `mouse` the editor sets, or the IDE object
    // obj_ide_hud (11), whose `top` and `bottom` it reads.
    static PLObjectBase* MakeInstance(int32_t object);
    ScriptValue Field(const NameIdRef& name) const;
    ScriptValue Field(const char* name) const;
    double Number(const NameIdRef& name) const { return Field(name).Real(); }
    double Number(const char* name) const { return Field(name).Real(); }
    void SetField(const NameIdRef& name, const ScriptValue& value);
    void SetField(const char* name, const ScriptValue& value);
    // Calls a method value of the editor (Init, Update, Draw, Hud...) with these arguments; undefined
    // when the field holds no method.
    ScriptValue CallMethod(const NameIdRef& method, std::initializer_list<ScriptValue> args = {});
    // Calls a compiled script with the editor as self and other.
    ScriptValue RunScript(CompiledScriptFunction fn, std::initializer_list<ScriptValue> args = {});

    // ---- The program ---------------------------------------------------------------------------------
    Pages ProgramPages() const;
    // A page's lines; the shown page (`tab`) by default.
    std::vector<std::string> Page(int tab = -1) const;
    int Tab() const;
    // The number of per-line token arrays of a page, and one line's lexemes and token types.
    int TokenRows(int tab = -1) const;
    std::vector<std::string> Lexemes(int row, int tab = -1) const;
    std::vector<int> TokenTypes(int row, int tab = -1) const;
    // Replaces the page's lines in place and rescans the program (see the header comment).
    void SetPage(const std::vector<std::string>& lines, int tab = -1);

    CaretPos Caret() const;
    void SetCaret(double x, double y) { SetCaret(x, y, x, y); }
    void SetCaret(double x, double y, double sx, double sy);

    std::vector<std::string> ErrorMessages() const;
    std::string Clipboard() const;
    static std::string SystemClipboard();
    static void SetSystemClipboard(const std::string& text);
    // The built-in keyboard_lastchar as a script reads it now.
    static std::string LastChar();

    // ---- Drawing -------------------------------------------------------------------------------------
    bool HasGl() const { return m_gl; }
    bool Frame();
    // The picture's pixels as palette indices (red channel), row by row; empty without GL or picture.
    std::vector<int> ScreenIndices() const;
    int ScreenIndex(int x, int y) const;

    // Debug output written while the session runs (the error list's Report writes there).
    RecordingConsole debugLines;

private:
    void ReleaseDropped(StepInput& input) const;
    void ApplyInput(const StepInput& input);
    void SetDirectKeys(const std::set<int>& keys);
    static std::vector<int> ModKeys(unsigned mods);
    ScriptValue PageValue(const NameIdRef& sourceArray, int tab) const;

    bool m_started = false;
    bool m_gl = false;
    PLObjectBase* m_editor = nullptr;
    PLObjectBase* m_screen = nullptr;
    tagIConsole* m_savedConsole = nullptr;
    // The keyboard as the window's key messages leave it between steps.
    int m_currentKey = 0, m_previousKey = 0, m_lastKey = 0;
    std::set<int> m_held;                 // keys held after the last step
    std::set<int> m_heldButtons;          // mouse buttons held after the last step
    int m_mouseX = -1, m_mouseY = -1;
    std::vector<int> m_directScancodes;   // scancodes the session set down
};

class EditorSessionTest : public ::testing::Test, public EditorSession {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartSession(false, &error)) << error;
    }
    void TearDown() override { StopSession(); }
};

class EditorDrawTest : public GlContextTest, public EditorSession {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace editortest
