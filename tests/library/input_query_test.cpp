// The asynchronous dialogs through a scripted back end: one dialog on screen at a time, the next shown
// only after the answer to the one before was delivered; the result maps of input, question, message
// and login dialogs for OK and Cancel.
#include "engine/library/input_query.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "tests/library/async_events_support.h"
#include "tests/support/recording_console.h"

namespace {

using asyncevents::g_performed;

// One request as it reached the back end. The texts are copied, so an entry stays readable after
// the pointers given to Show are gone.
struct Shown {
    InputQueryKind kind;
    std::string caption, text, defaultText;
};
std::vector<Shown> g_shown;

// Plays the back end that opens a dialog and returns at once. It only records the request, and the
// answer comes later, when a test calls InputQuery_Answer or InputQuery_AnswerLogin. None of the
// three texts may be null, since each one initialises a std::string.
void Show(InputQueryKind kind, const char* caption, const char* text, const char* defaultText) {
    g_shown.push_back({kind, caption, text, defaultText});
}

class InputQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        DS_FreeAll();
        scope = new asyncevents::FakePerformerScope();
        g_shown.clear();
        InputQueryResponder scripted;
        scripted.showAsync = Show;
        InputQuery_SetResponder(scripted);
    }
    void TearDown() override {
        // Setting an empty responder takes Show out again, so that no later test records into
        // g_shown.
        InputQuery_SetResponder({});
        delete scope;
        DS_FreeAll();
    }
    // The last event's map as "key=value" pairs in the given key order.
    static std::string Fields(const std::vector<const char*>& keys) {
        EXPECT_FALSE(g_performed.empty());
        // The check above only records a failure and goes on, and back() on an empty vector would
        // be undefined.
        if (g_performed.empty()) return "";
        json_object* node = json_tokener_parse(g_performed.back().text.c_str());
        std::string out;
        for (const char* key : keys) {
            // The value still belongs to the parsed map, and so does the text read from it. Both
            // are copied into the result before the map is released after the loop.
            json_object* v = nullptr;
            out += std::string(out.empty() ? "" : " ") + key + "=" +
                   (json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : "<none>");
        }
        json_object_put(node);
        return out;
    }
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    asyncevents::FakePerformerScope* scope = nullptr;
};

