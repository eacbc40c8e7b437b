/*
 * Drives the math built-ins by name through the global function table and compares what comes
 * back. Tables of cases feed one parameterised body that wraps doubles in owned values, makes the
 * call and compares exactly or within a tolerance; separate tests cover what a table can't hold,
 * such as errors, result kinds, epsilon changes and random sequences. The random tests seed the
 * generator, record its raw 32-bit draws, seed it again and work out each built-in's result from
 * those draws, so how many draws a call takes matters as much as its value. The table, MathEpsilon
 * and the generator are shared by the whole process.
 */
#include "engine/library/math_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/base/random.h"
#include "engine/core/value_compare.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Call;
using builtincall::CallValues;
using builtincall::Error;
using builtincall::Owned;
using builtincall::Real;

// The double nearest to pi, not pi itself: sin(kPi) is about 1.2e-16 and comes out as 0 only
// through the snap to the epsilon.
constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each test starts with a table holding the math family's two runs and the default epsilon; the
// epsilon and the generator seed are restored afterwards.
class MathBuiltins : public ::testing::Test {
protected:
    // The table is emptied before registering because ids are handed out in order; a leftover
    // entry would shift the ids that the registration test compares from 0.
    void SetUp() override {
        Code_Function_FreeAll();
        Math_RegisterNumberFunctions();
        Math_RegisterVectorFunctions();
        MathEpsilon = kDefaultMathEpsilon;
    }
    void TearDown() override {
        MathEpsilon = kDefaultMathEpsilon;
        Code_Function_FreeAll();
        Random_Seed(0);
    }
};

TEST_F(MathBuiltins, RegistrationOrderAndArgumentCounts) {
    // A name's position here is its function id, so adding or moving one changes the id of those
    // after it. A count of -1 marks a built-in that takes any number of arguments.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
        {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1}, {"floor", 1},
        {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1},
        {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1},
        {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1},
        {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1},
        {"mean", -1}, {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3},
        // second run
        {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
        {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4},
        {"dot_product_normalized", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
        {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
        {"angle_difference", 1}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);

    // The second run follows the first without a gap when registered alone after it.
    Code_Function_FreeAll();
    // One placeholder takes id 0, so the 14 vector entries fill ids 1 to 14 and random, registered
    // after them, gets 15. Ids depend on the order of the registration calls, not on the family.
    Code_Function_Add("before", nullptr, 0);
    Math_RegisterVectorFunctions();
    EXPECT_EQ(builtincall::IdOf("point_distance"), 1);
    EXPECT_EQ(builtincall::IdOf("angle_difference"), 14);
    Math_RegisterNumberFunctions();
    EXPECT_EQ(builtincall::IdOf("random"), 15);
}

TEST_F(MathBuiltins, SpellingPairsShareOneBody) {
    for (auto [a, b] : {std::pair{"randomize", "randomise"}, std::pair{"dot_product_normalised", "dot_product_normalized"},
                        std::pair{"dot_product_3d_normalised", "dot_product_3d_normalized"}}) {
        // Equal function pointers prove more than equal results would: neither spelling can behave
        // differently for an argument that was not tried.
        EXPECT_EQ(Code_Function_GetEntry(builtincall::IdOf(a))->function,
                  Code_Function_GetEntry(builtincall::IdOf(b))->function)
            << a;
    }
}

// One row of a results table: a call and the real it must give. The default on the last member
// lets rows that expect an exact result leave the tolerance out.
struct RealCase {
    const char* name;
    std::vector<double> args;
    double expected;
    double tolerance = 0.0; // 0: exact (NaN matches NaN)
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show a failing row as
// a call, such as clamp(5, 10, 0), rather than as raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) {
    *os << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << c.args[i];
    *os << ")";
}

// Calls a built-in with real arguments and returns its real. A result of another kind is reported
// but doesn't stop the test, because the ASSERT macros can't be used in a function that returns a
// value.
double CallWith(const char* name, const std::vector<double>& args) {
    std::vector<Owned> owned;
    std::vector<const RValue*> values;
    owned.reserve(args.size());
    for (double a : args) owned.push_back(valuetext::Real(a));
    // Pointers are collected only once all the owned values are in place; a vector that grows
    // moves its elements, which would leave pointers taken earlier dangling.
    for (const Owned& o : owned) values.push_back(o.get());
    Owned result = CallValues(name, values);
    EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
    return result.v.real;
}

// Builds on the fixture so that each row runs with a freshly registered table and the default
// epsilon, which the snapping and clamping rows depend on.
class MathResults : public MathBuiltins, public ::testing::WithParamInterface<RealCase> {};

TEST_P(MathResults, GiveTheExpectedReal) {
    const RealCase& c = GetParam();
    const double got = CallWith(c.name, c.args);
    // NaN is unequal even to itself, so an expected NaN has to be recognised before the equality
    // check, as for dot_product_normalised(0, 0, 1, 0).
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(got)) << got;
    } else if (c.tolerance == 0.0) {
        EXPECT_EQ(got, c.expected); // -0 and 0 alike: both print and compare as 0
    } else {
        EXPECT_NEAR(got, c.expected, c.tolerance);
    }
}

