// The interaction built-ins as scripts call them: key and mouse tests over the frame's input state,
// clearing it, the key map, the dialogs (what they are handed and what they give back), the file
// dialogs and the names they let through, the stubs, the splash settings and the high scores.
#include "engine/library/interaction_builtins.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/input/input_state.h"
#include "engine/library/hiscore.h"
#include "engine/library/input_query.h"
#include "engine/platform/dialog_caption.h"
#include "engine/platform/dialog_window.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/window_appearance.h"
#include "engine/storage/save_area.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Real;
using valuetext::Owned;

// Virtual key codes, the numbers by which scripts and the input state name keys.
constexpr int kVkLeft = 37, kVkRight = 39, kVkA = 65;

// Arguments of a table row: numbers and texts.
using Mixed = std::vector<std::variant<double, std::string>>;

// Calls a built-in with numbers and texts mixed. All values are made first and their addresses
// taken in a second pass, because a growing vector may move its elements and leave earlier
// pointers dangling. The values stay alive until the call has returned.
Owned CallMixed(const char* name, const Mixed& args) {
    std::vector<Owned> owned;
    for (const auto& a : args)
        owned.push_back(std::holds_alternative<double>(a) ? valuetext::Real(std::get<double>(a))
                                                          : valuetext::Str(std::get<std::string>(a).c_str()));
    std::vector<const RValue*> values;
    for (const Owned& o : owned) values.push_back(o.get());
    return builtincall::CallValues(name, values);
}

// Starts each test with only the interaction built-ins registered, no input, no key map and no
// scripted dialogs. Without a responder the built-ins fall back on what they do when no dialog can
// be shown, which several tests here rely on.
class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are kept whole and put back at the end of TearDown, so a test may change
        // any of them freely.
        m_settings = g_Settings;
        g_Settings.headless = true; // message boxes and file dialogs show nothing
        g_Settings.version2Mode = false;
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        IO_ResetState();
        IO_UnsetKeyMap();
        InputQuery_SetResponder({});
    }
    void TearDown() override {
        InputQuery_SetResponder({});
        IO_ResetState();
        IO_UnsetKeyMap();
        Code_Function_FreeAll();
        // Tests that set a window caption also change the title of the dialogs, which would
        // otherwise carry over into the next test.
        DialogCaption_Set(kDialogCaptionDefault);
        g_Settings = m_settings;
    }

    // Some input in every part of the state that clearing empties.
    static void FillInput() {
        // One entry of each kind that InputIsClear looks at: a key, a mouse button, the wheel and
        // the typed text. The two functions must be changed together.
        IO_SetKeyState(kVkA, true, true, false);
        IO_SetMouseButtonState(1, 0, true, true, false);
        IO_SetWheel(true, false);
        IO_SetKeyboardString("typed");
    }
    // True only when all four kinds are empty. A false result therefore says that something is
    // left, not that everything is.
    static bool InputIsClear() {
        return !IO_KeyHeld(kVkA) && !IO_MouseButtonHeld(1, 0) && !IO_WheelUp(0) && IO_GetKeyboardString().empty();
    }

private:
    StartupSettings m_settings;
};

// Key 0 asks whether no key is in the given state and key 1 whether at least one is, so over the
// same state they give opposite answers. Any other key asks about itself alone.
TEST_F(InteractionTest, KeyTestsOverTheFramesState) {
    // Each value sets exactly one of the three flags, so a row can tell a key that is held from
    // one that was only pressed or released.
    enum Set { Held, Pressed, Released };
    struct Case {
        const char* builtin;
        std::vector<std::pair<int, Set>> state;
        int key;
        double expected;
    };
    // The rows for keys outside the range put input at the edges on purpose. With 0 and 255 both
    // held, a check of 256 or -1 would give 1 if the key were wrapped to a byte or clamped to the
    // range.
    const Case cases[] = {
        // Key 0 (no key) and key 1 (any key).
        {"keyboard_check", {}, 0, 1},
        {"keyboard_check", {{kVkA, Held}}, 0, 0},
        {"keyboard_check", {{kVkA, Pressed}}, 0, 1}, // pressed without being held
        {"keyboard_check", {}, 1, 0},
        {"keyboard_check", {{255, Held}}, 1, 1},
        {"keyboard_check", {{2, Held}}, 1, 1},
        {"keyboard_check_pressed", {}, 0, 1},
        {"keyboard_check_pressed", {{kVkRight, Pressed}}, 0, 0},
        {"keyboard_check_pressed", {{kVkRight, Pressed}}, 1, 1},
        {"keyboard_check_pressed", {{kVkRight, Held}}, 1, 0},
        {"keyboard_check_released", {}, 0, 1},
        {"keyboard_check_released", {{kVkLeft, Released}}, 0, 0},
        {"keyboard_check_released", {{kVkLeft, Released}}, 1, 1},
        // One key: only its own state of that kind counts.
        {"keyboard_check", {{kVkLeft, Held}}, kVkLeft, 1},
        {"keyboard_check", {{kVkLeft, Held}}, kVkRight, 0},
        {"keyboard_check", {{2, Held}}, 2, 1},
        {"keyboard_check", {{255, Held}}, 255, 1},
        {"keyboard_check_pressed", {{kVkLeft, Held}}, kVkLeft, 0},
        {"keyboard_check_pressed", {{kVkLeft, Pressed}}, kVkLeft, 1},
        {"keyboard_check_released", {{kVkLeft, Released}}, kVkLeft, 1},
        // Outside 0..255 nothing is ever down.
        {"keyboard_check", {{255, Held}, {0, Held}}, 256, 0},
        {"keyboard_check", {{255, Held}, {0, Held}}, -1, 0},
        {"keyboard_check_pressed", {{0, Pressed}}, -1, 0},
        {"keyboard_check_released", {{255, Released}}, 256, 0},
    };
    for (const Case& c : cases) {
        IO_ResetState();
        for (const auto& [key, set] : c.state) IO_SetKeyState(key, set == Held, set == Pressed, set == Released);
        EXPECT_EQ(Real(c.builtin, {static_cast<double>(c.key)}), c.expected) << c.builtin << "(" << c.key << ")";
        // The function the engine calls directly must agree with the built-in, for keys 0 and 1
        // and outside the range as well.
        if (std::string(c.builtin) == "keyboard_check") {
            EXPECT_EQ(Keyboard_CheckKey(c.key), c.expected == 1) << c.key;
        }
    }
}

