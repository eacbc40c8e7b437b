// The dialog window of our own on SDL's offscreen video driver: its layout (a text of more lines makes
// it taller and moves what lies below by as much), what keys, typed text and the mouse do to it through
// the message pump, what it draws (read back from its window surface), and the modal form's loop.
#include "engine/platform/dialog_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/clipboard.h"
#include "engine/platform/dialog_glyphs.h"
#include "engine/platform/window_messages.h"
#include "tests/support/environment_scope.h"
#include "tests/support/golden_picture.h"

namespace {

// Every content has the title "Game". The defaults leave the other fields empty, so a login, which
// shows no text, is built by passing "" for `text` ahead of its user name and password.
DialogWindowContent Content(DialogWindowKind kind, const std::string& text = "", const std::string& entry = "",
                            const std::string& password = "") {
    DialogWindowContent c;
    c.kind = kind;
    c.title = "Game";
    c.text = text;
    c.entry = entry;
    c.password = password;
    return c;
}

// Login is left out of the kinds, since its layout has no lines that could grow. `delta` is the
// growth of the text rectangle alone; the window's height, the buttons and the edit boxes must
// each follow it exactly, while widths and x positions stay put.
TEST(DialogWindowLayout, MoreLinesMakeTheDialogTallerAndMoveWhatLiesBelow) {
    for (const DialogWindowKind kind :
         {DialogWindowKind::Input, DialogWindowKind::Question, DialogWindowKind::Message}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const DialogWindowLayout one = DialogWindow_Layout(Content(kind, "Your name?"));
        const DialogWindowLayout two = DialogWindow_Layout(Content(kind, "Your name?\nAnd be honest."));
        ASSERT_EQ(one.lines.size(), 1u);
        ASSERT_EQ(two.lines, (std::vector<std::string>{"Your name?", "And be honest."}));
        const int delta = two.text.h - one.text.h;
        EXPECT_GT(delta, 0);
        EXPECT_EQ(two.height - one.height, delta);
        EXPECT_EQ(two.width, one.width);
        ASSERT_EQ(two.buttons.size(), one.buttons.size());
        for (size_t i = 0; i < one.buttons.size(); ++i) {
            EXPECT_EQ(two.buttons[i].y - one.buttons[i].y, delta);
            EXPECT_EQ(two.buttons[i].x, one.buttons[i].x);
        }
        ASSERT_EQ(two.entries.size(), one.entries.size());
        for (size_t i = 0; i < one.entries.size(); ++i) EXPECT_EQ(two.entries[i].y - one.entries[i].y, delta);
        // Laid out again with the same text, nothing changes.
        EXPECT_EQ(DialogWindow_Layout(Content(kind, "Your name?\nAnd be honest.")).height, two.height);
    }
}

TEST(DialogWindowLayout, TheTextIsSplitAtLineFeedsAndWrappedBetweenWords) {
    const int width = DialogWindow_Layout(Content(DialogWindowKind::Message, "x")).text.w;
    const int lineHeight = DialogGlyphs_LineHeight();
    // Split only at line feeds.
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    };
    // The empty text gives no line at all, and a line feed at the very end opens no further line.
    // One in the middle does: "a\n\nb" gives three lines, so its text rectangle is three line
    // heights tall. A carriage return before a line feed is dropped.
    const Row rows[] = {
        {"", {}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\xD0\x96\xD0\xB0\xD0\xBD\n\xE2\x82\xAC 5", {"\xD0\x96\xD0\xB0\xD0\xBD", "\xE2\x82\xAC 5"}},
    };
    for (const Row& row : rows) {
        const DialogWindowLayout layout = DialogWindow_Layout(Content(DialogWindowKind::Message, row.text));
        EXPECT_EQ(layout.lines, row.lines) << row.text;
        EXPECT_EQ(layout.text.h, static_cast<int>(row.lines.size()) * lineHeight) << row.text;
    }
    // Wrapped between words, each line as full as the width allows: every line fits, and the next
    // line's first word would not have fitted after it. Words of different characters (and widths).
    std::string words;
    // Even words are the long one and odd words the short one, with no space after the fortieth,
    // so joining the wrapped lines with single spaces must give back exactly this string. The
    // literal is split after \xBC because the "de" that follows would otherwise be read as more
    // hex digits of the escape.
    for (int i = 0; i < 40; ++i) words += std::string(i % 2 ? "m\xC3\xBC" "de" : "Wolkenkratzer") + (i < 39 ? " " : "");
    const DialogWindowLayout wrapped = DialogWindow_Layout(Content(DialogWindowKind::Message, words));
    ASSERT_GT(wrapped.lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < wrapped.lines.size(); ++i) {
        const std::string& line = wrapped.lines[i];
        EXPECT_LE(DialogGlyphs_Width(line), width) << line;
        joined += (i ? " " : "") + line;
        if (i + 1 < wrapped.lines.size()) {
            // When the next line is a single word, find returns npos and substr takes the whole
            // line, so the check holds for it too.
            const std::string& next = wrapped.lines[i + 1];
            EXPECT_GT(DialogGlyphs_Width(line + " " + next.substr(0, next.find(' '))), width) << line;
        }
    }
    EXPECT_EQ(joined, words);
    // A word wider than the line is broken where the next character would not fit.
    const std::string longWord(static_cast<size_t>(width / DialogGlyphs_Width("L") + 5), 'L');
    // The word has five more letters than fit on one line. If 40 fitted, it would be 45 long and
    // break into 40 and 5, which is why exactly two lines are expected, and why joining them
    // without a space restores the word.
    const DialogWindowLayout broken = DialogWindow_Layout(Content(DialogWindowKind::Message, longWord));
    ASSERT_EQ(broken.lines.size(), 2u);
    EXPECT_LE(DialogGlyphs_Width(broken.lines[0]), width);
    EXPECT_GT(DialogGlyphs_Width(broken.lines[0] + "L"), width);
    EXPECT_EQ(broken.lines[0] + broken.lines[1], longWord);
    // At most kDialogMostTextLines lines; the last one shown says there is more.
    std::string many;
    for (int i = 0; i < kDialogMostTextLines + 5; ++i) many += "line " + std::to_string(i) + "\n";
    const DialogWindowLayout layout = DialogWindow_Layout(Content(DialogWindowKind::Message, many));
    ASSERT_EQ(layout.lines.size(), static_cast<size_t>(kDialogMostTextLines));
    EXPECT_EQ(layout.lines.back(), "line 23...");
    // A message of a megabyte without a space or a line feed: the lines shown, the last one cut.
    const DialogWindowLayout huge = DialogWindow_Layout(Content(DialogWindowKind::Message, std::string(1 << 20, 'm')));
    // With no place to break, each line is filled by characters alone. The last one gives up as
    // many as the three dots need: what stands before the dots must be m's only, the whole must
    // fit, and one m more must not. The m is put in front for that check because a text's width is
    // the sum of its advances, wherever the character stands.
    ASSERT_EQ(huge.lines.size(), static_cast<size_t>(kDialogMostTextLines));
    EXPECT_LE(DialogGlyphs_Width(huge.lines.front()), width);
    EXPECT_GT(DialogGlyphs_Width(huge.lines.front() + "m"), width);
    const std::string& last = huge.lines.back();
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    EXPECT_EQ(last.substr(0, last.size() - 3), std::string(last.size() - 3, 'm'));
    EXPECT_LE(DialogGlyphs_Width(last), width);
    EXPECT_GT(DialogGlyphs_Width("m" + last), width);
}

TEST(DialogWindowLayout, EachKindHasItsBoxesAndButtons) {
    struct Row {
        DialogWindowKind kind;
        size_t entries;
        std::vector<std::string> buttons;
    };
    // The order matters beyond this test: the mouse test takes buttons[0] for the accepting button
    // and buttons[1] for the refusing one, and a login's entries[1] for the password box.
    const Row rows[] = {
        {DialogWindowKind::Input, 1, {"OK", "Cancel"}},
        {DialogWindowKind::Question, 0, {"Yes", "No"}},
        {DialogWindowKind::Message, 0, {"OK"}},
        {DialogWindowKind::Login, 2, {"OK", "Cancel"}},
    };
    for (const Row& row : rows) {
        const DialogWindowLayout layout = DialogWindow_Layout(Content(row.kind, "Text"));
        EXPECT_EQ(layout.entries.size(), row.entries);
        EXPECT_EQ(layout.buttonTexts, row.buttons);
        EXPECT_EQ(layout.labels.size(), row.kind == DialogWindowKind::Login ? 2u : 0u);
        EXPECT_TRUE(layout.lines.empty() || row.kind != DialogWindowKind::Login) << "a login shows no text";
        for (const DialogRect& r : layout.buttons) EXPECT_LE(r.y + r.h, layout.height);
    }
}

// ---- The window -------------------------------------------------------------------------------------

struct Answered {
    // The count tells "not answered" from an answer that happens to equal the default one, and
    // shows a second answer to the same dialog.
    int calls = 0;
    DialogWindowAnswer answer;
};

// `user` must be the Answered given to DialogWindow_Open; Open below passes the fixture's own,
// which outlives the window because TearDown closes it first.
void Record(const DialogWindowAnswer& answer, void* user) {
    auto* a = static_cast<Answered*>(user);
    ++a->calls;
    a->answer = answer;
}

class DialogWindowTest : public ::testing::Test {
protected:
    // The variable has to be set before the video subsystem starts, because SDL picks its driver
    // then. `video` becomes true only after a successful start: TearDown also runs after a skip
    // and must not shut down a subsystem this test never started.
    void SetUp() override {
        env.Set("SDL_VIDEODRIVER", "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
        video = true;
    }
    // The window is closed while video is still up. The hook is cleared so that a script set by
    // one test does not feed the windows of the next, and the queue is emptied because a test may
    // leave events in it, as the modal test does with its quit request.
    void TearDown() override {
        DialogWindow_Close();
        DialogWindow_SetOpenedHook(nullptr);
        if (video) {
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // Opening a window queues events of its own; they are pumped and thrown away so that a test's
    // events are the only ones in the queue. Some tests call this while the previous dialog is
    // still unanswered and expect the new one to open all the same. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void Open(const DialogWindowContent& content) {
        answered = Answered{};
        ASSERT_TRUE(DialogWindow_Open(content, Record, &answered));
        ASSERT_NE(DialogWindow_Id(), 0u);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The event is addressed to the window open at the moment of the call, so it must be built
    // after Open. The same goes for the other event helpers below.
    static SDL_Event Key(SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = DialogWindow_Id();
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = DialogWindow_Id();
        // The event holds its text in a fixed array; a longer string would be cut to fit, so test
        // texts have to stay short.
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        return e;
    }
    // An input method's composition, its cursor `start` characters in.
    static SDL_Event Editing(const char* text, int start) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = DialogWindow_Id();
        SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
        e.edit.start = start;
        return e;
    }
    static SDL_Event Button(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = DialogWindow_Id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event Closing() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = DialogWindow_Id();
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        return e;
    }
    // Queues the events and lets the message pump hand them on.
    static void Pump(std::vector<SDL_Event> events) {
        // The events are copies, complete with the window id they were built with, and the whole
        // batch is queued before the pump runs once. SDL_PushEvent returns 1 only for an event
        // really queued; 0 means that a filter dropped it.
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        ProcessMessages();
    }
    // The window surface's pixels in a rectangle, as 0xRRGGBB.
    static std::vector<uint32_t> Pixels(const DialogRect& r) {
        std::vector<uint32_t> out;
        SDL_Surface* surface = SDL_GetWindowSurface(DialogWindow_Window());
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the null surface is handled by returning no pixels.
        EXPECT_NE(surface, nullptr);
        if (!surface) return out;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                Uint8 red, green, blue;
                // Rows are `pitch` bytes apart, which can be more than the width times the bytes
                // per pixel. The pixels come out row by row, so index i of the result lies in row
                // i / r.w and column i % r.w.
                const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
                SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
                out.push_back(uint32_t{red} << 16 | uint32_t{green} << 8 | blue);
            }
        }
        return out;
    }
    // The pixels drawn dark (text, caret, underline: black ink, anti-aliased at the edges).
    static int Ink(const std::vector<uint32_t>& pixels) {
        int n = 0;
        // A pixel counts only if all three channels are below 0x60: 0x5F5F5F is ink, 0x606060 is
        // not, and neither is a strong colour such as 0x0000FF. The pale edges of anti-aliased
        // glyphs are left out.
        for (const uint32_t p : pixels) n += (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        return n;
    }

    EnvironmentScope env;
    bool video = false;
    Answered answered;
};

TEST_F(DialogWindowTest, KeysAndTypedTextAnswerThroughTheMessagePump) {
    struct Row {
        const char* what;
        DialogWindowContent content;
        // Functions instead of ready events, because the table is built before any window is open
        // and each event needs the id of its own row's window.
        std::vector<std::function<SDL_Event()>> events;
        bool ok;
        std::string entry, password;
    };
    // The inner lambdas copy what they capture, since the outer one's parameters are gone by the
    // time the event is made.
    const auto key = [](SDL_Scancode s, uint16_t mod = KMOD_NONE) { return [=] { return Key(s, mod); }; };
    const auto text = [](const char* t) { return [=] { return Text(t); }; };
    // In the composition rows, keys sent between a non-empty editing event and the end of the
    // composition must have no effect: the Return neither answers nor types, the Backspace removes
    // nothing. The composition ends with an empty editing event or, as the password row shows,
    // with the typed text alone. Text only composed is not part of the answer: the row that
    // presses Escape twice still answers "Ann".
    const auto editing = [](const char* t, int start) { return [=] { return Editing(t, start); }; };
    // The caret starts behind the default text and moves by whole characters, not bytes. In the
    // third row "a€c" goes: Left puts the caret before c, Backspace removes the three bytes of €,
    // "b" gives "abc", Home and Delete leave "bc", "x" gives "xbc", End and "é" give "xbcé". A
    // cancelled dialog still reports the edited text, with `ok` false. A message has just one
    // answer, so even Escape and closing give `ok` true.
    const Row rows[] = {
        {"typed after the default", Content(DialogWindowKind::Input, "Name?", "Ann"),
         {text("e"), key(SDL_SCANCODE_RETURN)}, true, "Anne", ""},
        {"Escape cancels", Content(DialogWindowKind::Input, "Name?", "Ann"), {text("e"), key(SDL_SCANCODE_ESCAPE)},
         false, "Anne", ""},
        {"the caret moves and Backspace and Delete remove characters",
         Content(DialogWindowKind::Input, "", "a\xE2\x82\xAC" "c"),
         {key(SDL_SCANCODE_LEFT), key(SDL_SCANCODE_BACKSPACE), text("b"), key(SDL_SCANCODE_HOME),
          key(SDL_SCANCODE_DELETE), text("x"), key(SDL_SCANCODE_END), text("\xC3\xA9"), key(SDL_SCANCODE_KP_ENTER)},
         true, "xbc\xC3\xA9", ""},
        {"Yes by Return", Content(DialogWindowKind::Question, "Sure?"), {key(SDL_SCANCODE_RETURN)}, true, "", ""},
        {"No by Escape", Content(DialogWindowKind::Question, "Sure?"), {key(SDL_SCANCODE_ESCAPE)}, false, "", ""},
        {"No by closing", Content(DialogWindowKind::Question, "Sure?"), {[] { return Closing(); }}, false, "", ""},
        {"a message's only answer", Content(DialogWindowKind::Message, "Hi"), {key(SDL_SCANCODE_ESCAPE)}, true, "",
         ""},
        {"a closed message", Content(DialogWindowKind::Message, "Hi"), {[] { return Closing(); }}, true, "", ""},
        {"Tab moves between the login's boxes", Content(DialogWindowKind::Login, "", "jo", "pw"),
         {text("e"), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_BACKSPACE), text("d"), key(SDL_SCANCODE_TAB, KMOD_SHIFT),
          text("y"), key(SDL_SCANCODE_RETURN)},
         true, "joey", "pd"},
        {"a cancelled login", Content(DialogWindowKind::Login, "", "jo", "pw"), {key(SDL_SCANCODE_ESCAPE)}, false,
         "jo", "pw"},
        // The keys are the input method's while it composes: Return ends its composition and types it.
        {"a composition is typed when the input method types it", Content(DialogWindowKind::Input, "", "Ann"),
         {key(SDL_SCANCODE_LEFT), editing("\xE3\x81\xAB", 1), editing("\xE6\x97\xA5", 1), key(SDL_SCANCODE_RETURN),
          key(SDL_SCANCODE_BACKSPACE), text("\xE6\x97\xA5"), editing("", 0), key(SDL_SCANCODE_RETURN)},
         true, "An\xE6\x97\xA5n", ""},
        {"Escape during a composition", Content(DialogWindowKind::Input, "", "Ann"),
         {editing("\xD0\xB6", 1), key(SDL_SCANCODE_ESCAPE), editing("", 0), key(SDL_SCANCODE_ESCAPE)}, false, "Ann",
         ""},
        {"a composition in the password box", Content(DialogWindowKind::Login, "", "jo", ""),
         {key(SDL_SCANCODE_TAB), editing("\xC3\xA9", 1), text("\xC3\xA9"), key(SDL_SCANCODE_RETURN)}, true, "jo",
         "\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(row.content);
        for (size_t i = 0; i < row.events.size(); ++i) {
            // Checked ahead of each event, so an answer that comes too early is reported at the
            // event after the one that caused it. Sending them one at a time makes that possible.
            EXPECT_EQ(answered.calls, 0) << "answered before the last event";
            Pump({row.events[i]()});
        }
        ASSERT_EQ(answered.calls, 1);
        EXPECT_EQ(answered.answer.ok, row.ok);
        EXPECT_EQ(answered.answer.entry, row.entry);
        EXPECT_EQ(answered.answer.password, row.password);
        EXPECT_FALSE(DialogWindow_IsOpen()) << "the window goes with the answer";
    }
}

TEST_F(DialogWindowTest, EventsOfOtherWindowsAreNotTheDialogs) {
    Open(Content(DialogWindowKind::Input, "Name?"));
    SDL_Event other = Key(SDL_SCANCODE_RETURN);
    other.key.windowID = DialogWindow_Id() + 100;
    // The handler is called directly, as its return value is what matters: false says the event
    // was not the dialog's and is left to others. A quit request belongs to no window and is not
    // taken either.
    EXPECT_FALSE(DialogWindow_HandleEvent(other));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(DialogWindow_HandleEvent(quit));
    EXPECT_TRUE(DialogWindow_IsOpen());
    EXPECT_EQ(answered.calls, 0);
}

TEST_F(DialogWindowTest, AButtonIsPressedWhenTheMouseIsLetGoOverIt) {
    const DialogWindowContent content = Content(DialogWindowKind::Input, "Name?", "Ann");
    const DialogWindowLayout layout = DialogWindow_Layout(content);
    const DialogRect ok = layout.buttons[0], cancel = layout.buttons[1];
    struct Row {
        const char* what;
        DialogRect down, up;
        int answers;
        bool ok;
    };
    // Press and release must fall on the same button. In the last two rows nothing is answered, so
    // the dialog stays open, and whatever comes next opens over it.
    const Row rows[] = {
        {"OK", ok, ok, 1, true},
        {"Cancel", cancel, cancel, 1, false},
        {"went down on OK, let go elsewhere", ok, cancel, 0, false},
        {"went down beside the buttons", layout.text, ok, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(content);
        // A rectangle's x and y are its top left corner; two pixels further in is surely inside
        // it.
        Pump({Button(true, row.down.x + 2, row.down.y + 2), Button(false, row.up.x + 2, row.up.y + 2)});
        EXPECT_EQ(answered.calls, row.answers);
        if (row.answers) {
            EXPECT_EQ(answered.answer.ok, row.ok);
            EXPECT_EQ(answered.answer.entry, "Ann");
        }
    }
    // A click in a login's password box gives it the focus.
    const DialogWindowContent login = Content(DialogWindowKind::Login, "", "jo", "");
    const DialogRect password = DialogWindow_Layout(login).entries[1];
    Open(login);
    // A login starts with the focus in the user name box, so "pw" reaches the password only if the
    // click moved the focus; otherwise the user name would come out as "jopw".
    Pump({Button(true, password.x + 4, password.y + 4), Button(false, password.x + 4, password.y + 4), Text("pw"),
          Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(answered.answer.entry, "jo");
    EXPECT_EQ(answered.answer.password, "pw");
}

TEST_F(DialogWindowTest, AnEditBoxHoldsAtMost8193BytesAndPastesWithoutLineEnds) {
    Open(Content(DialogWindowKind::Input, "", std::string(9000, 'a')));
    // In bytes: 8193 less two is 8191, and the first € would make 8194, so it is refused whole and
    // not cut in the middle. The next Backspace leaves 8190. Of the two € typed together the first
    // fits, giving exactly 8193, and the second is dropped.
    Pump({Key(SDL_SCANCODE_BACKSPACE), Key(SDL_SCANCODE_BACKSPACE), Text("\xE2\x82\xAC"), Key(SDL_SCANCODE_BACKSPACE),
          Text("\xE2\x82\xAC\xE2\x82\xAC"), Key(SDL_SCANCODE_RETURN)});
    // The default was cut to 8193 bytes; two removed leave no room for a three-byte character, three
    // make room for one, not two.
    EXPECT_EQ(answered.answer.entry, std::string(8190, 'a') + "\xE2\x82\xAC");

    ASSERT_TRUE(Clipboard_SetText("one\r\ntwo"));
    Open(Content(DialogWindowKind::Input, "", "<"));
    // Only Ctrl+V pastes. The bare V key adds nothing, because characters come from text input
    // events and not from key presses; were it to type or paste, the answer would be longer than
    // "<onetwo".
    Pump({Key(SDL_SCANCODE_V, KMOD_CTRL), Key(SDL_SCANCODE_V), Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(answered.answer.entry, "<onetwo");
}

// What the window shows, read back from its surface: the prompt's ink, the typed text in the box, and
// a password as stars whatever it is.
TEST_F(DialogWindowTest, TheWindowShowsTheTextTheBoxesAndAMaskedPassword) {
    const DialogWindowContent input = Content(DialogWindowKind::Input, "Name?", "");
    const DialogWindowLayout layout = DialogWindow_Layout(input);
    Open(input);
    SDL_Surface* surface = SDL_GetWindowSurface(DialogWindow_Window());
    ASSERT_NE(surface, nullptr);
    // The window has exactly the layout's size, so the layout's rectangles can be used as pixel
    // coordinates in the surface.
    EXPECT_EQ(surface->w, layout.width);
    EXPECT_EQ(surface->h, layout.height);
    const std::vector<uint32_t> prompt = Pixels(layout.text);
    EXPECT_GT(Ink(prompt), 20) << "the prompt is drawn";
    // Four pixels are taken off on every side, hence eight off the width and height, to keep the
    // box's border out of the ink count.
    DialogRect inside = layout.entries[0];
    inside.x += 4;
    inside.y += 4;
    inside.w -= 8;
    inside.h -= 8;
    const int emptyInk = Ink(Pixels(inside)); // the caret alone
    Pump({Text("Bob")});
    EXPECT_GT(Ink(Pixels(inside)), emptyInk + 20) << "the typed text is drawn";
    const DialogRect button = layout.buttons[0];
    for (const uint32_t p : Pixels(DialogRect{button.x + 2, button.y + 2, 4, 4})) EXPECT_NE(p, 0xF0F0F0u);

    // Two logins with different passwords of one length look the same in the password box, and different
    // in the user name box.
    std::vector<std::vector<uint32_t>> boxes;
    // Both passwords have six characters. With another length the number of stars and the caret's
    // place would differ, and the boxes could not be compared.
    for (const char* user : {"ann", "bob"}) {
        const DialogWindowContent login =
            Content(DialogWindowKind::Login, "", user, user[0] == 'a' ? "secret" : "zzzzzz");
        const DialogWindowLayout l = DialogWindow_Layout(login);
        Open(login);
        // Pixels returns a copy, so the first login's pictures outlast its window. The order is: 0
        // and 1 are the name and password of "ann", 2 and 3 those of "bob".
        boxes.push_back(Pixels(l.entries[0]));
        boxes.push_back(Pixels(l.entries[1]));
    }
    EXPECT_NE(boxes[0], boxes[2]);
    EXPECT_EQ(boxes[1], boxes[3]);
    // Two empty boxes would be equal as well; this makes sure that something is drawn in them.
    EXPECT_GT(Ink(boxes[1]), 20);
}

// Any character the fonts have is drawn as its own glyph, in the text and in an edit box: letters of
// other scripts look different from each other and from a character no font has (a box).
TEST_F(DialogWindowTest, AnyCharacterIsDrawnAsItsOwnGlyph) {
    // The last entry is U+10FFFD, a private-use character that stands for the box, so a letter
    // that fell back to the box would be caught by looking the same as it.
    const char* const letters[] = {"\xD0\x96", "\xD0\xAF", "\xD7\xA9",
                                   "\xCE\xBB", "\xC3\xA9", "\xF4\x8F\xBF\xBD"};
    std::vector<std::vector<uint32_t>> prompts, typed;
    for (const char* letter : letters) {
        const DialogWindowContent input = Content(DialogWindowKind::Input, letter, "");
        const DialogWindowLayout layout = DialogWindow_Layout(input);
        Open(input);
        prompts.push_back(Pixels(layout.text));
        Pump({Text(letter)});
        typed.push_back(Pixels(layout.entries[0]));
    }
    for (size_t i = 0; i < prompts.size(); ++i) {
        EXPECT_GT(Ink(prompts[i]), 3) << letters[i];
        // Each pair is compared once, with j below i. The typed pictures are taken from the edit
        // box, which shows that the box draws its glyphs as the prompt does.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(prompts[i], prompts[j]) << letters[i] << " looks like " << letters[j];
            EXPECT_NE(typed[i], typed[j]) << letters[i] << " looks like " << letters[j];
        }
    }
}

// A composition shows at the caret as it will be typed, underlined; once typed only the underline goes.
TEST_F(DialogWindowTest, ACompositionShowsUnderlinedAtTheCaret) {
    const DialogWindowContent input = Content(DialogWindowKind::Input, "Name?", "ab");
    const DialogRect box = DialogWindow_Layout(input).entries[0];
    Open(input);
    // The caret goes between a and b, so the composition has text on both sides and must push the
    // b along just as typed text does.
    Pump({Key(SDL_SCANCODE_LEFT)});
    const std::vector<uint32_t> before = Pixels(box);
    const char* composed = "\xD0\x96\xD0\xB6";
    // The cursor is two characters in, at the end of the composition, which is where the caret
    // stands once the text is typed. That leaves the underline as the only difference between the
    // two pictures.
    Pump({Editing(composed, 2)});
    const std::vector<uint32_t> composing = Pixels(box);
    Pump({Text(composed)});
    const std::vector<uint32_t> typed = Pixels(box);
    ASSERT_EQ(composing.size(), typed.size());
    EXPECT_NE(composing, before);
    std::vector<int> rows;
    int underline = 0;
    for (size_t i = 0; i < composing.size(); ++i) {
        if (composing[i] == typed[i]) continue;
        const int row = static_cast<int>(i) / box.w;
        // The pixels are visited row by row, so comparing with the last row noted is enough to
        // list each row once.
        if (rows.empty() || rows.back() != row) rows.push_back(row);
        EXPECT_EQ(composing[i], 0x000000u);
        EXPECT_EQ(typed[i], 0xFFFFFFu);
        ++underline;
    }
    EXPECT_EQ(rows.size(), 1u) << "the underline is one row";
    EXPECT_EQ(underline, DialogGlyphs_Width(composed) - 1) << "its last pixel is under the caret";
    Pump({Key(SDL_SCANCODE_RETURN)});
    ASSERT_EQ(answered.calls, 1);
    EXPECT_EQ(answered.answer.entry, std::string("a") + composed + "b");
}

// The text of a message in DejaVu Sans, compared with a reviewed picture (dialog_text_golden.png beside
// this file; DOREVU_WRITE_GOLDEN=1 writes it again).
TEST_F(DialogWindowTest, TheTextMatchesTheGoldenPicture) {
    DialogGlyphs_UseFontFiles({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    // The destructor hands the fonts back to the font folders even when an ASSERT leaves the test
    // early; otherwise later tests would run with this one face.
    struct Restore {
        ~Restore() { DialogGlyphs_UseFontFiles({}); }
    } restore;
    // If the file could not be read, the bitmap font would stand in and the comparison would fail
    // for the wrong reason. The layout is computed only after the font is set, since its measures
    // come from it.
    ASSERT_TRUE(DialogGlyphs_FromFaces());
    const DialogWindowContent message = Content(
        DialogWindowKind::Message,
        "Gr\xC3\xBC\xC3\x9F"
        "e, \xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0! "
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xE2\x98\x85 5 \xE2\x82\xAC\n"
        "na\xC3\xAFve caf\xC3\xA9 \xC5\x81\xC3\xB3"
        "d\xC5\xBA \xC3\x85ngstr\xC3\xB6m");
    const DialogWindowLayout layout = DialogWindow_Layout(message);
    Open(message);
    const std::vector<uint32_t> pixels = Pixels(layout.text);
    std::vector<uint32_t> colours;
    std::vector<int> indices;
    // The picture is turned into a palette and indices, colours numbered in the order they first
    // appear. Pixels white, white, black, white give the palette {white, black} and the indices 0,
    // 0, 1, 0. The order is part of the result, so the scan must stay row by row.
    for (const uint32_t p : pixels) {
        size_t i = 0;
        while (i < colours.size() && colours[i] != p)
            ++i;
        if (i == colours.size()) colours.push_back(p);
        indices.push_back(static_cast<int>(i));
    }
    // 256 colours are the most a PNG palette can hold.
    ASSERT_LE(colours.size(), 256u);
    golden::ExpectMatchesGolden(indices, layout.text.w, layout.text.h, colours,
                                std::string(DOREVU_TESTS_DIR) + "/platform/dialog_text_golden.png",
                                "DOREVU_WRITE_GOLDEN");
}

// The modal form waits for its answer in a loop of its own; a quit request cancels it and stays queued
// for the pump.
TEST_F(DialogWindowTest, AModalDialogAnswersBeforeTheCallReturns) {
    static std::vector<SDL_Event> s_script;
    // RunModal does not return before the answer, so the events have to be queued from inside it,
    // once the window is open. The hook is a lambda without captures, which is why the script is
    // static.
    DialogWindow_SetOpenedHook([](uint32_t id) {
        // Each event is copied because its window id is rewritten: the script is built while no
        // window is open, so the ids in it are not the dialog's.
        for (SDL_Event e : s_script) {
            if (e.type != SDL_QUIT) e.key.windowID = id; // keys and typed text keep the window id at one place
            if (e.type == SDL_TEXTINPUT) e.text.windowID = id;
            SDL_PushEvent(&e);
        }
    });
    // "42" is typed behind the default "1", hence the answer "142".
    s_script = {Text("42"), Key(SDL_SCANCODE_RETURN)};
    std::optional<DialogWindowAnswer> answer = DialogWindow_RunModal(Content(DialogWindowKind::Input, "Age?", "1"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->entry, "142");
    EXPECT_FALSE(DialogWindow_IsOpen());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    s_script = {quit};
    answer = DialogWindow_RunModal(Content(DialogWindowKind::Question, "Sure?"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    // Peeking leaves the request in the queue and, with room for a single event, returns at most
    // 1. TearDown then flushes it, so that it does not reach the next test.
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1)
        << "the quit request is left for the pump";
}

} // namespace