const RealCase kRounding[] = {
    {"round", {2.5}, 2}, {"round", {3.5}, 4}, {"round", {-2.5}, -2}, {"round", {0.5}, 0},
    {"round", {-0.5}, 0}, {"round", {1.5}, 2}, {"round", {2.5000001}, 3}, {"round", {-7.49}, -7},
    {"round", {kNaN}, 0}, {"round", {kInf}, 0}, {"round", {-kInf}, 0}, {"round", {1e19}, 0},
    {"round", {-1e19}, 0}, {"round", {9223372036854775808.0}, 0}, {"round", {-9223372036854775808.0}, -9223372036854775808.0},
    {"round", {4503599627370497.0}, 4503599627370497.0},
    {"sign", {kNaN}, -1}, {"sign", {-0.0}, 0}, {"sign", {-3}, -1}, {"sign", {1e-300}, 1},
    {"frac", {-1.25}, -0.25}, {"frac", {2.75}, 0.75}, {"frac", {5}, 0},
    {"floor", {-1.5}, -2}, {"ceil", {-1.5}, -1}, {"abs", {-4}, 4},
    {"sqrt", {9}, 3}, {"sqr", {-3}, 9}, {"exp", {0}, 1},
    {"ln", {std::exp(2.0)}, 2, 1e-12}, {"ln", {0}, -kInf}, {"log2", {8}, 3, 1e-12}, {"log10", {1000}, 3, 1e-12},
    {"logn", {2, 8}, 3, 1e-12}, {"logn", {10, 0.01}, -2, 1e-12}, {"power", {2, 10}, 1024}, {"power", {9, 0.5}, 3},
};
// The prefix has to differ between the instantiations of MathResults, since it is what tells row 0
// of this table from row 0 of another in the test names.
INSTANTIATE_TEST_SUITE_P(Rounding, MathResults, ::testing::ValuesIn(kRounding));

// Sines of 1e-6 and 1e-4 lie on either side of the default epsilon, so the first gives 0 and the
// second passes through. The arctan2 forms take y first: (1, 0) is a quarter turn and (0, -1) a
// half turn. Rows without a tolerance must match to the last bit, which is why sin(1e-4) is
// compared with std::sin itself.
const RealCase kTrigonometry[] = {
    // Results below the epsilon snap to 0.
    {"sin", {kPi}, 0}, {"sin", {kPi / 2}, 1}, {"sin", {-kPi}, 0}, {"sin", {1e-6}, 0}, {"sin", {1e-4}, std::sin(1e-4)},
    {"cos", {kPi / 2}, 0}, {"cos", {0}, 1}, {"cos", {kPi}, -1},
    // cos works in single precision: the argument and the result are rounded to floats.
    {"cos", {1.0}, static_cast<double>(static_cast<float>(std::cos(1.0)))},
    {"tan", {kPi}, 0}, {"tan", {kPi / 4}, 1, 1e-12},
    {"dsin", {180}, 0}, {"dsin", {90}, 1}, {"dsin", {30}, 0.5, 1e-12}, {"dcos", {90}, 0}, {"dcos", {270}, 0},
    {"dcos", {60}, 0.5, 1e-12}, {"dtan", {180}, 0}, {"dtan", {45}, 1, 1e-12},
    // Inverse functions clamp arguments within the epsilon of [-1, 1].
    {"arccos", {1.000001}, 0}, {"arccos", {-1.000001}, kPi}, {"arcsin", {1.000001}, kPi / 2},
    {"arcsin", {-1}, -kPi / 2}, {"arcsin", {0}, 0},
    {"darccos", {-1}, 180, 1e-12}, {"darccos", {0.5}, 60, 1e-12}, {"darcsin", {1.000009}, 90, 1e-12},
    {"arctan", {1}, kPi / 4}, {"arctan", {1e-7}, 0}, {"darctan", {1}, 45, 1e-12},
    {"arctan2", {0, -1}, kPi}, {"arctan2", {1, 0}, kPi / 2}, {"arctan2", {-1e-9, 1}, 0},
    {"darctan2", {1, 0}, 90, 1e-12}, {"darctan2", {-1, -1}, -135, 1e-12},
    {"degtorad", {180}, kPi}, {"radtodeg", {kPi}, 180},
};
INSTANTIATE_TEST_SUITE_P(Trigonometry, MathResults, ::testing::ValuesIn(kTrigonometry));

