/*
 * Turns date values into calendar fields and back for scripts, and registers the handlers that do
 * so. A date argument becomes whole seconds since 1970, is range-checked and broken down into a
 * std::tm; a handler then reads fields from it, or changes one and builds seconds and a date
 * again. Spans and comparisons skip that path and work on the reals themselves. The zone flag is
 * the one piece of shared state: it chooses how a date is broken down or created, while the value
 * itself counts UTC time, so switching the zone changes no stored date.
 */
#include "engine/library/date_builtins.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

// Read at each conversion, so a change takes effect with the next call. IncrementDate ignores it
// and passes false for local.
bool Date_UseLocalTime = true;

namespace {

constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Valid ranges of broken-down conversions, in seconds since 1970-01-01 00:00 UTC.
constexpr int64_t kLocalFirstSecond = 0;
constexpr int64_t kLocalLastSecond = 32536799999;  // 3001-01-19 07:59:59 UTC
constexpr int64_t kUtcFirstSecond = -43200;        // 1969-12-31 12:00:00
constexpr int64_t kUtcLastSecond = 32536850399;    // 3001-01-19 21:59:59
// These two are compared with tm_year, which counts from 1900, so they hold 69 and 1102.
constexpr int kFirstYearBack = 1969 - 1900;        // years since 1900 accepted going back to seconds
constexpr int kLastYearBack = 3002 - 1900;

// Slot 0 is a filler so that a month 1..12 can be the index. February is held as 28; DaysInMonth
// supplies the leap day.
constexpr int32_t kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr const char* kInvalidTime = "invalid time";

// Gives the handlers the one signature the built-in table takes. argc and args keep their names,
// so a handler that does not use them has to cast them to void.
#define DATE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// Both ends of each range are inclusive. The UTC range starts 12 hours before the local one and
// ends 14 hours after it, so a second can convert in UTC and fail in local time.
bool InRange(int64_t seconds, bool local) {
    return local ? (seconds >= kLocalFirstSecond && seconds <= kLocalLastSecond)
                 : (seconds >= kUtcFirstSecond && seconds <= kUtcLastSecond);
}

// Seconds to a broken-down time, local or UTC; false outside the valid range.
bool BreakDown(int64_t seconds, bool local, std::tm* out) {
    // The check comes before the library call, so a refused value leaves *out untouched. It also
    // stops the INT64_MIN that Date_ToSeconds gives for NaN.
    if (!InRange(seconds, local)) return false;
    const time_t t = static_cast<time_t>(seconds);
    return local ? localtime_r(&t, out) != nullptr : gmtime_r(&t, out) != nullptr;
}

// A broken-down time back to seconds (fields normalised), local (daylight saving decided by the zone)
// or UTC; false for years outside 1969..3002 as given and for results outside the valid range.
bool BuildUp(std::tm record, bool local, int64_t* seconds) {
    // Tests the year as given, before months or days carry into it: month 13 of 1969 passes here
    // and becomes January 1970, while month 13 of 1968 is refused although it would land in 1969.
    if (record.tm_year < kFirstYearBack || record.tm_year > kLastYearBack) return false;
    // mktime and timegm need not clear errno on success, so a value left by an earlier call would
    // make the valid second -1 look like a failure.
    errno = 0;
    time_t t;
    if (local) {
        // A negative flag makes mktime work out daylight saving for that day. A fixed 0 would move
        // summer times by an hour in zones that have it. The record is a copy, so the caller's
        // fields stay as they were.
        record.tm_isdst = -1;
        t = mktime(&record);
    } else {
        t = timegm(&record);
    }
    // -1 is also a real time (1969-12-31 23:59:59 UTC); only an error flag marks a failure.
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    // The year test alone lets through times that are too early: 1969-06-01 passes it but lies
    // millions of seconds before either range and is refused here.
    if (!InRange(static_cast<int64_t>(t), local)) return false;
    *seconds = static_cast<int64_t>(t);
    return true;
}

// Reads argument `index` as a date and breaks it down in the current zone setting.
bool ConvertArgument(RValue* args, int index, std::tm* out) {
    return BreakDown(Date_ToSeconds(Arg_GetReal(args, index)), Date_UseLocalTime, out);
}

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// Takes a month counted from 1, so callers holding a std::tm pass tm_mon + 1. A month outside
// 1..12 has 0 days, which also keeps the table index in bounds. February gives 29 for 2024 and 28
// for 2100.
int32_t DaysInMonth(int32_t month, int32_t year) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kDaysPerMonth[month];
}