// The key map is applied where key messages arrive: a check reads the frame state of the key it names.
TEST_F(InteractionTest, KeyMapIsKeptAndChecksReadTheFrameStateAsIs) {
    CallArgs("keyboard_set_map", {kVkA, kVkLeft});
    EXPECT_EQ(Real("keyboard_get_map", {kVkA}), kVkLeft);
    EXPECT_EQ(Real("keyboard_get_map", {kVkLeft}), kVkLeft);
    // A code beyond the 256 keys has no entry in the map and comes back unchanged.
    EXPECT_EQ(Real("keyboard_get_map", {300}), 300);
    IO_SetKeyState(kVkLeft, true, true, false); // what a mapped A arrives as
    EXPECT_EQ(Real("keyboard_check", {kVkLeft}), 1);
    // A is still mapped to Left here. If the check applied the map a second time, it would find
    // Left held and give 1.
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 0);
    // Without a map each key stands for itself again.
    CallArgs("keyboard_unset_map", {});
    EXPECT_EQ(Real("keyboard_get_map", {kVkA}), kVkA);
}

TEST_F(InteractionTest, MouseButtonsAndWheelOfTheFirstDevice) {
    struct Case {
        const char* builtin;
        int button;
        double expected;
    };
    // On device 0 button 1 is only held and button 2 only pressed, so each check has one button
    // that satisfies it and one that does not.
    IO_SetMouseButtonState(1, 0, true, false, false);
    IO_SetMouseButtonState(2, 0, false, true, false);
    IO_SetMouseButtonState(3, 1, true, true, true); // another device: never seen here
    // Button -1 asks for any button and 0 for none. The held check with -1 gives 1 because of
    // button 1. The released checks give 0 for -1 and 1 for 0, although button 3 is released on
    // device 1.
    const Case cases[] = {
        {"mouse_check_button", 1, 1},          {"mouse_check_button", 2, 0},
        {"mouse_check_button", 3, 0},          {"mouse_check_button", -1, 1},
        {"mouse_check_button", 0, 0},          {"mouse_check_button_pressed", 2, 1},
        {"mouse_check_button_pressed", 1, 0},  {"mouse_check_button_released", -1, 0},
        {"mouse_check_button_released", 0, 1}, {"mouse_check_button", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(c.builtin, {static_cast<double>(c.button)}), c.expected) << c.builtin << "(" << c.button << ")";
    IO_SetWheel(false, true);
    EXPECT_EQ(Real("mouse_wheel_up", {}), 0);
    EXPECT_EQ(Real("mouse_wheel_down", {}), 1);
}

TEST_F(InteractionTest, ClearingTakesWhatItNames) {
    // mouse_clear(-1) clears buttons 1 to 3, another button only itself; keyboard_clear one key.
    for (int b = 1; b <= 3; ++b) IO_SetMouseButtonState(b, 0, true, true, false);
    // Button 1 is the control here: it has to survive the clearing of button 2.
    CallArgs("mouse_clear", {2});
    EXPECT_TRUE(IO_MouseButtonHeld(1, 0));
    EXPECT_FALSE(IO_MouseButtonHeld(2, 0));
    CallArgs("mouse_clear", {-1});
    // Both flags must be gone, not only the held one.
    for (int b = 1; b <= 3; ++b) EXPECT_FALSE(IO_MouseButtonHeld(b, 0) || IO_MouseButtonPressed(b, 0)) << b;

    IO_SetKeyState(kVkA, true, true, false);
    // A second key is held so that clearing A can be seen to leave it alone.
    IO_SetKeyState(kVkLeft, true, false, false);
    CallArgs("keyboard_clear", {kVkA});
    EXPECT_FALSE(IO_KeyHeld(kVkA) || IO_KeyPressed(kVkA));
    EXPECT_TRUE(IO_KeyHeld(kVkLeft));

    // io_clear takes no argument and has to empty all kinds of input in one call.
    FillInput();
    EXPECT_EQ(CallArgs("io_clear", {}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(InputIsClear());
}

// In headless mode the message box writes its title and text to the standard error stream, and
// that is how the test reads what the player would have seen.
TEST_F(InteractionTest, ShowMessageGoesToTheMessageBoxThenClearsInput) {
    struct Case {
        const char* name;
        Owned value;
        const char* shown;
    };
    // A plain # becomes a line break and one after a backslash stays a #. A number is shown with
    // two decimals, so 2.5 reads "2.50". The null in the last row stands for the hundred letters,
    // which the loop fills in.
    Case cases[] = {
        {"hash rule", valuetext::Str("one#two\\#three"), "one\ntwo#three"},
        {"a number", valuetext::Real(2.5), "2.50"},
        {"a long text", valuetext::Str(std::string(100, 'x').c_str()), nullptr},
    };
    // The box is titled with the window caption.
    const std::string caption = Window_GetCaption();
    Window_SetCaption("Caption of the game", true);
    for (Case& c : cases) {
        // Filled again for each case, since the call before has emptied the input.
        FillInput();
        testing::internal::CaptureStderr();
        const Owned result = CallArgs("show_message", {c.value});
        const std::string written = testing::internal::GetCapturedStderr();
        const std::string shown = c.shown ? c.shown : std::string(100, 'x');
        EXPECT_EQ(written, "Caption of the game: " + shown + "\n") << c.name;
        EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED) << c.name;
        EXPECT_TRUE(InputIsClear()) << c.name;
    }
    // The fixture puts back the title of the dialogs but not the caption of the window, so the
    // test does that itself.
    Window_SetCaption(caption.c_str(), true);
}

// What the last scripted dialog was handed, and how many have been asked since SetUp.
struct Asked {
    std::string caption, prompt, defaultText;
    int calls = 0;
};
Asked s_asked;
// No value means Cancel. An empty text is a different answer: OK with nothing typed.
std::optional<std::string> s_answer;
bool s_yes = false;

// Plays the text dialog. A false return means cancelled, and then the output is left untouched.
bool AnswerString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    // The old count is read while the new value is being built, before the assignment replaces it.
    s_asked = {caption, prompt, defaultText, s_asked.calls + 1};
    if (!s_answer) return false;
    *out = *s_answer;
    return true;
}

// Plays the question dialog, which has no default text to record.
bool AnswerQuestion(const char* caption, const char* text) {
    s_asked = {caption, text, "", s_asked.calls + 1};
    return s_yes;
}

// The same fixture with scripted dialogs in place, so that a test can choose the answer and read
// the texts handed over.
class DialogTest : public InteractionTest {
protected:
    void SetUp() override {
        // This must come first: the base sets an empty responder, which would remove the scripted
        // one again.
        InteractionTest::SetUp();
        s_asked = {};
        s_answer.reset();
        s_yes = false;
        // Filled by position, the text dialog first and the question second.
        InputQuery_SetResponder({AnswerString, AnswerQuestion});
    }
};

TEST_F(DialogTest, InputDialogsGiveTheEnteredTextOrTheirCancelledResult) {
    struct Case {
        const char* builtin;
        std::optional<std::string> answer;
        uint32_t kind;
        const char* text; // string result's text, or nullptr for a string without text
        double real;
    };
    // get_integer reads the number its text begins with and does not round it: "12abc" gives 12,
    // "-3.5" stays -3.5 and "abc" gives 0. The two built-ins differ on Cancel: get_string gives a
    // string without text, get_integer gives undefined.
    const Case cases[] = {
        {"get_string", "hello", VALUE_STRING, "hello", 0},
        {"get_string", "", VALUE_STRING, "", 0},
        {"get_string", std::nullopt, VALUE_STRING, nullptr, 0},
        {"get_integer", "12abc", VALUE_REAL, nullptr, 12},
        {"get_integer", "-3.5", VALUE_REAL, nullptr, -3.5},
        {"get_integer", "abc", VALUE_REAL, nullptr, 0},
        {"get_integer", std::nullopt, VALUE_UNDEFINED, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.builtin << " answered " << (c.answer ? *c.answer : "<cancel>"));
        s_answer = c.answer;
        FillInput();
        const Owned result = CallArgs(c.builtin, {"Your #name", "def#ault"});
        // The kind is asserted before a value is read, because the fields below are only
        // meaningful for their own kind.
        ASSERT_EQ(result.v.Kind(), c.kind);
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(result.v.real, c.real);
        }
        if (c.kind == VALUE_STRING) {
            const char* text = RValue_GetCString(result.get());
            if (c.text) {
                // A string value may hold no text pointer at all, which counts here as the empty
                // text.
                EXPECT_STREQ(text ? text : "", c.text);
            } else {
                EXPECT_TRUE(text == nullptr || *text == '\0');
            }
        }
        // The default goes through the newline rule, the prompt as it is.
        EXPECT_EQ(s_asked.prompt, "Your #name");
        EXPECT_EQ(s_asked.defaultText, "def\nault");
        EXPECT_EQ(s_asked.caption, kDialogCaptionDefault);
        EXPECT_TRUE(InputIsClear());
    }
}

