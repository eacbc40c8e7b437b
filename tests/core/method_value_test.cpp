#include "engine/core/method_value.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/runtime_error.h"

namespace {

PLObjectBase* g_SeenSelf = nullptr;
PLObjectBase* g_SeenOther = nullptr;
int g_SeenArgc = -1;

RValue& Record(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    g_SeenSelf = self;
    g_SeenOther = other;
    g_SeenArgc = argc;
    if (argc > 0) RValue_SetReal(&result, args[0]->real * 2);
    return result;
}

class MethodCallTest : public testing::Test {
  protected:
    void SetUp() override {
        g_SeenSelf = g_SeenOther = nullptr;
        g_SeenArgc = -1;
        m_ref = new CScriptRef();
        m_ref->compiledFn = Record;
        m_method.obj = m_ref;
        m_method.flags = 0;
        m_method.kind = VALUE_OBJECT;
        RValue_NewStruct(&m_caller);
        RValue_NewStruct(&m_bound);
        RValue_SetUndefinedRaw(&m_result);
    }
    void TearDown() override { m_result.Free(); }

    static std::string CallError(const RValue& method) {
        RValue result;
        RValue_SetUndefinedRaw(&result);
        try {
            Method_Call(nullptr, nullptr, result, 0, &method, nullptr);
        } catch (const ScriptRuntimeError& e) {
            return e.what();
        }
        return "<no error>";
    }

    CScriptRef* m_ref = nullptr;
    RValue m_method;
    RValue m_caller;
    RValue m_bound;
    RValue m_result;
};

TEST_F(MethodCallTest, UnboundMethodRunsWithTheCallersSelf) {
    RValue argument;
    argument.real = 21;
    argument.flags = 0;
    argument.kind = VALUE_REAL;
    RValue* args[] = {&argument};
    RValue_SetString(&m_result, "old contents");

    Method_Call(m_caller.obj, m_bound.obj, m_result, 1, &m_method, args);
    EXPECT_EQ(g_SeenSelf, m_caller.obj);
    EXPECT_EQ(g_SeenOther, m_bound.obj);
    EXPECT_EQ(g_SeenArgc, 1);
    ASSERT_EQ(m_result.Kind(), VALUE_REAL);
    EXPECT_EQ(m_result.real, 42);
}

TEST_F(MethodCallTest, BoundMethodRunsWithItsBoundSelfAndResultStartsUndefined) {
    m_ref->boundSelf = m_bound;
    RValue_SetReal(&m_result, 9);

    Method_Call(m_caller.obj, m_caller.obj, m_result, 0, &m_method, nullptr);
    EXPECT_EQ(g_SeenSelf, m_bound.obj);
    EXPECT_EQ(g_SeenOther, m_caller.obj);
    EXPECT_EQ(m_result.Kind(), VALUE_UNDEFINED);
}

TEST_F(MethodCallTest, ValuesThatAreNoMethodsRaise) {
    RValue text;
    RValue_InitString(&text, "f");
    EXPECT_EQ(CallError(text), "argument is not a method, unable to call");
    EXPECT_EQ(CallError(m_caller), "argument is not a method, unable to call");
    text.Free();

    RValue id;
    id.real = -1;
    id.flags = 0;
    id.kind = VALUE_REAL;
    EXPECT_EQ(CallError(id), "attempting to call invalid function with script index -1");
    EXPECT_EQ(g_SeenArgc, -1);
}

} // namespace
