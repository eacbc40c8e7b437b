// The cap on a debugger answer, through the socket client: a request naming many large entries (an
// array's slots, structure pages, buffer pages, an object's variables, watch values) gets them whole
// while the answer stays within the cap, then the failure form for the entry that would pass it and
// every later one, so the answer still reads entry by entry as the debugger reads it; a list of
// requests (19) ends at the cap. The tests lower the cap so that a few hundred kilobytes reach it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_object_ids.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/support/debugger_session.h"
#include "tests/support/debugger_values.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using dbg::Answer;
using dbg::Client;
using dbg::Fields;
using dbg::GlobalIds;

constexpr size_t kCap = 64 << 10;
constexpr int32_t kArrayGlobal = 100001;
constexpr int32_t kStructGlobal = 100002;
constexpr int32_t kArrayLength = 1000;
constexpr int32_t kStructVariables = 40;
const std::string kLongText(1000, 'x');

class DebuggerAnswerCap : public dbg::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        Debugger_SetAnswerCap(kCap);
        std::vector<double> items(kArrayLength);
        for (int32_t k = 0; k < kArrayLength; ++k)
            items[static_cast<size_t>(k)] = k;
        RValue array = RValue_MakeUndefined();
        Array_SetRealsResult(array, items.data(), kArrayLength);
        Variable_SetGlobal(kArrayGlobal, kNoIndex, &array);
        RValue_FreeToUndefined(&array);
        PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        RValue v = RValue_MakeObject(object);
        Variable_SetGlobal(kStructGlobal, kNoIndex, &v);
        for (int32_t k = 0; k < kStructVariables; ++k)
            object->AddString(("v" + std::to_string(k)).c_str(), kLongText.c_str(), 0);
        list = g_DsListTable.NewIndex();
        g_DsListTable.Store(list, new CDS_List());
        for (int32_t k = 0; k < 50; ++k) {
            RValue text = RValue_MakeUndefined();
            RValue_SetString(&text, kLongText.c_str());
            g_DsListTable.Get(list)->Add(&text);
            RValue_FreeToUndefined(&text);
        }
        buffer = Buffer_Create(4096, eBuffer_Fixed, 1);
        big = Code_Variable_Add("big", -5, 3);
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, std::string(20000, 'w').c_str());
        Variable_SetGlobal(big, kNoIndex, &text);
        RValue_FreeToUndefined(&text);
    }
    void TearDown() override {
        Debugger_SetAnswerCap(0);
        DebugLink_ForgetObjectIds();
        SessionTest::TearDown();
    }

    int32_t list = -1;
    int32_t buffer = -1;
    int32_t big = -1;
};

// One entry of a request: its fields, and the reader of its answer, true for the whole entry and false
// for the failure form (anything else fails the test).
struct EntryForm {
    int32_t request;
    std::vector<uint8_t> fields;
    std::function<bool(Answer&)> read;
};

// The whole-or-failure reading of each request's entry.
EntryForm Slots(uint64_t id) {
    return {12, Fields().U64(id).S32(0).bytes, [id](Answer& a) {
                EXPECT_EQ(a.U64(), id);
                const uint32_t n = a.U32();
                EXPECT_EQ(a.U32(), 0u);
                EXPECT_EQ(a.U32(), n);
                for (uint32_t k = 0; k < n && !a.overrun; ++k)
                    EXPECT_EQ(dbg::ReadValue(a), "real " + std::to_string(k));
                EXPECT_TRUE(n == 0 || n == kArrayLength) << n;
                return n != 0;
            }};
}

EntryForm Variables(uint64_t id) {
    return {8, Fields().U64(id).bytes, [id](Answer& a) {
                EXPECT_EQ(a.U64(), id);
                if (a.U32() == 0) return false;
                const uint32_t n = a.U32();
                EXPECT_EQ(n, static_cast<uint32_t>(kStructVariables));
                for (uint32_t k = 0; k < n && !a.overrun; ++k) {
                    a.String();
                    EXPECT_EQ(dbg::ReadValue(a), "string " + kLongText);
                }
                return true;
            }};
}

EntryForm ListPage(int32_t list) {
    return {13, Fields().U32(0).U32(static_cast<uint32_t>(list)).S32(0).bytes, [list](Answer& a) {
                EXPECT_EQ(a.U32(), 0u);
                EXPECT_EQ(a.U32(), static_cast<uint32_t>(list));
                EXPECT_EQ(a.U32(), 0u);
                const uint32_t total = a.U32();
                if (total == 0xFFFFFFFFu) return false;
                EXPECT_EQ(total, 50u);
                EXPECT_EQ(a.U32(), 50u);
                for (int k = 0; k < 50 && !a.overrun; ++k)
                    EXPECT_EQ(dbg::ReadValue(a), "string " + kLongText);
                return true;
            }};
}