int32_t YearOf(const std::tm& record) { return record.tm_year + 1900; }

// ---------------------------------------------------------------------------------------------------
// Creation and validity

DATE_BUILTIN(F_DateCurrentDatetime) {
    (void)argc;
    (void)args;
    // The clock's seconds go in without a zone step, because a date value counts UTC time; local
    // time appears only when the value is broken down.
    SetReal(result, Date_FromSeconds(static_cast<int64_t>(std::time(nullptr))));
}

DATE_BUILTIN(F_DateCreateDatetime) {
    (void)argc;
    // Held in 64 bits so that subtracting 1900 cannot overflow for a year near INT32_MIN. A year
    // up to 1968 then fails the year test in BuildUp and raises the error below.
    const int64_t year = Arg_GetInt32(args, 0);
    std::tm record{};
    record.tm_year = static_cast<int>(year - 1900 > 0 ? year - 1900 : 0); // years before 1900 read as 1900
    // Months past 12 or below 1 are normalised by the conversion; a month index that an int cannot
    // hold (that of the month INT32_MIN) names no date.
    const int64_t month = Arg_GetInt32(args, 1);
    if (month - 1 < INT_MIN) {
        Error_Runtime("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    // tm_mon counts from 0, so month 13 of 2020 is stored as 12 and normalises to January 2021. In
    // the same way day 0 means the last day of the month before, and hour 24 is midnight of the
    // next day.
    record.tm_mon = static_cast<int>(month - 1);
    record.tm_mday = Arg_GetInt32(args, 2);
    record.tm_hour = Arg_GetInt32(args, 3);
    record.tm_min = Arg_GetInt32(args, 4);
    record.tm_sec = Arg_GetInt32(args, 5);
    record.tm_isdst = -1;
    int64_t seconds = 0;
    // The fields are read as local or UTC time by the zone flag, so the same six numbers give
    // different date values under the two settings. On failure the result is not written here.
    if (!BuildUp(record, Date_UseLocalTime, &seconds)) {
        Error_Runtime("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, Date_FromSeconds(seconds));
}

DATE_BUILTIN(F_DateValidDatetime) {
    (void)argc;
    const int32_t year = Arg_GetInt32(args, 0);
    const int32_t month = Arg_GetInt32(args, 1);
    const int32_t day = Arg_GetInt32(args, 2);
    const int32_t hour = Arg_GetInt32(args, 3);
    const int32_t minute = Arg_GetInt32(args, 4);
    const int32_t second = Arg_GetInt32(args, 5);
    // Nothing is normalised here, unlike in date_create_datetime: April 31 or hour 24 is simply
    // not valid. The time fields have inclusive limits, so second 60 is refused.
    const bool valid = Date_IsValidDate(day, month, year) && hour >= 0 && hour <= 23 && minute >= 0 &&
                       minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------------
// Arithmetic: always in UTC, through the normalising inverse (January 31 + 1 month is March 2 or 3).

enum class DateField { Year, Month, Day, Hour, Minute, Second };

// Adds n units to one field and lets timegm carry the excess: November 2021 plus 3 months stores
// tm_mon 10 + 3 = 13, which becomes February 2022. The date is first cut to whole seconds, so any
// fraction of a second is lost. A date that does not convert, or a result out of range, gives -1.
void IncrementDate(RValue& result, RValue* args, DateField field, int64_t factor) {
    std::tm record{};
    // Widened before multiplying, because a large week count times 7 does not fit in 32 bits.
    const int64_t n = static_cast<int64_t>(Arg_GetInt32(args, 1)) * factor;
    if (!BreakDown(Date_ToSeconds(Arg_GetReal(args, 0)), false, &record)) {
        SetReal(result, -1.0);
        return;
    }
    int* target = nullptr;
    switch (field) {
    case DateField::Year: target = &record.tm_year; break;
    case DateField::Month: target = &record.tm_mon; break;
    case DateField::Day: target = &record.tm_mday; break;
    case DateField::Hour: target = &record.tm_hour; break;
    case DateField::Minute: target = &record.tm_min; break;
    case DateField::Second: target = &record.tm_sec; break;
    }
    // Summed in 64 bits and checked before going back into the int field. For example, hour 23
    // plus 2147483647 hours would overflow an int, and gives -1 instead.
    const int64_t sum = static_cast<int64_t>(*target) + n;
    int64_t seconds = 0;
    if (sum < INT_MIN || sum > INT_MAX) {
        SetReal(result, -1.0);
        return;
    }
    *target = static_cast<int>(sum);
    // Must use the same UTC setting as the BreakDown above; mixing the two would shift the result
    // by the zone's offset.
    if (!BuildUp(record, false, &seconds)) {
        SetReal(result, -1.0);
        return;
    }
    SetReal(result, Date_FromSeconds(seconds));
}

DATE_BUILTIN(F_DateIncYear) { (void)argc; IncrementDate(result, args, DateField::Year, 1); }
DATE_BUILTIN(F_DateIncMonth) { (void)argc; IncrementDate(result, args, DateField::Month, 1); }
// std::tm has no field to add weeks to, so a week is 7 days added to the day field.
DATE_BUILTIN(F_DateIncWeek) { (void)argc; IncrementDate(result, args, DateField::Day, 7); }
DATE_BUILTIN(F_DateIncDay) { (void)argc; IncrementDate(result, args, DateField::Day, 1); }
DATE_BUILTIN(F_DateIncHour) { (void)argc; IncrementDate(result, args, DateField::Hour, 1); }
DATE_BUILTIN(F_DateIncMinute) { (void)argc; IncrementDate(result, args, DateField::Minute, 1); }
DATE_BUILTIN(F_DateIncSecond) { (void)argc; IncrementDate(result, args, DateField::Second, 1); }

// ---------------------------------------------------------------------------------------------------
// Fields

// Sets the result to read(record) of the converted date, or to the default when it does not convert.
template <typename Read>
void GetField(RValue& result, RValue* args, double fallback, Read read) {
    // read runs only when the conversion succeeded, so the handlers' lambdas never see the zeroed
    // record. The fallback is the caller's choice: -1 for plain fields, 0 for places within the
    // year and 365 for the length of a year.
    std::tm record{};
    SetReal(result, ConvertArgument(args, 0, &record) ? static_cast<double>(read(record)) : fallback);
}

DATE_BUILTIN(F_DateGetYear) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return YearOf(r); }); }
DATE_BUILTIN(F_DateGetMonth) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_mon + 1; }); }
DATE_BUILTIN(F_DateGetDay) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_mday; }); }
DATE_BUILTIN(F_DateGetHour) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_hour; }); }
DATE_BUILTIN(F_DateGetMinute) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_min; }); }
DATE_BUILTIN(F_DateGetSecond) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_sec; }); }
// tm_wday counts from Sunday, so the result runs from 0 for Sunday to 6 for Saturday.
DATE_BUILTIN(F_DateGetWeekday) { (void)argc; GetField(result, args, -1, [](const std::tm& r) { return r.tm_wday; }); }

