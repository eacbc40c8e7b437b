// Objects and arrays by the ids the debugger link hands out: a value that holds one travels as an id,
// requests 8 and 12 read the object's variables and slots through that id, and an id the link never
// handed out, or one whose object the collector has freed since, is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_object_ids.h"
#include "tests/support/debugger_session.h"
#include "tests/support/debugger_values.h"

namespace {

using dbg::Answer;
using dbg::Client;
using dbg::Fields;

constexpr int32_t kStructGlobal = 100001;
constexpr int32_t kSlottedGlobal = 100002;
constexpr int32_t kArrayGlobal = 100003;

class DebuggerObjects : public dbg::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        PLObjectBase* plain = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        RValue v = RValue_MakeObject(plain);
        Variable_SetGlobal(kStructGlobal, kNoIndex, &v);
        plain->AddReal("hp", 5, 0);
        PLObjectBase* slotted = PLObjectBase_Create(3, VALUE_UNSET, OBJECT_TYPE_PLAIN, true);
        v = RValue_MakeObject(slotted);
        Variable_SetGlobal(kSlottedGlobal, kNoIndex, &v);
        slotted->Slots()[1] = RValue_MakeReal(8);
        const double items[] = {1, 2, 3};
        RValue array = RValue_MakeUndefined();
        Array_SetRealsResult(array, items, 3);
        Variable_SetGlobal(kArrayGlobal, kNoIndex, &array);
        RValue_FreeToUndefined(&array);
    }
    void TearDown() override {
        DebugLink_ForgetObjectIds();
        SessionTest::TearDown();
    }
};

using dbg::GlobalIds;

// Request 8 for one id: the variables by name, or {"refused"}.
std::vector<std::string> Variables(Client& c, uint64_t id) {
    Answer a = c.Ask(8, Fields().U32(1).U64(id));
    EXPECT_EQ(a.U32(), 1u);
    EXPECT_EQ(a.U64(), id);
    if (a.U32() == 0) return {"refused"};
    std::vector<std::string> entries;
    const uint32_t n = a.U32();
    for (uint32_t k = 0; k < n && !a.overrun; ++k) {
        std::string name = a.String();
        entries.push_back(name + " " + dbg::ReadValue(a));
    }
    EXPECT_EQ(a.Left(), 0u);
    return entries;
}

// Request 12 for one id: the slot values.
std::vector<std::string> Slots(Client& c, uint64_t id) {
    Answer a = c.Ask(12, Fields().U32(1).U64(id).S32(0));
    EXPECT_EQ(a.U32(), 1u);
    EXPECT_EQ(a.U64(), id);
    const uint32_t n = a.U32();
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), n);
    std::vector<std::string> values;
    for (uint32_t k = 0; k < n && !a.overrun; ++k) values.push_back(dbg::ReadValue(a));
    EXPECT_EQ(a.Left(), 0u);
    return values;
}

TEST_F(DebuggerObjects, ValuesCarryIdsThatReadTheirObjectsAndUnknownIdsAreRefused) {
    std::map<int32_t, uint64_t> ids;
    dbg::Converse([&](Client& c) {
        ids = GlobalIds(c);
        ASSERT_EQ(ids.size(), 3u);
        for (const auto& [global, id] : ids) EXPECT_NE(id, 0u) << global;
        // The same object keeps its id.
        EXPECT_EQ(GlobalIds(c), ids);
        const uint64_t plain = ids[kStructGlobal];
        const uint64_t slotted = ids[kSlottedGlobal];
        const uint64_t array = ids[kArrayGlobal];
        const uint64_t never = array + 1000;
        struct Row {
            const char* name;
            uint64_t id;
            std::vector<std::string> variables;
            std::vector<std::string> slots;
        };
        const std::vector<Row> rows = {
            {"a struct", plain, {"hp real 5"}, {}},
            {"a struct with slots", slotted, {}, {"unset", "real 8", "unset"}},
            {"an array", array, {}, {"real 1", "real 2", "real 3"}},
            {"null", 0, {"refused"}, {}},
            {"an id never handed out", never, {"refused"}, {}},
            {"an address-like id", 0x00007fff12345678ull, {"refused"}, {}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Variables(c, row.id), row.variables);
            EXPECT_EQ(Slots(c, row.id), row.slots);
        }
    });
    // The struct goes: its id is refused from then on.
    RValue none = RValue_MakeUndefined();
    Variable_SetGlobal(kStructGlobal, kNoIndex, &none);
    GC_CollectAll();
    dbg::Converse([&](Client& c) { EXPECT_EQ(Variables(c, ids[kStructGlobal]), std::vector<std::string>{"refused"}); });
}

} // namespace
