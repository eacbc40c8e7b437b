// The common scripts: character classes, default arguments, array flattening, foreach, and the first
// forms of the room, instance and matrix helpers.
#include <string>
#include <vector>

#include "tests/game/lang/lang_fixture.h"
#include "tests/support/script_calls.h"

namespace {

using namespace lang;
using langtest::LangGame;

using CommonScripts = LangGame;

// Both functions judge the whole string: "12" is a digit and "1a" is neither. The underscore
// counts as alpha only when it stands alone, so "_" passes while "_x" and "__" fail. The empty
// string and characters beyond ASCII belong to neither class.
TEST_F(CommonScripts, CharacterClasses) {
    const struct {
        ScriptValue c;
        double digit, alpha;
    } cases[] = {
        {ScriptValue("7"), 1, 0},   {ScriptValue("12"), 1, 0}, {ScriptValue(""), 0, 0},   {ScriptValue("a"), 0, 1},
        {ScriptValue("1.5"), 0, 0}, {ScriptValue("1a"), 0, 0}, {ScriptValue("Z"), 0, 1},  {ScriptValue("_"), 0, 1},
        {ScriptValue("abc"), 0, 1}, {ScriptValue("_x"), 0, 0}, {ScriptValue("a_"), 0, 0}, {ScriptValue("__"), 0, 0},
        {ScriptValue("9"), 1, 0},   {ScriptValue("é"), 0, 0},  {ScriptValue("٣"), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallGlobal(v_isDigit, {c.c}).Real(), c.digit) << Str(c.c);
        EXPECT_EQ(CallGlobal(v_isAlpha, {c.c}).Real(), c.alpha) << Str(c.c);
    }
}

// Only undefined is replaced by the default: 0 and null come back as they are. With no arguments
// the default is itself undefined, and so is the result.
TEST_F(CommonScripts, DefaultArgument) {
    EXPECT_EQ(CallGlobal(v_default_argument, {ScriptValue(), 1}).Real(), 1);
    EXPECT_EQ(CallGlobal(v_default_argument, {0, 1}).Real(), 0);
    EXPECT_EQ(CallGlobal(v_default_argument, {}).Kind(), VALUE_UNDEFINED);
    ScriptValue null;
    null.Raw().kind = VALUE_NULL;
    EXPECT_EQ(CallGlobal(v_default_argument, {null, 1}).Kind(), VALUE_NULL);
}

std::vector<double> Numbers(const ScriptValue& array) {
    std::vector<double> out;
    for (int32_t i = 0; i < LangGame::Length(array); ++i) out.push_back(LangGame::At(array, i).Real());
    return out;
}

// The target is extended in place and keeps its elements between the calls, so the expected
// contents build up. Nested empty arrays add nothing, which leaves the length at 5.
TEST_F(CommonScripts, ArraySerializeFlattensDepthFirst) {
    const ScriptValue target = Array({});
    CallGlobal(v_array_serialize, {target, Array({1, Array({2, Array({3, 4})}), 5})});
    EXPECT_EQ(Numbers(target), (std::vector<double>{1, 2, 3, 4, 5}));
    CallGlobal(v_array_serialize, {target, Array({Array({}), Array({Array({})})})});
    EXPECT_EQ(Length(target), 5);
    // A source that is no array appends nothing.
    CallGlobal(v_array_serialize, {target, 7});
    EXPECT_EQ(Length(target), 5);
    // The same array twice is flattened twice.
    const ScriptValue shared = Array({8});
    CallGlobal(v_array_serialize, {target, Array({shared, shared})});
    EXPECT_EQ(Numbers(target), (std::vector<double>{1, 2, 3, 4, 5, 8, 8}));
}

// The inner reference to loop is skipped and the walk goes on with its parent, hence 0, 1, 3.
// Together with the shared array above, which must appear twice, this rules out a guard that
// refuses an array merely because it was met before.
TEST_F(CommonScripts, ArraySerializeStopsAtAnArrayThatContainsItself) {
    const ScriptValue loop = Array({1, 2});
    Array_SetValue(const_cast<RValue*>(&loop.Raw()), &loop.Raw(), Global(), 1); // loop = [1, loop]
    const ScriptValue outer = Array({0, loop, 3});
    const ScriptValue target = Array({});
    CallGlobal(v_array_serialize, {target, outer});
    EXPECT_EQ(Numbers(target), (std::vector<double>{0, 1, 3}));
}

// The recorders are plain functions and can capture nothing, so they log here. A test must clear
// the log before it calls them.
std::vector<std::string> g_calls;

RValue& RecordF(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("test_f", self, other, result, argc, args);
    g_calls.push_back("f" + std::to_string(static_cast<int>(s.Arg(0).Real())));
    return s.Return();
}
RValue& RecordG(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("test_g", self, other, result, argc, args);
    g_calls.push_back("g" + std::to_string(static_cast<int>(s.Arg(0).Real())));
    return s.Return();
}

// The order is element first, function second: both functions see 1 before either sees 2.
TEST_F(CommonScripts, ForeachCallsEveryFunctionForEveryElementInOrder) {
    ScriptValue f, g;
    RValue_MakeMethod(&f.Raw(), RecordF, nullptr);
    RValue_MakeMethod(&g.Raw(), RecordG, nullptr);
    g_calls.clear();
    CallGlobal(v_foreach, {Array({1, 2}), f, g});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"f1", "g1", "f2", "g2"}));
    // No function: an empty array calls nothing, another raises the method call's error.
    CallGlobal(v_foreach, {Array({})});
    try {
        CallGlobal(v_foreach, {Array({1})});
        ADD_FAILURE() << "no error";
    } catch (const PLTWCException& e) {
        EXPECT_STREQ(e.what(), "argument is not a method, unable to call");
    }
    // A first argument that is no array must be accepted quietly; an exception here would fail the
    // test.
    CallGlobal(v_foreach, {5, f});
}

