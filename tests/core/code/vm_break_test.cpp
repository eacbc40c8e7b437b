// The break instruction's array and static operations: index checks, element reads and stores through
// element references (also when the array grows, shrinks or is dropped in between), the array owner,
// the static-initialised marker and the preparation's checks of their stack effects.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/core/collector_test_scope.h"

namespace {

using namespace vmtest;
using Build = std::function<void(bc::Assembler&)>;

// Empties the array argument (as a resize to 0 would).
void F_TestEmpty(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Growing to 0 drops the items but leaves the array itself in place, so a reference taken
    // earlier still finds it, now with length 0.
    if (RefDynamicArrayOfRValue* array = RValue_GetArray(&args[0])) array->Grow(0);
}

// Adds the built-in that empties an array to the interpreter fixture, so that bytecode can shrink
// an array while a reference to one of its elements waits on the stack.
class VMBreak : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Code_Function_Add("test_empty", F_TestEmpty, 1);
        Code_Function_Find("test_empty", &emptyId);
    }
    int32_t emptyId = -1;
};

// PushI leaves an int32. The conversion makes it a value, which is what the element stores and the
// rows' results work with.
void PushNumber(bc::Assembler& a, int16_t n) { a.PushI(n).Conv(kTypeInt32, kTypeValue); }
// local 0 := 0 (a push with the create flag makes it an array).
void ClearLocal(bc::Assembler& a) {
    // Overwriting the local also ends its hold on any array it had, which the reference tests use
    // to leave a reference as the only holder.
    PushNumber(a, 0);
    a.PopLocal(0);
}
// Pushes a reference to local[i] as a push with the create flag leaves it.
void PushLocalElementRef(bc::Assembler& a, int16_t i) { a.PushI(i).PushVar(kScopeLocal, bc::Ref(0, true, true, true)); }
// Pushes local[i] (a copy).
void PushLocalElement(bc::Assembler& a, int16_t i) { a.PushI(i).PushVar(kScopeLocal, bc::Ref(0, true, false)); }
// local[i] := n.
void StoreLocalElement(bc::Assembler& a, int16_t i, int16_t n) {
    // The value goes on the stack first and the index on top of it. A local that holds a number
    // becomes an array: after ClearLocal, storing at index 1 gives length 2.
    PushNumber(a, n);
    a.PushI(i).PopVar(kScopeLocal, bc::Ref(0, true, false));
}

// One program and the text of its outcome: the kind and value of the result, such as "real 7", or
// "error: " and the message.
struct Row {
    const char* name;
    Build build;
    std::string expected;
};

void RunRows(const std::vector<Row>& rows) {
    // Each row gets its own assembler, and a mismatch does not stop the rows after it.
    for (const Row& row : rows) {
        bc::Assembler a;
        row.build(a);
        EXPECT_EQ(Outcome(a, 1), row.expected) << row.name;
    }
}

