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
#include "engine/platform/window_messages.h"
#include "tests/support/environment_scope.h"

namespace {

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
    const int width = DialogWindow_Layout(Content(DialogWindowKind::Message, "x")).text.w / (6 * 2);
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string word(10, 'w');
    const std::string longWord(static_cast<size_t>(width) + 5, 'L');
    const Row rows[] = {
        {"", {}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {word + " " + word + " " + word + " " + word, {word + " " + word + " " + word, word}},
        {longWord, {longWord.substr(0, static_cast<size_t>(width)), "LLLLL"}},
        {"\xE2\x82\xAC" + std::string(static_cast<size_t>(width), 'e'),
         {"\xE2\x82\xAC" + std::string(static_cast<size_t>(width) - 1, 'e'), "e"}}, // a character is one column
    };
    ASSERT_EQ(width, 36);
    for (const Row& row : rows) {
        const DialogWindowLayout layout = DialogWindow_Layout(Content(DialogWindowKind::Message, row.text));
        EXPECT_EQ(layout.lines, row.lines) << row.text;
        EXPECT_EQ(layout.text.h, static_cast<int>(row.lines.size()) * 20) << row.text;
    }
    // At most kDialogMostTextLines lines; the last one shown says there is more.
    std::string many;
    for (int i = 0; i < kDialogMostTextLines + 5; ++i) many += "line " + std::to_string(i) + "\n";
    const DialogWindowLayout layout = DialogWindow_Layout(Content(DialogWindowKind::Message, many));
    ASSERT_EQ(layout.lines.size(), static_cast<size_t>(kDialogMostTextLines));
    EXPECT_EQ(layout.lines.back(), "line 23...");
    // A message of a megabyte without a space or a line feed: the lines shown, the last one cut.
    const DialogWindowLayout huge = DialogWindow_Layout(Content(DialogWindowKind::Message, std::string(1 << 20, 'm')));
    ASSERT_EQ(huge.lines.size(), static_cast<size_t>(kDialogMostTextLines));
    EXPECT_EQ(huge.lines.front(), std::string(static_cast<size_t>(width), 'm'));
    EXPECT_EQ(huge.lines.back(), std::string(static_cast<size_t>(width) - 3, 'm') + "...");
}

TEST(DialogWindowLayout, EachKindHasItsBoxesAndButtons) {
    struct Row {
        DialogWindowKind kind;
        size_t entries;
        std::vector<std::string> buttons;
    };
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
    int calls = 0;
    DialogWindowAnswer answer;
};

void Record(const DialogWindowAnswer& answer, void* user) {
    auto* a = static_cast<Answered*>(user);
    ++a->calls;
    a->answer = answer;
}

class DialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set("SDL_VIDEODRIVER", "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
        video = true;
    }
    void TearDown() override {
        DialogWindow_Close();
        DialogWindow_SetOpenedHook(nullptr);
        if (video) {
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    void Open(const DialogWindowContent& content) {
        answered = Answered{};
        ASSERT_TRUE(DialogWindow_Open(content, Record, &answered));
        ASSERT_NE(DialogWindow_Id(), 0u);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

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
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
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
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        ProcessMessages();
    }
    // The window surface's pixels in a rectangle, as 0xRRGGBB.
    static std::vector<uint32_t> Pixels(const DialogRect& r) {
        std::vector<uint32_t> out;
        SDL_Surface* surface = SDL_GetWindowSurface(DialogWindow_Window());
        EXPECT_NE(surface, nullptr);
        if (!surface) return out;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                Uint8 red, green, blue;
                const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
                SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
                out.push_back(uint32_t{red} << 16 | uint32_t{green} << 8 | blue);
            }
        }
        return out;
    }
    static int Ink(const std::vector<uint32_t>& pixels) {
        int n = 0;
        for (const uint32_t p : pixels) n += p == 0;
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
        std::vector<std::function<SDL_Event()>> events;
        bool ok;
        std::string entry, password;
    };
    const auto key = [](SDL_Scancode s, uint16_t mod = KMOD_NONE) { return [=] { return Key(s, mod); }; };
    const auto text = [](const char* t) { return [=] { return Text(t); }; };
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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(row.content);
        for (size_t i = 0; i < row.events.size(); ++i) {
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
    const Row rows[] = {
        {"OK", ok, ok, 1, true},
        {"Cancel", cancel, cancel, 1, false},
        {"went down on OK, let go elsewhere", ok, cancel, 0, false},
        {"went down beside the buttons", layout.text, ok, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(content);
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
    Pump({Button(true, password.x + 4, password.y + 4), Button(false, password.x + 4, password.y + 4), Text("pw"),
          Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(answered.answer.entry, "jo");
    EXPECT_EQ(answered.answer.password, "pw");
}

TEST_F(DialogWindowTest, AnEditBoxHoldsAtMost8193BytesAndPastesWithoutLineEnds) {
    Open(Content(DialogWindowKind::Input, "", std::string(9000, 'a')));
    Pump({Key(SDL_SCANCODE_BACKSPACE), Key(SDL_SCANCODE_BACKSPACE), Text("\xE2\x82\xAC"), Key(SDL_SCANCODE_BACKSPACE),
          Text("\xE2\x82\xAC\xE2\x82\xAC"), Key(SDL_SCANCODE_RETURN)});
    // The default was cut to 8193 bytes; two removed leave no room for a three-byte character, three
    // make room for one, not two.
    EXPECT_EQ(answered.answer.entry, std::string(8190, 'a') + "\xE2\x82\xAC");

    ASSERT_TRUE(Clipboard_SetText("one\r\ntwo"));
    Open(Content(DialogWindowKind::Input, "", "<"));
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
    EXPECT_EQ(surface->w, layout.width);
    EXPECT_EQ(surface->h, layout.height);
    const std::vector<uint32_t> prompt = Pixels(layout.text);
    EXPECT_GT(Ink(prompt), 20) << "the prompt is drawn";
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
    for (const char* user : {"ann", "bob"}) {
        const DialogWindowContent login =
            Content(DialogWindowKind::Login, "", user, user[0] == 'a' ? "secret" : "zzzzzz");
        const DialogWindowLayout l = DialogWindow_Layout(login);
        Open(login);
        boxes.push_back(Pixels(l.entries[0]));
        boxes.push_back(Pixels(l.entries[1]));
    }
    EXPECT_NE(boxes[0], boxes[2]);
    EXPECT_EQ(boxes[1], boxes[3]);
    EXPECT_GT(Ink(boxes[1]), 20);
}

// The modal form waits for its answer in a loop of its own; a quit request cancels it and stays queued
// for the pump.
TEST_F(DialogWindowTest, AModalDialogAnswersBeforeTheCallReturns) {
    static std::vector<SDL_Event> s_script;
    DialogWindow_SetOpenedHook([](uint32_t id) {
        for (SDL_Event e : s_script) {
            if (e.type != SDL_QUIT) e.key.windowID = id; // keys and typed text keep the window id at one place
            if (e.type == SDL_TEXTINPUT) e.text.windowID = id;
            SDL_PushEvent(&e);
        }
    });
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
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1)
        << "the quit request is left for the pump";
}

} // namespace