EntryForm BufferPage(int32_t buffer) {
    return {16, Fields().S32(buffer).U32(1).bytes, [buffer](Answer& a) {
                EXPECT_EQ(a.S32(), buffer);
                const uint32_t size = a.U32();
                if (size == 0xFFFFFFFFu) return false;
                EXPECT_EQ(size, 4096u);
                a.U32();
                a.U32();
                a.U32();
                EXPECT_EQ(a.U32(), 1024u);
                EXPECT_EQ(a.U32(), 1024u);
                a.Bytes(1024);
                return true;
            }};
}

EntryForm Watch(uint32_t id) {
    bc::Assembler global;
    global.PushGlobal(0).Ret(kTypeValue);
    const dbg::WatchForm form{"big", global.Bytes(), {{"big", {{0, 0}}}}, {}, {}, {}};
    return {10, Fields().U32(id).Raw(form.Bytes().data(), form.Bytes().size()).bytes, [id](Answer& a) {
                EXPECT_EQ(a.U32(), id);
                const std::string value = dbg::ReadValue(a);
                if (value == "string Unable to evaluate") return false;
                EXPECT_EQ(value, "string " + std::string(20000, 'w'));
                return true;
            }};
}

// Reads a counted list of `count` entries: the number of whole ones, which come first; past them the
// answer is full: the next whole entry would not have fitted.
size_t ReadEntries(Answer& a, const EntryForm& form, uint32_t count) {
    EXPECT_EQ(a.U32(), count);
    size_t whole = 0;
    size_t wholeEnd = a.pos;
    size_t entryBytes = 0;
    for (uint32_t k = 0; k < count && !a.overrun; ++k) {
        const size_t at = a.pos;
        if (form.read(a)) {
            EXPECT_EQ(whole, k) << "a whole entry after a failure form";
            ++whole;
            wholeEnd = a.pos;
            entryBytes = a.pos - at;
        }
    }
    EXPECT_FALSE(a.overrun);
    if (whole > 0 && whole < count) {
        EXPECT_LE(wholeEnd, kCap);
        EXPECT_GT(wholeEnd + entryBytes, kCap);
    }
    return whole;
}

TEST_F(DebuggerAnswerCap, EntriesPastTheCapTakeTheirFailureForm) {
    dbg::Converse([&](Client& c) {
        const std::map<int32_t, uint64_t> ids = GlobalIds(c);
        const uint64_t array = ids.at(kArrayGlobal);
        const uint64_t object = ids.at(kStructGlobal);
        struct Row {
            const char* name;
            EntryForm form;
            uint32_t count;
            bool allWhole;
        };
        const std::vector<Row> rows = {
            {"an array's slots named once per entry", Slots(array), 1000, false},
            {"a few entries of the same array", Slots(array), 3, true},
            {"an object of long strings", Variables(object), 100, false},
            {"pages of a list of long strings", ListPage(list), 200, false},
            {"buffer pages, as many as a request may name", BufferPage(buffer), kDebugMaxEntries, false},
            {"a few buffer pages", BufferPage(buffer), 20, true},
            {"watches of a long string", Watch(7), 40, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Fields request;
            request.U32(row.count);
            for (uint32_t k = 0; k < row.count; ++k)
                request.Raw(row.form.fields.data(), row.form.fields.size());
            Answer a = c.Ask(static_cast<uint32_t>(row.form.request), request);
            ASSERT_FALSE(a.overrun);
            const size_t whole = ReadEntries(a, row.form, row.count);
            EXPECT_EQ(a.Left(), 0u);
            if (row.allWhole) {
                EXPECT_EQ(whole, row.count);
            } else {
                EXPECT_GE(whole, 1u);
                EXPECT_LT(whole, row.count);
            }
        }
        // A later request starts afresh.
        Answer again = c.Ask(12, Fields().U32(1).U64(array).S32(0));
        EXPECT_EQ(ReadEntries(again, Slots(array), 1), 1u);
    });
}

TEST_F(DebuggerAnswerCap, AListOfRequestsEndsAtTheCap) {
    dbg::Converse([&](Client& c) {
        const uint64_t array = GlobalIds(c).at(kArrayGlobal);
        const EntryForm slots = Slots(array);
        Fields request;
        request.S32(500);
        for (int k = 0; k < 500; ++k)
            request.S32(12).U32(1).Raw(slots.fields.data(), slots.fields.size());
        Answer a = c.Ask(19, request);
        const uint32_t answered = a.U32();
        EXPECT_LT(answered, 500u);
        EXPECT_GE(answered, 2u);
        // Each listed request is answered whole up to the one that found the answer full, which carries
        // the failure form; the list ends with it.
        for (uint32_t k = 0; k < answered && !a.overrun; ++k) {
            EXPECT_EQ(a.U32(), 12u);
            EXPECT_EQ(a.U32(), 1u);
            EXPECT_EQ(slots.read(a), k + 1 < answered) << k;
        }
        EXPECT_EQ(a.Left(), 0u);
        EXPECT_FALSE(a.overrun);
    });
}

} // namespace