TEST_F(VMBreak, ElementOperationsAndTheirErrors) {
    // Accepted indices run from 0 to 31999, and the two refusals sit just outside that range.
    // chkindex leaves the index on the stack, so the first row can convert it and return it.
    RunRows({
        {"chkindex leaves 31999 in place", [](bc::Assembler& a) { a.PushInt(31999).Break(kBreakCheckIndex).Conv(kTypeInt32, kTypeValue); },
         "real 31999"},
        {"chkindex refuses 32000", [](bc::Assembler& a) { a.PushInt(32000).Break(kBreakCheckIndex).Conv(kTypeInt32, kTypeValue); },
         "error: Array index must be < 32000"},
        {"chkindex refuses -1", [](bc::Assembler& a) { a.PushI(-1).Break(kBreakCheckIndex).Conv(kTypeInt32, kTypeValue); },
         "error: Array index must be positive"},
        {"a[2][3] stored by popaf and read by pushaf", [](bc::Assembler& a) {
             // The stack before popaf is 7, the reference to local[2], then 3. popaf takes all
             // three and stores 7 at [2][3]. The read needs only a copy of local[2] and the index
             // 3.
             ClearLocal(a);
             PushNumber(a, 7);
             PushLocalElementRef(a, 2);
             a.PushI(3).Break(kBreakPopElement);
             PushLocalElement(a, 2);
             a.PushI(3).Break(kBreakPushElement);
         }, "real 7"},
        {"a[1][2][3] through pushac", [](bc::Assembler& a) {
             // pushac turns the reference to a[1] and the index 2 into a reference to a[1][2], so
             // the chain can go on to any depth. The last index, 3, belongs to popaf.
             ClearLocal(a);
             PushNumber(a, 5);
             PushLocalElementRef(a, 1);
             a.PushI(2).Break(kBreakPushElementRef).PushI(3).Break(kBreakPopElement);
             PushLocalElement(a, 1);
             a.PushI(2).Break(kBreakPushElement).PushI(3).Break(kBreakPushElement);
         }, "real 5"},
        {"pushaf through a reference", [](bc::Assembler& a) {
             // The read at the end starts from a reference instead of a copy of the element, and
             // pushaf accepts either as its container.
             ClearLocal(a);
             PushNumber(a, 4);
             PushLocalElementRef(a, 0);
             a.PushI(1).Break(kBreakPopElement);
             PushLocalElementRef(a, 0);
             a.PushI(1).Break(kBreakPushElement);
         }, "real 4"},
        {"pushaf past the end", [](bc::Assembler& a) {
             ClearLocal(a);
             StoreLocalElement(a, 0, 1);
             a.PushLocal(0).PushI(5).Break(kBreakPushElement);
         }, "error: Variable Index [5] out of range [1]"},
        {"pushaf of a number", [](bc::Assembler& a) { PushNumber(a, 1); a.PushI(0).Break(kBreakPushElement); },
         "error: trying to index a variable which is not an array"},
        {"popaf without a reference", [](bc::Assembler& a) {
             // The number 2 stands where popaf expects the reference. This shows only when the
             // code runs, because the preparation lets a plain value through here.
             PushNumber(a, 1);
             PushNumber(a, 2);
             a.PushI(0).Break(kBreakPopElement).PushLocal(0);
         }, "error: Array setup incorrect"},
        {"pushac of a number", [](bc::Assembler& a) { PushNumber(a, 1); a.PushI(0).Break(kBreakPushElementRef).PushI(0).Break(kBreakPushElement); },
         "error: variable is not an array"},
        {"pushac below 0", [](bc::Assembler& a) {
             // Storing at index 1 makes the length 2 that the message reports. The closing pushaf
             // is there because a reference from pushac may not be returned as a result.
             ClearLocal(a);
             StoreLocalElement(a, 1, 1);
             a.PushLocal(0).PushI(-1).Break(kBreakPushElementRef).PushI(0).Break(kBreakPushElement);
         }, "error: Variable Index [-1] out of range [2]"},
        {"savearef and restorearef keep the stack", [](bc::Assembler& a) {
             a.Break(kBreakSaveHolder).Break(kBreakRestoreHolder);
             PushNumber(a, 3);
         }, "real 3"},
        {"an unknown kind", [](bc::Assembler& a) { a.Break(-10); }, "error: Unhandled break instruction fffffff6"},
        {"a positive unknown kind", [](bc::Assembler& a) { a.Break(7); }, "error: Unhandled break instruction 00000007"},
    });
}

