// The asynchronous dialogs through the system's back end while the game runs: a stand-in dialog
// program (a shell script speaking zenity's arguments) writes down how it was called and answers only
// when the test writes its answer into a pipe. A small game asks for two dialogs in one step; its
// frames go on while each is open, and the answers arrive as dialog events in later frames. Logins are
// the window of our own even where a dialog program runs, so no password goes on a command line.
#include "engine/library/input_query.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/script_helpers.h"
#include "engine/library/async_request.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/json_values.h"
#include "engine/platform/dialog_window.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/dialog_caption.h"
#include "engine/storage/json.h"
#include "engine/world/async_event.h"
#include "engine/world/event_context.h"
#include "engine/world/event_pumps.h"
#include "tests/support/environment_scope.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tests/support/temp_dir.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// What the game's one object does in its step event (the step's number given), and the dialog events
// it received with the step count at their delivery.
std::function<void(int step)> g_onStep;
int g_steps = 0;
struct Delivered {
    int step;
    std::string map; // JSON text of async_load
};
std::vector<Delivered> g_delivered;

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    if (g_CurrentEventType == 3) {
        ++g_steps;
        if (g_onStep) g_onStep(g_steps);
    } else if (g_CurrentEventType == 7 && g_CurrentEventSubtype == 63) {
        json_object* node = Json_EncodeDsMapNode(AsyncLoadMapIndex);
        g_delivered.push_back({g_steps, node ? Json_WriteText(node) : ""});
        json_object_put(node);
    }
    return result;
}

gamedata::GameDataContents AskingGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    ObjectDef asker;
    asker.name = "obj_asker";
    asker.events = {{3, 0, 0}, {7, 63, 0}};
    g.objects = {asker};
    RoomDef room;
    room.name = "rm_ask";
    room.speed = 60;
    room.instances = {{0, 0, 0}};
    g.rooms = {room};
    return g;
}

// A built-in called with texts, as the game's code calls it; its real result.
double CallWithTexts(const char* name, std::initializer_list<const char*> texts) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<ScriptValue> values;
    for (const char* text : texts) values.emplace_back(text);
    std::vector<RValue*> pointers;
    for (ScriptValue& v : values) pointers.push_back(&v.Raw());
    ScriptValue out;
    Builtin_CallByIndex(nullptr, nullptr, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
    return out.Raw().real;
}

// The stand-in: each call appends its arguments, one a line, and a line "--" to "calls"; then the n-th
// call since "calls" was made waits for two lines on the pipe "answer<n>": its exit status and its
// output. (A pipe of its own: an answer written while the call before still holds its pipe open
// would be lost.)
constexpr const char* kStandIn = R"(#!/bin/sh
d="${0%/*}"
for a in "$@"; do printf '%s\n' "$a"; done >> "$d/calls"
printf -- '--\n' >> "$d/calls"
n=0
while IFS= read -r line; do [ "$line" = "--" ] && n=$((n + 1)); done < "$d/calls"
{ read -r status; read -r text; } < "$d/answer$n"
printf '%s\n' "$text"
exit "$status"
)";
constexpr int kAnswerPipes = 4;

class SystemDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Make("dialogs"));
        const std::string program = dir / "dialog";
        {
            std::ofstream out(program);
            out << kStandIn;
        }
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        for (int n = 1; n <= kAnswerPipes; ++n)
            ASSERT_EQ(::mkfifo((dir / ("answer" + std::to_string(n))).c_str(), 0600), 0);
        InputQuery_SetDialogPrograms({{program, DialogProgramStyle::Zenity}});
        env.Set("DISPLAY", ":99");
        headless = g_Settings.headless;
        g_Settings.headless = false;
        g_onStep = nullptr;
        g_steps = 0;
        g_delivered.clear();
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(AskingGame()), &error)) << error;
        Interaction_RegisterFunctions();
        Run_SetAsyncDrain(AsyncRequest_RunEvents);
        AsyncRequest_SetEventPerformer(Event_PerformOther);
    }
    void TearDown() override {
        AsyncRequest_SetEventPerformer(nullptr);
        Run_SetAsyncDrain(nullptr);
        AsyncRequest_FreeAll(); // ends a stand-in still waiting
        testsupport::EndHandlerGame();
        InputQuery_SetDialogPrograms({});
        g_Settings.headless = headless;
        g_onStep = nullptr;
    }

    // Answers the n-th call of the dialog program: runs frames until the game has started it, then
    // waits for it to read its answer (the deadline is a hang guard, not a timer).
    void Answer(int call, int status, const std::string& text) {
        ASSERT_LE(call, kAnswerPipes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (static_cast<int>(Calls().size()) < call) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the game never started dialog " << call;
            driver.Step();
            std::this_thread::yield();
        }
        int fd;
        while ((fd = ::open((dir / ("answer" + std::to_string(call))).c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            ASSERT_EQ(errno, ENXIO);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no dialog program waits for an answer";
            std::this_thread::yield();
        }
        const std::string lines = std::to_string(status) + "\n" + text + "\n";
        EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(fd);
    }
    // Runs frames until `count` dialog events have come.
    void RunUntilDelivered(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_delivered.size() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the answer never came";
            driver.Step();
            std::this_thread::yield();
        }
    }
    // The stand-in's calls so far, each its arguments.
    std::vector<std::vector<std::string>> Calls() {
        std::vector<std::vector<std::string>> calls(1);
        std::ifstream in(dir / "calls");
        for (std::string line; std::getline(in, line);) {
            if (line == "--") calls.emplace_back();
            else calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }
    // A field of the n-th dialog event's map.
    static std::string Field(size_t n, const char* key) {
        json_object* node = json_tokener_parse(g_delivered.at(n).map.c_str());
        json_object* v = nullptr;
        const std::string text = json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : "<none>";
        json_object_put(node);
        return text;
    }

    TempDir dir;
    EnvironmentScope env;
    bool headless = true;
    FrameDriver driver;
};

TEST_F(SystemDialogTest, TwoDialogsAskedInOneStepAreAnsweredWhileTheFramesRunOn) {
    const std::string pwned = dir / "pwned";
    const std::string hostile = "$(touch " + pwned + "); Age?";
    double first = -1, second = -1;
    g_onStep = [&](int step) {
        if (step != 1) return;
        first = CallWithTexts("get_string_async", {"Name?", "Ann"});
        second = CallWithTexts("get_string_async", {hostile.c_str(), ""});
    };
    driver.Step();
    ASSERT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(InputQuery_Pending(), 2);

    // The first dialog is open: the game goes on.
    driver.Step(5);
    EXPECT_EQ(g_steps, 6);
    EXPECT_TRUE(g_delivered.empty());
    Answer(1, 0, "Bob");
    RunUntilDelivered(1);
    EXPECT_GT(g_delivered[0].step, 6);
    EXPECT_EQ(Field(0, "id"), std::to_string(static_cast<int>(first)) + ".0");
    EXPECT_EQ(Field(0, "result"), "Bob");
    EXPECT_EQ(Field(0, "status"), "1.0");

    // The second was shown by that delivery; the game goes on under it too.
    const int before = g_steps;
    driver.Step(3);
    EXPECT_EQ(g_steps, before + 3);
    EXPECT_EQ(g_delivered.size(), 1u);
    Answer(2, 1, "");
    RunUntilDelivered(2);
    EXPECT_EQ(Field(1, "id"), std::to_string(static_cast<int>(second)) + ".0");
    EXPECT_EQ(Field(1, "result"), "");
    EXPECT_EQ(Field(1, "status"), "0.0");
    EXPECT_EQ(InputQuery_Pending(), 0);

    const std::string caption = std::string("--title=") + DialogCaption_Get();
    const std::vector<std::vector<std::string>> calls = {
        {"--entry", caption, "--text=Name?", "--entry-text=Ann"},
        {"--entry", caption, "--text=" + hostile, "--entry-text="},
    };
    EXPECT_EQ(Calls(), calls);
    EXPECT_FALSE(std::filesystem::exists(pwned)) << "the prompt ran as a command";
}

// A program that is missing, or cannot show the dialog (an exit status other than 0 and 1), hands the
// dialog to the next one, in that one's own arguments.
TEST_F(SystemDialogTest, TheNextProgramShowsWhatTheOneBeforeCouldNot) {
    const std::string program = dir / "dialog";
    InputQuery_SetDialogPrograms({{(dir / "missing").string(), DialogProgramStyle::Zenity},
                                  {program, DialogProgramStyle::Zenity},
                                  {program, DialogProgramStyle::KDialog}});
    g_onStep = [&](int step) {
        if (step == 1) CallWithTexts("show_question_async", {"Sure?"});
    };
    driver.Step();
    Answer(1, 255, "");
    driver.Step(2);
    EXPECT_TRUE(g_delivered.empty());
    Answer(2, 0, "");
    RunUntilDelivered(1);
    EXPECT_EQ(Field(0, "result"), "1");
    EXPECT_EQ(Field(0, "status"), "1.0");
    const std::string caption = DialogCaption_Get();
    const std::vector<std::vector<std::string>> calls = {{"--question", "--title=" + caption, "--text=Sure?"},
                                                         {"--title", caption, "--yesno", "Sure?"}};
    EXPECT_EQ(Calls(), calls);
}

// ---- The dialog window of our own ----------------------------------------------------------------

// Where no dialog program can be run, the dialogs are windows of our own beside the game's, on SDL's
// offscreen driver here: the frames go on while one is open (the main loop's message pump hands it its
// events between frames), and it is answered with keys and the mouse as the player would.
class OwnDialogTest : public SystemDialogTest {
protected:
    void SetUp() override {
        SystemDialogTest::SetUp();
        if (HasFatalFailure()) return;
        env.Set("SDL_VIDEODRIVER", "offscreen");
        // A message bus address that names nothing: with a display named but no X server, starting
        // video would otherwise have the bus library try to launch a session bus through it, which
        // fails here and leaves that library's read buffer behind.
        env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        InputQuery_SetDialogPrograms({{(dir / "no-such-dialog-program").string(), DialogProgramStyle::Zenity}});
    }
    void TearDown() override {
        DialogWindow_Close();
        SystemDialogTest::TearDown();
    }
    // A frame as the main loop runs it: the frame, then the message pump.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            driver.Step();
            ProcessMessages();
        }
    }
    // Runs frames until a dialog window is open (the deadline is a hang guard, not a timer).
    void UntilOpen() {
        for (int i = 0; i < 1000 && !DialogWindow_IsOpen(); ++i) Frame();
        ASSERT_TRUE(DialogWindow_IsOpen());
    }
    // Runs frames until `count` dialog events have come.
    void UntilDelivered(size_t count) {
        for (int i = 0; i < 1000 && g_delivered.size() < count; ++i) Frame();
        ASSERT_EQ(g_delivered.size(), count);
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = DialogWindow_Id();
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        Push(e);
    }
    static void Press(SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = DialogWindow_Id();
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = scancode;
        Push(e);
    }
    // A click on a button of the open dialog (0: the default one).
    static void Click(const DialogWindowContent& shown, int button) {
        const DialogRect r = DialogWindow_Layout(shown).buttons[static_cast<size_t>(button)];
        for (const bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = DialogWindow_Id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = r.x + r.w / 2;
            e.button.y = r.y + r.h / 2;
            Push(e);
        }
    }
};