TEST_F(DialogTest, QuestionsAnswerOneForYesUnderTheWindowCaption) {
    // Setting the window caption also sets the title used by the dialogs asked for afterwards.
    Window_SetCaption("My Game", false);
    for (const bool yes : {true, false}) {
        s_yes = yes;
        FillInput();
        // The question is a number here, to show that an argument that is not text is turned into
        // one: 7 is asked as "7".
        EXPECT_EQ(Real("show_question", {7}), yes ? 1 : 0);
        EXPECT_EQ(s_asked.caption, "My Game");
        EXPECT_EQ(s_asked.prompt, "7");
        EXPECT_TRUE(InputIsClear());
    }
    // Registration puts the default title back; the next caption replaces it again.
    Interaction_RegisterFunctions();
    EXPECT_STREQ(DialogCaption_Get(), kDialogCaptionDefault);
    // A null caption gives an empty title, not the default one.
    Window_SetCaption(nullptr, false);
    EXPECT_STREQ(DialogCaption_Get(), "");
}

// No dialog can be shown (no display): the input dialog counts as OK with its default text as the
// answer, as a dialog that cannot be made does; the question counts as No, not Yes, since Yes would
// answer a question the player never saw.
TEST_F(InteractionTest, WithoutAnyDialogTheInputAnswersItsDefaultAndTheQuestionNo) {
    struct Row {
        const char* builtin;
        Mixed args;
        uint32_t kind;
        double real;
        const char* text;
    };
    // The default goes through the same steps as a typed answer. For get_integer the text "12abc"
    // gives 12 and "none" gives 0, and for get_string the # in "d#e" has already become a line
    // break.
    const Row rows[] = {
        {"show_question", {1.0}, VALUE_REAL, 0, nullptr},
        {"get_integer", {"p", 5.0}, VALUE_REAL, 5, nullptr},
        {"get_integer", {"p", "12abc"}, VALUE_REAL, 12, nullptr},
        {"get_integer", {"p", "none"}, VALUE_REAL, 0, nullptr},
        {"get_string", {"p", "d#e"}, VALUE_STRING, 0, "d\ne"},
        {"get_string", {"p", ""}, VALUE_STRING, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.builtin);
        // The input has to be emptied even though no dialog appeared.
        FillInput();
        const Owned result = CallMixed(row.builtin, row.args);
        ASSERT_EQ(result.v.Kind(), row.kind);
        if (row.kind == VALUE_REAL) {
            EXPECT_EQ(result.v.real, row.real);
        } else {
            const char* text = RValue_GetCString(result.get());
            EXPECT_STREQ(text ? text : "", row.text);
        }
        EXPECT_TRUE(InputIsClear());
    }
}

