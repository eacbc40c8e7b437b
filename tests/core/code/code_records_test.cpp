/*
 * Runs code records against a two-entry script table whose functions only note how they were
 * called. A record finds its compiled entry by index when it is constructed and stays in a global
 * list until it is destroyed; running it calls that entry, copies a constant or does nothing.
 * Link, record table and executor switch are shared state, so the fixture loads them before each
 * test and resets them afterwards. The last part checks the growing table that holds records for
 * room code.
 */
#include "engine/core/code/code_records.h"

#include <gtest/gtest.h>

#include <iterator>

#include "engine/core/code/game_code_link.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace {

PLObjectBase* g_seenSelf = nullptr;
PLObjectBase* g_seenOther = nullptr;
int g_seenArgc = -1;
// Starts non-null, as g_seenArgc starts at -1, so that the values expected later can only come
// from a call. The pointer is never followed.
RValue** g_seenArgs = reinterpret_cast<RValue**>(1);
int g_calls = 0;

RValue& Recorder(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    g_seenSelf = self;
    g_seenOther = other;
    g_seenArgc = argc;
    g_seenArgs = args;
    ++g_calls;
    return result;
}

// Entries point into this array, so it must outlive the records. Its size of 2 is also where the
// growth traced in the room code test starts.
ScriptTableEntry g_table[] = {{"twc_Script_a", Recorder, nullptr}, {"twc_Object_o_Step_0", Recorder, nullptr}};

GameCodeLink* Fill(GameCodeLink* link) {
    link->scriptCount = static_cast<int32_t>(std::size(g_table));
    link->scriptTable = g_table;
    return link;
}

class CodeRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The fill function must be in place before the load, which gets the table through it.
        GameCodeLink_SetFillFunction(Fill);
        GameCodeLink_Load();
        g_calls = 0;
    }
    void TearDown() override {
        // The records go before the link whose table their entries point into.
        CodeTable_Free();
        Code_SetExecutorEnabled(true);
        GameCodeLink_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
};

TEST_F(CodeRecords, CompiledEntryIsCalledWithoutArgumentsAndBit31IsKeptApart) {
    const int32_t before = Code_GetListCount();
    {
        // 0x80000001 splits into index 1 and flag 0x80000000, so it meets the same entry as the
        // plain 1 below.
        CCode first(static_cast<int32_t>(0x80000001u), 0);
        CCode second(1, 1);
        EXPECT_EQ(first.index, 1);
        EXPECT_EQ(first.flags, 0x80000000u);
        EXPECT_EQ(first.entry, second.entry); // same index, same compiled entry
        EXPECT_STREQ(first.name, "twc_Object_o_Step_0");
        EXPECT_EQ(second.kind, kCodeKindFlagged);
        EXPECT_EQ(Code_GetListHead(), &second);
        EXPECT_EQ(Code_GetListCount(), before + 2);

        // Made-up addresses: Recorder stores them without following them.
        auto* self = reinterpret_cast<PLObjectBase*>(0x10);
        auto* other = reinterpret_cast<PLObjectBase*>(0x20);
        RValue result = RValue_MakeUndefined();
        EXPECT_TRUE(Code_RunChecked(self, other, &second, &result, 0));
        EXPECT_EQ(g_seenSelf, self);
        EXPECT_EQ(g_seenOther, other);
        EXPECT_EQ(g_seenArgc, 0);
        EXPECT_EQ(g_seenArgs, nullptr);

        CCode outside(7, 0); // no compiled entry: runs as empty code
        EXPECT_EQ(outside.entry, nullptr);
        EXPECT_TRUE(Code_Execute(self, other, &outside, &result, 0));
        EXPECT_EQ(g_calls, 1);

        // Switched off, the executor still reports success but calls nothing, so the count stays
        // at 1.
        Code_SetExecutorEnabled(false);
        EXPECT_TRUE(Code_Execute(self, other, &first, &result, 0));
        EXPECT_EQ(g_calls, 1);
    }
    // The records left the list when the block above ended and destroyed them.
    EXPECT_EQ(Code_GetListCount(), before);
}

TEST_F(CodeRecords, ConstantRecordGivesCountedCopies) {
    CCode code(0, 0);
    // The kind decides what runs: although index 0 has a compiled entry, g_calls stays 0.
    code.kind = kCodeKindConstant;
    RValue_SetString(&code.constant, "hello");
    RefString* record = code.constant.str;
    const int32_t refs = record->count;
    RValue result;
    RValue_InitString(&result, "old");
    EXPECT_TRUE(Code_ExecuteOrError(nullptr, nullptr, &code, &result, 0));
    EXPECT_EQ(result.str, record);
    EXPECT_EQ(record->count, refs + 1);
    // The result already holds this string, so the new reference replaces the old one and the
    // count does not grow.
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result, 0));
    EXPECT_EQ(record->count, refs + 1);
    RValue_FreeToUndefined(&result);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(CodeRecords, RoomCodeTableStartsAtTheCodeCountAndGrowsByHalf) {
    // A registration without code still takes a slot, which reads as null.
    const int32_t noCode = CodeTable_Add(-1, 0);
    EXPECT_EQ(Code_GetByIndex(noCode), nullptr);
    const int32_t slot = CodeTable_Add(1, 0);
    ASSERT_NE(Code_GetByIndex(slot), nullptr);
    EXPECT_EQ(Code_GetByIndex(slot)->entry, &g_table[1]);
    for (int i = 0; i < 5; ++i) CodeTable_Add(0, 0); // 2 -> 3 -> 5 -> 8
    // Seven additions fill slots 0 to 6. Slot 7 lies within the capacity of 8 but is unused, so it
    // reads as null.
    EXPECT_NE(Code_GetByIndex(6), nullptr);
    EXPECT_EQ(Code_GetByIndex(7), nullptr);
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
}

// No link is loaded here, so the table starts from zero, where growing by half alone would never
// make room.
TEST(CodeRecordsWithoutCode, EmptyGameStillStoresEveryRegistration) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CodeTable_Add(-1, 0), i);
    CodeTable_Free();
}

} // namespace
