/*
 * Checks that a scope object pushes a script frame on construction and, on destruction, puts back
 * both the stack head and the current array owner it found. The tests open nested scopes in C++
 * blocks, so block exit or exception unwinding does the popping, then compare the frame chain and
 * the owner with the enclosing frame's. Head and owner outlive a single test, so the fixture
 * resets them around each one.
 */
#include "engine/core/script_call_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"

namespace {

class ScriptCallStackTest : public testing::Test {
  protected:
    void SetUp() override {
        ScriptStack_RestoreHead(nullptr);
        Array_SetCurrentOwner(kOutsideOwner);
    }
    void TearDown() override {
        // Selecting the engine's own variable comes first, so the null head written next lands
        // there and not in a variable local to a test.
        ScriptStack_SetHeadVariable(nullptr);
        ScriptStack_RestoreHead(nullptr);
        Array_SetCurrentOwner(0);
    }

    // Nonzero, so an owner restored to this value can be told apart from one merely reset to 0.
    static constexpr int64_t kOutsideOwner = 0x1234;

    // Follows the previous links from the head, so the innermost frame's name comes first; an
    // empty stack gives an empty vector.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const ScriptStackFrame* f = ScriptStack_Head(); f; f = f->previous)
            names.emplace_back(f->name);
        return names;
    }

    // Distinct addresses standing for the self of each script (never dereferenced).
    alignas(16) char m_selves[3][16] = {};
    // Valid for i from 0 to 2.
    PLObjectBase* Self(int i) { return reinterpret_cast<PLObjectBase*>(m_selves[i]); }
};

TEST_F(ScriptCallStackTest, NestedFramesLinkAndRestoreHeadAndOwner) {
    {
        ScriptStackFrameScope outer("outer", Self(0));
        EXPECT_EQ(Names(), (std::vector<std::string>{"outer"}));
        EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(0)));
        {
            ScriptStackFrameScope middle("middle", Self(1));
            // Destroyed before middle, as the later declaration, so the head steps back from inner
            // to middle to outer.
            ScriptStackFrameScope inner("inner", Self(2));
            EXPECT_EQ(Names(), (std::vector<std::string>{"inner", "middle", "outer"}));
            EXPECT_EQ(inner.Frame().previous, &middle.Frame());
            EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(2)));
            EXPECT_EQ(ScriptStack_Depth(), 3);
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"outer"}));
        EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(0)));
    }
    EXPECT_EQ(ScriptStack_Head(), nullptr);
    EXPECT_EQ(Array_GetCurrentOwner(), kOutsideOwner);
}

TEST_F(ScriptCallStackTest, ErrorInInnermostFrameUnwindsToTheCatchingFrame) {
    ScriptStackFrameScope outer("outer", Self(0));
    const ScriptStackFrame* outerFrame = &outer.Frame();
    try {
        ScriptStackFrameScope middle("middle", Self(1));
        ScriptStackFrameScope inner("inner", Self(2));
        Error_Runtime("failed in %s", "inner");
        // Reached only if the call above returns; otherwise both scopes are already destroyed when
        // the handler body runs.
        FAIL() << "no exception";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "failed in inner");
    }
    EXPECT_EQ(ScriptStack_Head(), outerFrame);
    EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(0)));

    // A native exception of any type unwinds the same way.
    try {
        ScriptStackFrameScope callee("callee", Self(1));
        throw std::runtime_error("native");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScriptStack_Head(), outerFrame);
    EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(0)));
}

TEST_F(ScriptCallStackTest, ExitRestoresTheSavedValuesEvenWhenTheCalleeChangedThem) {
    ScriptStackFrameScope outer("outer", Self(0));
    {
        ScriptStackFrameScope inner("inner", Self(1));
        // An array literal's site sets its own owner; a bytecode call path may move the head.
        Array_SetCurrentOwner(777);
        // With the head now null, the exit can't find outer by following the current head; it has
        // to use what inner saved on entry.
        ScriptStack_RestoreHead(nullptr);
    }
    EXPECT_EQ(ScriptStack_Head(), &outer.Frame());
    EXPECT_EQ(Array_GetCurrentOwner(), ArrayOwner_FromSelf(Self(0)));
}

TEST_F(ScriptCallStackTest, GameHeadVariableTakesOverTheCurrentHead) {
    ScriptStackFrameScope outer("outer", Self(0));
    ScriptStackFrame* gameHead = nullptr;
    // gameHead is declared after outer and so dies first. The switch back at the end must precede
    // that, or outer's exit would write to a dead local.
    ScriptStack_SetHeadVariable(&gameHead);
    EXPECT_EQ(gameHead, &outer.Frame());
    {
        ScriptStackFrameScope inner("inner", Self(1));
        EXPECT_EQ(gameHead, &inner.Frame());
        EXPECT_EQ(Names(), (std::vector<std::string>{"inner", "outer"}));
    }
    EXPECT_EQ(gameHead, &outer.Frame());
    // Going back to the engine's own variable keeps the stack too.
    ScriptStack_SetHeadVariable(nullptr);
    EXPECT_EQ(ScriptStack_Head(), &outer.Frame());
}

} // namespace
