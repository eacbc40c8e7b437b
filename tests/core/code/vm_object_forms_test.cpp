// The object runtime's forms of the interpreter's operator, comparison, conversion, negation and not
// instructions (the modes that convert operands by the object runtime's rules), by table: each row
// pushes its operands, applies the instruction with its mode and describes what is left, or the
// error thrown ("TypeError: ..." for a thrown error object).

#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using namespace vmtest;

// Fills the second type in the neg and not rows: they have one operand, so Run passes resultType
// where a binary row passes the left operand's type.
constexpr uint32_t kNoType = 0;

// Rows are filled by position, so a row that needs extra has to spell out resultType before it, as
// the unsigned shr row does.
struct Row {
    const char* name;
    uint32_t opcode;
    uint32_t mode;
    // Must hold at least one item, since Run takes back() without a check; the last one ends on
    // top of the stack.
    std::vector<Item> operands; // left first
    std::string expected;
    uint32_t resultType = kTypeValue; // what conv converts to (ignored by the object runtime's forms)
    uint32_t extra = 0;
};

class VMObjectForms : public VMTest {
protected:
    // Runs the row's instruction; a thrown error object is described by its name and message.
    std::string Run(const Row& row) {
        bc::Assembler a;
        // Operands of type value are not constants in the bytecode: Push appends them to Values()
        // and emits a call of test_value with their index. They are read when the code runs, so
        // Values() must keep its entries until then; TearDown empties it.
        for (const Item& item : row.operands) Push(a, item);
        const uint32_t right = row.operands.back().type;
        // With two operands the second type is the left one's, with one it is resultType. The row
        // "conv mode 4 is typed" thus assembles a conv from kTypeInt32 to kTypeInt64 and leaves
        // int64 5.
        const uint32_t second = row.operands.size() > 1 ? row.operands.front().type : row.resultType;
        a.Op(row.opcode, right, second, row.mode, row.extra);
        bc::Code code("test_code", a, 0);
        // OutcomeOrThrown rather than Outcome, because a thrown error object has to be read
        // through its name and message members to give "TypeError: ...".
        return OutcomeOrThrown(code.get());
    }

    // The base comes first: it registers the built-ins, calls Script_Init and creates the global
    // object, and the runtime is started on top of that.
    void SetUp() override {
        VMTest::SetUp();
        runtime.emplace();
    }
    // The reverse of SetUp: the runtime goes while the script state and the global object still
    // exist.
    void TearDown() override {
        runtime.reset();
        VMTest::TearDown();
    }

    // A plain object of the object runtime with the member x, as a value (kept by the row's values).
    Item ObjectWithX() {
        RValue v = RValue_MakeUndefined();
        PLObjectBase* o = JS_NewPlainObject(&v);
        RValue one = RValue_MakeReal(1);
        o->AddValue("x", &one, 0);
        return V(v);
    }

    // An object with no prototype and no members: nothing converts it to a primitive.
    Item BareObject() {
        RValue v = RValue_MakeUndefined();
        PLObjectBase* o = JS_NewPlainObject(&v);
        // Dropping the prototype takes away the inherited members, among them toString, which an
        // "in" row finds on a plain object. Converting the object to a number then ends in a
        // TypeError.
        PLObjectBase_SetPrototype(o, nullptr);
        return V(v);
    }

    // Optional so that the runtime starts in SetUp; a plain member would be constructed with the
    // fixture, before the base SetUp has run.
    std::optional<jsrt::RuntimeOn> runtime;
};

// Unset is a state apart from undefined: 1 + undefined converts and gives NaN, while an unset
// operand raises a ReferenceError.
Item VUnset() {
    RValue v = RValue_MakeUndefined();
    RValue_SetUnset(&v);
    return V(v);
}

