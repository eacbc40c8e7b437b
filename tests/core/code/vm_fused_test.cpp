// Fused runs of the bytecode interpreter: each run does what its instructions do one by one.
//
// Every program is run twice: as written, where preparation fuses its runs, and with a neutral pair of
// instructions (push.i 0, popz) put between the run's two pushes, which keeps it from being fused.
// Both must give the same outcome, errors included, for every pair of operand values.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/runtime_error.h"
#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vmtest;

class VMFused : public VMTest {};

// An int32 as a value (a real) on the stack.
void PushNumber(bc::Assembler& a, int16_t n) { a.PushI(n).Conv(kTypeInt32, kTypeValue); }

// The pushes of a run's two operands; `split` puts the neutral pair between them.
using Pushes = std::function<void(bc::Assembler&, bool split)>;

void Split(bc::Assembler& a, bool split) {
    if (split) a.PushI(0).PopZ(kTypeInt32);
}

struct Form {
    const char* name;
    std::function<void(bc::Assembler&, const Pushes&, bool split)> build;
    int32_t locals;
};

// The forms of fused runs with an operator or comparison word `w` given by the row.
std::vector<Form> Forms(uint32_t op, uint32_t kind, uint32_t rightType) {
    std::vector<Form> forms;
    if (op == kOpSet) {
        forms.push_back({"set and bt", [kind, rightType](bc::Assembler& a, const Pushes& pushes, bool split) {
                             auto yes = a.NewLabel();
                             auto end = a.NewLabel();
                             pushes(a, split);
                             a.Set(kind, rightType, kTypeValue).BT(yes).PushS(kAb).B(end);
                             a.Bind(yes).PushS(kCd).Bind(end);
                             a.Conv(kTypeString, kTypeValue);
                         }, 3});
        forms.push_back({"set and bf", [kind, rightType](bc::Assembler& a, const Pushes& pushes, bool split) {
                             auto no = a.NewLabel();
                             auto end = a.NewLabel();
                             pushes(a, split);
                             a.Set(kind, rightType, kTypeValue).BF(no).PushS(kAb).B(end);
                             a.Bind(no).PushS(kCd).Bind(end);
                             a.Conv(kTypeString, kTypeValue);
                         }, 3});
        return forms;
    }
    forms.push_back({"operator", [op, rightType](bc::Assembler& a, const Pushes& pushes, bool split) {
                         pushes(a, split);
                         a.Op(op, rightType, kTypeValue);
                     }, 3});
    forms.push_back({"operator then a built-in", [op, rightType](bc::Assembler& a, const Pushes& pushes, bool split) {
                         // The run goes on into the call, which takes its result as the argument.
                         pushes(a, split);
                         a.Op(op, rightType, kTypeValue).Call(kTestCount, 1);
                     }, 3});
    forms.push_back({"operator and store", [op, rightType](bc::Assembler& a, const Pushes& pushes, bool split) {
                         // The local stored to holds a string before: the store releases it.
                         a.PushS(kAb).PopLocal(2, kTypeString);
                         pushes(a, split);
                         a.Op(op, rightType, kTypeValue).PopLocal(2).PushLocal(2);
                     }, 3});
    return forms;
}

std::vector<Item> Operands() {
    return {VReal(2.5),  VReal(-7),          VInt(7),      VInt(std::numeric_limits<int32_t>::max()),
            VInt64(5),   VBool(true),        VString("3"), VUndefined(),
            VReal(std::nan(""))};
}

struct Operator {
    uint32_t op;
    uint32_t kind; // set: the comparison
};

const Operator kOperators[] = {
    {kOpAdd, 0}, {kOpSub, 0}, {kOpMul, 0}, {kOpSet, kCmpLess}, {kOpSet, kCmpEqual}, {kOpSet, kCmpGreaterEqual},
};

