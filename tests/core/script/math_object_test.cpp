// The Math object: its constants and functions, the special cases of pow and round, argument counts
// and conversion failures.
#include "engine/core/script/math_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/random.h"
#include "engine/core/code/global_object.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Outcome;
using jsrt::Str;

constexpr double kInf = HUGE_VAL;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text of a number that keeps the sign of zero ("-0") and names NaN.
std::string Number(double x) {
    // Both zeros compare equal to 0, so only the sign bit can tell them apart.
    if (x == 0) return std::signbit(x) ? "-0" : "0";
    RValue v = RValue_MakeReal(x);
    return jsrt::Text(v).substr(5); // after "real "
}

class MathObject : public ::testing::Test {
  protected:
    // Looks the object up afresh on each call and gives null if the global object has no object
    // under that name.
    PLObjectBase* Math() {
        RValue math;
        JS_GetOwnProperty(Variable_GetGlobalObject(), &math, "Math");
        return math.Kind() == VALUE_OBJECT ? math.obj : nullptr;
    }
    // Returns the C++ routine behind the script function, so tests can call it without going
    // through a method call. The cast relies on each object-valued property asked for being a
    // function; a plain number such as PI gives null.
    BuiltinFunctionPtr Function(const char* name) {
        RValue function;
        JS_GetOwnProperty(Math(), &function, name);
        return function.Kind() == VALUE_OBJECT ? static_cast<CScriptRef*>(function.obj)->builtinFn : nullptr;
    }
    // Calls Math.<name> with number arguments: the result's number text, or the error it raised.
    std::string Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers)
            args.push_back(RValue_MakeReal(d));
        RValue result = RValue_MakeUndefined();
        // An empty error text means that the routine returned normally, and only then is the
        // result looked at.
        const std::string error = jsrt::Call(Function(name), result, std::move(args));
        if (!error.empty()) return error;
        return result.Kind() == VALUE_REAL ? Number(result.real) : jsrt::Text(result);
    }
    // Members are built in this order before each test body and destroyed in reverse after it, so
    // both scopes are in place whenever Math() is called.
    jsrt::GlobalOn global;
    jsrt::RuntimeOn runtime;
};

TEST_F(MathObject, ConstantsAndFunctionsOnTheGlobalObject) {
    PLObjectBase* math = Math();
    ASSERT_NE(math, nullptr);
    EXPECT_STREQ(math->className, "Math");
    EXPECT_EQ(math->prototype, JS_GetObjectPrototype());
    RValue pi;
    JS_GetOwnProperty(math, &pi, "PI");
    EXPECT_EQ(pi.real, M_PI);
    EXPECT_EQ(pi.flags, 0u);
    for (const char* name : {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log",
                             "max", "min", "pow", "random", "round", "sin", "sqrt", "tan"}) {
        RValue function;
        JS_GetOwnProperty(math, &function, name);
        ASSERT_EQ(function.Kind(), VALUE_OBJECT) << name;
        EXPECT_EQ(function.flags, 0u) << name;
        // "length" is 0 throughout, even for atan2 and pow, which need two arguments.
        EXPECT_EQ(jsrt::Read(function.obj, "length"), "real 0") << name;
    }
}