// With a display but no dialog program, the modal dialogs are windows of our own (SDL's offscreen
// driver here), answered by the player's keys while the built-in waits.
std::vector<SDL_Event> s_keys;
// Called when a dialog window has opened, with that window's id. The rows are built before any
// window exists, so the id is filled in here on a copy of each event. SDL_Event is a union, so the
// id is written through the member that belongs to the event's type.
void AnswerWithKeys(uint32_t window) {
    for (SDL_Event e : s_keys) {
        if (e.type == SDL_TEXTINPUT) e.text.windowID = window;
        else e.key.windowID = window;
        // The events are only queued here. The dialog takes them from the queue while the built-in
        // waits for its answer.
        SDL_PushEvent(&e);
    }
}

TEST_F(InteractionTest, WithoutADialogProgramTheModalDialogsAreWindowsOfOurOwn) {
    EnvironmentScope environment;
    environment.Set("DISPLAY", ":99");
    environment.Set("SDL_VIDEODRIVER", "offscreen");
    // A message bus address that names nothing: with a display named but no X server, starting video
    // would otherwise have the bus library try to launch a session bus through it, which fails here and
    // leaves that library's read buffer behind.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The fixture turned this on, and with it no window would open.
    g_Settings.headless = false;
    g_Settings.noMessageBoxes = true; // SDL's box would come before the window for a question
    // The only program offered does not exist. Starting it fails, and the dialog falls through to
    // the engine's own window.
    InputQuery_SetDialogPrograms({{"/no-such-dialog-program", DialogProgramStyle::Zenity}});
    DialogWindow_SetOpenedHook(AnswerWithKeys);
    // Makes a typed-text event without a window id, which AnswerWithKeys adds. The copy is cut to
    // the size of SDL's text field.
    auto text = [](const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
        return e;
    };
    // Makes a key press that carries only the scancode; the key symbol stays 0.
    auto key = [](SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = scancode;
        return e;
    };
    struct Row {
        const char* builtin;
        Mixed args;
        std::vector<SDL_Event> keys;
        uint32_t kind;
        double real;
        const char* text;
    };
    // Typed text is added at the end of the default: "Ann" and "e" give "Anne", and the default 4
    // followed by "2" gives 42. Return accepts, while Escape gives the empty text or No.
    const Row rows[] = {
        {"get_string", {"Name?", "Ann"}, {text("e"), key(SDL_SCANCODE_RETURN)}, VALUE_STRING, 0, "Anne"},
        {"get_string", {"Name?", "Ann"}, {text("e"), key(SDL_SCANCODE_ESCAPE)}, VALUE_STRING, 0, ""},
        {"get_integer", {"Age?", 4.0}, {text("2"), key(SDL_SCANCODE_RETURN)}, VALUE_REAL, 42, nullptr},
        {"show_question", {"Sure?"}, {key(SDL_SCANCODE_RETURN)}, VALUE_REAL, 1, nullptr},
        {"show_question", {"Sure?"}, {key(SDL_SCANCODE_ESCAPE)}, VALUE_REAL, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.builtin);
        s_keys = row.keys;
        const Owned result = CallMixed(row.builtin, row.args);
        ASSERT_EQ(result.v.Kind(), row.kind);
        if (row.kind == VALUE_REAL) {
            EXPECT_EQ(result.v.real, row.real);
        } else {
            const char* answer = RValue_GetCString(result.get());
            EXPECT_STREQ(answer ? answer : "", row.text);
        }
        // The window must be gone by the time the built-in returns, not at some later frame.
        EXPECT_FALSE(DialogWindow_IsOpen());
    }
    // The hook and the program list are not reset by the fixture, so they are put back here.
    DialogWindow_SetOpenedHook(nullptr);
    InputQuery_SetDialogPrograms({});
}