// Day of year counted from 1.
int64_t DayOfYear(const std::tm& r) {
    // Passing the day plus 1 makes the count start at 1, and the division drops the time of day.
    // February 1 gives (2 + 31 - 1) = 32 whole days, so it is day 32.
    return Date_SecondsOfYear(YearOf(r), r.tm_mon + 1, r.tm_mday + 1, r.tm_hour, r.tm_min, r.tm_sec) / 86400;
}

// Seconds since January 1 00:00.
int64_t SecondOfYear(const std::tm& r) {
    // Counts from 0, unlike DayOfYear: January 1 00:00 gives 0. The hour and minute counts divide
    // this value, so January 2 03:00 is hour 27.
    return Date_SecondsOfYear(YearOf(r), r.tm_mon + 1, r.tm_mday, r.tm_hour, r.tm_min, r.tm_sec);
}

DATE_BUILTIN(F_DateGetWeek) {
    (void)argc;
    // Weeks are blocks of the day number, not calendar weeks: days 1 to 6 give 0, day 7 gives 1
    // and day 365 gives 52.
    GetField(result, args, -1, [](const std::tm& r) { return std::floor(static_cast<double>(DayOfYear(r)) / 7.0); });
}
DATE_BUILTIN(F_DateGetDayOfYear) { (void)argc; GetField(result, args, 0, DayOfYear); }
DATE_BUILTIN(F_DateGetHourOfYear) { (void)argc; GetField(result, args, 0, [](const std::tm& r) { return SecondOfYear(r) / 3600; }); }
DATE_BUILTIN(F_DateGetMinuteOfYear) { (void)argc; GetField(result, args, 0, [](const std::tm& r) { return SecondOfYear(r) / 60; }); }
DATE_BUILTIN(F_DateGetSecondOfYear) { (void)argc; GetField(result, args, 0, SecondOfYear); }

