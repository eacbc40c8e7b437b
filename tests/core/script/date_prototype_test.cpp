// Date objects of the object runtime: UTC, parse and toISOString with their quirks, construction,
// the getters and setters in UTC and in local time (under a fixed TZ setting), and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/date_prototype.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Str;

RValue Num(double d) { return RValue_MakeReal(d); }

// The C library's local time zone set for the scope (POSIX TZ text), restored afterwards.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        const char* was = std::getenv("TZ");
        m_had = was != nullptr;
        if (m_had) m_was = was;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_had) setenv("TZ", m_was.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_was;
};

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
    TimeZone utc("UTC0");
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
    // Called without new: the text of the current time.
    EXPECT_EQ(jsrt::Outcome(JS_DateFunction, {Num(0)}), "Thu Jan 01 1970 00:00:00 GMT+0000");
    EXPECT_EQ(Method(now, "toJSON"), "ReferenceError: unimplemented function");
    EXPECT_EQ(Method(JS_GetStandardPrototype(StandardPrototype::Date), "getTime"), "TypeError: NoMessage");
}

// 2020-02-29 01:02:03.004 UTC, a Saturday; in New York (UTC-5 in winter) still Friday the 28th.
constexpr double kLeapDay = 1582938123004;

TEST_F(DatePrototype, GettersInUTCAndLocalTime) {
    TimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
    PLObjectBase* date = NewDate({Num(kLeapDay)});
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {"getTime", "real 1582938123004"}, {"valueOf", "real 1582938123004"},
        {"getUTCFullYear", "real 2020"},  {"getFullYear", "real 2020"},
        {"getUTCMonth", "real 1"},        {"getMonth", "real 1"},
        {"getUTCDate", "real 29"},        {"getDate", "real 28"},
        {"getUTCDay", "real 6"},          {"getDay", "real 5"},
        {"getUTCHours", "real 1"},        {"getHours", "real 20"},
        {"getUTCMinutes", "real 2"},      {"getMinutes", "real 2"},
        {"getUTCSeconds", "real 3"},      {"getSeconds", "real 3"},
        {"getUTCMilliseconds", "real 4"}, {"getMilliseconds", "real 4"},
        {"getTimezoneOffset", "real 300"},
        {"toString", "Fri Feb 28 2020 20:02:03 GMT-0500"},
        {"toDateString", "Fri Feb 28 2020"},
        {"toTimeString", "20:02:03 GMT-0500"},
        {"toLocaleString", "Fri Feb 28 2020 20:02:03 GMT-0500"},
        {"toUTCString", "Sat, 29 Feb 2020 01:02:03 GMT"},
    };
    for (const auto& row : rows) EXPECT_EQ(Method(date, row.name), row.expected) << row.name;
    // Summer time: four hours behind.
    EXPECT_EQ(Method(NewDate({Num(1593864000000)}), "getTimezoneOffset"), "real 240");
    EXPECT_EQ(Method(NewDate({Num(1593864000000)}), "getHours"), "real 8");
    // An invalid date.
    PLObjectBase* invalid = NewDate({Num(NAN)});
    EXPECT_EQ(Method(invalid, "getFullYear"), "real NaN");
    EXPECT_EQ(Method(invalid, "toString"), "Invalid Date");
    // Far beyond the range of time values: no calendar fields and no time zone.
    PLObjectBase* far = NewDate({Num(8e245)});
    EXPECT_EQ(Method(far, "getFullYear"), "real NaN");
    EXPECT_EQ(Method(far, "getTimezoneOffset"), "real 0");
}

TEST_F(DatePrototype, SettersInUTCAndLocalTime) {
    TimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
    const struct {
        double start;
        const char* name;
        std::vector<RValue> args;
        const char* expected; // the new time value as ISO text
    } rows[] = {
        {kLeapDay, "setUTCMilliseconds", {Num(999)}, "2020-02-29T01:02:03.999Z"},
        {kLeapDay, "setUTCSeconds", {Num(59), Num(1)}, "2020-02-29T01:02:59.001Z"},
        {kLeapDay, "setUTCMinutes", {Num(61)}, "2020-02-29T02:01:03.004Z"},
        {kLeapDay, "setUTCHours", {Num(23), Num(0), Num(0), Num(0)}, "2020-02-29T23:00:00.000Z"},
        {kLeapDay, "setUTCDate", {Num(1)}, "2020-02-01T01:02:03.004Z"},
        {kLeapDay, "setUTCMonth", {Num(13), Num(2)}, "2021-02-02T01:02:03.004Z"},
        {kLeapDay, "setUTCFullYear", {Num(2021)}, "2021-03-01T01:02:03.004Z"},
        {kLeapDay, "setTime", {Num(0)}, "1970-01-01T00:00:00.000Z"},
        // Local setters work on New York's wall clock (Friday the 28th, 20:02).
        {kLeapDay, "setHours", {Num(22)}, "2020-02-29T03:02:03.004Z"},
        {kLeapDay, "setDate", {Num(1)}, "2020-02-02T01:02:03.004Z"},
        {kLeapDay, "setMonth", {Num(6)}, "2020-07-29T00:02:03.004Z"}, // into summer time
        {kLeapDay, "setFullYear", {Num(2019), Num(0), Num(15)}, "2019-01-16T01:02:03.004Z"},
        {kLeapDay, "setMinutes", {Num(30), Num(0)}, "2020-02-29T01:30:00.004Z"},
        {kLeapDay, "setSeconds", {Num(10)}, "2020-02-29T01:02:10.004Z"},
        {kLeapDay, "setMilliseconds", {Num(0)}, "2020-02-29T01:02:03.000Z"},
        // setFullYear starts an invalid date from time value 0.
        {NAN, "setUTCFullYear", {Num(2000)}, "2000-01-01T00:00:00.000Z"},
    };
    for (const auto& row : rows) {
        PLObjectBase* date = NewDate({Num(row.start)});
        Method(date, row.name, row.args);
        EXPECT_EQ(Method(date, "toISOString"), row.expected) << row.name;
    }
    // Other setters leave an invalid date invalid; a missing argument makes it invalid.
    PLObjectBase* invalid = NewDate({Num(NAN)});
    EXPECT_EQ(Method(invalid, "setHours", {Num(1)}), "real NaN");
    PLObjectBase* date = NewDate({Num(kLeapDay)});
    EXPECT_EQ(Method(date, "setUTCHours"), "real NaN");
    EXPECT_EQ(Method(date, "getTime"), "real NaN");
    EXPECT_EQ(Method(NewDate({Num(0)}), "setTime", {Num(9e15)}), "real NaN");
}

} // namespace
