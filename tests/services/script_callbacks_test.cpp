// The script-callback queue: queued calls run in order with their arguments, malformed first values
// are dropped one at a time, a call cut short by the queue's end gets what is left, and an error of a
// queued script reaches the drain's caller with the lock released.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/mutex.h"
#include "engine/core/code/scripts.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_tables.h"
#include "engine/services/script_callbacks.h"
#include "tests/core/value_text_support.h"

namespace {

std::vector<std::string> g_runs;

std::string Describe(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL: return std::to_string(static_cast<int>(v->real));
    case VALUE_STRING: return std::string("'") + RValue_GetCString(v) + "'";
    default: return "?";
    }
}

template <int Script>
RValue& Record(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    std::string line = "s" + std::to_string(Script) + "(";
    for (int i = 0; i < argc; ++i) line += (i ? "," : "") + Describe(args[i]);
    g_runs.push_back(line + ")" + (self || other ? " with self" : ""));
    return result;
}

RValue& Raise(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    Error_Runtime("queued script failed");
    return result;
}

ScriptTableEntry g_entries[] = {{"s0", Record<0>, nullptr}, {"s1", Record<1>, nullptr}, {"bad", Raise, nullptr}};

class ScriptCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        DS_FreeAll();
        Script_Init();
        for (ScriptTableEntry& e : g_entries) Script_Data(Script_AddName(e.name))->entry = &e;
        g_runs.clear();
        queue = g_DsQueueTable.NewIndex();
        g_DsQueueTable.Store(queue, new CDS_Queue());
        ScriptCallbacks_SetQueue(queue);
    }
    void TearDown() override {
        ScriptCallbacks_SetQueue(-1);
        DS_FreeAll();
        Script_Init();
    }
    void Post(std::initializer_list<valuetext::Owned> values) {
        MutexLock lock(ScriptCallbacks_Lock());
        for (const valuetext::Owned& v : values) g_DsQueueTable.Get(queue)->Enqueue(v.get());
    }
    int32_t queue = -1;
};

using valuetext::Real;
using valuetext::Str;

TEST_F(ScriptCallbacks, QueuedCallsRunInOrderWithTheirArguments) {
    Post({Real(0), Real(2), Str("a"), Real(5), Real(-1), Str("junk"), Real(1), Real(0), Real(1.9), Real(1), Str("b"),
          Real(99), Real(1), Real(4), Real(0), Real(5), Str("only")});
    ScriptCallbacks_Drain();
    // -1 and "junk" are dropped on their own; 1.9 runs script 1; 99 names no script but takes its
    // argument; the last call gets the one value left.
    EXPECT_EQ(g_runs, (std::vector<std::string>{"s0('a',5)", "s1()", "s1('b')", "s0('only')"}));
    EXPECT_TRUE(g_DsQueueTable.Get(queue)->Empty());
    g_runs.clear();
    ScriptCallbacks_Drain();
    EXPECT_TRUE(g_runs.empty());
    Post({Real(1), Real(0)});
    ScriptCallbacks_SetQueue(-1);
    ScriptCallbacks_Drain();
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(ScriptCallbacks, AnErrorOfAQueuedScriptLeavesTheDrainWithTheLockFree) {
    Post({Real(2), Real(0), Real(0), Real(0)});
    EXPECT_THROW(ScriptCallbacks_Drain(), ScriptRuntimeError);
    bool taken = false;
    std::thread other([&] {
        MutexLock lock(ScriptCallbacks_Lock());
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
    ScriptCallbacks_Drain(); // the rest of the queue runs on the next frame
    EXPECT_EQ(g_runs, (std::vector<std::string>{"s0()"}));
}

} // namespace