// angle_difference wraps into [-180, 180): 10 - 350 is -340, which becomes 20; 1000 becomes 1000 -
// 1080 = -80; and a half turn comes out as -180 from either side. clamp doesn't swap reversed
// bounds: 5 with low 10 and high 0 gives 0. lengthdir_y shares point_direction's sense of up, so
// length 10 at 90 degrees is -10. Distances pass through a float, hence 0.1f for a distance of
// 0.1.
const RealCase kAnglesAndVectors[] = {
    // Counter-clockwise with y growing downwards.
    {"point_direction", {0, 0, 0, 10}, 270}, {"point_direction", {0, 0, 0, -10}, 90},
    {"point_direction", {0, 0, 0, 0}, 0}, {"point_direction", {5, 5, 5, 5}, 0},
    {"point_direction", {0, 0, 10, 0}, 0}, {"point_direction", {0, 0, -10, 0}, 180},
    {"point_direction", {0, 0, 10, -10}, 45, 1e-4}, {"point_direction", {0, 0, 10, 10}, 315, 1e-4},
    {"point_direction", {0, 0, -10, 10}, 225, 1e-4}, {"point_direction", {3, 4, 2, 3}, 135, 1e-4},
    {"point_distance", {0, 0, 3, 4}, 5}, {"point_distance", {1, 1, 1, 1}, 0},
    {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7}, {"point_distance", {0, 0, 0.1, 0}, static_cast<double>(0.1f)},
    // Results within 0.0001 of a whole number beyond it snap to it.
    {"lengthdir_x", {10, 0}, 10}, {"lengthdir_y", {10, 90}, -10}, {"lengthdir_x", {10, 90}, 0},
    {"lengthdir_y", {10, 0}, 0}, {"lengthdir_x", {10, 180}, -10}, {"lengthdir_y", {10, 270}, 10},
    {"lengthdir_x", {3.00001, 0}, 3}, {"lengthdir_x", {-3.00001, 0}, -3},
    {"lengthdir_x", {2.99999, 0}, static_cast<double>(2.99999f)}, {"lengthdir_x", {10, 45}, 7.0710678, 1e-5},
    {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20}, {"angle_difference", {180, 0}, -180},
    {"angle_difference", {0, 180}, -180}, {"angle_difference", {720, 0}, 0}, {"angle_difference", {-90, 90}, -180},
    {"angle_difference", {90, -45}, 135}, {"angle_difference", {1000, 0}, -80},
    {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5}, {"clamp", {-1, 0, 10}, 0}, {"clamp", {11, 0, 10}, 10},
    {"clamp", {kNaN, 0, 10}, 0},
    {"lerp", {0, 10, 0.25}, 2.5}, {"lerp", {10, 0, 1.5}, -5},
    {"dot_product", {1, 2, 3, 4}, 11}, {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
    {"dot_product_normalised", {1, 0, 0, 1}, 0}, {"dot_product_normalized", {2, 0, 3, 0}, 1},
    {"dot_product_normalised", {3, 4, -3, -4}, -1, 1e-6}, {"dot_product_normalised", {0, 0, 1, 0}, kNaN},
    {"dot_product_3d_normalised", {0, 0, 5, 0, 0, 2}, 1},
};
INSTANTIATE_TEST_SUITE_P(AnglesAndVectors, MathResults, ::testing::ValuesIn(kAnglesAndVectors));

// An even count has no middle value, and median takes the upper of the two: 1, 2, 3, 4 gives 3,
// the element at index 4 / 2 after sorting. An empty list gives real 0. Where NaN stands matters:
// max(NaN, 5) keeps the leading NaN because 5 doesn't compare greater, while min(2, NaN, 1) passes
// over it and finds 1.
const RealCase kArgumentLists[] = {
    {"mean", {}, 0}, {"mean", {1, 2, 3, 6}, 3}, {"median", {}, 0}, {"median", {1, 2, 3, 4}, 3},
    {"median", {4, 1, 3, 2}, 3}, {"median", {5, 1, 3}, 3}, {"median", {-2}, -2}, {"median", {kNaN, 2, 1}, 2},
    {"max", {}, 0}, {"min", {}, 0}, {"max", {1, 7, 3}, 7}, {"min", {4, -2, 3}, -2},
    {"min", {2, kNaN, 1}, 1}, {"max", {kNaN, 5}, kNaN}, {"choose", {}, 0},
};
INSTANTIATE_TEST_SUITE_P(ArgumentLists, MathResults, ::testing::ValuesIn(kArgumentLists));

TEST_F(MathBuiltins, ErrorTexts) {
    // The degree forms report the radian names, arccos and arcsin. The arguments sit just past the
    // tolerance: 1.00002 raises an error here, while 1.000009 in the trigonometry table is still
    // clamped to 1.
    const struct {
        const char* name;
        double x;
        const char* error;
    } cases[] = {
        {"sqrt", -1, "Cannot apply sqrt to negative number."},
        {"sqrt", kNaN, "Cannot apply sqrt to negative number."},
        {"arccos", 1.1, "Error in function arccos()."},
        {"darccos", -1.0001, "Error in function arccos()."},
        {"arcsin", kNaN, "Error in function arcsin()."},
        {"darcsin", 1.00002, "Error in function arcsin()."},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.name, {c.x}), c.error) << c.name << "(" << c.x << ")";
    // Negative zero is not less than zero, so the negative check must let it through.
    EXPECT_EQ(Error("sqrt", {-0.0}), "<no error>");
}