TEST_F(MathObject, FunctionsOverTheirArguments) {
    // Results are compared as text because NaN never equals itself and -0 equals 0 as doubles. A
    // missing argument gives NaN, yet round of a NaN that was passed gives 0, as does a value
    // outside the 32-bit range such as 3e9. round(-0.4) loses its sign by passing through an
    // integer. For pow, -2 to 4294967296 is NaN because that exponent is not seen as an integer,
    // and -Infinity to 4294967297 is positive because it is not seen as odd either.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* result;
    } rows[] = {
        {"abs", {-2.5}, "2.5"},
        {"abs", {}, "NaN"},
        {"floor", {-1.5}, "-2"},
        {"ceil", {-1.5}, "-1"},
        {"sqrt", {-1}, "NaN"},
        {"log", {0}, "-Infinity"},
        {"exp", {0}, "1"},
        {"atan2", {1, 1}, "0.7853981633974483"},
        {"atan2", {1}, "NaN"},
        {"cos", {0}, "1"},
        // max and min: an empty list gives the starting infinity, any NaN gives NaN.
        {"max", {}, "-Infinity"},
        {"min", {}, "Infinity"},
        {"max", {1, 3, 2}, "3"},
        {"min", {1, -3, 2}, "-3"},
        {"max", {1, kNaN, 2}, "NaN"},
        {"min", {kNaN, -kInf}, "NaN"},
        // round: half to even, to a 32-bit integer.
        {"round", {2.5}, "2"},
        {"round", {-2.5}, "-2"},
        {"round", {3.5}, "4"},
        {"round", {0.5}, "0"},
        {"round", {-0.4}, "0"},
        {"round", {kNaN}, "0"},
        {"round", {3e9}, "0"},
        {"round", {kInf}, "0"},
        {"round", {2147483647.4}, "2147483647"},
        {"round", {-2147483648.4}, "-2147483648"},
        {"round", {}, "NaN"},
        // pow's special cases, in the order they are checked.
        {"pow", {2}, "NaN"},
        {"pow", {2, kNaN}, "NaN"},
        {"pow", {kNaN, 0}, "1"},
        {"pow", {kNaN, -0.0}, "1"},
        {"pow", {kNaN, 1}, "NaN"},
        {"pow", {1, kInf}, "NaN"},
        {"pow", {-1, -kInf}, "NaN"},
        {"pow", {2, kInf}, "Infinity"},
        {"pow", {2, -kInf}, "0"},
        {"pow", {0.5, kInf}, "0"},
        {"pow", {-0.5, -kInf}, "Infinity"},
        {"pow", {kInf, 2}, "Infinity"},
        {"pow", {kInf, -2}, "0"},
        {"pow", {-kInf, 3}, "-Infinity"},
        {"pow", {-kInf, 2}, "Infinity"},
        {"pow", {-kInf, -3}, "-0"},
        {"pow", {-kInf, -2}, "0"},
        {"pow", {0.0, 3}, "0"},
        {"pow", {0.0, -3}, "Infinity"},
        {"pow", {-0.0, -3}, "-Infinity"},
        {"pow", {-0.0, -2}, "Infinity"},
        {"pow", {-0.0, 3}, "-0"},
        {"pow", {-0.0, 2}, "0"},
        {"pow", {-8, 1.0 / 3}, "NaN"},
        {"pow", {-2, 3}, "-8"},
        {"pow", {2, 10}, "1024"},
        // An exponent beyond the int range counts as no integer.
        {"pow", {-2, 4294967296.0}, "NaN"},
        {"pow", {-kInf, 4294967297.0}, "Infinity"},
    };
    for (const auto& row : rows) {
        // Spells the arguments out for the failure message only; the call uses row.args itself.
        std::string args;
        for (double d : row.args)
            args += Number(d) + " ";
        EXPECT_EQ(Call(row.name, row.args), row.result) << row.name << "(" << args << ")";
    }
}

TEST_F(MathObject, ArgumentsConvertOrRaise) {
    // Strings, bools and null convert by ToNumber.
    EXPECT_EQ(Outcome(Function("abs"), {Str("-4")}), "real 4");
    // The arguments become 2, 1 and 0, so the largest is 2.
    EXPECT_EQ(Outcome(Function("max"), {Str("2"), jsrt::Bool(true), jsrt::Null()}), "real 2");
    // An object without a primitive value cannot be converted: the TypeError "NoMessage", also when an
    // earlier argument already made the result NaN.
    RValue holder;
    // Has no valueOf or toString to call, neither its own nor an inherited one, so ToNumber finds
    // no primitive.
    PLObjectBase* bare = JS_NewPlainObjectWithPrototype(&holder, nullptr, nullptr);
    const RValue object = jsrt::Obj(bare);
    const RValue nan = RValue_MakeReal(kNaN);
    // The object stands both before and after a NaN, so a function that returned at the first NaN,
    // or skipped converting the rest, would miss the error and fail here.
    const struct {
        const char* name;
        std::vector<RValue> args;
    } rows[] = {
        {"abs", {object}},      {"round", {object}},    {"atan2", {nan, object}}, {"max", {nan, object}},
        {"min", {object, nan}}, {"pow", {object, nan}}, {"pow", {nan, object}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Outcome(Function(row.name), row.args), "TypeError: NoMessage") << row.name;
}

TEST_F(MathObject, RandomDrawsFromTheEngineGeneratorUpTo32767) {
    Random_Seed(12345);
    const uint32_t first = Random_Next();
    // Seeding again with the same number rewinds the generator, so the call below has to use up
    // the very draw that was stored in first.
    Random_Seed(12345);
    RValue result = RValue_MakeUndefined();
    ASSERT_EQ(jsrt::Call(Function("random"), result, {}), "");
    // A 32-bit draw is scaled to at least 0 and below 1, then by 32767: a draw of 2147483648 would
    // give 16383.5, and the largest draw stays just under 32767. The factors keep this order
    // because the comparison is exact and regrouping them could change the last bit.
    EXPECT_EQ(result.real, first * (1.0 / 4294967296.0) * 32767.0);
    // Guards against a result in the usual range of 0 to 1, which the two bounds in the loop would
    // accept.
    bool aboveOne = false;
    for (int i = 0; i < 100; ++i) {
        jsrt::Call(Function("random"), result, {});
        EXPECT_GE(result.real, 0);
        EXPECT_LT(result.real, 32767);
        aboveOne = aboveOne || result.real > 1;
    }
    EXPECT_TRUE(aboveOne);
}

} // namespace