// Each message names the script first and then the built-in it lacks. The create row therefore
// holds only while instance_create_depth is unregistered. ADD_FAILURE does not end the test, so
// the remaining rows still run.
TEST_F(CommonScripts, TodoDoesNothingAndHelpersOfLaterSubsystemsFailClearly) {
    EXPECT_EQ(CallGlobal(v_todo, {}).Kind(), VALUE_UNDEFINED);
    const struct {
        const NameIdRef* function;
        std::vector<ScriptValue> args;
        const char* error;
    } cases[] = {
        {&v_create, {0}, "create: the built-in instance_create_depth is not available"},
        {&v_matrix_start, {0, 0, 1, 1, 0}, "matrix_start: the built-in matrix_build is not available"},
        {&v_matrix_end, {}, "matrix_end: the built-in matrix_build_identity is not available"},
        {&v_singletoid, {}, "singletoid: the built-in variable object_index is not available"},
    };
    for (const auto& c : cases) {
        try {
            scriptcall::Method(Global(), GlobalVar(*c.function), c.args);
            ADD_FAILURE() << c.error;
        } catch (const PLTWCException& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// Once the built-in is registered, create calls it with (0, 0, 0, object).
std::vector<double> g_createArgs;
// Clearing first leaves only the last call's arguments in the list. The fixed result lets the test
// see that create hands the built-in's return value back.
void FakeInstanceCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    g_createArgs.clear();
    for (int i = 0; i < argc; ++i) g_createArgs.push_back(args[i].real);
    result = RValue_MakeReal(100001);
}

// The built-in must be registered before create is called. The object, create's only argument,
// arrives last, after the three zeroes.
TEST_F(CommonScripts, CreateCallsInstanceCreateDepthAtTheOriginWithDepthZero) {
    Code_Function_Add("instance_create_depth", FakeInstanceCreate, 4);
    EXPECT_EQ(CallGlobal(v_create, {7}).Real(), 100001);
    EXPECT_EQ(g_createArgs, (std::vector<double>{0, 0, 0, 7}));
}

} // namespace
