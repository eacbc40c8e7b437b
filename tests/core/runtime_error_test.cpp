/*
 * Checks how a runtime error raised by native code becomes a script exception: its text, its long
 * message with a header for the current event or shader, and its script, line and stacktrace
 * members. Tests set global context such as the event type or the call stack, raise inside Catch,
 * and read the caught exception back through the fixture's member helpers. That context is shared
 * by the whole process, so the fixture resets it before and after each test. The last tests cover
 * suppression, under which some raising calls return and set a pending flag instead of throwing.
 */
#include "engine/core/runtime_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/gpu/shader_error_context.h"
#include "engine/core/script/script_exception.h"
#include "engine/world/event_context.h"

namespace {

// Puts the error context and the flags back to their start values around each test.
class RuntimeErrorTest : public testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        g_CurrentEventType = 0;
        g_CurrentEventSubtype = 0;
        g_CurrentObjectIndex = -1;
        g_ShaderErrorInFragmentStage = false;
        g_ShaderErrorName = nullptr;
        g_ErrorsSuppressed = false;
        g_ErrorPending = false;
        // Empties the script call stack, so a test that pushes no frames sees an empty trace.
        ScriptStack_RestoreHead(nullptr);
    }

    // Raises the error and returns the exception it throws.
    template <typename Raise> static PLTWCException Catch(Raise raise) {
        // The exception is returned by value, so it can be examined after the raising lambda's
        // frames and scopes have gone.
        try {
            raise();
        } catch (const PLTWCException& e) {
            return e;
        }
        // ADD_FAILURE records the failure and carries on, because FAIL would need a function
        // returning void. The undefined value returned next makes Member give null.
        ADD_FAILURE() << "no PLTWCException was thrown";
        return PLTWCException(RValue{{.i64 = 0}, 0, VALUE_UNDEFINED});
    }

    // Null means that the value is no object, that the name has no variable id, or that the slot
    // lookup found nothing. Keep the exception alive while using the pointer.
    static const RValue* Member(const PLTWCException& e, const char* name) {
        const RValue& value = e.Value();
        if (value.Kind() != VALUE_OBJECT || !value.obj) return nullptr;
        int id = Code_Variable_Find(name);
        return id < 0 ? nullptr : value.obj->PeekSlot(id);
    }

    // The placeholder keeps a missing member distinct from an empty string, which the null message
    // test relies on.
    static std::string StringMember(const PLTWCException& e, const char* name) {
        const char* text = Exception_GetStringMember(&e.Value(), name);
        return text ? text : "<absent>";
    }

    // Problems come back as placeholder lines, so a comparison fails with readable output. A
    // missing array gives one line, while an empty trace gives none.
    static std::vector<std::string> StackTrace(const PLTWCException& e) {
        std::vector<std::string> lines;
        const RValue* member = Member(e, "stacktrace");
        RefDynamicArrayOfRValue* array = member ? RValue_GetArray(member) : nullptr;
        if (!array) {
            lines.push_back("<no array>");
            return lines;
        }
        for (int32_t i = 0; i < array->length; ++i) {
            const char* text = RValue_GetCString(&array->items[i]);
            lines.push_back(text ? text : "<not a string>");
        }
        return lines;
    }
};

