/*
 * Follows a thrown script value from the C++ exception that carries it, through the current
 * exception of bytecode, to the unhandled-exception handler or the default report that ends the
 * process. The current exception and the installed handler are global, so the fixtures reset them
 * after each test and later tests can count on an empty start. Many checks are on exact reference
 * counts and therefore depend on the order of copies and releases. Cases that end the process run
 * as death tests, which install their handler inside the tested statement so that it exists only
 * in the child process.
 */
#include "engine/core/script/script_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/base/settings.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/gc.h"
#include "tests/core/collector_test_scope.h"

namespace {


// The returned value holds the string record's only reference, which is the base for the counts
// checked below. The caller releases it with Free.
RValue MakeString(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}

// Wraps a compiled function in an object that can be called. The value points straight at the new
// object, so tests recognise a handler by comparing obj.
RValue MethodValue(CompiledScriptFunction fn) {
    auto* ref = new CScriptRef();
    ref->compiledFn = fn;
    RValue v;
    v.obj = ref;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// ---------------------------------------------------------------------------------------------------
// Carrying values

TEST(PLTWCExceptionTest, CarriesACountedCopyOfAThrownValue) {
    RValue thrown = MakeString("thrown text");
    // Kept aside to read the count while holders come and go. It must not be used after the last
    // Free.
    RefString* record = thrown.str;
    {
        // The exception shares the record instead of copying the text: the count goes from 1 to 2,
        // and the copy made further down takes it to 3. Each scope that ends gives one back.
        PLTWCException e(thrown);
        EXPECT_STREQ(e.what(), "thrown text");
        EXPECT_EQ(e.Value().str, record);
        EXPECT_EQ(record->count, 2);
        {
            PLTWCException copy(e);
            EXPECT_EQ(record->count, 3);
            EXPECT_STREQ(copy.what(), "thrown text");
        }
        EXPECT_EQ(record->count, 2);
    }
    // Only the local value's reference is left, so the exception and its copy released exactly
    // what they took.
    EXPECT_EQ(record->count, 1);
    thrown.Free();
}

TEST(PLTWCExceptionTest, MessageOfOtherValuesIsEmpty) {
    RValue number;
    number.real = 4;
    number.flags = 0;
    number.kind = VALUE_REAL;
    PLTWCException e(number);
    // A value that isn't text gives an empty message and not null, so what() can be read whatever
    // was thrown.
    EXPECT_STREQ(e.what(), "");
    EXPECT_FALSE(Exception_IsExceptionStruct(&e.Value()));
}

TEST(PLTWCExceptionTest, StackTraceFromTextsKeepsTheirOrder) {
    // The null in the middle must become an empty entry. If it were dropped, "outer" would move to
    // index 1 and the length would be 2.
    const char* texts[] = {"inner (line 3)", nullptr, "outer"};
    PLTWCException e("m", "long", "inner", 3, texts, 3);
    EXPECT_STREQ(Exception_GetStringMember(&e.Value(), "script"), "inner");

    RValue* array = e.Value().obj->FindSlotByName("stacktrace");
    // These checks stop the test on failure, because the lines after them follow the pointer and
    // read the items.
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->Kind(), VALUE_ARRAY);
    ASSERT_EQ(array->arr->length, 3);
    EXPECT_STREQ(RValue_GetCString(&array->arr->items[0]), "inner (line 3)");
    EXPECT_STREQ(RValue_GetCString(&array->arr->items[1]), "");
    EXPECT_STREQ(RValue_GetCString(&array->arr->items[2]), "outer");
    // The struct holds the only reference.
    EXPECT_EQ(array->arr->count, 1);
}

// ---------------------------------------------------------------------------------------------------
// The current exception of bytecode

class CurrentExceptionTest : public testing::Test {
  protected:
    // Releases the value and lowers the flag, as either would otherwise carry over into the next
    // test of this process.
    void TearDown() override {
        RValue_FreeToUndefined(&CurrentException.value);
        CurrentException.inFlight = false;
    }
};

TEST_F(CurrentExceptionTest, ThrowReplacesAndReleasesThePreviousValue) {
    RValue first = MakeString("first");
    RValue second = MakeString("second");
    RefString* firstRecord = first.str;
    // With this extra reference the record has two holders, so it outlives whatever the throws
    // release and its count can still be read.
    firstRecord->count += 1; // keep the record alive to watch its count

    CurrentException_SetValue(&first);
    EXPECT_TRUE(CurrentException.inFlight);
    EXPECT_EQ(CurrentException.value.str, firstRecord);
    // Three holders: the local value, the extra reference and the current exception.
    EXPECT_EQ(firstRecord->count, 3);

    CurrentException_SetValue(&second);
    // The second throw gave back the current exception's reference, leaving the two that belong to
    // the test.
    EXPECT_EQ(firstRecord->count, 2);
    EXPECT_STREQ(RValue_GetCString(&CurrentException.value), "second");

    // Throwing the current exception again keeps it intact.
    CurrentException_SetValue(&CurrentException.value);
    EXPECT_STREQ(RValue_GetCString(&CurrentException.value), "second");
    // The local value and the current exception hold it, as before: throwing a value onto itself
    // neither adds a reference nor loses one.
    EXPECT_EQ(second.str->count, 2);

    // Free gives back the local reference and Unref the one added by hand, which together bring
    // the first record to zero.
    first.Free();
    firstRecord->Unref();
    second.Free();
}

// A thrown struct or array is the current exception until the catch block that reads it ends or the
// next throw releases it: collections in between keep it, also in a program where no bytecode ran
// (code that calls the throw built-in itself, as compiled scripts do).
TEST_F(CurrentExceptionTest, TheThrownObjectLivesThroughCollections) {
    // Runs the same steps for both kinds, which reach the current exception through different
    // payload fields.
    for (const bool array : {false, true}) {
        SCOPED_TRACE(array ? "an array" : "a struct");
        CollectorTestScope gc;
        RValue thrown;
        // Gives the value a defined state before either branch fills it.
        RValue_SetUndefinedRaw(&thrown);
        PLObjectBase* object = nullptr;
        if (array) {
            RefDynamicArrayOfRValue* made = Array_Create();
            // The value is put together by hand, so the reference that it stands for has to be
            // counted by hand as well.
            made->count = 1;
            thrown.arr = made;
            thrown.flags = 0;
            thrown.kind = VALUE_ARRAY;
            object = made;
        } else {
            object = RValue_NewStruct(&thrown);
        }
        CurrentException_SetValue(&thrown);
        // Drops the test's own reference, so that only the current exception can keep the object
        // alive through the collection.
        RValue_FreeToUndefined(&thrown);

        GC_CollectAll();
        EXPECT_TRUE(CollectorTestScope::Alive(object));
        // The array is checked through obj too, since the object pointer and the array pointer
        // share the payload.
        EXPECT_EQ(CurrentException.value.obj, object);

        // The next throw releases it (once).
        RValue next = MakeString("next");
        CurrentException_SetValue(&next);
        next.Free();
        RValue_FreeToUndefined(&CurrentException.value);
    }
}

// ---------------------------------------------------------------------------------------------------
// The unhandled-exception handler

RValue& ReturnsThree(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    // A result other than 0 and 1 can't be mistaken for the exit code of another path.
    RValue_SetReal(&result, 3);
    return result;
}

// Leaves the result as the caller prepared it.
RValue& ReturnsNothing(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    return result;
}

// Reports the message of the exception it gets, then returns 5.
RValue& ReportsTheMessage(PLObjectBase*, PLObjectBase*, RValue& result, int argc, RValue** args) {
    // Anything but exactly one argument prints "<nothing>", so a wrong call shows up in the output
    // instead of reading past the arguments.
    const char* message = argc == 1 ? Exception_GetStringMember(args[0], "message") : nullptr;
    // Written to standard error because that is the stream a death test matches.
    std::fprintf(stderr, "handler got: %s\n", message ? message : "<nothing>");
    RValue_SetReal(&result, 5);
    return result;
}

RValue& FailsItself(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    // Raises out of the handler, so the return after it serves only the signature.
    Error_Runtime("handler broke");
    return result;
}

class UnhandledHandlerTest : public testing::Test {
  protected:
    // Installing undefined removes the handler. The one it replaces is handed back and has to be
    // released here.
    void TearDown() override {
        RValue none = RValue_MakeUndefined();
        RValue previous;
        Exception_SetUnhandledHandler(&previous, &none);
        previous.Free();
    }
};

TEST_F(UnhandledHandlerTest, InstallingReturnsThePreviousHandler) {
    // Holds only because each test of this fixture removes its handler at the end.
    EXPECT_EQ(Exception_GetUnhandledHandler()->Kind(), VALUE_UNDEFINED);

    RValue first = MethodValue(ReturnsThree);
    RValue previous;
    Exception_SetUnhandledHandler(&previous, &first);
    EXPECT_EQ(previous.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Exception_GetUnhandledHandler()->obj, first.obj);

    RValue none = RValue_MakeUndefined();
    Exception_SetUnhandledHandler(&previous, &none);
    EXPECT_EQ(previous.Kind(), VALUE_OBJECT);
    // The very object that was installed comes back, not a copy of it.
    EXPECT_EQ(previous.obj, first.obj);
    EXPECT_EQ(Exception_GetUnhandledHandler()->Kind(), VALUE_UNDEFINED);
}

TEST_F(UnhandledHandlerTest, NonCallableIsRejectedAndTheHandlerStays) {
    RValue handler = MethodValue(ReturnsThree);
    RValue previous;
    Exception_SetUnhandledHandler(&previous, &handler);

    RValue text = MakeString("not a function");
    RValue struct_;
    RValue_NewStruct(&struct_);
    // One value is no object at all and the other is an object without a function, so both ways of
    // not being callable are covered.
    for (const RValue* bad : {static_cast<const RValue*>(&text), static_cast<const RValue*>(&struct_)}) {
        try {
            Exception_SetUnhandledHandler(&previous, bad);
            // Without this line the test would pass when nothing is raised.
            ADD_FAILURE() << "accepted a value that is not callable";
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), "argument needs to be callable");
        }
        // Checked after each rejected value: the argument must be refused before the old handler
        // is touched.
        EXPECT_EQ(Exception_GetUnhandledHandler()->obj, handler.obj);
    }
    text.Free();
}

