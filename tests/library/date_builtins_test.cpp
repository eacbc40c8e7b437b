/*
 * Calls the date functions by name through the built-in table and checks their numbers, texts and
 * error messages, then a few helpers directly. A date is a double counting days, with 25569 at the
 * start of 1970 in UTC; dates made from whole seconds carry an extra half second. Each fixture
 * test starts from an emptied table holding just the date family and from the local time setting.
 * Results hang on two pieces of process-wide state, the Date_UseLocalTime flag and the TZ
 * variable, so both are put back afterwards. One parameterised suite repeats the calendar checks
 * under several pairs of zone and setting.
 */
#include "engine/library/date_builtins.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Call;
using builtincall::Error;
using builtincall::Real;
using builtincall::Text;

// Creation reports this same text for dates that are too late as well as for those that are too
// early, so a match does not tell which end of the range was crossed.
constexpr const char* kConversionError = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
// Dates count days, so adding this moves a date by one second.
constexpr double kSecond = 1.0 / 86400.0;

// Sets an environment variable for a scope (unset when null) and restores it afterwards; TZ changes
// are applied with tzset.
class EnvScope {
public:
    // The old value is copied before Set runs, because the pointer from getenv may no longer hold
    // it once setenv has changed the variable.
    EnvScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_saved = old;
        Set(value);
    }
    // An empty m_saved means the variable did not exist, and the null passed on then unsets it.
    // Scopes on the same variable must end in reverse order, as nested locals do, or an inner
    // value would be left behind.
    ~EnvScope() { Set(m_saved ? m_saved->c_str() : nullptr); }
    // A copy would restore the variable a second time, perhaps in the middle of another scope.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    void Set(const char* value) {
        if (value) setenv(m_name.c_str(), value, 1);
        else unsetenv(m_name.c_str());
        // The C library may keep using the zone it read earlier until tzset is called, so changing
        // TZ alone might not reach the conversions. For other variables the call just reads the
        // same TZ again.
        tzset();
    }
    std::string m_name;
    // Optional rather than a plain string, so that a variable set to empty text is told apart from
    // one that was not set.
    std::optional<std::string> m_saved;
};

// A table holding the date family; local time selected at start and again afterwards.
class DateBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptying the table first puts the date family at index 0, which the registration test
        // relies on when it reads the entries from there.
        Code_Function_FreeAll();
        Date_RegisterFunctions();
        Date_UseLocalTime = true;
    }
    void TearDown() override {
        // The flag is a global that tests change through date_set_timezone; left on UTC it would
        // carry over into whatever runs next in the process.
        Date_UseLocalTime = true;
        Code_Function_FreeAll();
    }
    // The argument reads as "use UTC": 1 selects UTC and 0 local time, the opposite sense of
    // Date_UseLocalTime.
    static void UseUtc() { Call("date_set_timezone", {1}); }
    static void UseLocal() { Call("date_set_timezone", {0}); }
    // The fields are read in the current setting, so the same arguments give different dates in
    // UTC and in local time when the zone is not at UTC. Without a time of day the result is
    // midnight.
    static double Create(double y, double mo, double d, double h = 0, double mi = 0, double s = 0) {
        return Real("date_create_datetime", {y, mo, d, h, mi, s});
    }
    // year, month, day, hour, minute, second of a date in the current setting.
    static std::vector<double> Fields(double date) {
        std::vector<double> fields;
        for (const char* name : {"date_get_year", "date_get_month", "date_get_day", "date_get_hour",
                                 "date_get_minute", "date_get_second"})
            fields.push_back(Real(name, {date}));
        return fields;
    }
};