TEST_F(VMObjectForms, OperatorsConvertTheirOperandsAndGiveReals) {
    const double inf = std::numeric_limits<double>::infinity();
    // The table is local to the test so that its objects are made after SetUp has started the
    // runtime. The bit rows work on 32 bits and give reals: 4294967297 is 2^32 + 1 and keeps 1; a
    // shift by 33 counts as 33 mod 32 = 1, so 1 becomes 2; -8 is 0xFFFFFFF8, and an unsigned shift
    // by 28 leaves 15. The mode decides the meaning: add mode 1 joins "x" and 1 to "x1", while add
    // mode 2 makes 3 of "2" and 1.
    const Row rows[] = {
        // add, mode 1: primitives, then strings join or numbers add
        {"add joins a string and a number", kOpAdd, 1, {VString("x"), VReal(1)}, "string x1"},
        {"add joins a number and a string", kOpAdd, 1, {I(1), S(kAb)}, "string 1ab"},
        {"add of int32s gives a real", kOpAdd, 1, {I(1), I(2)}, "real 3"},
        {"add of bools", kOpAdd, 1, {VBool(true), VBool(true)}, "real 2"},
        {"add of undefined is NaN", kOpAdd, 1, {VReal(1), VUndefined()}, "real nan"},
        {"add of an object joins its text", kOpAdd, 1, {ObjectWithX(), VString("!")}, "string [object Object]!"},
        {"add with unset left", kOpAdd, 1, {VUnset(), VReal(1)}, "ReferenceError: could not find variable before '+' operator"},
        {"add with unset right", kOpAdd, 1, {VReal(1), VUnset()}, "ReferenceError: could not find variable after '+' operator"},
        // add, other modes: numbers only
        {"add mode 2 adds numbers", kOpAdd, 2, {VString("2"), VReal(1)}, "real 3"},
        {"add mode 2 with unset left", kOpAdd, 2, {VUnset(), VReal(1)}, "ReferenceError: could not find variable before '+'"},
        // the number operators
        {"sub parses text", kOpSub, 1, {VString("5"), I(2)}, "real 3"},
        {"sub of an object without a primitive", kOpSub, 1, {BareObject(), I(2)},
         "TypeError: Could not convert left-hand-side of subtraction operator to a number"},
        {"mul of texts", kOpMul, 1, {VString("3"), VString("4")}, "real 12"},
        {"mul with unset right", kOpMul, 1, {I(3), VUnset()}, "ReferenceError: could not find lhs variable on multiply"},
        {"div of int32s is not truncated", kOpDiv, 1, {I(7), I(2)}, "real 3.5"},
        {"div by zero", kOpDiv, 1, {I(1), I(0)}, "real inf"},
        {"mod keeps the left sign", kOpMod, 1, {D(-7), D(3)}, "real -1"},
        {"mod by zero is NaN", kOpMod, 1, {D(5), D(0)}, "real nan"},
        {"mod of an infinite left is NaN", kOpMod, 1, {D(inf), D(2)}, "real nan"},
        {"mod by an infinite right is the left", kOpMod, 1, {D(5), D(inf)}, "real 5"},
        // only mode 1 selects these: other modes keep the typed path, and rem has no other form
        {"mul mode 2 is typed", kOpMul, 2, {I(2), I(3)}, "int32 6"},
        {"rem mode 1 is typed", kOpRem, 1, {I(7), I(2)}, "int32 3"},
        // the 32-bit operators
        {"and of a text", kOpAnd, 1, {VString("6"), I(3)}, "real 2"},
        {"or", kOpOr, 3, {D(4.7), I(1)}, "real 5"},
        {"xor truncates", kOpXor, 1, {D(5.9), I(1)}, "real 4"},
        {"xor wraps past 32 bits", kOpXor, 1, {D(4294967297.0), I(0)}, "real 1"},
        {"shl counts modulo 32", kOpShl, 1, {I(1), I(33)}, "real 2"},
        {"shl into the sign", kOpShl, 1, {I(1), I(31)}, "real -2147483648"},
        {"shr keeps the sign", kOpShr, 1, {I(-8), I(1)}, "real -4"},
        {"unsigned shr", kOpShr, 1, {I(-8), I(28)}, "real 15", kTypeValue, kShiftUnsignedBit},
        {"and with unset right", kOpAnd, 1, {I(1), VUnset()}, "ReferenceError: could not find variable after '&'"},
        {"or of an object without a primitive", kOpOr, 1, {I(1), BareObject()}, "TypeError: DoOr - could not convert rhs expr to a number"},
    };
    for (const Row& row : rows) EXPECT_EQ(Run(row), row.expected) << row.name;
}