// A quick form gives the body's real, bit for bit (the zero's sign and NaN included, the snap at the
// epsilon of the moment), for real arguments; anything else it leaves to the body.
TEST_F(MathBuiltins, QuickFormsGiveWhatTheirBodiesGive) {
    // Both zeros, halves, whole numbers, huge and tiny magnitudes, infinities and NaN, where a
    // shortcut is likeliest to part from the full body.
    const double values[] = {0.0, -0.0, 1.5, -1.5, 2.0, -2.5, 1e-8, kPi, -kPi / 2, 1e300, -1e-300, kInf, -kInf, kNaN};
    // Stricter than ==, which takes 0.0 and -0.0 as equal, and looser for NaN, where two NaNs
    // match whatever their bits.
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    // Quick forms are looked up by the body's function pointer, so a name goes through the table
    // first: name to id, id to entry, entry to function.
    auto bodyOf = [](const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        const BuiltinFunction* entry = Code_Function_GetEntry(id);
        return entry ? entry->function : nullptr;
    };
    // The second epsilon shows that the quick forms read MathEpsilon at each call. cos(1.5) is
    // about 0.07, so it survives the default epsilon but snaps to 0 at 0.25.
    for (const double epsilon : {kDefaultMathEpsilon, 0.25}) {
        MathEpsilon = epsilon;
        for (const char* name : {"abs", "floor", "ceil", "sign", "sin", "cos", "tan"}) {
            const MathQuickForm quick = Math_QuickFormOf(bodyOf(name));
            ASSERT_NE(quick, nullptr) << name;
            for (const double x : values) {
                const RValue argument = RValue_MakeReal(x);
                RValue result = RValue_MakeUndefined();
                ASSERT_TRUE(quick(nullptr, 1, &argument, result)) << name << " " << x;
                ASSERT_EQ(result.Kind(), VALUE_REAL);
                EXPECT_TRUE(same(result.real, Real(name, {x}))) << name << "(" << x << ") " << result.real;
            }
        }
        const MathQuickForm clamp = Math_QuickFormOf(bodyOf("clamp"));
        ASSERT_NE(clamp, nullptr);
        for (const double x : values) {
            // Reversed bounds reveal the order of the comparisons: for 1.5 between 2 and -2,
            // raising to the low bound and then lowering to the high one gives -2, while the other
            // order gives 2.
            for (const auto& [lo, hi] : {std::pair{-1.0, 1.0}, std::pair{2.0, -2.0}, std::pair{kNaN, 0.5}}) {
                const RValue arguments[3] = {RValue_MakeReal(x), RValue_MakeReal(lo), RValue_MakeReal(hi)};
                RValue result = RValue_MakeUndefined();
                ASSERT_TRUE(clamp(nullptr, 3, arguments, result));
                EXPECT_TRUE(same(result.real, Real("clamp", {x, lo, hi}))) << x << " " << lo << " " << hi;
            }
        }
    }
    // Other kinds and counts are the bodies'; other built-ins have none.
    const MathQuickForm floor = Math_QuickFormOf(bodyOf("floor"));
    const RValue others[] = {RValue_MakeUndefined(), RValue_MakeInt64(3), RValue_MakeReal(1.5)};
    for (int count : {0, 2}) {
        RValue result = RValue_MakeUndefined();
        EXPECT_FALSE(floor(nullptr, count, others + 1, result)) << count;
    }
    // Undefined and int64 arguments are both declined, though an int64 is a number too. A declined
    // call must leave the result untouched, so that the body can run afterwards as if the quick
    // form had never been tried.
    for (int i = 0; i < 2; ++i) {
        RValue result = RValue_MakeUndefined();
        EXPECT_FALSE(floor(nullptr, 1, &others[i], result)) << i;
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    }
    RValue result = RValue_MakeUndefined();
    EXPECT_FALSE(Math_QuickFormOf(bodyOf("clamp"))(nullptr, 2, others + 1, result));
    // A null quick form tells the caller to go straight to the body.
    for (const char* name : {"round", "min", "sqrt", "random"}) EXPECT_EQ(Math_QuickFormOf(bodyOf(name)), nullptr) << name;
}

