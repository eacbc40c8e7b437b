// Date objects of the object runtime: UTC, parse and toISOString with their quirks, construction, and
// the prototype's other methods, which are there but unimplemented.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/date_prototype.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/standard_prototypes.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Str;

RValue Num(double d) { return RValue_MakeReal(d); }

PLObjectBase* NewDate(std::vector<RValue> args) {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(JS_DateConstruct, result, std::move(args)), "");
    return result.obj;
}

// A Date prototype method called on a date: its result's text, or what it raised.
std::string Method(PLObjectBase* date, const char* name, std::vector<RValue> args = {}) {
    RValue method = RValue_MakeUndefined();
    JS_GetProperty(date, &method, name);
    if (method.Kind() != VALUE_OBJECT || method.obj->objectType != OBJECT_TYPE_METHOD) return std::string("no ") + name;
    return jsrt::Outcome(static_cast<CScriptRef*>(method.obj)->builtinFn, std::move(args), date);
}

class DatePrototype : public ::testing::Test {
  protected:
    jsrt::RuntimeOn runtime;
};

TEST_F(DatePrototype, UTCParseAndISOText) {
    const struct {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* expected;
    } rows[] = {
        {JS_DateUTC, {Num(2020), Num(1), Num(29)}, "real 1582934400000"},
        {JS_DateUTC, {Num(99), Num(0)}, "real 915148800000"},
        {JS_DateUTC, {Num(2020)}, "real 1577836800000"},
        {JS_DateUTC, {Num(2020), Num(0), Num(1), Num(1), Num(2), Num(3), Num(4.9)}, "real 1577840523004"},
        {JS_DateUTC, {Num(2020), Num(13)}, "real 1612137600000"},   // month 13: February of the next year
        {JS_DateUTC, {Num(2020), Num(-1)}, "real 1575158400000"},   // month -1: December before
        {JS_DateUTC, {Num(300000)}, "real NaN"},                   // beyond 8.64e15
        {JS_DateUTC, {}, "real NaN"},
        // parse: YYYY-MM-DDTHH:MM:SS:mmm with an offset that is added; it stops at the first mismatch.
        {JS_DateParse, {Str("2020-03-01T12:30:15:250+02:00")}, "real 1583073015250"},
        {JS_DateParse, {Str("2020-03-01T12:30:15:250-0130")}, "real 1583060415250"},
        {JS_DateParse, {Str("2020-03-01T12:30:15:250+0x")}, "real 1583065815250"},
        {JS_DateParse, {Str("2020-03-01T12:30:15.250Z")}, "real 1583065815000"},
        {JS_DateParse, {Str("2020-03")}, "real 1583020800000"},
        {JS_DateParse, {Str("2020-13")}, "real 1609459200000"},
        {JS_DateParse, {Str("")}, "real 0"},
        {JS_DateParse, {Str("March 1, 2020")}, "real 0"},
    };
    for (const auto& row : rows) EXPECT_EQ(jsrt::Outcome(row.fn, row.args), row.expected);

    const struct {
        double time;
        const char* expected;
    } iso[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1582934400000, "2020-02-29T00:00:00.000Z"},
        {1583065815250, "2020-03-01T12:30:15.250Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {4107542400000, "2100-03-01T00:00:00.000Z"}, // 2100 is no leap year
        {-86400000, "1970-01-00T00:00:00.000Z"},     // before 1970 the year stays 1970
        {1e300, "0000-00-00T00:00:00.000Z"},         // beyond the time values: no calendar fields
        {NAN, "0000-00-00T00:00:00.000Z"},
    };
    for (const auto& row : iso) EXPECT_EQ(Method(NewDate({Num(row.time)}), "toISOString"), row.expected);
    EXPECT_EQ(jsrt::Outcome(JS_DateToISOString, {}, JS_GetStandardPrototype(StandardPrototype::Date)), "RangeError: NoMessage");
}

TEST_F(DatePrototype, Construction) {
    const struct {
        std::vector<RValue> args;
        const char* expected;
    } rows[] = {
        {{Num(2020), Num(1), Num(29)}, "real 1582934400000"}, // components are UTC
        {{Num(99), Num(11), Num(31), Num(23)}, "real 946681200000"},
        {{Str("2020-03")}, "real 1583020800000"},
        {{Num(5.5)}, "real 5.5"},
    };
    for (const auto& row : rows) EXPECT_EQ(jsrt::Read(NewDate(row.args), "[[PrimitiveValue]]"), row.expected);

    PLObjectBase* now = NewDate({});
    EXPECT_EQ(now->prototype, JS_GetStandardPrototype(StandardPrototype::Date));
    const double nowTime = std::stod(jsrt::Read(now, "[[PrimitiveValue]]").substr(5));
    EXPECT_EQ(std::fmod(nowTime, 1000.0), 0.0);
    EXPECT_GE(nowTime, 1.7e12);
    // Called without new: the new date's text, which only an unimplemented method could give.
    EXPECT_EQ(jsrt::Outcome(JS_DateFunction, {Num(0)}), "ReferenceError: unimplemented function");
}

// Every method of the standard's Date prototype but toISOString is there and raises "unimplemented
// function", on a date as on anything else.
TEST_F(DatePrototype, TheOtherMethodsAreThereButUnimplemented) {
    PLObjectBase* prototype = JS_GetStandardPrototype(StandardPrototype::Date);
    PLObjectBase* date = NewDate({Num(1582934400000)});
    int unimplemented = 0;
    PropertyIterator walk(prototype, 0);
    walk.withHidden = true;
    for (RValue name; walk.Next(&name);) {
        const std::string text = RValue_GetCString(&name);
        RValue_FreeToUndefined(&name);
        if (text == "constructor" || text == "toISOString") continue;
        EXPECT_EQ(Method(date, text.c_str(), {Num(1)}), "ReferenceError: unimplemented function") << text;
        ++unimplemented;
    }
    // The standard's getters, setters and text forms, and toJSON.
    EXPECT_EQ(unimplemented, 42);
    for (const char* name : {"getTime", "valueOf", "setFullYear", "getTimezoneOffset", "toUTCString", "toJSON"})
        EXPECT_EQ(jsrt::Read(prototype, name), "object Function") << name;
    // The date is unchanged by all of it.
    EXPECT_EQ(Method(date, "toISOString"), "2020-02-29T00:00:00.000Z");
}

} // namespace