// ---------------------------------------------------------------------------------------------------
// Ending the process (death tests)

class ExceptionUnhandledDeathTest : public UnhandledHandlerTest {
  protected:
    // In this style gtest starts the test program again for each death test instead of only
    // forking, so the child doesn't inherit threads or state from the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Called inside the tested statement, so the handler is set in the child and the parent's
    // stays undefined.
    static void InstallHandler(CompiledScriptFunction fn) {
        RValue handler = MethodValue(fn);
        RValue previous;
        Exception_SetUnhandledHandler(&previous, &handler);
    }

    // Raises a runtime error two scripts deep, then hands it over as the top-level catch does.
    static void FailTwoScriptsDeep() {
        try {
            ScriptStackFrameScope outer("gml_Script_outer", nullptr, -1);
            ScriptStackFrameScope inner("gml_Script_inner", nullptr, 3);
            // Both scopes are gone by the time the catch block runs, so the stack trace has to be
            // recorded as the error is raised.
            Error_Runtime("division by zero");
        } catch (const PLTWCException& e) {
            Exception_Unhandled(&e.Value());
        }
    }
};

// The report appears exactly once on standard error.
MATCHER_P(ContainsOnce, text, "") {
    const std::string s = arg;
    // The second search starts one character after the first match, so a repeat is found even if
    // it overlaps. Text that never appears fails too.
    size_t first = s.find(text);
    return first != std::string::npos && s.find(text, first + 1) == std::string::npos;
}