TEST_F(MathBuiltins, EpsilonIsSetOnlyWithinItsRangeAndMovesTheSnap) {
    EXPECT_EQ(Real("math_get_epsilon", {}), kDefaultMathEpsilon);
    EXPECT_EQ(Real("sin", {1e-8}), 0.0);

    // Setting 0 doesn't turn the snap off: the epsilon reads back as 1e-11. The sine of 1e-8,
    // which gave 0 a moment ago, now lies above it and comes through unchanged.
    Owned result = Call("math_set_epsilon", {0});
    EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Real("math_get_epsilon", {}), 1e-11);
    EXPECT_EQ(Real("sin", {1e-8}), std::sin(1e-8));
    EXPECT_EQ(Real("sin", {kPi}), 0.0); // 1.2e-16 is still below 1e-11

    Call("math_set_epsilon", {0.25});
    EXPECT_EQ(MathEpsilon, 0.25);
    EXPECT_EQ(Real("arccos", {1.2}), 0.0); // within the wider tolerance
    // Accepted values run from 0 up to but not including 1. Anything else, NaN included, is
    // dropped without an error and the last accepted epsilon stays.
    for (double ignored : {1.0, -0.1, kNaN, 7.0, -kInf}) {
        Call("math_set_epsilon", {ignored});
        EXPECT_EQ(Real("math_get_epsilon", {}), 0.25) << ignored;
    }
}

TEST_F(MathBuiltins, MaxAndMinReturnACopyOfTheChosenArgument) {
    Owned one = valuetext::Real(1);
    Owned three = valuetext::Str("3");
    Owned alsoThree = valuetext::Real(3);
    Owned zero = valuetext::Int32(0);

    // max(1, "3", 3): the first of equal values wins, and keeps its kind.
    Owned best = CallValues("max", {one.get(), three.get(), alsoThree.get()});
    ASSERT_EQ(best.v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(best.get()), "3");

    // The least value is found across kinds, here among a string, an int32 and a real, and the
    // result stays an int32 instead of becoming a real.
    Owned least = CallValues("min", {three.get(), zero.get(), one.get()});
    ASSERT_EQ(least.v.Kind(), VALUE_INT32);
    EXPECT_EQ(least.v.i32, 0);

    // The directly called forms take argument pointers and release what the result held.
    RValue* pointers[] = {alsoThree.get(), three.get()};
    RValue result;
    RValue_InitString(&result, "old");
    Value_Max(result, 2, pointers);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 3);
    Value_Min(result, 0, pointers);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0);
    // This is a plain RValue, so unlike the Owned values it has to be released by hand.
    result.Free();

    EXPECT_EQ(Math_DegToRad(90), kPi / 2);
    EXPECT_EQ(Point_Direction(0, 0, 0, 10), 270.0f);
}