DATE_BUILTIN(F_DateDaysInMonth) {
    (void)argc;
    GetField(result, args, 0, [](const std::tm& r) { return DaysInMonth(r.tm_mon + 1, YearOf(r)); });
}
DATE_BUILTIN(F_DateDaysInYear) {
    (void)argc;
    GetField(result, args, 365, [](const std::tm& r) { return Date_IsLeapYear(YearOf(r)) ? 366 : 365; });
}
DATE_BUILTIN(F_DateLeapYear) {
    (void)argc;
    GetField(result, args, 0, [](const std::tm& r) { return Date_IsLeapYear(YearOf(r)) ? 1 : 0; });
}

DATE_BUILTIN(F_DateIsToday) {
    (void)argc;
    std::tm date{};
    std::tm now{};
    // Both records are broken down with the same zone setting, so "today" follows the local or the
    // UTC day as chosen. The conversions come first in the chain, so a date that does not convert
    // gives 0 without comparing fields.
    const bool same = ConvertArgument(args, 0, &date) && Date_NowTm(&now) && date.tm_year == now.tm_year &&
                      date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
    SetReal(result, same ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------------
// Spans and comparisons: exact, no tolerance; spans never negative.

template <int kScale>
void Span(RValue& result, RValue* args, double divisor) {
    // Works on the difference of the raw reals, so no range limit applies and the order of the
    // arguments does not matter. kScale is the number of units in a day and divisor the number of
    // days in a unit: 1.5 days apart gives 1.5 * 24 / 1 = 36 hours, or 1.5 / 7 weeks. A month
    // counts as 365.25 / 12 = 30.4375 days.
    const double days = std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1));
    SetReal(result, days * kScale / divisor);
}

DATE_BUILTIN(F_DateYearSpan) { (void)argc; Span<1>(result, args, 365.25); }
DATE_BUILTIN(F_DateMonthSpan) { (void)argc; Span<1>(result, args, 30.4375); }
DATE_BUILTIN(F_DateWeekSpan) { (void)argc; Span<1>(result, args, 7.0); }
DATE_BUILTIN(F_DateDaySpan) { (void)argc; Span<1>(result, args, 1.0); }
DATE_BUILTIN(F_DateHourSpan) { (void)argc; Span<24>(result, args, 1.0); }
DATE_BUILTIN(F_DateMinuteSpan) { (void)argc; Span<1440>(result, args, 1.0); }
DATE_BUILTIN(F_DateSecondSpan) { (void)argc; Span<86400>(result, args, 1.0); }

// Gives 1 when a is the later one and -1 when it is the earlier. NaN equals nothing and is greater
// than nothing, so it gives -1 on either side.
double CompareResult(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }

// Cuts toward zero, so a date before day 0 has a negative time part: -1.25 gives -0.25.
double TimeOf(double date) { return date - std::trunc(date); }