// The referenced array changes between the reference and its use: the store lands in the array the
// reference named, never in freed storage.
TEST_F(VMBreak, ReferencesSurviveChangesOfTheirArray) {
    // A local copy lets the row's lambda capture the id by value, without capturing the fixture.
    const int32_t empty = emptyId;
    RunRows({
        {"the array grows after pushac", [](bc::Assembler& a) {
             // The 9 and the reference to local[0] wait on the stack while the store at 1000 moves
             // the items. The reference must therefore find its element again through the array;
             // an address kept from before would point into the old block.
             ClearLocal(a);
             StoreLocalElement(a, 0, 1);
             PushNumber(a, 9);
             a.PushLocal(0).PushI(0).Break(kBreakPushElementRef);
             StoreLocalElement(a, 1000, 1); // moves the items to a larger block
             a.PushI(3).Break(kBreakPopElement);
             PushLocalElement(a, 0);
             a.PushI(3).Break(kBreakPushElement);
         }, "real 9"},
        {"the array grows after a create push", [](bc::Assembler& a) {
             ClearLocal(a);
             PushNumber(a, 8);
             PushLocalElementRef(a, 0);
             StoreLocalElement(a, 1000, 1);
             a.PushI(2).Break(kBreakPopElement);
             PushLocalElement(a, 0);
             a.PushI(2).Break(kBreakPushElement);
         }, "real 8"},
        {"the variable lets the array go", [](bc::Assembler& a) {
             // ClearLocal puts 0 in the variable while the reference still holds the array. popaf
             // stores into that array, and the variable keeps its 0.
             ClearLocal(a);
             StoreLocalElement(a, 0, 1);
             PushNumber(a, 9);
             a.PushLocal(0).PushI(0).Break(kBreakPushElementRef);
             ClearLocal(a);
             a.PushI(3).Break(kBreakPopElement).PushLocal(0);
         }, "real 0"},
        {"the array is emptied after pushac", [empty](bc::Assembler& a) {
             // The array has length 2 when element 1 is referenced and length 0 when popaf runs.
             // The error names index 1, the one in the reference, and not popaf's own index 3.
             ClearLocal(a);
             StoreLocalElement(a, 1, 1);
             PushNumber(a, 9);
             a.PushLocal(0).PushI(1).Break(kBreakPushElementRef);
             a.PushLocal(0).Call(empty, 1).PopZ(kTypeValue);
             a.PushI(3).Break(kBreakPopElement);
         }, "error: Variable Index [1] out of range [0]"},
        {"a copy of a reference is no reference", [](bc::Assembler& a) {
             ClearLocal(a);
             PushNumber(a, 9);
             PushLocalElementRef(a, 0);
             // The copy goes to local 0 and the original is dropped. Unlike a reference from
             // pushac, one left by a create push may be popped as a value.
             a.Dup(kTypeValue).PopLocal(0).PopZ(kTypeValue);
             PushNumber(a, 1);
             a.PushLocal(0).PushI(0).Break(kBreakPopElement);
         }, "error: Array setup incorrect"},
    });
}

// A collection while a reference is the only holder of its array keeps the array.
TEST_F(VMBreak, CollectionsKeepTheReferencedArray) {
    CollectorTestScope collector;
    // Forces a collection at every turn of the interpreter's clock. The earlier hook is kept and
    // put back at the end, so that later tests run without the forced collections.
    VMTurnHook saved = VM_SetTurnHook([](VMState*) { GC_StressCollect(); });
    bc::Assembler a;
    auto top = a.NewLabel();
    auto done = a.NewLabel();
    ClearLocal(a);
    PushNumber(a, 5);
    PushLocalElementRef(a, 0);
    a.PushI(0).Break(kBreakPopElement); // local = [[5]]
    a.PushLocal(0).PushI(0).Break(kBreakPushElementRef);
    ClearLocal(a);      // the reference is the array's only holder now
    a.PushInt(0);       // a counter on the stack: 8192 branches turn the clock twice
    // Each pass starts with the reference and the counter on the stack. The comparison uses up a
    // duplicate, so the counter survives until it reaches 8192 and is dropped at the exit.
    a.Bind(top).Dup(kTypeInt32).PushInt(8192).Set(kCmpLess, kTypeInt32, kTypeInt32).BF(done);
    a.PushI(1).Op(kOpAdd, kTypeInt32, kTypeInt32).B(top);
    a.Bind(done).PopZ(kTypeInt32);
    // The reference names element 0 of the outer array, which is [5], so index 0 reads 5. A
    // wrongly collected array could not give it.
    a.PushI(0).Break(kBreakPushElement);
    EXPECT_EQ(Outcome(a, 1), "real 5");
    VM_SetTurnHook(saved);
}

