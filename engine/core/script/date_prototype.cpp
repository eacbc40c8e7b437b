/*
 * Turns calendar components and date text into a count of milliseconds since 1970, keeps that
 * count on Date objects and turns it back into calendar fields for printing. The arithmetic is in
 * doubles, so an invalid component travels as NaN through MakeDay, MakeTime and MakeDate up to the
 * stored time value. The constructor reuses the parsing and component routines, and
 * JS_NewDateObject wraps what they return. JS_InitDatePrototype has to run before dates are made,
 * because new objects take the prototype it registers.
 */
#include "engine/core/script/date_prototype.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script/utf16_string.h"

namespace {

constexpr const char kPrimitive[] = "[[PrimitiveValue]]";
constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMostTime = 8.64e15;

// ---------------------------------------------------------------------------------------------------
// Calendar arithmetic

double PositiveModulo(double a, double b) {
    // fmod takes the sign of a, so a negative remainder is shifted up by b: hour -1 modulo 24
    // becomes 23.
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

double Day(double t) { return std::floor(t / kMsPerDay); }

double DaysInYear(double y) {
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) != 0) return 366;
    return std::fmod(y, 400) == 0 ? 366 : 365;
}

// Days from 1970-01-01 to the first of January of y; the floors count the leap days in between.
// For 2000 this is 365 * 30 + 7 - 0 + 0 = 10957, and for 2001 it is 11315 + 8 - 1 + 1 = 11323, 366
// days later.
double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double TimeFromYear(double y) { return kMsPerDay * DayFromYear(y); }

// Counted up from 1970: time values before 1970 lie in 1970. Beyond the range of time values
// (100,000,000 days either side of 1970) there is no year: NaN.
double YearFromTime(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMostTime) return JS_NaN();
    // An estimate from the mean length of a year. For times from 1970 on, the two loops below move
    // it to the year that starts at or before t and whose successor starts after t.
    double y = 1970 + std::floor(t / (kMsPerDay * 365.2425));
    if (y < 1970) y = 1970;
    while (y > 1970 && TimeFromYear(y) > t) --y;
    while (TimeFromYear(y + 1) <= t) ++y;
    return y;
}

double DayWithinYear(double t) { return Day(t) - DayFromYear(YearFromTime(t)); }

// Days before the first of each month, and after its last, in a common year.
constexpr double kMonthStarts[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// month must lie from 0 to 12 and must not be NaN, because it indexes the table. From March (2) on
// a leap year adds one day, so March starts at day 60 instead of 59.
double MonthStart(double month, bool leap) { return kMonthStarts[static_cast<int>(month)] + (leap && month >= 2 ? 1 : 0); }

double MonthFromTime(double t) {
    if (std::isnan(YearFromTime(t))) return JS_NaN();
    const double d = DayWithinYear(t);
    const bool leap = DaysInYear(YearFromTime(t)) == 366;
    // Finds the last month that starts on or before day d. In a leap year d = 59 stays in February
    // (1), since March starts at 60; in a common year it is the first of March.
    int month = 0;
    while (month < 11 && d >= MonthStart(month + 1, leap)) ++month;
    return month;
}

double DateFromTime(double t) {
    // Checked first because MonthStart cannot index its table with a NaN month.
    if (std::isnan(YearFromTime(t))) return JS_NaN();
    const bool leap = DaysInYear(YearFromTime(t)) == 366;
    return DayWithinYear(t) - MonthStart(MonthFromTime(t), leap) + 1;
}

double MakeTime(double hour, double minute, double second, double ms) {
    if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) || !std::isfinite(ms)) return JS_NaN();
    return std::floor(hour) * kMsPerHour + std::floor(minute) * kMsPerMinute + std::floor(second) * kMsPerSecond +
           std::floor(ms);
}

double MakeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return JS_NaN();
    // Months outside 0 to 11 carry into the year: month 14 of 2020 becomes month 2 of 2021, and
    // month -1 becomes month 11 of the year before. The date needs no such step, as days simply
    // add up: date 0 is the last day of the previous month.
    const double y = std::floor(year) + std::floor(std::floor(month) / 12);
    const double m = PositiveModulo(std::floor(month), 12);
    if (std::fabs(y) > 1e8) return JS_NaN();
    return DayFromYear(y) + MonthStart(m, DaysInYear(y) == 366) + std::floor(date) - 1;
}