// The generator's outputs after seeding, as the random built-ins turn them into numbers.
std::vector<uint32_t> Draws(uint32_t seed, int count) {
    // The generator is left count draws past the seed, so a test must seed again before the calls
    // it wants to match.
    Random_Seed(seed);
    std::vector<uint32_t> draws;
    for (int i = 0; i < count; ++i) draws.push_back(Random_Next());
    return draws;
}

// The non-negative 63-bit number of two draws (low word first).
uint64_t Wide(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high & 0x7FFFFFFFu) << 32) | low; }

TEST_F(MathBuiltins, SeededRealSequences) {
    const std::vector<uint32_t> draws = Draws(12345, 8);
    Call("random_set_seed", {12345});
    // Each call uses one draw, scaled by 2^-32 into [0, 1) and then by the argument. For
    // random_range(7, 3) the width is 4, so a draw of 2^31 would give 3 + 0.5 * 4 = 5. The second
    // loop goes on at draw 4, which fails if an earlier call took more than one.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Real("random", {10}), draws[i] * 0x1p-32 * 10) << i;
    // random_range takes the smaller argument as the lower end.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(Real("random_range", {7, 3}), 3 + draws[i] * 0x1p-32 * 4) << i;
}

TEST_F(MathBuiltins, SeededIntegerSequences) {
    // The calls below use 34 of these draws: 17 calls at two each.
    const std::vector<uint32_t> draws = Draws(777, 40);
    Call("random_set_seed", {777});
    size_t next = 0;
    // Takes the next two draws as one number, in step with one call of an integer built-in. A call
    // whose result is compared without it needs next += 2 instead, or later expectations slip.
    auto wide = [&] {
        const uint64_t w = Wide(draws[next], draws[next + 1]);
        next += 2;
        return w;
    };
    for (int i = 0; i < 5; ++i) {
        // irandom_range(5, 3): 3 + r mod 3, both ends reachable.
        const uint64_t w = wide();
        EXPECT_EQ(Real("irandom_range", {5, 3}), 3.0 + static_cast<double>(w % 3)) << i;
    }
    // The end is included, hence r mod 7 for irandom(6). A negative argument mirrors this:
    // irandom(-4) is minus r mod 5, from 0 down to -4.
    for (int i = 0; i < 5; ++i) {
        const uint64_t w = wide();
        EXPECT_EQ(Real("irandom", {6}), static_cast<double>(w % 7)) << i;
    }
    for (int i = 0; i < 4; ++i) {
        const uint64_t w = wide();
        EXPECT_EQ(Real("irandom", {-4}), -static_cast<double>(w % 5)) << i;
    }
    // irandom(0) is 0 and still takes its two draws.
    EXPECT_EQ(Real("irandom", {0}), 0);
    next += 2;
    EXPECT_EQ(Real("irandom_range", {-2, -2}), -2);
    next += 2;
    // This last range holds 21 whole numbers, and it matches only if the two single-value calls
    // before it took their draws too.
    const uint64_t w = wide();
    EXPECT_EQ(Real("irandom_range", {-10, 10}), -10.0 + static_cast<double>(w % 21));
}