TEST_F(VMBreak, OwnerAndStaticMarker) {
    // setowner: an unowned array that pushac meets takes the owner.
    bc::Assembler owner;
    ClearLocal(owner);
    PushLocalElementRef(owner, 0); // local[0] becomes a new unowned array
    owner.PopZ(kTypeValue);
    owner.PushInt(77).Break(kBreakSetOwner);
    PushNumber(owner, 3);
    PushLocalElement(owner, 0);
    // local[0] was created before the owner was set, so it is still unowned when pushac meets it
    // and takes 77. popaf then stores 3 at [0][0][0].
    owner.PushI(0).Break(kBreakPushElementRef).PushI(0).Break(kBreakPopElement);
    PushLocalElement(owner, 0);
    bc::Code ownerCode("owner", owner, 1);
    RValue result = bc::Run(ownerCode.get(), {}, nullptr);
    // The owner can be read only from an array, so any other kind of result ends the test here.
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    EXPECT_EQ(result.arr->owner, 77);
    RValue_FreeToUndefined(&result);

    // isstaticok * 10 + (setstatic; isstaticok): the marker lives on the code's static object.
    bc::Assembler statics;
    statics.Break(kBreakIsStaticOk).PushInt(10).Op(kOpMul, kTypeInt32, kTypeInt32);
    statics.Break(kBreakSetStatic).Break(kBreakIsStaticOk).Op(kOpAdd, kTypeInt32, kTypeInt32).Conv(kTypeInt32, kTypeValue);
    // Both runs use the same code object, since the marker must last between them. The first gives
    // 0 * 10 + 1 = 1, and the second, with the marker already set, 1 * 10 + 1 = 11.
    bc::Code code("statics", statics);
    EXPECT_EQ(Outcome(code.get()), "real 1");
    EXPECT_EQ(Outcome(code.get()), "real 11");
}

// These programs are refused before they run, and the message gives the byte offset of the
// offending instruction. For popz that is 16: 8 bytes for the local push, 4 for the index and 4
// for pushac.
TEST_F(VMBreak, PreparationChecksTheStackEffects) {
    const struct {
        const char* name;
        Build build;
        std::string reason;
    } rows[] = {
        {"a breakpoint word", [](bc::Assembler& a) { a.Break(kBreakPoint); }, "needs the debugger (offset 0)"},
        {"a reference popped as a value", [](bc::Assembler& a) {
             a.PushLocal(0).PushI(0).Break(kBreakPushElementRef).PopZ(kTypeValue);
         }, "popz pops a value where the stack holds a element reference (offset 16)"},
        {"a reference returned", [](bc::Assembler& a) {
             a.PushLocal(0).PushI(0).Break(kBreakPushElementRef).Ret(kTypeValue);
         }, "ret pops a value where the stack holds a element reference (offset 16)"},
        {"pushaf of a typed item", [](bc::Assembler& a) { a.PushInt(1).PushI(0).Break(kBreakPushElement); },
         "pushaf takes a int32 (offset 12)"},
        {"popaf without a value", [](bc::Assembler& a) {
             a.PushLocal(0).PushI(0).Break(kBreakPushElementRef).PushI(0).Break(kBreakPopElement);
         }, "popaf pops an empty stack (offset 20)"},
        {"chkindex of a value", [](bc::Assembler& a) { a.PushLocal(0).Break(kBreakCheckIndex); },
         "chkindex pops a int32 where the stack holds a value (offset 8)"},
        {"setowner of an empty stack", [](bc::Assembler& a) { a.Break(kBreakSetOwner); }, "setowner pops an empty stack (offset 0)"},
    };
    for (const auto& row : rows) {
        bc::Assembler a;
        row.build(a);
        bc::Code code("broken", a, 1);
        const std::string outcome = Outcome(code.get());
        // The refusal must open the message and name the code, while the reason may stand anywhere
        // after that.
        EXPECT_EQ(outcome.rfind("error: Bytecode of broken refused: ", 0), 0u) << row.name << ": " << outcome;
        EXPECT_NE(outcome.find(row.reason), std::string::npos) << row.name << ": " << outcome;
    }
}

} // namespace