double MakeDate(double day, double time) {
    const double t = day * kMsPerDay + time;
    return std::isfinite(t) ? t : JS_NaN();
}

double CurrentTime() { return static_cast<double>(std::time(nullptr)) * kMsPerSecond; }

// The components of a time value, in the order the constructor and UTC take them.
enum Component { kYear, kMonth, kDate, kHours, kMinutes, kSeconds, kMilliseconds, kComponents };

double Join(const double parts[kComponents]) {
    return MakeDate(MakeDay(parts[kYear], parts[kMonth], parts[kDate]),
                    MakeTime(parts[kHours], parts[kMinutes], parts[kSeconds], parts[kMilliseconds]));
}

// The constructor's and UTC's components: year, month, date (default 1), hours, minutes, seconds and
// milliseconds (default 0); a year from 0 to 99 is in the 1900s.
double ComponentsTime(int argc, RValue* args) {
    // Only the year has no usable default, so a call without arguments gives NaN.
    double parts[kComponents] = {JS_NaN(), 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < argc && i < kComponents; ++i) parts[i] = Arg_GetReal(args, i);
    // A NaN year fails both comparisons and stays NaN; 95 becomes 1995, while 100 is kept.
    if (parts[kYear] >= 0 && parts[kYear] <= 99) parts[kYear] += 1900;
    return Join(parts);
}

// Converting a double outside the range of int is undefined in C++, so such values and NaN become
// 0.
int Int(double v) { return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0; }

// Parse's fixed-width digit fields.
struct ParseCursor {
    Utf8Cursor cursor;
    // Reads `count` digits into *field; false (the field unchanged) at the first non-digit.
    bool Digits(int count, double* field) {
        double value = 0;
        for (int i = 0; i < count; ++i) {
            // The character is consumed even when it is not a digit, so a caller that wants to try
            // something else must restore the cursor.
            const uint32_t c = cursor.Next();
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        *field = value;
        return true;
    }
    bool Is(uint32_t wanted) { return cursor.Next() == wanted; }
};

} // namespace

void JS_NewDateObject(RValue& result, double time) {
    result.Free();
    PLObjectBase* date = JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::Date), "Date");
    if (!date) return;
    date->flags |= kObjectFlagExtensible;
    date->AddReal(kPrimitive, time, 0);
}

void JS_DateNow(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, CurrentTime()); }

void JS_DateUTC(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const double t = ComponentsTime(argc, args);
    RValue_SetReal(&result, std::isfinite(t) && std::fabs(t) <= kMostTime ? std::floor(t) : JS_NaN());
}

void JS_DateParse(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
    ParseCursor p{{text ? text : "", text ? text : ""}};
    // month and day count from 1 here, as in the text; with these defaults, text that matches
    // nothing comes out as 1970-01-01.
    double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    double sign = 0, offsetHours = 0, offsetMinutes = 0;
    // The chain stops at the first mismatch, and Digits writes a field only when all its digits
    // are there. Thus 2020-05 keeps year 2020 and month 5 and leaves the rest at the defaults,
    // giving 1 May 2020.
    if (p.Digits(4, &year) && p.Is('-') && p.Digits(2, &month) && p.Is('-') && p.Digits(2, &day) && p.Is('T') &&
        p.Digits(2, &hours) && p.Is(':') && p.Digits(2, &minutes) && p.Is(':') && p.Digits(2, &seconds) && p.Is(':') &&
        p.Digits(3, &ms)) {
        const uint32_t c = p.cursor.Next();
        sign = c == '+' ? 1 : c == '-' ? -1 : 0;
        if (sign != 0 && p.Digits(2, &offsetHours)) {
            // The colon is optional: without one the cursor goes back, so +0530 and +05:30 both
            // read 5 hours and 30 minutes.
            Utf8Cursor afterHours = p.cursor;
            if (!p.Is(':')) p.cursor = afterHours;
            p.Digits(2, &offsetMinutes);
        } else {
            sign = 0;
        }
    }
    const double t = MakeDate(MakeDay(year, month - 1, day), MakeTime(hours, minutes, seconds, ms));
    RValue_SetReal(&result, t + sign * MakeTime(offsetHours, offsetMinutes, 0, 0));
}