// The default text reaches the dialog cut at 8193 bytes, between characters (the text buffer holds
// 8194 bytes with its terminator).
TEST_F(DialogTest, TheDefaultTextIsCutAt8193BytesBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC";
    struct Row {
        std::string defaultText;
        size_t shown;
    };
    // In the last row the euro sign fits exactly, 8190 + 3 = 8193, and only the "b" after it is
    // lost. In the row before, it would end at byte 8194, so it goes as a whole and 8191 bytes
    // remain.
    const Row rows[] = {
        {std::string(8193, 'a'), 8193},
        {std::string(9000, 'a'), 8193},
        {std::string(8191, 'a') + euro + "b", 8191}, // the euro sign would end past byte 8193
        {std::string(8190, 'a') + euro + "b", 8193},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.defaultText.size());
        // The dialog is cancelled, since only the text handed to it matters here.
        s_answer = std::nullopt;
        CallMixed("get_string", {"p", row.defaultText});
        EXPECT_EQ(s_asked.defaultText, row.defaultText.substr(0, row.shown));
    }
    // Where no dialog can be shown the answer is that cut text.
    InputQuery_SetResponder({});
    // 9000 letters go in and 8193 come back, so the cut is made before it is known whether a
    // dialog can be shown.
    const Owned result = CallMixed("get_string", {"p", std::string(9000, 'x')});
    const char* text = RValue_GetCString(result.get());
    EXPECT_EQ(std::string(text ? text : ""), std::string(8193, 'x'));
}