TEST_F(MathBuiltins, IntegerRangesAreCoveredAtBothEnds) {
    Call("random_set_seed", {99});
    bool seen[3] = {};
    for (int i = 0; i < 300; ++i) {
        const double v = Real("irandom_range", {5, 3});
        ASSERT_TRUE(v == 3 || v == 4 || v == 5) << v;
        // Subtracting 3 maps the values 3, 4 and 5 to slots 0, 1 and 2; the assertion above stops
        // the test before another value could index outside the array.
        seen[static_cast<int>(v) - 3] = true;
        const double n = Real("irandom", {-2});
        ASSERT_TRUE(n == 0 || n == -1 || n == -2) << n;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // Extreme ranges stay defined.
    for (double bound : {9.3e18, -9.3e18}) {
        const double v = Real("irandom", {bound});
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_TRUE(std::isfinite(Real("irandom_range", {-9.2e18, 9.2e18})));
}

TEST_F(MathBuiltins, ChooseDrawsOneArgument) {
    const std::vector<uint32_t> draws = Draws(31337, 6);
    Call("random_set_seed", {31337});
    Owned a = valuetext::Str("a");
    Owned b = valuetext::Real(2);
    Owned c = valuetext::Str("c");
    for (int i = 0; i < 6; ++i) {
        Owned chosen = CallValues("choose", {a.get(), b.get(), c.get()});
        // choose takes a single draw, unlike the integer built-ins, and uses it modulo the
        // argument count: a draw of 7 with three arguments gives 7 mod 3 = 1 and picks b.
        const uint32_t index = draws[i] % 3;
        const RValue* expected = index == 0 ? a.get() : index == 1 ? b.get() : c.get();
        ASSERT_EQ(chosen.v.Kind(), expected->Kind()) << i;
        if (expected->Kind() == VALUE_STRING) {
            EXPECT_STREQ(RValue_GetCString(chosen.get()), RValue_GetCString(expected)) << i;
        } else {
            EXPECT_EQ(chosen.v.real, 2);
        }
    }
    // No arguments: real 0, and no draw.
    Random_Seed(5);
    // If the empty choose had drawn, the next output would be the second one after the seed and
    // not this first.
    const uint32_t first = Random_Next();
    Random_Seed(5);
    EXPECT_EQ(Real("choose", {}), 0);
    EXPECT_EQ(Random_Next(), first);
}

TEST_F(MathBuiltins, SeedsReadAsUnsigned) {
    // 4000000000 is above the largest signed 32-bit integer, so reading the seed as signed would
    // lose it. For the same reason -1 wraps to 2^32 - 1 = 4294967295.
    EXPECT_EQ(Real("random_set_seed", {4000000000.0}), 0);
    EXPECT_EQ(Real("random_get_seed", {}), 4000000000.0);
    Call("random_set_seed", {-1});
    EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);

    // No particular seed is expected from randomize, only that it returns the one it set and that
    // this fits in 32 unsigned bits.
    const double seed = Real("randomize", {});
    EXPECT_EQ(Real("random_get_seed", {}), seed);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 4294967295.0);
    const double again = Real("randomise", {});
    EXPECT_EQ(Real("random_get_seed", {}), again);
}

// Calls the generator directly and needs no function table, so it runs without the fixture and has
// to restore the seed itself at the end.
TEST(RandomInt64, SignAndRangeFollowN) {
    Random_Seed(2024);
    const uint32_t low = Random_Next();
    const uint32_t high = Random_Next();
    const uint64_t r = Wide(low, high);
    // r is below 2^63, so for INT64_MIN, whose magnitude 2^63 doesn't fit in int64_t, the
    // remainder is r itself and the result is -r. n = 1 leaves only 0, and n = 0 must give 0
    // without dividing.
    const struct {
        int64_t n;
        int64_t expected;
    } cases[] = {
        {10, static_cast<int64_t>(r % 10)},
        {-10, -static_cast<int64_t>(r % 10)},
        {1, 0},
        {0, 0},
        {INT64_MIN, -static_cast<int64_t>(r)},
        {INT64_MAX, static_cast<int64_t>(r % INT64_MAX)},
    };
    for (const auto& c : cases) {
        Random_Seed(2024);
        EXPECT_EQ(Random_Int64(c.n), c.expected) << c.n;
        // Two draws every time, n = 0 included.
        Random_Seed(2024);
        Random_Next();
        Random_Next();
        // The third output after the seed follows a call only when that call advanced the
        // generator by exactly two.
        const uint32_t third = Random_Next();
        Random_Seed(2024);
        Random_Int64(c.n);
        EXPECT_EQ(Random_Next(), third) << c.n;
    }
    Random_Seed(0);
}

} // namespace