DATE_BUILTIN(F_DateCompareDatetime) {
    (void)argc;
    SetReal(result, CompareResult(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}
DATE_BUILTIN(F_DateCompareDate) {
    (void)argc;
    SetReal(result, CompareResult(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}
DATE_BUILTIN(F_DateCompareTime) {
    (void)argc;
    SetReal(result, CompareResult(TimeOf(Arg_GetReal(args, 0)), TimeOf(Arg_GetReal(args, 1))));
}
DATE_BUILTIN(F_DateDateOf) {
    (void)argc;
    SetReal(result, Arg_GetInt32(args, 0));
}
DATE_BUILTIN(F_DateTimeOf) {
    (void)argc;
    SetReal(result, TimeOf(Arg_GetReal(args, 0)));
}

// ---------------------------------------------------------------------------------------------------
// Text forms in the user's locale

// Formats the record with strftime in the user's default locale (the C locale when the environment
// names none that exists); any length.
std::string FormatInUserLocale(const char* format, const std::tm& record) {
    // The empty name makes newlocale take the locale from the environment. The object is private
    // to this call, so it must be freed on the way out.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string text;
    if (!locale) return text;
    // strftime_l returns 0 both for a buffer that is too small and for a text that is really
    // empty. The buffer therefore grows through 1024, 4096, 16384 and 65536 bytes, and the last
    // size accepts whatever comes back, so the loop ends.
    for (size_t size = 1024; size <= 65536; size *= 4) {
        text.assign(size, '\0');
        const size_t length = strftime_l(text.data(), size, format, &record, locale);
        if (length > 0 || size >= 65536) {
            // Cuts off the unused zero bytes; length does not count the terminator.
            text.resize(length);
            break;
        }
    }
    freelocale(locale);
    return text;
}

// The three text built-ins differ only in the format: %c is the locale's date and time, %x its
// date and %X its time. The record follows the zone setting, and a date that does not convert
// gives a fixed text rather than a number.
void DateText(RValue& result, RValue* args, const char* format) {
    std::tm record{};
    if (!ConvertArgument(args, 0, &record)) {
        RValue_SetString(&result, kInvalidTime);
        return;
    }
    RValue_SetString(&result, FormatInUserLocale(format, record).c_str());
}

DATE_BUILTIN(F_DateDatetimeString) { (void)argc; DateText(result, args, "%c"); }
DATE_BUILTIN(F_DateDateString) { (void)argc; DateText(result, args, "%x"); }
DATE_BUILTIN(F_DateTimeString) { (void)argc; DateText(result, args, "%X"); }

// ---------------------------------------------------------------------------------------------------
// Zone setting

DATE_BUILTIN(F_DateSetTimezone) {
    (void)argc;
    // 0 chooses local time and any other value UTC; date_get_timezone reports UTC as 1, whatever
    // number was set.
    Date_UseLocalTime = Arg_GetInt32(args, 0) == 0;
    SetReal(result, 0.0);
}

DATE_BUILTIN(F_DateGetTimezone) {
    (void)argc;
    (void)args;
    SetReal(result, Date_UseLocalTime ? 0.0 : 1.0);
}

#undef DATE_BUILTIN

} // namespace

double Date_FromSeconds(int64_t seconds) {
    // The half second puts the value in the middle of its second. The real's rounding error, a few
    // millionths of a second at most within the valid ranges, then cannot push it into the second
    // before: second 1 is stored as 1.5 seconds and floors back to 1.
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

// Whole seconds at or before the date (the same as truncation from 1970 on): a date made from a
// second before 1970 reads back as that second, not the next one.
int64_t Date_ToSeconds(double date) {
    // floor has to come before the truncation, which cuts toward zero. Second -1 is stored as -0.5
    // seconds: floor gives -1, while truncation alone would give 0.
    return Real_TruncateToInt64(std::floor((date - kUnixEpochDay) * kSecondsPerDay));
}

bool Date_NowTm(std::tm* out) {
    // Breaks down into a local record first, so *out changes only on success even if the library
    // call fails partway.
    std::tm record{};
    if (!BreakDown(static_cast<int64_t>(std::time(nullptr)), Date_UseLocalTime, &record)) return false;
    *out = record;
    return true;
}

bool Date_IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second) {
    if (year < 0) return 0;
    int64_t days = 0;
    // Adds up the full months before the given one. A month above 12 adds no more than the twelve
    // real months.
    for (int32_t m = 1; m < month && m <= 12; ++m) days += DaysInMonth(m, year);
    // The casts keep the arithmetic in 64 bits. March 1 2023 00:00 gives (1 + 59 - 1) * 24 * 3600
    // = 5097600.
    return ((static_cast<int64_t>(day) + days - 1) * 24 + hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
}

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
    if (year < 0) return false;
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year) && year >= 1970;
}

// The last number is the argument count. The handlers read args by index without checking argc, so
// it must cover the highest index they use: date_create_datetime reads 0 to 5 and is registered
// with 6.
void Date_RegisterFunctions() {
    Code_Function_Add("date_current_datetime", F_DateCurrentDatetime, 0);
    Code_Function_Add("date_create_datetime", F_DateCreateDatetime, 6);
    Code_Function_Add("date_valid_datetime", F_DateValidDatetime, 6);
    Code_Function_Add("date_inc_year", F_DateIncYear, 2);
    Code_Function_Add("date_inc_month", F_DateIncMonth, 2);
    Code_Function_Add("date_inc_week", F_DateIncWeek, 2);
    Code_Function_Add("date_inc_day", F_DateIncDay, 2);
    Code_Function_Add("date_inc_hour", F_DateIncHour, 2);
    Code_Function_Add("date_inc_minute", F_DateIncMinute, 2);
    Code_Function_Add("date_inc_second", F_DateIncSecond, 2);
    Code_Function_Add("date_get_year", F_DateGetYear, 1);
    Code_Function_Add("date_get_month", F_DateGetMonth, 1);
    Code_Function_Add("date_get_week", F_DateGetWeek, 1);
    Code_Function_Add("date_get_day", F_DateGetDay, 1);
    Code_Function_Add("date_get_hour", F_DateGetHour, 1);
    Code_Function_Add("date_get_minute", F_DateGetMinute, 1);
    Code_Function_Add("date_get_second", F_DateGetSecond, 1);
    Code_Function_Add("date_get_weekday", F_DateGetWeekday, 1);
    Code_Function_Add("date_get_day_of_year", F_DateGetDayOfYear, 1);
    Code_Function_Add("date_get_hour_of_year", F_DateGetHourOfYear, 1);
    Code_Function_Add("date_get_minute_of_year", F_DateGetMinuteOfYear, 1);
    Code_Function_Add("date_get_second_of_year", F_DateGetSecondOfYear, 1);
    Code_Function_Add("date_year_span", F_DateYearSpan, 2);
    Code_Function_Add("date_month_span", F_DateMonthSpan, 2);
    Code_Function_Add("date_week_span", F_DateWeekSpan, 2);
    Code_Function_Add("date_day_span", F_DateDaySpan, 2);
    Code_Function_Add("date_hour_span", F_DateHourSpan, 2);
    Code_Function_Add("date_minute_span", F_DateMinuteSpan, 2);
    Code_Function_Add("date_second_span", F_DateSecondSpan, 2);
    Code_Function_Add("date_compare_datetime", F_DateCompareDatetime, 2);
    Code_Function_Add("date_compare_date", F_DateCompareDate, 2);
    Code_Function_Add("date_compare_time", F_DateCompareTime, 2);
    Code_Function_Add("date_date_of", F_DateDateOf, 1);
    Code_Function_Add("date_time_of", F_DateTimeOf, 1);
    Code_Function_Add("date_datetime_string", F_DateDatetimeString, 1);
    Code_Function_Add("date_date_string", F_DateDateString, 1);
    Code_Function_Add("date_time_string", F_DateTimeString, 1);
    Code_Function_Add("date_days_in_month", F_DateDaysInMonth, 1);
    Code_Function_Add("date_days_in_year", F_DateDaysInYear, 1);
    Code_Function_Add("date_leap_year", F_DateLeapYear, 1);
    Code_Function_Add("date_is_today", F_DateIsToday, 1);
    Code_Function_Add("date_set_timezone", F_DateSetTimezone, 1);
    Code_Function_Add("date_get_timezone", F_DateGetTimezone, 0);
}