// Runs the form both ways and expects one outcome.
void ExpectSame(const Form& form, const Pushes& pushes, const std::string& what, std::vector<RValue> arguments = {},
                int32_t argumentCount = 0) {
    std::string outcomes[2];
    for (int split = 0; split < 2; ++split) {
        bc::Assembler a;
        form.build(a, pushes, split != 0);
        bc::Code code("fused", a, form.locals, argumentCount);
        outcomes[split] = Outcome(code.get(), arguments); // plain values: copies of the words
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << form.name << ", " << what;
}

TEST_F(VMFused, LocalsGiveWhatTheInstructionsGive) {
    const std::vector<Item> values = Operands();
    for (const Operator& o : kOperators) {
        for (const Form& form : Forms(o.op, o.kind, kTypeValue)) {
            for (size_t x = 0; x < values.size(); ++x) {
                for (size_t y = 0; y < values.size(); ++y) {
                    const Item left = values[x], right = values[y];
                    Pushes pushes = [left, right](bc::Assembler& a, bool split) {
                        Push(a, left);
                        a.PopLocal(0);
                        Push(a, right);
                        a.PopLocal(1);
                        a.PushLocal(0);
                        Split(a, split);
                        a.PushLocal(1);
                    };
                    ExpectSame(form, pushes, "op " + std::to_string(o.op) + "/" + std::to_string(o.kind) + ", values " +
                                                 std::to_string(x) + " and " + std::to_string(y));
                }
            }
        }
    }
}

TEST_F(VMFused, ConstantsAndArgumentsGiveWhatTheInstructionsGive) {
    const int32_t first = BuiltinVariable_FirstGlobal() + 2;
    const std::vector<Item> values = Operands();
    const int32_t constants[] = {3, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (const Operator& o : kOperators) {
        for (const Form& form : Forms(o.op, o.kind, kTypeInt32)) {
            for (size_t x = 0; x < values.size(); ++x) {
                for (int32_t c : constants) {
                    const std::string what = "op " + std::to_string(o.op) + "/" + std::to_string(o.kind) + ", value " +
                                             std::to_string(x) + ", constant " + std::to_string(c);
                    // The argument, the constant in the instruction word (push.i) and in an operand.
                    Pushes word = [first, c](bc::Assembler& a, bool split) {
                        a.PushVar(kScopeArgumentById, first);
                        Split(a, split);
                        a.PushI(static_cast<int16_t>(c));
                    };
                    Pushes operand = [first, c](bc::Assembler& a, bool split) {
                        a.PushVar(kScopeArgumentById, first);
                        Split(a, split);
                        a.PushInt(c);
                    };
                    // The argument's value, made by the run that sets argument 0 before the run's pushes.
                    const Item value = values[x];
                    for (const Pushes& pushes : {word, operand}) {
                        Pushes withArgument = [first, value, pushes](bc::Assembler& a, bool split) {
                            Push(a, value);
                            a.PopVar(kScopeArgumentById, first);
                            pushes(a, split);
                        };
                        ExpectSame(form, withArgument, what, {RValue_MakeReal(0)}, 1);
                    }
                }
            }
        }
    }
    // An argument past the area: the general read's error, both ways.
    for (const Form& form : Forms(kOpAdd, 0, kTypeInt32)) {
        Pushes past = [first](bc::Assembler& a, bool split) {
            a.PushVar(kScopeArgumentById, first + 4);
            Split(a, split);
            a.PushI(1);
        };
        ExpectSame(form, past, "argument past the area");
    }
}

TEST_F(VMFused, TwoConstantsWrapAsInt32) {
    bc::Assembler a;
    a.PushInt(std::numeric_limits<int32_t>::max()).PushI(1).Op(kOpAdd, kTypeInt32, kTypeInt32).Conv(kTypeInt32, kTypeValue);
    EXPECT_EQ(Outcome(a), "real -2147483648");
}

TEST_F(VMFused, UnsetLocalsRaiseTheReadError) {
    bc::Assembler a;
    auto done = a.NewLabel();
    a.PushLocal(0).PushI(1).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done).Bind(done).PushI(0);
    EXPECT_EQ(Outcome(a, 1).rfind("error: local variable", 0), 0u) << Outcome(a, 1);
}

TEST_F(VMFused, BranchesIntoTheMiddleOfARunRunItsRest) {
    // local 2 = local 0 + 1 by a branch to the run's second push; the run's first push is not reached.
    bc::Assembler a;
    auto middle = a.NewLabel();
    PushNumber(a, 5);
    a.PopLocal(0);
    PushNumber(a, 100);
    a.PopLocal(1);
    a.PushLocal(0).B(middle);
    a.PushLocal(1).Bind(middle).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(2).PushLocal(2);
    EXPECT_EQ(Outcome(a, 3), "real 6");

    // A loop whose back branch leads into a set-and-branch run's middle (not to its start).
    bc::Assembler loop;
    auto top = loop.NewLabel();
    auto test = loop.NewLabel();
    auto done = loop.NewLabel();
    PushNumber(loop, 0);
    loop.PopLocal(0);
    loop.Bind(top).PushLocal(0).Bind(test).PushInt(10).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
    loop.PushLocal(0).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).PushLocal(0).B(test);
    loop.Bind(done).PushLocal(0);
    EXPECT_EQ(Outcome(loop, 1), "real 10");
}