// The whole list is compared, so an added, missing or moved function fails here, as does a changed
// argument count.
TEST_F(DateBuiltins, RegistrationOrderAndArgumentCounts) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6},
        {"date_inc_year", 2}, {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2},
        {"date_inc_hour", 2}, {"date_inc_minute", 2}, {"date_inc_second", 2}, {"date_get_year", 1},
        {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1}, {"date_get_hour", 1},
        {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1}, {"date_get_day_of_year", 1},
        {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1},
        {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
        {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2},
        {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1},
        {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1},
        {"date_days_in_month", 1}, {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1},
        {"date_set_timezone", 1}, {"date_get_timezone", 0}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

// The calendar answers in UTC do not depend on the process zone; in local time under a zone at UTC
// they are the same.
class DateInZone : public DateBuiltins, public ::testing::WithParamInterface<std::pair<const char*, bool>> {
protected:
    void SetUp() override {
        DateBuiltins::SetUp();
        // Built in place because EnvScope cannot be copied, and here rather than as a plain member
        // value because the zone comes from the test parameter.
        m_zone.emplace("TZ", GetParam().first);
        if (GetParam().second) UseLocal();
        else UseUtc();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so the zone is back before the base fixture
        // finishes.
        m_zone.reset();
        DateBuiltins::TearDown();
    }
    std::optional<EnvScope> m_zone;
};

// Feb 29 2000 is day 60 of its year. The week is the day of the year divided by 7 and cut, 60 / 7
// = 8, and weekdays count from Sunday as 0, so this Tuesday gives 2. The hour count takes whole
// days already past, 31 + 28 = 59, then adds the 12 hours.
TEST_P(DateInZone, CreationAndFields) {
    const double leapDay = Create(2000, 2, 29, 12, 0, 0);
    EXPECT_NEAR(leapDay, 36585.500005787, 1e-9); // the half second of the conversion included
    EXPECT_EQ(Fields(leapDay), (std::vector<double>{2000, 2, 29, 12, 0, 0}));
    const struct {
        const char* name;
        double expected;
    } fields[] = {
        {"date_get_day_of_year", 60}, {"date_get_week", 8}, {"date_get_weekday", 2},
        {"date_get_hour_of_year", (31 + 28) * 24 + 12}, {"date_get_minute_of_year", ((31 + 28) * 24 + 12) * 60},
        {"date_get_second_of_year", ((31 + 28) * 24 + 12) * 3600}, {"date_days_in_month", 29},
        {"date_days_in_year", 366}, {"date_leap_year", 1},
    };
    for (const auto& f : fields) EXPECT_EQ(Real(f.name, {leapDay}), f.expected) << f.name;

    // Year-relative counts at the edges of the year and weeks.
    const struct {
        double y, m, d, h;
        double dayOfYear, week, hourOfYear;
    } edges[] = {
        {2021, 1, 1, 0, 1, 0, 0},      {2021, 1, 6, 23, 6, 0, 5 * 24 + 23}, {2021, 1, 7, 0, 7, 1, 6 * 24},
        {2021, 12, 31, 5, 365, 52, 364 * 24 + 5}, {2020, 12, 31, 0, 366, 52, 365 * 24},
    };
    for (const auto& e : edges) {
        const double date = Create(e.y, e.m, e.d, e.h);
        EXPECT_EQ(Real("date_get_day_of_year", {date}), e.dayOfYear) << e.y << "-" << e.m << "-" << e.d;
        EXPECT_EQ(Real("date_get_week", {date}), e.week) << e.y << "-" << e.m << "-" << e.d;
        EXPECT_EQ(Real("date_get_hour_of_year", {date}), e.hourOfYear) << e.y << "-" << e.m << "-" << e.d;
    }

    // 2100 divides by 4 and by 100 but not by 400, so it has 365 days and a February of 28.
    const struct {
        double y, m;
        double days, daysInYear, leap;
    } months[] = {{2100, 2, 28, 365, 0}, {2024, 2, 29, 366, 1}, {2021, 4, 30, 365, 0}, {2021, 12, 31, 365, 0}};
    for (const auto& m : months) {
        const double date = Create(m.y, m.m, 10);
        EXPECT_EQ(Real("date_days_in_month", {date}), m.days) << m.y << "-" << m.m;
        EXPECT_EQ(Real("date_days_in_year", {date}), m.daysInYear) << m.y;
        EXPECT_EQ(Real("date_leap_year", {date}), m.leap) << m.y;
    }

    // Out-of-range fields are normalised: month 13 is January of the next year.
    EXPECT_EQ(Fields(Create(2021, 13, 1)), (std::vector<double>{2022, 1, 1, 0, 0, 0}));
    // Each excess carries upwards: day 0 of March is Feb 28, hour 24 makes it March 1, 60 minutes
    // make one hour and 61 seconds one minute and one second.
    EXPECT_EQ(Fields(Create(2021, 3, 0, 24, 60, 61)), (std::vector<double>{2021, 3, 1, 1, 1, 1}));
}

// Month and year steps change the field first and then normalise what is left, without clamping to
// the end of the month: Jan 31 2021 plus one month is Feb 31, which becomes March 3, or March 2 in
// leap year 2020. A step back and forth therefore need not return to the start.
TEST_P(DateInZone, Increments) {
    const struct {
        const char* name;
        std::vector<double> from;
        double n;
        std::vector<double> to;
    } cases[] = {
        {"date_inc_month", {2021, 1, 31}, 1, {2021, 3, 3, 0, 0, 0}},
        {"date_inc_month", {2020, 1, 31}, 1, {2020, 3, 2, 0, 0, 0}},
        {"date_inc_month", {2021, 3, 31}, -1, {2021, 3, 3, 0, 0, 0}},
        {"date_inc_month", {2021, 11, 15}, 14, {2023, 1, 15, 0, 0, 0}},
        {"date_inc_year", {2020, 2, 29}, 1, {2021, 3, 1, 0, 0, 0}},
        {"date_inc_year", {2020, 2, 29}, -4, {2016, 2, 29, 0, 0, 0}},
        {"date_inc_week", {2021, 12, 28}, 1, {2022, 1, 4, 0, 0, 0}},
        {"date_inc_day", {2020, 2, 28}, 1, {2020, 2, 29, 0, 0, 0}},
        {"date_inc_day", {2021, 1, 1}, 365, {2022, 1, 1, 0, 0, 0}},
        {"date_inc_hour", {2021, 1, 1}, -25, {2020, 12, 30, 23, 0, 0}},
        {"date_inc_minute", {2021, 1, 1}, 1441, {2021, 1, 2, 0, 1, 0}},
        {"date_inc_second", {2021, 1, 1}, -1, {2020, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        const double from = Create(c.from[0], c.from[1], c.from[2]);
        EXPECT_EQ(Fields(Real(c.name, {from, c.n})), c.to) << c.name << " " << c.from[0] << "-" << c.from[1]
                                                               << "-" << c.from[2] << " by " << c.n;
    }
    // Results or sources outside the range, or beyond int, give -1.
    const double start = Create(2021, 6, 1);
    // From 2021 the year steps land in 4021 and 1961, on either side of the range. The large
    // counts overflow int or fall far outside it, and must give -1 rather than a wrapped date.
    for (auto [name, n] : {std::pair{"date_inc_year", 2000.0}, std::pair{"date_inc_year", -60.0},
                           std::pair{"date_inc_day", 2147483647.0}, std::pair{"date_inc_week", -2147483647.0},
                           std::pair{"date_inc_minute", 2147483647.0}}) {
        EXPECT_EQ(Real(name, {start, n}), -1) << name << " " << n;
    }
    EXPECT_EQ(Real("date_inc_day", {std::numeric_limits<double>::quiet_NaN(), 1}), -1);
    // Day 1000 lies decades before 1970, so the source itself is refused, whatever the step.
    EXPECT_EQ(Real("date_inc_day", {1000, 1}), -1);
}

// Creation raises an error for a date it cannot convert, while reading or stepping such a date
// gives -1; callers must look for failure in different places.
TEST_P(DateInZone, CreationErrorsAndUpperEdge) {
    // Years before 1900 read as 1900, which no conversion takes.
    EXPECT_EQ(Error("date_create_datetime", {1850, 6, 1, 0, 0, 0}), kConversionError);
    EXPECT_EQ(Error("date_create_datetime", {1968, 12, 31, 0, 0, 0}), kConversionError);
    EXPECT_EQ(Error("date_create_datetime", {3003, 1, 1, 0, 0, 0}), kConversionError);
    EXPECT_EQ(Error("date_create_datetime", {3002, 1, 1, 0, 0, 0}), kConversionError); // beyond the range
    EXPECT_EQ(Error("date_create_datetime", {-2147483647.0 - 1, 1, 1, 0, 0, 0}), kConversionError);
    // The month alone would carry the date on by nearly 179 million years.
    EXPECT_EQ(Error("date_create_datetime", {2021, 2147483647.0, 1, 0, 0, 0}), kConversionError);
    // Month INT32_MIN: its index cannot be formed.
    EXPECT_EQ(Error("date_create_datetime", {2021, -2147483647.0 - 1, 1, 0, 0, 0}), kConversionError);
    // The last second: 07:59:59 UTC in local time, 21:59:59 in UTC (here local time is UTC).
    const double lastHour = GetParam().second ? 7 : 21;
    const double last = Create(3001, 1, 19, lastHour, 59, 59);
    EXPECT_EQ(Fields(last), (std::vector<double>{3001, 1, 19, lastHour, 59, 59}));
    // The created date sits half a second into its second, so one more second lands in the middle
    // of the first second past the range.
    EXPECT_EQ(Real("date_get_year", {last + kSecond}), -1);
    EXPECT_EQ(Error("date_create_datetime", {3001, 1, 19, lastHour + 1, 0, 0}), kConversionError);
}

// In a POSIX TZ value the sign is reversed, so JST-9 is nine hours ahead of UTC. Local time is
// paired with the UTC zone alone, since the expected fields are the same for all pairs.
INSTANTIATE_TEST_SUITE_P(Zones, DateInZone,
                         ::testing::Values(std::pair{"UTC0", false}, std::pair{"JST-9", false},
                                           std::pair{"UTC0", true}),
                         [](const auto& info) {
                             // Suffixes must be unique and made of letters, digits or underscores,
                             // so they are built from the pair: UtcInUtc, UtcInJst and LocalInUtc.
                             return std::string(info.param.second ? "Local" : "Utc") +
                                    (info.param.first[0] == 'J' ? "InJst" : "InUtc");
                         });

// The zone is nine hours off on purpose: a stray local conversion would shift both edges of the
// UTC range.
TEST_F(DateBuiltins, UtcRangeReachesBackHalfADayAndForwardTo3001) {
    EnvScope zone("TZ", "JST-9");
    UseUtc();
    const double lastUtc = Create(3001, 1, 19, 21, 59, 59);
    EXPECT_EQ(Fields(lastUtc), (std::vector<double>{3001, 1, 19, 21, 59, 59}));
    EXPECT_EQ(Real("date_get_year", {lastUtc + kSecond}), -1);
    EXPECT_EQ(Error("date_create_datetime", {3001, 1, 19, 22, 0, 0}), kConversionError);

    // One second before 1970 is a real time, not a failure.
    const double beforeEpoch = Create(1969, 12, 31, 23, 59, 59);
    // Second -1 plus the half second is -0.5. Doubles of this size lie about 3.6e-12 apart, so the
    // tolerance accepts the exact value alone.
    EXPECT_NEAR(beforeEpoch, 25569 - 0.5 * kSecond, 1e-12);
    EXPECT_EQ(Fields(beforeEpoch), (std::vector<double>{1969, 12, 31, 23, 59, 59}));
    EXPECT_EQ(Fields(Create(1969, 12, 31, 12, 0, 0)), (std::vector<double>{1969, 12, 31, 12, 0, 0}));
    EXPECT_EQ(Error("date_create_datetime", {1969, 12, 31, 11, 59, 59}), kConversionError);
    // The range starts at 25568.5, noon on Dec 31 1969, so this date is just outside.
    EXPECT_EQ(Real("date_get_year", {25568.49}), -1);
    // Unlike the year, the day of the year answers 0 when the date cannot be converted.
    EXPECT_EQ(Real("date_get_day_of_year", {25568.49}), 0);
}

TEST_F(DateBuiltins, DatesAroundTheEpochKeepTheirYear) {
    EnvScope zone("TZ", "UTC0");
    for (bool local : {false, true}) {
        if (local) UseLocal();
        else UseUtc();
        for (int64_t second : {0, 1, 2, 5, 8, 59}) {
            const double date = Date_FromSeconds(second);
            EXPECT_EQ(Real("date_get_year", {date}), 1970) << second << (local ? " local" : " utc");
            EXPECT_EQ(Real("date_get_second", {date}), static_cast<double>(second)) << second;
            // These dates lack the half second of Date_FromSeconds; the tiny factor keeps rounding
            // from dropping them into the second before.
            EXPECT_EQ(Real("date_get_year", {25569 + second * kSecond * 1.0000001}), 1970) << second;
        }
        EXPECT_EQ(Fields(Create(1970, 1, 1, 0, 0, 5)), (std::vector<double>{1970, 1, 1, 0, 0, 5}));
    }
    UseUtc();
    for (int64_t second : {-1, -2, -5}) {
        // Counting back from midnight, second -1 shows as 59 and second -5 as 55.
        EXPECT_EQ(Fields(Date_FromSeconds(second)), (std::vector<double>{1969, 12, 31, 23, 59, 60.0 + second}));
    }
    EXPECT_EQ(Real("date_get_year", {25569 - 3 * kSecond}), 1969);
}

TEST_F(DateBuiltins, LocalTimeStartsAt1970Utc) {
    {
        EnvScope zone("TZ", "EST5"); // UTC-5: the first second of 1970 UTC is still 1969 here
        EXPECT_EQ(Fields(25569.0), (std::vector<double>{1969, 12, 31, 19, 0, 0}));
        // In local time the limit is second 0 in UTC whatever the zone, so the half day before
        // 1970 that UTC mode reads is refused here, although the local year 1969 can still appear.
        EXPECT_EQ(Real("date_get_year", {25569 - 2 * kSecond}), -1);
        EXPECT_EQ(Real("date_get_month", {25000}), -1);
        EXPECT_EQ(Text("date_date_string", {25000}), "invalid time");
        EXPECT_EQ(Text("date_time_string", {-1}), "invalid time");
        EXPECT_EQ(Text("date_datetime_string", {std::numeric_limits<double>::quiet_NaN()}), "invalid time");
    }
    {
        EnvScope zone("TZ", "JST-9");
        EXPECT_EQ(Fields(25569.0), (std::vector<double>{1970, 1, 1, 9, 0, 0}));
        // One second before 09:00 in this zone is second -1 in UTC, which local mode does not
        // take.
        EXPECT_EQ(Error("date_create_datetime", {1970, 1, 1, 8, 59, 59}), kConversionError);
        const double created = Create(2021, 3, 1, 5, 0, 0);
        EXPECT_NEAR(created, Date_FromSeconds(1614542400), 1e-12); // 2021-02-28 20:00 UTC
        // Arithmetic is done in UTC: one month after 2021-02-28 20:00 UTC is March 28 there, March 29
        // here (not April 1).
        EXPECT_EQ(Fields(Real("date_inc_month", {created, 1})), (std::vector<double>{2021, 3, 29, 5, 0, 0}));
        // The stored number does not depend on the setting; switching to UTC changes just the
        // fields read from it.
        UseUtc();
        EXPECT_EQ(Fields(created), (std::vector<double>{2021, 2, 28, 20, 0, 0}));
    }
}

// Validity checks each field against its own limits and carries nothing over, so hour 24 or month
// 13 is invalid though creation would normalise it. It is also no promise that creation succeeds:
// year 5000 is valid here but beyond the convertible range, and 1969 is invalid although UTC mode
// can create its last hours.
TEST_F(DateBuiltins, ValidDatetime) {
    const struct {
        std::vector<double> args;
        double valid;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 1}, {{1969, 12, 31, 23, 59, 59}, 0}, {{2000, 2, 29, 12, 0, 0}, 1},
        {{2100, 2, 29, 0, 0, 0}, 0}, {{2023, 2, 29, 0, 0, 0}, 0}, {{2024, 12, 31, 23, 59, 59}, 1},
        {{2024, 4, 31, 0, 0, 0}, 0}, {{2024, 0, 1, 0, 0, 0}, 0}, {{2024, 13, 1, 0, 0, 0}, 0},
        {{2024, 1, 0, 0, 0, 0}, 0}, {{2024, 1, 1, 24, 0, 0}, 0}, {{2024, 1, 1, 0, 60, 0}, 0},
        {{2024, 1, 1, 0, 0, 60}, 0}, {{2024, 1, 1, -1, 0, 0}, 0}, {{2024, 1, 1, 0, -1, 0}, 0},
        {{-5, 1, 1, 0, 0, 0}, 0}, {{5000, 1, 1, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        const auto& a = c.args;
        EXPECT_EQ(Real("date_valid_datetime", {a[0], a[1], a[2], a[3], a[4], a[5]}), c.valid)
            << a[0] << "-" << a[1] << "-" << a[2] << " " << a[3] << ":" << a[4] << ":" << a[5];
    }
}

// Spans are absolute differences in fixed average units, 365.25 days to a year and a twelfth of
// that, 30.4375, to a month. Comparisons give -1, 0 or 1. The date part is cut towards zero, so
// -0.5 and 0.5 share day 0, and the time part keeps the sign: -1.25 leaves -0.25, which is later
// than the -0.75 of -1.75.
TEST_F(DateBuiltins, SpansAndComparisons) {
    const struct {
        const char* name;
        double a, b;
        double expected;
    } cases[] = {
        {"date_day_span", 1, 3.5, 2.5},         {"date_year_span", 0, 365.25, 1},    {"date_month_span", 30.4375, 0, 1},
        {"date_week_span", 10, 24, 2},          {"date_hour_span", 0.5, 0, 12},      {"date_minute_span", 0, 0.5, 720},
        {"date_second_span", 2, 1, 86400},      {"date_compare_datetime", 5, 5, 0},  {"date_compare_datetime", 5.1, 5, 1},
        {"date_compare_datetime", 5, 5.000001, -1},
        {"date_compare_date", 44000.9, 44000.1, 0}, {"date_compare_date", 44001.1, 44000.9, 1},
        {"date_compare_date", -0.5, 0.5, 0},
        {"date_compare_time", 44000.9, 44000.1, 1}, {"date_compare_time", 1.25, 7.25, 0},
        {"date_compare_time", -1.25, -1.75, 1}, {"date_compare_time", 0.1, 5.2, -1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Real(c.name, {c.a, c.b}), c.expected) << c.name << "(" << c.a << ", " << c.b << ")";
        // Swapping the arguments must leave a span unchanged; comparisons are left out because
        // their sign would flip.
        if (std::string(c.name).find("span") != std::string::npos) {
            EXPECT_DOUBLE_EQ(Real(c.name, {c.b, c.a}), c.expected) << c.name << " reversed";
        }
    }
    EXPECT_EQ(Real("date_date_of", {44000.9}), 44000);
    EXPECT_EQ(Real("date_date_of", {-1.5}), -1);
    EXPECT_DOUBLE_EQ(Real("date_time_of", {-1.25}), -0.25);
    EXPECT_DOUBLE_EQ(Real("date_time_of", {44000.75}), 0.75);
}

TEST_F(DateBuiltins, TimezoneSetting) {
    EXPECT_EQ(Real("date_get_timezone", {}), 0);
    EXPECT_EQ(Real("date_set_timezone", {5}), 0);
    // The setting is kept as a flag, so 5 reads back as 1.
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    EXPECT_FALSE(Date_UseLocalTime);
    Call("date_set_timezone", {-1});
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    Call("date_set_timezone", {0});
    EXPECT_EQ(Real("date_get_timezone", {}), 0);
}

TEST_F(DateBuiltins, TextFormsUseTheUsersLocaleWithoutSwitchingTheProcessLocale) {
    EnvScope zone("TZ", "UTC0");
    EnvScope locale("LC_ALL", "C");
    // With a null locale setlocale only reports the current one. The text is copied because a
    // later call may reuse its buffer.
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    const double date = Create(2000, 2, 29, 12, 34, 56);
    // The C locale writes the month before the day and the year with two digits in the short date.
    EXPECT_EQ(Text("date_datetime_string", {date}), "Tue Feb 29 12:34:56 2000");
    EXPECT_EQ(Text("date_date_string", {date}), "02/29/00");
    EXPECT_EQ(Text("date_time_string", {date}), "12:34:56");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);

    // A locale the system does not know falls back to the C forms.
    EnvScope unknown("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(Text("date_time_string", {date}), "12:34:56");
}

// The clock moves during the test, so the today check is bracketed by two readings; if both fall
// on one day, midnight did not pass in between.
TEST_F(DateBuiltins, CurrentDateAndToday) {
    for (bool local : {true, false}) {
        if (local) UseLocal();
        else UseUtc();
        // Retried when midnight passes between the readings.
        bool checked = false;
        for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
            const double before = Real("date_current_datetime", {});
            const double today = Real("date_is_today", {before});
            const double after = Real("date_current_datetime", {});
            if (Real("date_get_day", {before}) != Real("date_get_day", {after})) continue;
            checked = true;
            EXPECT_EQ(today, 1);
            EXPECT_NEAR(before, Date_FromSeconds(static_cast<int64_t>(std::time(nullptr))), 5 * kSecond);
            EXPECT_EQ(Real("date_is_today", {before - 1}), 0);
            // 366 days on can be the same month and day a year later, as from 2024-01-01 to
            // 2025-01-01, so the year has to be compared too.
            EXPECT_EQ(Real("date_is_today", {before + 366}), 0);
        }
        // Without this the test would pass having checked nothing when all attempts were skipped.
        EXPECT_TRUE(checked);
        EXPECT_EQ(Real("date_is_today", {100}), 0);
        std::tm now{};
        EXPECT_TRUE(Date_NowTm(&now));
        // tm_year counts from 1900, so 120 stands for 2020.
        EXPECT_GE(now.tm_year, 120);
    }
}

TEST(DateHelpers, LeapYearsAndSecondsOfYear) {
    for (auto [year, leap] : {std::pair{1900, false}, std::pair{2000, true}, std::pair{2023, false},
                              std::pair{2024, true}, std::pair{2100, false}, std::pair{2400, true}})
        EXPECT_EQ(Date_IsLeapYear(year), leap) << year;
    EXPECT_EQ(Date_SecondsOfYear(-1, 5, 5, 5, 5, 5), 0);
    EXPECT_EQ(Date_SecondsOfYear(2021, 1, 1, 0, 0, 0), 0);
    // In a leap year 60 whole days precede March 1, and 01:02:03 adds 3600 + 120 + 3 = 3723
    // seconds.
    EXPECT_EQ(Date_SecondsOfYear(2024, 3, 1, 1, 2, 3), (31 + 29) * 86400 + 3723);
    EXPECT_EQ(Date_SecondsOfYear(2023, 3, 1, 0, 0, 0), (31 + 28) * 86400);
    // The arguments run day, month, year, the reverse of date_create_datetime.
    EXPECT_TRUE(Date_IsValidDate(29, 2, 2024));
    EXPECT_FALSE(Date_IsValidDate(29, 2, 2023));
    EXPECT_FALSE(Date_IsValidDate(1, 1, 1969));
    EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(1234567890)), 1234567890);
    EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(-1)), -1);
    // Fractions are rounded down, not towards zero: -1.5 seconds becomes -2. Cutting towards zero
    // would merge the seconds on both sides of 1970 into one.
    EXPECT_EQ(Date_ToSeconds(25569 - 1.5 * kSecond), -2);
    // NaN has no second, so the lowest int64 marks the failure; -1 could not, being a real time
    // just before 1970.
    EXPECT_EQ(Date_ToSeconds(std::numeric_limits<double>::quiet_NaN()), INT64_MIN);
}

} // namespace