TEST_F(VMObjectForms, ComparisonsFollowTheObjectRuntime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The mode is the comparison itself: 7 is <, 8 >, 9 <=, 10 >=, 11 in, 12 ==, 13 !=, 14 === and
    // 15 !==. Both <= and >= are false with NaN, so neither can be had by negating the opposite
    // comparison. For in, the left operand is the member name and the right one the object.
    const Row rows[] = {
        {"< of int32s", kOpSet, 7, {I(1), I(2)}, "bool 1"},
        {"< of texts by prefix", kOpSet, 7, {VString("ab"), VString("abc")}, "bool 1"},
        {"> of int32s", kOpSet, 8, {I(1), I(2)}, "bool 0"},
        {"<= equal", kOpSet, 9, {I(2), I(2)}, "bool 1"},
        {"<= with NaN is false", kOpSet, 9, {VReal(nan), I(2)}, "bool 0"},
        {">= with NaN is false", kOpSet, 10, {I(2), VReal(nan)}, "bool 0"},
        {"no tolerance", kOpSet, 7, {D(1.0), D(1.000001)}, "bool 1"},
        {"== of a number and its text", kOpSet, 12, {VReal(1), VString("1")}, "bool 1"},
        {"!= of a number and its text", kOpSet, 13, {VReal(1), VString("1")}, "bool 0"},
        {"=== of a number and its text", kOpSet, 14, {VReal(1), VString("1")}, "bool 0"},
        {"!== of a number and its text", kOpSet, 15, {VReal(1), VString("1")}, "bool 1"},
        {"=== of a real and an int32", kOpSet, 14, {VReal(2), I(2)}, "bool 1"},
        {"in finds a member", kOpSet, 11, {VString("x"), ObjectWithX()}, "bool 1"},
        {"in misses a member", kOpSet, 11, {VString("y"), ObjectWithX()}, "bool 0"},
        {"in finds through the prototype", kOpSet, 11, {VString("toString"), ObjectWithX()}, "bool 1"},
        {"in of a number", kOpSet, 11, {VString("x"), VReal(1)}, "TypeError: right-hand side of in operator must be an object"},
        {"< with unset", kOpSet, 7, {VUnset(), I(1)}, "ReferenceError: could not find lhs variable on assignment"},
        {"in with unset right", kOpSet, 11, {VString("x"), VUnset()}, "ReferenceError: could not find variable after 'in'"},
        {"== with unset left", kOpSet, 12, {VUnset(), I(1)}, "ReferenceError: could not find variable before comparison"},
        {"=== with unset right", kOpSet, 14, {I(1), VUnset()}, "ReferenceError: could not find variable after '==='/'!=='"},
    };
    for (const Row& row : rows) EXPECT_EQ(Run(row), row.expected) << row.name;
}