TEST_F(InteractionTest, ShowErrorRaisesItsTextVerbatim) {
    struct Case {
        const char* text;
        bool abort;
    };
    // The text with percent signs shows that it is never used as a format string. The second
    // argument makes no difference to the text that is raised.
    const Case cases[] = {{"boom", false}, {"boom", true}, {"100%s %d%n", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(ErrorOfArgs("show_error", {c.text, c.abort ? 1 : 0}), c.text) << c.text;
}

TEST_F(InteractionTest, InfoStubsSayTheyAreNotSupported) {
    CapturingConsole console;
    FillInput();
    EXPECT_EQ(CallArgs("show_info", {}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(InputIsClear());
    // Unlike show_info, this one gives a number, 0.
    EXPECT_EQ(CallArgs("load_info", {"file.txt"}).v.real, 0);
    // The whole list is compared, so each stub must write its line once, in the order of the
    // calls.
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"show_info(str) not supported\n",
                                                         "load_info(str) not supported\n"}));
}

TEST_F(InteractionTest, SplashAndMediaBuiltinsShowNothingAndKeepTheirSettings) {
    struct Case {
        const char* builtin;
        Mixed args;
        bool clearsInput;
    };
    // The show_ forms set full screen and its opposite as the main flag; a missing file is no error.
    const Case cases[] = {
        {"splash_set_caption", {"Loading"}, false},
        {"splash_set_size", {640.0, 480.0}, false},
        {"splash_set_main", {1.0}, false},
        {"splash_set_scale", {1.5}, false},
        {"show_image", {"no-such-image.png", 1.0, 100.0}, true},
        {"show_video", {"no-such-video.mp4", 0.0, 1.0}, true},
        {"show_text", {"no-such-text.rtf", 1.0, double{0xFF00}, 10.0}, true},
        {"splash_show_image", {"no-such-image.png", 100.0}, true},
    };
    for (const Case& c : cases) {
        FillInput();
        EXPECT_EQ(CallMixed(c.builtin, c.args).v.Kind(), VALUE_UNDEFINED) << c.builtin;
        // The splash_set_ built-ins leave the input alone, and the ones that would show something
        // empty it even though nothing appears.
        EXPECT_EQ(InputIsClear(), c.clearsInput) << c.builtin;
    }
    // The settings are read after all rows have run, so the order of the table matters: a later
    // call overwrites what an earlier one set.
    const SplashSettings& splash = Interaction_GetSplashSettings();
    EXPECT_EQ(splash.caption, "Loading");
    EXPECT_EQ(splash.width, 640);
    EXPECT_EQ(splash.height, 480);
    EXPECT_EQ(splash.scale, 1.5);
    EXPECT_TRUE(splash.fullScreen); // show_text came last
    // splash_set_main turned this on, but the full screen argument of show_text, 1, turned it off
    // again. The splash_show_image row after it has no such argument and leaves both flags as they
    // are.
    EXPECT_FALSE(splash.main);
    EXPECT_EQ(splash.colour, 0xFF00);
}

TEST_F(InteractionTest, BuiltinsWithoutEffectAcceptWhatTheyAreGiven) {
    // device_mouse_dbclick_enable is registered with no arguments and may be called with none.
    EXPECT_EQ(CallArgs("device_mouse_dbclick_enable", {}).v.Kind(), VALUE_UNDEFINED);
    // An argument is accepted too, although none is declared.
    EXPECT_EQ(CallArgs("device_mouse_dbclick_enable", {1}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(CallArgs("browser_input_capture", {1}).v.Kind(), VALUE_UNDEFINED);
    IO_SetKeyState(kVkA, true, true, false);
    // A is held in the frame state, so the 0 shows that the direct check does not look there.
    EXPECT_EQ(Real("keyboard_check_direct", {kVkA}), 0);
    EXPECT_FALSE(Keyboard_CheckDirect(kVkA));
}

TEST_F(InteractionTest, HighScoresThroughTheirBuiltins) {
    // The table is shared by the whole program, so it is emptied before the test as well as after
    // it.
    HighScore_Reset();
    EXPECT_EQ(builtincall::Text("highscore_name", {1}), "<nobody>");
    EXPECT_EQ(Real("highscore_value", {1}), 0);
    // Three things are tested by the order of these calls. A higher score goes in front of a lower
    // one, of two equal scores the one added first stays ahead, and a score of 0 does not displace
    // an empty place, which also holds 0.
    CallArgs("highscore_add", {"first", 5});
    CallArgs("highscore_add", {"best", 7});
    CallArgs("highscore_add", {"second", 5});
    CallArgs("highscore_add", {"nobody beats zero", 0});
    const char* names[] = {"best", "first", "second", "<nobody>"};
    const double values[] = {7, 5, 5, 0};
    // Ranks count from 1 and the two arrays from 0, hence the minus one.
    for (int rank = 1; rank <= 4; ++rank) {
        EXPECT_EQ(builtincall::Text("highscore_name", {static_cast<double>(rank)}), names[rank - 1]) << rank;
        EXPECT_EQ(Real("highscore_value", {static_cast<double>(rank)}), values[rank - 1]) << rank;
    }
    EXPECT_EQ(builtincall::Text("highscore_name", {10}), "<nobody>");
    CallArgs("highscore_clear", {});
    EXPECT_EQ(builtincall::Text("highscore_name", {1}), "<nobody>");
    EXPECT_EQ(Real("highscore_value", {1}), 0);
    HighScore_Reset();
    HighScore_ReadFile("no-such-file"); // forget the changed mark
}

// ---- File dialogs -------------------------------------------------------------------------------

struct SpawnAnswer {
    // False plays a program that cannot be started; its status and output are then not looked at.
    bool starts = true;
    // The dialogs take 0 as a picked name and 1 as Cancel. With 255 the program counts as failed
    // and the next one is asked.
    int status = 0;
    std::string output;
};

// Runs the file dialogs without starting a program: Hook takes the place of process creation,
// notes each command line and gives the answer scripted for that program. The files lie in a
// folder that scripts may not reach by themselves, so a name that gets through was let through by
// a dialog.
class FileDialogTest : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        m_settings = g_Settings;
        // Both this and the display are needed, because in headless mode no dialog program is
        // asked at all.
        g_Settings.headless = false;
        m_environment.Set("DISPLAY", ":99");
        s_calls.clear();
        s_answers.clear();
        Platform_SetSpawnHook(Hook);
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        // One file for the dialogs to pick, and a neighbour that must stay out of reach.
        outside = root + "/elsewhere/";
        Put(outside + "chosen.txt", "chosen");
        Put(outside + "other.txt", "other");
    }
    void TearDown() override {
        // Removed before anything else, so that programs started after this test are real ones
        // again.
        Platform_SetSpawnHook(nullptr);
        Code_Function_FreeAll();
        g_Settings = m_settings;
        SaveAreaFixture::TearDown();
    }

    // Answers by program name, the first argument. A program without an entry does not start,
    // which plays a system where it is not installed.
    static bool Hook(const std::vector<std::string>& argv, bool, std::string* output, int* status) {
        // Noted before the answer is looked up, so the calls also count programs that failed to
        // start.
        s_calls.push_back(argv);
        const auto it = s_answers.find(argv[0]);
        if (it == s_answers.end() || !it->second.starts) return false;
        *output = it->second.output;
        *status = it->second.status;
        return true;
    }

    // Checks that the value is a string and gives its text, with a missing text read as empty.
    static std::string TextOf(const Owned& value) {
        EXPECT_EQ(value.v.Kind(), VALUE_STRING);
        const char* text = RValue_GetCString(value.get());
        return text ? text : "";
    }
    // The path a script's read of this name resolves to, or the empty text if the name is refused.
    static std::string ReadPath(const std::string& name) {
        std::string out;
        LoadSave_BundlePath(out, name.c_str());
        return out;
    }
    // The same for writing. Reading and writing are allowed separately, so the tests ask both.
    static std::string WritePath(const std::string& name) {
        std::string out;
        LoadSave_SavePath(out, name.c_str());
        return out;
    }

    // Static because the hook is a plain function with no fixture object to reach. They outlive a
    // test for that reason, and SetUp empties them.
    static inline std::vector<std::vector<std::string>> s_calls;
    static inline std::map<std::string, SpawnAnswer> s_answers;
    std::string outside;

private:
    StartupSettings m_settings;
    EnvironmentScope m_environment;
};

TEST_F(FileDialogTest, AnOpenedNameAloneMayBeReadFromOutsideTheProgramFolder) {
    const std::string chosen = outside + "chosen.txt";
    // Refused before the dialog, which shows that the success below comes from the player's
    // choice.
    EXPECT_EQ(ReadPath(chosen), "");
    // The program ends its output with a line break, which must not become part of the name.
    s_answers["zenity"] = SpawnAnswer{true, 0, chosen + "\n"};
    EXPECT_EQ(TextOf(CallArgs("get_open_filename", {"Text|*.txt", ""})), chosen);
    EXPECT_EQ(ReadPath(chosen), chosen);
    EXPECT_EQ(ReadPath(outside + "other.txt"), "");  // a neighbour stays refused
    EXPECT_EQ(ReadPath(chosen + ".bak"), "");         // so does a name it begins
    EXPECT_EQ(ReadPath(outside), "");                  // so does the folder
    EXPECT_EQ(WritePath(chosen), "");                  // and writing it
}

TEST_F(FileDialogTest, ASavedNameAloneMayBeWrittenOutsideTheSaveArea) {
    // This file does not exist. A name to save under is allowed all the same.
    const std::string chosen = outside + "new.sav";
    s_answers["zenity"] = SpawnAnswer{true, 0, chosen + "\n"};
    EXPECT_EQ(TextOf(CallArgs("get_save_filename_ext", {"", "new.sav", outside, "Save as"})), chosen);
    EXPECT_EQ(WritePath(chosen), chosen);
    EXPECT_EQ(WritePath(outside + "other.sav"), "");
    // The allowed name must match as a whole, so a path below it is refused.
    EXPECT_EQ(WritePath(chosen + "/inside"), "");
    // Choosing a name for saving does not allow reading it.
    EXPECT_EQ(ReadPath(chosen), "");
}

TEST_F(FileDialogTest, CancelledOrUnavailableDialogsGiveTheEmptyTextAndAllowNothing) {
    struct Case {
        const char* name;
        std::optional<SpawnAnswer> zenity, kdialog;
        bool headless;
        size_t spawned;
    };
    const std::string chosen = outside + "chosen.txt";
    // Cancel from zenity ends the matter: kdialog would have given a file but is not asked, so one
    // program is called. If zenity is missing or fails, kdialog is asked next, which makes two,
    // and the name that came with status 255 is ignored. Headless asks neither.
    const Case cases[] = {
        {"cancelled", SpawnAnswer{true, 1, ""}, SpawnAnswer{true, 0, chosen}, false, 1},
        {"no helper", std::nullopt, std::nullopt, false, 2},
        {"helper fails", SpawnAnswer{true, 255, chosen}, std::nullopt, false, 2},
        {"headless", SpawnAnswer{true, 0, chosen}, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        s_answers.clear();
        if (c.zenity) s_answers["zenity"] = *c.zenity;
        if (c.kdialog) s_answers["kdialog"] = *c.kdialog;
        g_Settings.headless = c.headless;
        CapturingConsole console;
        EXPECT_EQ(TextOf(CallArgs("get_open_filename", {"", ""})), "");
        EXPECT_EQ(s_calls.size(), c.spawned);
        // The file does exist, so the empty path means that the name was refused.
        EXPECT_EQ(ReadPath(chosen), "");
    }
}

TEST_F(FileDialogTest, HelpersAreAskedWithTheFilterFolderNameAndCaption) {
    struct Case {
        const char* builtin;
        Mixed args;
        std::vector<std::string> zenity, kdialog;
    };
    // A filter is a list of pairs, a description and its patterns, with the patterns split by
    // semicolons. zenity gets one option for each pair, kdialog a single argument with a line for
    // each. "Lonely" has no patterns and is left out. Folder and name are joined with a slash.
    // With nothing given, zenity gets no file name option, while kdialog gets "." as its starting
    // place.
    const Case cases[] = {
        {"get_open_filename",
         {"Text|*.txt;*.log|All|*.*", "a.txt"},
         {"zenity", "--file-selection", "--filename=a.txt", "--file-filter=Text | *.txt *.log",
          "--file-filter=All | *.*"},
         {"kdialog", "--getopenfilename", "--", "a.txt", "*.txt *.log|Text\n*.*|All"}},
        {"get_save_filename_ext",
         {"Saves|*.sav|Lonely", "s.sav", "/tmp/folder", "Pick"},
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Pick", "--filename=/tmp/folder/s.sav",
          "--file-filter=Saves | *.sav"},
         {"kdialog", "--title", "Pick", "--getsavefilename", "--", "/tmp/folder/s.sav", "*.sav|Saves"}},
        {"get_open_filename_ext",
         {"", "", "", ""},
         {"zenity", "--file-selection"},
         {"kdialog", "--getopenfilename", "--", "."}},
        // Texts that look like options stay texts.
        {"get_open_filename_ext",
         {"", "", "--help-all", "-x"},
         {"zenity", "--file-selection", "--title=-x", "--filename=--help-all/"},
         {"kdialog", "--title", "-x", "--getopenfilename", "--", "--help-all/"}},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        s_answers.clear(); // neither helper starts: both are asked
        CapturingConsole console;
        CallMixed(c.builtin, c.args);
        // Asserted because both entries are read below.
        ASSERT_EQ(s_calls.size(), 2u) << c.builtin;
        EXPECT_EQ(s_calls[0], c.zenity) << c.builtin;
        EXPECT_EQ(s_calls[1], c.kdialog) << c.builtin;
    }
}

// A game's texts reach the dialog programs as texts, never as options: zenity takes them in the
// --option=text form, kdialog as option values or after "--".
TEST_F(FileDialogTest, InputDialogTextsThatLookLikeOptionsStayTexts) {
    // The programs are tried in the order given, so the failed start of zenity leads on to kdialog
    // and one call shows both command lines.
    InputQuery_SetDialogPrograms({{"zenity", DialogProgramStyle::Zenity}, {"kdialog", DialogProgramStyle::KDialog}});
    s_answers["kdialog"] = SpawnAnswer{true, 1, ""}; // zenity does not start; kdialog answers Cancel
    CapturingConsole console;
    CallArgs("get_string", {"-p", "--geometry=1x1"});
    // Put back here because this fixture does not reset the dialog programs.
    InputQuery_SetDialogPrograms({});
    const std::string caption = DialogCaption_Get();
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0], (std::vector<std::string>{"zenity", "--entry", "--title=" + caption, "--text=-p",
                                                    "--entry-text=--geometry=1x1"}));
    EXPECT_EQ(s_calls[1], (std::vector<std::string>{"kdialog", "--title", caption, "--inputbox", "-p", "--",
                                                    "--geometry=1x1"}));
}