TEST_F(OwnDialogTest, TwoInputsAskedInOneStepAreShownInTurnWhileTheFramesRunOn) {
    double first = -1, second = -1;
    g_onStep = [&](int step) {
        if (step != 1) return;
        first = CallWithTexts("get_string_async", {"Name?", "Ann"});
        second = CallWithTexts("get_integer_async", {"Age?", "7"});
    };
    Frame();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(DialogWindow_IsOpen());
    EXPECT_STREQ(SDL_GetWindowTitle(DialogWindow_Window()), DialogCaption_Get());

    // The first dialog is open: the game goes on.
    Frame(5);
    EXPECT_EQ(g_steps, 6);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_TRUE(DialogWindow_IsOpen());
    Type("e");
    Press(SDL_SCANCODE_RETURN);
    UntilDelivered(1);
    EXPECT_EQ(Field(0, "id"), std::to_string(static_cast<int>(first)) + ".0");
    EXPECT_EQ(Field(0, "result"), "Anne");
    EXPECT_EQ(Field(0, "status"), "1.0");

    // The second was shown by that delivery; the game goes on under it too.
    UntilOpen();
    const int before = g_steps;
    Frame(3);
    EXPECT_EQ(g_steps, before + 3);
    EXPECT_EQ(g_delivered.size(), 1u);
    Type("5");
    Press(SDL_SCANCODE_ESCAPE);
    UntilDelivered(2);
    EXPECT_EQ(Field(1, "id"), std::to_string(static_cast<int>(second)) + ".0");
    EXPECT_EQ(Field(1, "result"), "");
    EXPECT_EQ(Field(1, "value"), "0.0");
    EXPECT_EQ(Field(1, "status"), "0.0");
    EXPECT_EQ(InputQuery_Pending(), 0);
    EXPECT_FALSE(DialogWindow_IsOpen());
}

