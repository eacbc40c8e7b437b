// Watches through the socket client: watch code runs as bytecode under the interpreter's checks, with
// its variables and built-ins fixed up by name; what cannot be evaluated (an unknown name, an error,
// code the check refuses) answers "Unable to evaluate", and a cut form ends the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "tests/support/debugger_session.h"
#include "tests/support/debugger_values.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using dbg::Answer;
using dbg::Client;
using dbg::Fields;
using dbg::WatchForm;

using DebuggerWatches = dbg::SessionTest;

TEST_F(DebuggerWatches, WatchesEvaluateOrAnswerThatTheyCannot) {
    const int32_t score = Code_Variable_Add("score", -5, 3);
    ASSERT_EQ(score, 100003);
    *Variable_GetGlobalObject()->GetSlotForWrite(score) = RValue_MakeReal(12);
    auto code = [](const bc::Assembler& a) { return a.Bytes(); };
    bc::Assembler constant;
    constant.PushD(2.5).Ret(kTypeDouble);
    bc::Assembler global;
    global.PushGlobal(0).Ret(kTypeValue);
    bc::Assembler call;
    call.Call(0, 0).Ret(kTypeValue);
    const std::string unable = "string Unable to evaluate";
    struct Row {
        const char* name;
        WatchForm form;
        std::string value; // empty: an instance object
    };
    const std::vector<Row> rows = {
        {"a constant", {"2.5", code(constant), {}, {}, {}, {}}, "real 2.5"},
        {"a global found by name", {"score", code(global), {{"score", {{0, 0}}}}, {}, {}, {}}, "real 12"},
        {"an unknown variable", {"nosuch", code(global), {{"nosuch", {{0, 0}}}}, {}, {}, {}}, unable},
        {"a fix-up outside the code", {"score", code(global), {{"score", {{0, 4096}}}}, {}, {}, {}}, unable},
        {"a built-in that raises", {"test_raise()", code(call), {}, {{"test_raise", {0}}}, {}, {}}, unable},
        {"an unknown built-in", {"nosuch()", code(call), {}, {{"nosuch", {0}}}, {}, {}}, unable},
        {"code the check refuses", {"?", {0xff, 0xff, 0xff, 0xff}, {}, {}, {}, {}}, unable},
        {"self while nothing runs", {"test_self()", code(call), {}, {{"test_self", {0}}}, {"kept"}, {}}, ""},
    };
    Fields request;
    request.U32(static_cast<uint32_t>(rows.size() + 1));
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::vector<uint8_t> bytes = rows[k].form.Bytes();
        request.U32(static_cast<uint32_t>(10 + k)).Raw(bytes.data(), bytes.size());
    }
    // A last watch whose form is cut: not answered.
    std::vector<uint8_t> cut = rows[0].form.Bytes();
    cut.resize(cut.size() - 3);
    request.U32(99).Raw(cut.data(), cut.size());
    dbg::Converse([&](Client& c) {
        Answer a = c.Ask(10, request);
        EXPECT_EQ(a.U32(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(rows[k].name);
            EXPECT_EQ(a.U32(), 10 + k);
            const std::string value = dbg::ReadValue(a);
            if (rows[k].value.empty()) {
                // The watch's own empty instance (object type 1).
                EXPECT_NE(dbg::IdOf(value), 0u) << value;
                EXPECT_EQ(value.substr(value.size() - 2), " 1");
            } else {
                EXPECT_EQ(value, rows[k].value);
            }
        }
        EXPECT_EQ(a.Left(), 0u);
        EXPECT_FALSE(a.overrun);
    });
}

} // namespace