TEST_F(VMFused, LoopStepsGoOnIntoTheirTestsWithAnyStep) {
    // for (i = 0; i < 5; i = i + step) n = n + 1, with the step in local 2; the step's kind decides
    // whether the step run takes the fast path (a string step makes i a real through the general add).
    // The outcome is the text under the loop joined with n.
    const std::vector<Item> steps = {VReal(1), VInt(2), VReal(0.5), VString("2"), VInt64(3)};
    for (size_t k = 0; k < steps.size(); ++k) {
        const Item step = steps[k];
        Form loop{"loop", [step](bc::Assembler& a, const Pushes& pushes, bool split) {
                      auto top = a.NewLabel();
                      auto done = a.NewLabel();
                      PushNumber(a, 0);
                      a.PopLocal(0);
                      PushNumber(a, 0);
                      a.PopLocal(1);
                      Push(a, step);
                      a.PopLocal(2);
                      // A string under the loop: the loop must leave the stack as it found it.
                      a.PushS(kCd);
                      a.Bind(top).PushLocal(0).PushInt(5).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
                      a.PushLocal(1).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(1);
                      pushes(a, split);
                      a.Op(kOpAdd, kTypeValue, kTypeValue).PopLocal(0).B(top);
                      a.Bind(done).PushLocal(1).Conv(kTypeValue, kTypeString).Op(kOpAdd, kTypeString, kTypeString);
                      a.Conv(kTypeString, kTypeValue);
                  }, 3};
        Pushes pushes = [](bc::Assembler& a, bool split) {
            a.PushLocal(0);
            Split(a, split);
            a.PushLocal(2);
        };
        ExpectSame(loop, pushes, "step " + std::to_string(k));
    }
}