TEST_F(InputQueryTest, SecondDialogWaitsUntilTheFirstAnswerIsDelivered) {
    const int32_t first = InputQuery_GetStringAsync("Game", "Name?", "Ann");
    const int32_t second = InputQuery_GetStringAsync("Game", "Age?", "");
    // The id is given when the dialog is asked for, not when it is shown: the second request has
    // its id while its dialog still waits.
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "Name?");
    EXPECT_EQ(g_shown[0].defaultText, "Ann");
    // Running the events with the dialog still unanswered must deliver nothing.
    AsyncRequest_RunEvents();
    EXPECT_TRUE(g_performed.empty());

    InputQuery_Answer(true, "Bob");
    EXPECT_EQ(g_shown.size(), 1u); // answered, not yet delivered
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_EQ(g_performed[0].subtype, kAsyncDialog);
    EXPECT_EQ(Fields({"id", "result", "status"}), "id=" + std::to_string(first) + ".0 result=Bob status=1.0");
    ASSERT_EQ(g_shown.size(), 2u); // the delivery shows the next
    EXPECT_EQ(g_shown[1].text, "Age?");
    // Cancel throws the typed text away: the result is empty, and value and status are both 0.0.
    InputQuery_Answer(false, "ignored");
    AsyncRequest_RunEvents();
    EXPECT_EQ(Fields({"id", "result", "value", "status"}),
              "id=" + std::to_string(second) + ".0 result= value=0.0 status=0.0");
    EXPECT_EQ(InputQuery_Pending(), 0);
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(InputQueryTest, AnswersGiveTheirMaps) {
    CapturingConsole console;
    // For a login, typed is the user name and password the second text; the other kinds leave
    // password null. The expected text lists its pairs in the order of keys.
    struct Row {
        InputQueryKind kind;
        bool ok;
        const char* typed;
        const char* password;
        std::vector<const char*> keys;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {kQueryInput, true, "12abc", nullptr, {"result", "value", "status"}, "result=12abc value=12.0 status=1.0"},
        {kQueryInput, false, "12abc", nullptr, {"result", "value", "status"}, "result= value=0.0 status=0.0"},
        {kQueryQuestion, true, nullptr, nullptr, {"result", "value", "status"}, "result=1 value=1.0 status=1.0"},
        {kQueryQuestion, false, nullptr, nullptr, {"result", "value", "status"}, "result= value=0.0 status=0.0"},
        {kQueryMessage, true, nullptr, nullptr, {"status", "result"}, "status=1.0 result=<none>"},
        {kQueryLogin, true, "jo", "s3cret", {"username", "password", "status"}, "username=jo password=s3cret status=3.0"},
        {kQueryLogin, true, "", "typed", {"username", "password", "status"}, "username= password=typed status=0.0"},
        {kQueryLogin, false, "jo", "x", {"username", "status"}, "username= status=0.0"},
    };
    // An input's value is the number its text begins with, so "12abc" gives 12.0. A message has no
    // result key at all. An accepted login reports the length of the user name plus one, so "jo"
    // gives 3.0, while an empty user name gives 0.0 even for OK.
    for (const Row& row : rows) {
        // Emptied for each row, so that the size check below counts this row's event alone.
        g_performed.clear();
        switch (row.kind) {
        case kQueryInput: InputQuery_GetStringAsync("C", "P", ""); break;
        case kQueryQuestion: InputQuery_ShowQuestionAsync("C", "Sure?"); break;
        case kQueryMessage: InputQuery_ShowMessageAsync("C", "Hi"); break;
        case kQueryLogin: InputQuery_GetLoginAsync("", ""); break;
        }
        if (row.kind == kQueryLogin) InputQuery_AnswerLogin(row.ok, row.typed, row.password);
        else InputQuery_Answer(row.ok, row.typed);
        AsyncRequest_RunEvents();
        ASSERT_EQ(g_performed.size(), 1u);
        EXPECT_EQ(Fields(row.keys), row.expected) << row.kind << " " << row.ok;
    }
    const std::vector<std::string> lines = console.Pieces();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Finished dialog - IDCANCEL\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Finished dialog - IDOK\n"), lines.end());
    // The console gets a line for a finished dialog, but the password typed in the login row must
    // not appear in any of them.
    for (const std::string& line : lines) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// A dialog asked for while the one before is answered but its event not yet delivered waits: the
// answered dialog is not shown again, and each answer reaches its own request.
TEST_F(InputQueryTest, AnAnsweredDialogHoldsTheNextBackUntilItsEventIsDelivered) {
    const int32_t first = InputQuery_GetStringAsync("Game", "Name?", "");
    InputQuery_Answer(true, "Bob");
    const int32_t second = InputQuery_GetStringAsync("Game", "Age?", "");
    ASSERT_EQ(g_shown.size(), 1u) << "nothing new on screen before the delivery";
    // The second request is waiting but not yet shown, so this answer must not be kept for it. The
    // 42 checked at the end proves that it was not.
    InputQuery_Answer(true, "not asked"); // no dialog is on screen
    // One run does both steps: it delivers the first answer and then shows the waiting dialog.
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_EQ(Fields({"id", "result"}), "id=" + std::to_string(first) + ".0 result=Bob");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "Age?");
    InputQuery_Answer(true, "42");
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 2u);
    EXPECT_EQ(Fields({"id", "result"}), "id=" + std::to_string(second) + ".0 result=42");
    EXPECT_EQ(InputQuery_Pending(), 0);
}


// Default texts go to the dialog, and entered texts into the event, cut at 8193 bytes between
// characters: an input's default answer, a login's user name and password each.
TEST_F(InputQueryTest, TextsAreCutAt8193BytesBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string longText(9000, 'a');
    // The euro sign takes three bytes, so 8191 + 3 = 8194 is one byte over the limit. The whole
    // character is dropped and 8191 bytes remain, not 8193 with a broken character at the end.
    const std::string straddling = std::string(8191, 'b') + euro; // the euro sign would end at byte 8194
    InputQuery_GetStringAsync("C", "P", longText.c_str());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].defaultText, std::string(8193, 'a'));
    InputQuery_Answer(true, straddling.c_str());
    AsyncRequest_RunEvents();
    EXPECT_EQ(Fields({"result"}), "result=" + std::string(8191, 'b'));

    InputQuery_GetLoginAsync(straddling.c_str(), longText.c_str());
    ASSERT_EQ(g_shown.size(), 2u);
    // A login reaches Show with the user name in the caption's place and the password in the
    // text's place.
    EXPECT_EQ(g_shown[1].caption, std::string(8191, 'b'));
    EXPECT_EQ(g_shown[1].text, std::string(8193, 'a'));
    InputQuery_AnswerLogin(true, longText.c_str(), straddling.c_str());
    AsyncRequest_RunEvents();
    // The status is counted from the cut user name: 8193 + 1 = 8194.
    EXPECT_EQ(Fields({"username", "password", "status"}),
              "username=" + std::string(8193, 'a') + " password=" + std::string(8191, 'b') + " status=8194.0");
}

TEST_F(InputQueryTest, AnswerWithNoDialogOnScreenIsDropped) {
    InputQuery_Answer(true, "nobody asked");
    // The events are run to show that the answer was not queued for later either.
    AsyncRequest_RunEvents();
    EXPECT_TRUE(g_performed.empty());
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

} // namespace