// The context header of the long message, by what the game was doing.
struct HeaderCase {
    const char* what;
    int eventType;
    int eventSubtype;
    bool fragmentStage;
    const char* shaderName;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class RuntimeErrorHeaderTest : public RuntimeErrorTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(RuntimeErrorHeaderTest, LongMessageStartsWithTheContextHeader) {
    const HeaderCase& c = GetParam();
    g_CurrentEventType = c.eventType;
    g_CurrentEventSubtype = c.eventSubtype;
    g_CurrentObjectIndex = 0;
    g_ShaderErrorInFragmentStage = c.fragmentStage;
    g_ShaderErrorName = c.shaderName;

    // The format and its arguments give "boom 7", which must stand alone in the message and follow
    // the header in the long message.
    PLTWCException e = Catch([] { Error_Runtime("%s %d", "boom", 7); });

    EXPECT_STREQ(e.what(), "boom 7");
    EXPECT_EQ(StringMember(e, "message"), "boom 7");
    EXPECT_EQ(StringMember(e, "longMessage"), c.expected);
}

// Object, room and timeline names are "<undefined>" until those resources are loaded.
INSTANTIATE_TEST_SUITE_P(
    Contexts, RuntimeErrorHeaderTest,
    testing::Values(
        HeaderCase{"step event", 3, 0, false, nullptr,
                   "ERROR in\naction number 1\nof  Step Event0\nfor object <undefined>:\n\n\nboom 7"},
        HeaderCase{"room creation code", kEventTypeRoomCreationCode, 0, false, nullptr,
                   "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom 7\n"},
        HeaderCase{"timeline moment", kEventTypeTimelineMoment, 30, false, nullptr,
                   "ERROR in\naction number 1\nat time step30\nof time line <undefined>:\n\n\nboom 7"},
        HeaderCase{"vertex shader", kEventTypeShaderCompile, 0, false, "sh_blur",
                   "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_blur\n\n\nboom 7\n"},
        HeaderCase{"fragment shader", kEventTypeShaderCompile, 0, true, "sh_blur",
                   "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nboom 7\n"}),
    [](const testing::TestParamInfo<HeaderCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "room creation
        // code" becomes "room_creation_code". Two cases may not share a name.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(RuntimeErrorTest, CallStackLinesAreInnermostFirstAndBareWithoutALine) {
    // The scopes open from outermost to innermost, and the trace lists them in reverse. A line of
    // -1 gives the bare name, and SetLine(7) supplies the line that the inner scope was opened
    // without.
    PLTWCException e = Catch([] {
        ScriptStackFrameScope outer("gml_Script_outer", nullptr, 12);
        ScriptStackFrameScope middle("gml_Script_middle", nullptr, -1);
        ScriptStackFrameScope inner("gml_Script_inner", nullptr);
        inner.SetLine(7);
        Error_Runtime("index out of range");
    });

    EXPECT_EQ(StackTrace(e), (std::vector<std::string>{"gml_Script_inner (line 7)", "gml_Script_middle",
                                                       "gml_Script_outer (line 12)"}));
    EXPECT_EQ(StringMember(e, "script"), "gml_Script_inner");
    // Without a bytecode run no debug information gives a line.
    const RValue* line = Member(e, "line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Kind(), VALUE_REAL);
    EXPECT_EQ(line->real, 0.0);
    // Unwinding out of the lambda has closed all three scopes, while the exception still holds the
    // trace taken at the raise.
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

// The context header comes from the installed formatter; with none installed it is the message
// alone, whatever the event context says.
TEST_F(RuntimeErrorTest, ContextHeaderFollowsTheInstalledFormatter) {
    // This event has a header of its own, so a long message without it shows that the formatter
    // alone decides.
    g_CurrentEventType = kEventTypeRoomCreationCode;
    // The setter returns the previous formatter, which is put back below because later tests need
    // it. The checks in between are EXPECTs, which do not leave the test early.
    const ErrorContextFormatter installed = Error_SetContextFormatter(
        [](char* report, int actionNumber, const char* message) {
            std::snprintf(report, kErrorReportBufferSize, "[%d] %s", actionNumber, message);
        });
    EXPECT_EQ(StringMember(Catch([] { Error_Runtime("boom"); }), "longMessage"), "[1] boom");

    Error_SetContextFormatter(nullptr);
    EXPECT_EQ(StringMember(Catch([] { Error_Runtime("boom"); }), "longMessage"), "boom");

    Error_SetContextFormatter(installed);
    // With a start position of 0, rfind matches only at the beginning, so 0 means the text starts
    // with this prefix.
    EXPECT_EQ(StringMember(Catch([] { Error_Runtime("boom"); }), "longMessage").rfind("FATAL ERROR in Room", 0), 0u);
}

TEST_F(RuntimeErrorTest, EmptyCallStackGivesUnknownScriptAndEmptyStackTrace) {
    PLTWCException e = Catch([] { Error_Runtime("no script"); });

    EXPECT_EQ(StringMember(e, "script"), "unknown");
    const RValue* member = Member(e, "stacktrace");
    ASSERT_NE(member, nullptr);
    // The kind is asserted first because the next check reads the value as an array.
    ASSERT_EQ(member->Kind(), VALUE_ARRAY);
    EXPECT_EQ(Array_GetLength(member->arr), 0);
}

TEST_F(RuntimeErrorTest, ExceptionStructHasItsClassPrototypeAndHiddenMembers) {
    PLTWCException e = Catch([] { Error_Runtime("x"); });

    const RValue& value = e.Value();
    ASSERT_EQ(value.Kind(), VALUE_OBJECT);
    ASSERT_NE(value.obj, nullptr);
    EXPECT_STREQ(value.obj->className, "PLTWCException");
    EXPECT_TRUE(Exception_IsExceptionStruct(&value));

    PLObjectBase* prototype = value.obj->prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->className, "[[PLTWCException]]");
    EXPECT_EQ(prototype->prototype, nullptr);
    EXPECT_TRUE(prototype->IsExtensible());

    for (const char* name : {"message", "longMessage", "script", "line", "stacktrace"}) {
        const RValue* member = Member(e, name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(member->flags, 0u) << name;
    }
}

TEST_F(RuntimeErrorTest, LongMessageIsCutTo1023Characters) {
    const std::string longText(2000, 'm');
    PLTWCException e = Catch([&] { Error_Runtime("%s", longText.c_str()); });

    EXPECT_EQ(std::string(e.what()), longText.substr(0, 1023));
    EXPECT_EQ(StringMember(e, "message"), longText.substr(0, 1023));
}

TEST_F(RuntimeErrorTest, ReportIsCutTo32767Characters) {
    // The header counts towards the limit, so fewer than 32767 characters of this message fit in
    // the report. The check on its first nine characters shows that the cut falls at the end.
    const std::string hugeText(40000, 'r');
    PLTWCException e = Catch([&] { Error_ReportFatal(hugeText.c_str()); });

    // Error_ReportFatal takes the message as it is; only the report is bounded.
    EXPECT_EQ(StringMember(e, "message").size(), hugeText.size());
    const std::string report = StringMember(e, "longMessage");
    EXPECT_EQ(report.size(), 32767u);
    EXPECT_EQ(report.compare(0, 9, "ERROR in\n"), 0);
}

TEST_F(RuntimeErrorTest, NullMessageCountsAsEmpty) {
    PLTWCException e = Catch([] { Error_ReportFatal(nullptr); });
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(StringMember(e, "message"), "");
}

TEST_F(RuntimeErrorTest, ImageDecoderTextIsNotReadAsAFormat) {
    // The text holds conversions but no arguments come with it; used as a format, it would read
    // arguments that were never passed.
    PLTWCException e = Catch([] { ImageDecoder_RaiseError("Bogus marker length %d%s"); });
    EXPECT_STREQ(e.what(), "Bogus marker length %d%s");
}

TEST_F(RuntimeErrorTest, NativeCodeCatchesItAsScriptRuntimeError) {
    try {
        Error_Runtime("unable to convert string \"%s\" to number", "abc");
        FAIL() << "no exception";
    } catch (const ScriptRuntimeError& e) {
        // Catching by reference to the base type keeps the formatted text available through
        // what().
        EXPECT_STREQ(e.what(), "unable to convert string \"abc\" to number");
    }
}

TEST_F(RuntimeErrorTest, SuppressedErrorsMarkPendingAndReturn) {
    {
        // Both calls must return normally inside this scope. Its end lifts the suppression, so the
        // same function throws again below.
        ErrorSuppressionScope suppress;
        EXPECT_NO_THROW(Error_Runtime("quiet %d", 1));
        EXPECT_NO_THROW(ImageDecoder_RaiseError("quiet"));
        EXPECT_TRUE(g_ErrorPending);
    }
    EXPECT_FALSE(g_ErrorsSuppressed);
    EXPECT_THROW(Error_Runtime("loud"), PLTWCException);
}

TEST_F(RuntimeErrorTest, ReportFatalThrowsEvenWhileErrorsAreSuppressed) {
    ErrorSuppressionScope suppress;
    EXPECT_THROW(Error_ReportFatal("fatal"), PLTWCException);
    // A fatal report throws without marking an error as pending, unlike the suppressed calls in
    // the test above.
    EXPECT_FALSE(g_ErrorPending);
}

} // namespace