TEST_F(OwnDialogTest, QuestionsMessagesAndLoginsAnswerTheirEvents) {
    struct Row {
        const char* what;
        const char* builtin;
        std::vector<const char*> args;
        std::function<void(const DialogWindowContent&)> answer;
        std::vector<std::pair<const char*, std::string>> fields;
    };
    const Row rows[] = {
        {"Yes by a click", "show_question_async", {"Sure?"}, [](const DialogWindowContent& c) { Click(c, 0); },
         {{"result", "1"}, {"value", "1.0"}, {"status", "1.0"}}},
        {"No by a click", "show_question_async", {"Sure?"}, [](const DialogWindowContent& c) { Click(c, 1); },
         {{"result", ""}, {"value", "0.0"}, {"status", "0.0"}}},
        {"a message", "show_message_async", {"Hello"}, [](const DialogWindowContent&) { Press(SDL_SCANCODE_RETURN); },
         {{"status", "1.0"}, {"result", "<none>"}}},
        {"a login with the default password kept", "get_login_async", {"jo", "s3cret"},
         [](const DialogWindowContent&) {
             Type("e");
             Press(SDL_SCANCODE_RETURN);
         },
         {{"username", "joe"}, {"password", "s3cret"}, {"status", "4.0"}}},
        {"a login with a new password", "get_login_async", {"", "old"},
         [](const DialogWindowContent&) {
             Type("ann");
             Press(SDL_SCANCODE_TAB);
             for (int i = 0; i < 3; ++i) Press(SDL_SCANCODE_BACKSPACE);
             Type("pw");
             Press(SDL_SCANCODE_RETURN);
         },
         {{"username", "ann"}, {"password", "pw"}, {"status", "4.0"}}},
        {"a cancelled login", "get_login_async", {"jo", "x"},
         [](const DialogWindowContent& c) { Click(c, 1); }, {{"username", ""}, {"status", "0.0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_delivered.clear();
        bool asked = false;
        g_onStep = [&](int) {
            if (asked) return;
            asked = true;
            if (row.args.size() == 1) CallWithTexts(row.builtin, {row.args[0]});
            else CallWithTexts(row.builtin, {row.args[0], row.args[1]});
        };
        UntilOpen();
        Frame(2);
        EXPECT_TRUE(g_delivered.empty());
        DialogWindowContent shown;
        shown.kind = std::string(row.builtin) == "get_login_async"       ? DialogWindowKind::Login
                     : std::string(row.builtin) == "show_message_async" ? DialogWindowKind::Message
                                                                          : DialogWindowKind::Question;
        shown.text = row.args[0];
        row.answer(shown);
        UntilDelivered(1);
        for (const auto& [key, value] : row.fields) EXPECT_EQ(Field(0, key), value) << key;
    }
}

// A login is our own form even where a dialog program runs: the user name and the password in one
// window, both defaults filled in, and the program never called (the default password would be on its
// command line).
TEST_F(OwnDialogTest, ALoginIsOurFormWhereADialogProgramRunsToo) {
    InputQuery_SetDialogPrograms({{(dir / "dialog").string(), DialogProgramStyle::Zenity}});
    struct Row {
        const char* what;
        const char* user;
        const char* password;
        std::function<void()> answer;
        std::string username, typed, status;
    };
    const Row rows[] = {
        {"both defaults kept", "jo", "s3cret", [] { Press(SDL_SCANCODE_RETURN); }, "jo", "s3cret", "3.0"},
        {"bars stay in the user name and the password", "a|b", "s3cret",
         [] {
             Press(SDL_SCANCODE_TAB);
             for (int i = 0; i < 6; ++i)
                 Press(SDL_SCANCODE_BACKSPACE);
             Type("c|d");
             Press(SDL_SCANCODE_RETURN);
         },
         "a|b", "c|d", "4.0"},
        {"any characters", "", "",
         [] {
             Type("J\xC3\xBCrgen \xD0\x96");
             Press(SDL_SCANCODE_TAB);
             Type("\xE5\xAF\x86");
             Press(SDL_SCANCODE_RETURN);
         },
         "J\xC3\xBCrgen \xD0\x96", "\xE5\xAF\x86", "11.0"},
        {"an empty user name", "", "pw", [] { Press(SDL_SCANCODE_RETURN); }, "", "pw", "0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_delivered.clear();
        bool asked = false;
        g_onStep = [&](int) {
            if (!asked) CallWithTexts("get_login_async", {row.user, row.password});
            asked = true;
        };
        UntilOpen();
        EXPECT_STREQ(SDL_GetWindowTitle(DialogWindow_Window()), "Login");
        Frame(2);
        EXPECT_TRUE(g_delivered.empty());
        row.answer();
        UntilDelivered(1);
        EXPECT_EQ(Field(0, "username"), row.username);
        EXPECT_EQ(Field(0, "password"), row.typed);
        EXPECT_EQ(Field(0, "status"), row.status);
    }
    EXPECT_TRUE(Calls().empty()) << "the dialog program was run";
}

} // namespace