TEST_F(ExceptionUnhandledDeathTest, WithoutHandlerShowsTheReportOnceAndExitsWithOne) {
    const std::string rule(92, '#');
    // The message and the closing rule share a line, with no break between them. The frames follow
    // from the innermost outward.
    const std::string expected = rule +
                                 "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n"
                                 "division by zero" +
                                 rule + "\ngml_Script_inner (line 3)\ngml_Script_outer\n";
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            FailTwoScriptsDeep();
        },
        testing::ExitedWithCode(1), ContainsOnce(expected));
}

// A thrown string has no struct with a trace to show: its text and a line break are enough, and
// the exit code is still 1.
TEST_F(ExceptionUnhandledDeathTest, OtherValuesShowTheirText) {
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            RValue thrown = MakeString("custom failure");
            Exception_Unhandled(&thrown);
        },
        testing::ExitedWithCode(1), ContainsOnce("custom failure\n"));
}

// The missing "ERROR" shows that a handler replaces the default report and doesn't run in addition
// to it.
TEST_F(ExceptionUnhandledDeathTest, HandlerResultIsTheExitCode) {
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            InstallHandler(ReturnsThree);
            FailTwoScriptsDeep();
        },
        testing::ExitedWithCode(3), testing::Not(testing::HasSubstr("ERROR")));
}

// Code 5 shows that the handler ran to its end, and the printed line that its single argument had
// the original message.
TEST_F(ExceptionUnhandledDeathTest, HandlerGetsTheExceptionStruct) {
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            InstallHandler(ReportsTheMessage);
            FailTwoScriptsDeep();
        },
        testing::ExitedWithCode(5), ContainsOnce("handler got: division by zero\n"));
}

// Code 0 also tells this path from the default report, which exits with 1. The output is left
// open.
TEST_F(ExceptionUnhandledDeathTest, HandlerReturningNothingExitsWithTheIntegerOfUndefined) {
    // Undefined converts to 0 with errors suppressed.
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            InstallHandler(ReturnsNothing);
            FailTwoScriptsDeep();
        },
        testing::ExitedWithCode(0), testing::_);
}

// The handler's error is reported in place of the one it was given, and the failure doesn't start
// the handler again, as the text must appear just once.
TEST_F(ExceptionUnhandledDeathTest, HandlerThatFailsShowsItsOwnErrorAndExitsWithOne) {
    EXPECT_EXIT(
        {
            g_Settings.headless = true;
            InstallHandler(FailsItself);
            FailTwoScriptsDeep();
        },
        testing::ExitedWithCode(1), ContainsOnce("handler broke" + std::string(92, '#')));
}

} // namespace