void JS_DateConstruct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double t;
    if (argc == 0) {
        t = CurrentTime();
    } else if (argc == 1 && args[0].Kind() == VALUE_STRING) {
        HeldValue parsed;
        JS_DateParse(parsed.v, nullptr, nullptr, 1, args);
        t = parsed.v.real;
    } else if (argc == 1) {
        t = Arg_GetReal(args, 0);
    } else {
        t = std::floor(ComponentsTime(argc, args));
    }
    JS_NewDateObject(result, t);
}

void JS_DateFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    HeldValue date;
    JS_DateConstruct(date.v, self, other, argc, args);
    // Keeps the new date alive during the conversion, which looks up and calls methods of the
    // object.
    GCRootScope root(date.v.obj);
    HeldValue text;
    if (!JS_ToStringOrThrow(&text.v, &date.v, "NoMessage")) return;
    result.Free();
    text.MoveTo(&result);
}

void JS_DateToISOString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    RValue own = RValue_MakeUndefined();
    JS_DefaultGetOwnProperty(self, &own, kPrimitive);
    // An unset value means the object has no such own property. That holds for the Date prototype
    // too, which is made without one.
    if (!self || own.Kind() == VALUE_UNSET) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    double t = 0;
    JS_ToDouble(&t, &own);
    // A time value without a calendar date (NaN, or beyond the range) prints as zeros.
    if (std::isnan(YearFromTime(t))) t = JS_NaN();
    // With t NaN each field prints as 0, giving 0000-00-00T00:00:00.000Z.
    auto field = [t](double v) { return std::isnan(t) ? 0 : Int(v); };
    char text[1024];
    // For t = 90061001 the time is one day, 1 hour, 1 minute, 1 second and 1 ms after the start of
    // 1970, and the text is 1970-01-02T01:01:01.001Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", field(YearFromTime(t)), field(MonthFromTime(t) + 1),
                  field(DateFromTime(t)), field(PositiveModulo(std::floor(t / kMsPerHour), 24)),
                  field(PositiveModulo(std::floor(t / kMsPerMinute), 60)),
                  field(PositiveModulo(std::floor(t / kMsPerSecond), 60)), field(std::fmod(t, kMsPerSecond)));
    RValue_SetString(&result, text);
}

void JS_InitDatePrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "Date");
    if (!prototype) return;
    prototype->flags |= kObjectFlagExtensible;
    JS_SetStandardPrototype(StandardPrototype::Date, prototype);
    // Of the standard's methods only toISOString is built; every other one raises "unimplemented
    // function".
    const char* const unimplemented[] = {
        "toString",      "toDateString",       "toTimeString",    "toLocaleString",     "toLocaleDateString",
        "toLocaleTimeString", "valueOf",       "getTime",         "getFullYear",        "getUTCFullYear",
        "getMonth",      "getUTCMonth",        "getDate",         "getUTCDate",         "getDay",
        "getUTCDay",     "getHours",           "getUTCHours",     "getMinutes",         "getUTCMinutes",
        "getSeconds",    "getUTCSeconds",      "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset",
        "setTime",       "setMilliseconds",    "setUTCMilliseconds", "setSeconds",      "setUTCSeconds",
        "setMinutes",    "setUTCMinutes",      "setHours",        "setUTCHours",        "setDate",
        "setUTCDate",    "setMonth",           "setUTCMonth",     "setFullYear",        "setUTCFullYear",
        "toUTCString",
    };
    for (const char* name : unimplemented) Function_DefineMethod(prototype, name, JS_Unimplemented, 0);
    Function_DefineMethod(prototype, "toISOString", JS_DateToISOString, 0);
    Function_DefineMethod(prototype, "toJSON", JS_Unimplemented, 0);
    CScriptRef* constructor = Function_CreateConstructor(JS_DateFunction, JS_DateConstruct, 7, prototype, 0);
    if (!constructor) return;
    Function_DefineMethod(constructor, "now", JS_DateNow, 0, 0);
    Function_DefineMethod(constructor, "UTC", JS_DateUTC, 7, 0);
    Function_DefineMethod(constructor, "parse", JS_DateParse, 0, 0);
    // Without a global object the constructor gets no global name, but the registered prototype
    // still serves JS_NewDateObject.
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Date", constructor, 0);
}
