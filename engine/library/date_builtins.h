// Date built-ins (the date_ names) and the calendar helpers behind them.
//
// A date value is a real counting days since 1899-12-30 00:00: the whole part is the day, the fraction
// the time of day (0.5 is noon); day 25569 is 1970-01-01. Seconds since 1970-01-01 00:00 relate to a
// date as
//   seconds -> date: (seconds + 0.5) / 86400 + 25569
//   date -> seconds: (date - 25569) * 86400, rounded down to whole seconds
//
// Calendar work follows the valid ranges of the time functions scripts have always relied on:
//   - breaking seconds down fails outside [0, 3001-01-19 07:59:59 UTC] in local time and outside
//     [1969-12-31 12:00:00, 3001-01-19 21:59:59] in UTC;
//   - turning a broken-down time back into seconds fails for years before 1969 or after 3002 (as
//     given, before normalisation) and when the normalised time lies outside the same ranges.
// A failed conversion makes each built-in return its documented default; date_create_datetime raises
// "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect".
//
// Local time follows the process time zone (TZ); the string forms use the user's default locale
// through a locale object, never by switching the process locale.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

// Local time (true, the start value) or UTC (false) for conversions; set by date_set_timezone.
extern bool Date_UseLocalTime;

// The date_ family, registered in this order (the function ids depend on it): date_current_datetime 0,
// date_create_datetime 6, date_valid_datetime 6, date_inc_year 2, date_inc_month 2, date_inc_week 2,
// date_inc_day 2, date_inc_hour 2, date_inc_minute 2, date_inc_second 2, date_get_year 1,
// date_get_month 1, date_get_week 1, date_get_day 1, date_get_hour 1, date_get_minute 1,
// date_get_second 1, date_get_weekday 1, date_get_day_of_year 1, date_get_hour_of_year 1,
// date_get_minute_of_year 1, date_get_second_of_year 1, date_year_span 2, date_month_span 2,
// date_week_span 2, date_day_span 2, date_hour_span 2, date_minute_span 2, date_second_span 2,
// date_compare_datetime 2, date_compare_date 2, date_compare_time 2, date_date_of 1, date_time_of 1,
// date_datetime_string 1, date_date_string 1, date_time_string 1, date_days_in_month 1,
// date_days_in_year 1, date_leap_year 1, date_is_today 1, date_set_timezone 1, date_get_timezone 0.
void Date_RegisterFunctions();

// The current time broken down in local time or UTC (by Date_UseLocalTime); false (and *out left
// alone) when it lies outside the valid range. The current_* built-in variables read it.
bool Date_NowTm(std::tm* out);

// The Gregorian rule: divisible by 4, except centuries not divisible by 400.
bool Date_IsLeapYear(int32_t year);

// Seconds from January 1 00:00 of the year to the given day (1-based, counted on from the start of
// the month) and time: ((day + D - 1) * 24 + hour) * 3600 + minute * 60 + second, D being the days of
// months 1 .. month - 1 (leap-aware). 0 for a negative year.
int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second);

// True for a day of a month 1..12 of a year 1970 or later.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);

// A date from seconds since 1970, and back (rounded down; NaN and dates beyond the 64-bit range give
// INT64_MIN, which no conversion accepts).
double Date_FromSeconds(int64_t seconds);
int64_t Date_ToSeconds(double date);