TEST_F(VMObjectForms, ConversionsNegationAndNot) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Conv mode 1 gives a bool and mode 2 a real, although these rows name int32 as the target.
    // Neg mode 1 is minus and mode 2 unary plus; not mode 1 is logical and mode 2 bitwise, which
    // truncates first: 5.7 becomes 5, and ~5 is -6. Conv mode 4 and neg mode 3 take the typed
    // path.
    const Row rows[] = {
        {"conv to bool of empty text", kOpConv, 1, {VString("")}, "bool 0", kTypeInt32},
        {"conv to bool of text", kOpConv, 1, {VString("a")}, "bool 1", kTypeInt32},
        {"conv to bool of NaN", kOpConv, 1, {VReal(nan)}, "bool 0", kTypeInt32},
        {"conv to bool of an object", kOpConv, 1, {ObjectWithX()}, "bool 1", kTypeInt32},
        {"conv to number of text", kOpConv, 2, {VString("0x10")}, "real 16", kTypeInt32},
        {"conv to number of an int32", kOpConv, 2, {I(5)}, "real 5", kTypeInt32},
        {"conv of an object without a primitive", kOpConv, 2, {BareObject()}, "TypeError: DoConv - could not convert expr to a number", kTypeInt32},
        {"conv of unset", kOpConv, 2, {VUnset()}, "ReferenceError: could not find lhs variable on conv", kTypeInt32},
        {"conv mode 4 is typed", kOpConv, 4, {I(5)}, "int64 5", kTypeInt64},
        {"neg of text", kOpNeg, 1, {VString("3")}, "real -3", kNoType},
        {"neg of an int32 gives a real", kOpNeg, 1, {I(3)}, "real -3", kNoType},
        {"unary plus", kOpNeg, 2, {VString("3")}, "real 3", kNoType},
        {"neg of unset", kOpNeg, 1, {VUnset()}, "ReferenceError: could not find lhs variable in unary-", kNoType},
        {"plus of unset", kOpNeg, 2, {VUnset()}, "ReferenceError: could not find lhs variable in unary - #2", kNoType},
        {"logical not", kOpNot, 1, {VString("")}, "bool 1", kNoType},
        {"logical not of an object", kOpNot, 1, {ObjectWithX()}, "bool 0", kNoType},
        {"bitwise not", kOpNot, 2, {D(5.7)}, "real -6", kNoType},
        {"bitwise not of unset", kOpNot, 2, {VUnset()}, "ReferenceError: could not find lhs variable in binary not", kNoType},
        {"bitwise not of an object without a primitive", kOpNot, 2, {BareObject()}, "TypeError: Unary ~ could not convert expr to a number", kNoType},
        {"neg mode 3 is typed", kOpNeg, 3, {I(3)}, "int32 -3", kNoType},
    };
    for (const Row& row : rows) EXPECT_EQ(Run(row), row.expected) << row.name;
}

// The ECMAScript negation of NaN gives the object runtime's own NaN.
TEST_F(VMObjectForms, NegationOfNaNGivesTheRuntimesNaN) {
    // Assembled by hand instead of through Run, because the test needs the resulting number
    // itself: a description would print a NaN as text and hide which one it is.
    bc::Assembler a;
    Push(a, VReal(std::numeric_limits<double>::quiet_NaN()));
    a.Op(kOpNeg, kTypeValue, 0, 1);
    bc::Code code("neg_nan", a, 0);
    RValue result = bc::Run(code.get());
    ASSERT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_TRUE(JS_IsConversionNaN(result.real));
}

// A result of the object runtime's forms is a value: code that goes on with it as one is accepted, and
// code that takes it as the typed item of the typed path is refused before it runs.
TEST_F(VMObjectForms, PreparationKnowsTheirResults) {
    {
        bc::Assembler a;
        // A typed div of these int32s would give 3. Mode 1 leaves the value 3.5, so the add after
        // it declares an int32 on the right and a value on the left, and 3.5 + 1 gives 4.5.
        a.PushI(7).PushI(2).Op(kOpDiv, kTypeInt32, kTypeInt32, 1).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue);
        EXPECT_EQ(Outcome(a), "real 4.5");
    }
    {
        bc::Assembler a;
        // Both operands are int32, yet mode 1 leaves a value, so a popz of int32 does not match
        // the stack.
        a.PushI(7).PushI(2).Op(kOpDiv, kTypeInt32, kTypeInt32, 1).PopZ(kTypeInt32);
        bc::Code code("typed_use", a, 0);
        EXPECT_NE(Outcome(code.get()).find("popz pops a int32 where the stack holds a value"), std::string::npos);
    }
    {
        bc::Assembler a;
        // A comparison differs from div: its result is a typed bool even with kind 12, so a popz
        // of bool is accepted. Nothing is left on the stack then, and the run gives undefined.
        a.PushI(1).PushI(2).Set(12, kTypeInt32, kTypeInt32).PopZ(kTypeBool);
        bc::Code code("compare", a, 0);
        EXPECT_EQ(Outcome(code.get()), "undefined");
    }
}

} // namespace