// The returns of a called script, "push x, ret" and "op, ret", and the same code as the run's own
// (where nothing is returned to: the value stays as the run's result).
TEST_F(VMFused, ReturnsGiveWhatTheInstructionsGive) {
    const int32_t first = BuiltinVariable_FirstGlobal() + 2;
    struct Callee {
        const char* name;
        std::function<void(bc::Assembler&, bool split)> build; // with its arguments 0 and 1 given
    };
    std::vector<Callee> callees = {
        {"argument", [first](bc::Assembler& a, bool split) {
             a.PushVar(kScopeArgumentById, first);
             Split(a, split);
             a.Ret(kTypeValue);
         }},
        {"local", [first](bc::Assembler& a, bool split) {
             a.PushVar(kScopeArgumentById, first).PopLocal(0).PushLocal(0);
             Split(a, split);
             a.Ret(kTypeValue);
         }},
        {"constant", [](bc::Assembler& a, bool split) {
             a.PushI(-3);
             Split(a, split);
             a.Ret(kTypeInt32);
         }},
        {"argument past the area", [first](bc::Assembler& a, bool split) {
             a.PushVar(kScopeArgumentById, first + 2);
             Split(a, split);
             a.Ret(kTypeValue);
         }},
    };
    for (uint32_t op : {kOpAdd, kOpSub, kOpMul}) {
        callees.push_back({"operator", [first, op](bc::Assembler& a, bool split) {
                               a.PushVar(kScopeArgumentById, first).PushVar(kScopeArgumentById, first + 1);
                               a.Op(op, kTypeValue, kTypeValue);
                               Split(a, split);
                               a.Ret(kTypeValue);
                           }});
    }
    const std::vector<Item> values = Operands();
    for (const Callee& callee : callees) {
        for (size_t x = 0; x < values.size(); ++x) {
            for (size_t y : {size_t{0}, size_t{2}, x}) {
                const std::string what = std::string(callee.name) + ", values " + std::to_string(x) + " and " + std::to_string(y);
                const Item left = values[x], right = values[y];
                std::string outcomes[2][2];
                for (int split = 0; split < 2; ++split) {
                    bc::Assembler body;
                    callee.build(body, split != 0);
                    const int32_t id = bc::AddScript("callee", body, 1, 2);
                    // Called from a run, with the stack below the call holding a string.
                    bc::Assembler caller;
                    caller.PushS(kCd);
                    Push(caller, right);
                    Push(caller, left);
                    caller.Call(id, 2).Rotate(kTypeValue, 1).PopZ(kTypeValue);
                    outcomes[0][split] = Outcome(caller, 0);
                    // The same code as the run's own, its arguments given.
                    bc::Assembler setUp;
                    Push(setUp, left);
                    setUp.PopVar(kScopeArgumentById, first);
                    Push(setUp, right);
                    setUp.PopVar(kScopeArgumentById, first + 1);
                    callee.build(setUp, split != 0);
                    bc::Code own("own", setUp, 1, 2);
                    outcomes[1][split] = Outcome(own.get(), {RValue_MakeReal(0), RValue_MakeReal(0)});
                }
                EXPECT_EQ(outcomes[0][0], outcomes[0][1]) << "called: " << what;
                EXPECT_EQ(outcomes[1][0], outcomes[1][1]) << "own: " << what;
            }
        }
    }
}

// A loop of store runs runs in one handler; the clock turns where the instructions would turn it, with
// the stack they would leave, and a turn that raises ends the loop as it would.
TEST_F(VMFused, LoopsTurnTheClockWhereTheInstructionsWould) {
    // The instruction the turn sees (its opcode: the split code's offsets differ) and the stack's depth.
    struct Turn {
        uint32_t opcode;
        std::ptrdiff_t depth;
        bool operator==(const Turn&) const = default;
    };
    static std::vector<Turn> turns;
    static int raiseAt; // the turn that raises (0: none)
    struct Row {
        const char* name;
        int raiseAt;
    };
    const Row rows[] = {{"turns", 0}, {"the second turn raises", 2}};
    for (const Row& row : rows) {
        std::vector<Turn> seen[2];
        std::string outcomes[2];
        for (int split = 0; split < 2; ++split) {
            turns.clear();
            raiseAt = row.raiseAt;
            VMTurnHook saved = VM_SetTurnHook([](VMState* st) {
                const uint8_t* word = st->prepared->code + VM_CurrentOffset(st);
                turns.push_back({Opcode(static_cast<uint32_t>(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24)),
                                 st->BlockEnd() - st->sp});
                if (static_cast<int>(turns.size()) == raiseAt) Error_Runtime("raised at a turn");
            });
            // for (i = 0; i < 5000; i = i + 1) n = n + 2, over a string on the stack.
            bc::Assembler a;
            auto top = a.NewLabel();
            auto done = a.NewLabel();
            PushNumber(a, 0);
            a.PopLocal(0);
            PushNumber(a, 0);
            a.PopLocal(1);
            a.PushS(kCd);
            a.Bind(top).PushLocal(0).PushInt(5000).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
            a.PushLocal(1).PushI(2).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(1);
            a.PushLocal(0);
            Split(a, split != 0);
            a.PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
            a.Bind(done).PopZ(kTypeString).PushLocal(1);
            outcomes[split] = Outcome(a, 2);
            seen[split] = turns;
            VM_SetTurnHook(saved);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << row.name;
        EXPECT_FALSE(seen[0].empty()) << row.name;
        EXPECT_TRUE(seen[0] == seen[1]) << row.name;
    }
}

} // namespace