// The save dialog appends the first pattern's extension to a name picked without one, and asks before
// that name replaces a file (No shows the dialog again, at that name); the open dialog appends nothing.
struct Question {
    std::string caption, text;
};
std::vector<Question> g_questions;
std::vector<bool> g_replies; // answered in order

// Plays the question dialog. The replies are used up from the front, and a question beyond them is
// answered No.
bool Ask(const char* caption, const char* text) {
    g_questions.push_back({caption, text});
    // The reply is copied out before its element is erased.
    const bool yes = g_replies.empty() ? false : g_replies.front();
    if (!g_replies.empty()) g_replies.erase(g_replies.begin());
    return yes;
}

TEST_F(FileDialogTest, ASavedNameGetsTheDefaultExtensionAndReplacesOnlyWhenConfirmed) {
    struct Case {
        const char* builtin;
        const char* filter;
        std::string picked, saved; // in the outside folder
        std::vector<bool> replies;
        size_t dialogs, questions;
    };
    // The whole pattern after the star is added, so "b" becomes "b.tar.gz". Only the last part of
    // the path decides whether there is an extension: "dir.d/notes" still gets one, "c.dat" does
    // not. If the first pattern is *.* or *, nothing is added, even when a later one has an
    // extension. The replies No, then Yes give two dialogs and two questions.
    const Case cases[] = {
        {"get_save_filename", "Text files|*.txt|All files|*.*", "notes", "notes.txt", {}, 1, 0},
        {"get_save_filename", "Images (*.png)|*.png", "pic", "pic.png", {}, 1, 0},
        {"get_save_filename", "Text|*.txt;*.log", "a", "a.txt", {}, 1, 0},
        {"get_save_filename", "Archives|*.tar.gz", "b", "b.tar.gz", {}, 1, 0},
        {"get_save_filename", "Text|*.txt", "c.dat", "c.dat", {}, 1, 0},
        {"get_save_filename", "Text|*.txt", "dir.d/notes", "dir.d/notes.txt", {}, 1, 0},
        {"get_save_filename", "All|*.*", "d", "d", {}, 1, 0},
        {"get_save_filename", "Any|*|Text|*.txt", "e", "e", {}, 1, 0},
        {"get_save_filename", "", "f", "f", {}, 1, 0},
        {"get_open_filename", "Text|*.txt", "chosen", "chosen", {}, 1, 0},
        // chosen.txt exists: the helper asked about "chosen" only.
        {"get_save_filename", "Text|*.txt", "chosen", "chosen.txt", {true}, 1, 1},
        {"get_save_filename", "Text|*.txt", "chosen", "chosen.txt", {false, true}, 2, 2},
    };
    InputQueryResponder scripted;
    // Only the question is scripted. The file dialogs themselves go through the spawn hook.
    scripted.showQuestion = Ask;
    InputQuery_SetResponder(scripted);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.filter + " " + c.picked);
        s_calls.clear();
        g_questions.clear();
        g_replies = c.replies;
        // zenity gives the same name each time it is shown, so after a No the same question comes
        // again.
        s_answers["zenity"] = SpawnAnswer{true, 0, outside + c.picked + "\n"};
        const std::string saved = outside + c.saved;
        EXPECT_EQ(TextOf(CallArgs(c.builtin, {c.filter, ""})), saved);
        EXPECT_EQ(s_calls.size(), c.dialogs);
        ASSERT_EQ(g_questions.size(), c.questions);
        for (const Question& q : g_questions) {
            EXPECT_EQ(q.caption, "Save As");
            EXPECT_EQ(q.text, saved + " already exists.\nDo you want to replace it?");
        }
        if (c.dialogs > 1) {
            // Without a title the file name is the fifth argument, after the program and its three
            // save options.
            EXPECT_EQ(s_calls.back()[4], "--filename=" + saved) << "shown again at the name";
        }
        if (std::string(c.builtin) == "get_save_filename") {
            // The name with its extension is the one allowed for writing, since that is what the
            // script was given.
            EXPECT_EQ(WritePath(saved), saved);
        }
    }
    // This fixture does not reset the responder, so the scripted question is removed here.
    InputQuery_SetResponder({});
}

} // namespace
