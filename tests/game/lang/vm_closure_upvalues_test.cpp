// What code outside the machine (the editor, a script holding a closure) sees of a closure: its
// `upvalues` field, an array of upvalue objects in the function's upvalue order, each holding the
// captured variable's current value; one upvalue object in every closure that shares the variable; and
// a value written into an upvalue object from outside is what the closure's next call reads. Full
// collections run between the runs, calls and reads.
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "game/lang/vm_internal.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

class VmClosureUpvalues : public VmTest {
protected:
    // Runs the program (it must print nothing and report no error) and collects everything.
    void RunProgram(const char* source) {
        ASSERT_EQ(RunSource(source), kRunOk) << source;
        EXPECT_EQ(Output(), "") << source;
        GC_CollectAll();
    }
    // The program global of that name (the machine's globals keep it through collections).
    ScriptValue ProgramGlobal(const std::string& name) const {
        for (int32_t i = 0; i < Length(vm->GlobalNames()); ++i)
            if (Str(At(vm->GlobalNames(), i)) == name) return At(vm->Globals(), i);
        ADD_FAILURE() << "no global " << name;
        return ScriptValue();
    }
    // Calls the closure with no arguments as the game calls a program's function, then collects.
    void CallClosure(const ScriptValue& closure) {
        vm->Push(closure);
        ASSERT_TRUE(vm->CallValue(closure.Raw(), 0));
        ASSERT_EQ(vm->Run(), kRunOk);
        EXPECT_EQ(vm->StackTop(), 0);
        GC_CollectAll();
    }
    // The closure's upvalue objects, each checked to be an upvalue as its constructor makes it.
    static std::vector<ScriptValue> Upvalues(const ScriptValue& closure) {
        std::vector<ScriptValue> out;
        const ScriptValue upvalues = Field(closure, v_upvalues);
        EXPECT_EQ(upvalues.Kind(), VALUE_ARRAY);
        EXPECT_EQ(Length(upvalues), RValue_ToInt32(&Field(closure, v_upvalueCount).Raw()));
        for (int32_t i = 0; i < Length(upvalues); ++i) {
            const ScriptValue upvalue = At(upvalues, i);
            EXPECT_EQ(upvalue.Kind(), VALUE_OBJECT);
            EXPECT_EQ(ObjKindOf(upvalue.Raw()), OBJ_UPVALUE);
            EXPECT_EQ(Field(upvalue, v_next).Kind(), VALUE_UNDEFINED);
            out.push_back(upvalue);
        }
        return out;
    }
    // The upvalues' values as the engine's string() gives them, joined by ",".
    static std::string UpvalueValues(const ScriptValue& closure) {
        std::string out;
        for (const ScriptValue& upvalue : Upvalues(closure))
            out += (out.empty() ? "" : ",") + Str(StringOf(Field(upvalue, v_value).Raw()));
        return out;
    }
};
INSTANTIATE_VM_TESTS(VmClosureUpvalues);

TEST_P(VmClosureUpvalues, TheFieldShowsTheCapturedValuesBeforeAndAfterCalls) {
// An instance of the empty class P as the engine's string() gives it.
#define INSTANCE_P "{ type : 4, klass : { name : \"P\", type : 1, methods :  }, fields :  }"
    struct Case {
        const char* source; // leaves the closure in the global `c`
        int calls;
        const char* before; // the upvalues' values after the program ran
        const char* printed; // what the calls printed
        const char* after;   // the upvalues' values after the calls
    };
    const Case cases[] = {
        // Two captured variables, one written by every call.
        {"fun counter(start, step) { var n = start; fun next() { n = n + step; print n; } return next; }"
         " var c = counter(5, 2);",
         3, "5,2", "7|9|11", "11,2"},
        // A string that grows and an instance that stays.
        {"class P {} fun mk() { var s = \"a\"; var p = P(); fun f() { s = s + \"b\"; print p; } return f; }"
         " var c = mk();",
         2, "a," INSTANCE_P, "<instance P >|<instance P >", "abb," INSTANCE_P},
        // The value at the closure's making: a later assignment in the maker does not reach it.
        {"fun mk() { var a = 1; fun g() { print a; } a = 2; return g; } var c = mk();", 1, "1", "1", "1"},
        // A write that changes the value's kind, and nil.
        {"fun mk() { var v = 1; var w = nil; fun f() { v = \"s\"; print w; } return f; } var c = mk();", 1,
         "1,undefined", "undefined", "s,undefined"},
        // Nothing captured: an empty array.
        {"fun mk() { fun f() { print 1; } return f; } var c = mk();", 1, "", "1", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source);
        RunProgram(k.source);
        const ScriptValue closure = ProgramGlobal("c");
        ASSERT_EQ(ObjKindOf(closure.Raw()), OBJ_CLOSURE);
        EXPECT_EQ(UpvalueValues(closure), k.before);
        // The field read before the calls gives the same array and upvalue objects as after them.
        const RefDynamicArrayOfRValue* array = RValue_GetArray(&Field(closure, v_upvalues).Raw());
        const std::vector<ScriptValue> upvalues = Upvalues(closure);
        printedBefore = ConsoleLines().size();
        for (int i = 0; i < k.calls; ++i) CallClosure(closure);
        EXPECT_EQ(Output(), k.printed);
        EXPECT_EQ(UpvalueValues(closure), k.after);
        EXPECT_EQ(RValue_GetArray(&Field(closure, v_upvalues).Raw()), array);
        const std::vector<ScriptValue> again = Upvalues(closure);
        ASSERT_EQ(again.size(), upvalues.size());
        for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].Obj(), upvalues[i].Obj()) << i;
    }
#undef INSTANCE_P
}

TEST_P(VmClosureUpvalues, ClosuresSharingAVariableShareItsUpvalueObject) {
    // `inner` reaches `x` through `mid`: both hold the one upvalue object, so a write by either shows
    // in the other.
    RunProgram("fun outer() { var x = 1; fun mid() { fun inner() { x = x + 10; print x; } x = x + 1; return inner; }"
               " return mid; } var m = outer(); var c = m();");
    const ScriptValue mid = ProgramGlobal("m");
    const ScriptValue inner = ProgramGlobal("c");
    ASSERT_EQ(Upvalues(mid).size(), 1u);
    ASSERT_EQ(Upvalues(inner).size(), 1u);
    EXPECT_EQ(Upvalues(mid)[0].Obj(), Upvalues(inner)[0].Obj());
    EXPECT_EQ(UpvalueValues(mid), "2");
    printedBefore = ConsoleLines().size();
    CallClosure(inner);
    CallClosure(inner);
    EXPECT_EQ(Output(), "12|22");
    EXPECT_EQ(UpvalueValues(mid), "22");
    // mid's next call writes the shared variable too, and makes a new inner closure over it.
    CallClosure(mid);
    EXPECT_EQ(UpvalueValues(inner), "23");
}

TEST_P(VmClosureUpvalues, ClosuresMadeSideBySideHoldUpvalueObjectsOfTheirOwn) {
    RunProgram("fun pair() { var n = 0; fun inc() { n = n + 1; print n; } fun get() { print n; }"
               " fun both() { inc(); get(); } return both; } var c = pair();");
    const ScriptValue both = ProgramGlobal("c");
    // both captures inc and get; each of those captured n at its own making.
    const std::vector<ScriptValue> made = Upvalues(both);
    ASSERT_EQ(made.size(), 2u);
    const ScriptValue inc = Field(made[0], v_value);
    const ScriptValue get = Field(made[1], v_value);
    ASSERT_EQ(Upvalues(inc).size(), 1u);
    ASSERT_EQ(Upvalues(get).size(), 1u);
    EXPECT_NE(Upvalues(inc)[0].Obj(), Upvalues(get)[0].Obj());
    printedBefore = ConsoleLines().size();
    CallClosure(both);
    CallClosure(both);
    EXPECT_EQ(Output(), "1|0|2|0");
    EXPECT_EQ(UpvalueValues(inc), "2");
    EXPECT_EQ(UpvalueValues(get), "0");
}

TEST_P(VmClosureUpvalues, AValueWrittenIntoAnUpvalueFromOutsideIsWhatTheNextCallReads) {
    RunProgram("fun counter(start, step) { var n = start; fun next() { n = n + step; print n; } return next; }"
               " var c = counter(5, 2);");
    const ScriptValue closure = ProgramGlobal("c");
    printedBefore = ConsoleLines().size();
    CallClosure(closure);
    const std::vector<ScriptValue> upvalues = Upvalues(closure);
    ASSERT_EQ(upvalues.size(), 2u);
    // As the editor changes a variable: a number over a number, then a string over the step.
    ScriptEntry::SetField(upvalues[0], v_value, ScriptValue(100));
    GC_CollectAll();
    CallClosure(closure);
    ScriptEntry::SetField(upvalues[1], v_value, ScriptValue("x"));
    CallClosure(closure);
    EXPECT_EQ(Output(), "7|102|102x");
    EXPECT_EQ(UpvalueValues(closure), "102x,x");
}

// A closure keeps the values it captured in itself until something outside the machine looks at its
// upvalues: the calls before that read and write them there, collections keep them, and the first
// look shows the values the calls left, in upvalue objects made then.
TEST_P(VmClosureUpvalues, TheFirstLookAfterManyCallsShowsTheValuesTheCallsLeft) {
    struct Case {
        const char* source; // leaves the closure in the global `c`
        int calls;
        bool deferred;       // the closure keeps its values in itself until the first look
        bool callsLook;      // the calls make the upvalues themselves (an array written)
        const char* printed; // what the calls printed
        const char* after;   // the upvalues' values at the first look, after the calls
    };
    const Case cases[] = {
        // None, one, two and more than two values.
        {"fun mk() { fun f() { } return f; } var c = mk();", 3, true, false, "", ""},
        {"fun mk() { var n = 0; fun f() { n = n + 1; } return f; } var c = mk();", 40, true, false, "", "40"},
        {"fun counter(start, step) { var n = start; fun next() { n = n + step; } return next; }"
         " var c = counter(5, 2);",
         40, true, false, "", "85,2"},
        {"fun mk() { var a = 1; var b = \"x\"; var t = 0; fun f() { a = a * 2; b = b + \"y\"; t = t + a; } return f; }"
         " var c = mk();",
         10, true, false, "", "1024,xyyyyyyyyyy,2046"},
        // A new instance stored by every call, read by the next one after the collection between.
        {"class P { init(v) { this.v = v; } } fun mk() { var o = nil; var n = 0;"
         " fun f() { if (o != nil) print o.v; n = n + 1; o = P(n * 10); } return f; } var c = mk();",
         4, true, false, "10|20|30", nullptr},
        // A value captured and the array written over it later: upvalue objects hold arrays.
        {"fun mk() { var a = 0; fun f() { a = array(2); } return f; } var c = mk();", 2, true, true, "", "[ 0,0 ]"},
        {"fun mk() { var a = array(1); fun f() { set(a, 0, get(a, 0) + 1); } return f; } var c = mk();", 3, false,
         false, "", "[ 3 ]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source);
        RunProgram(k.source);
        const ScriptValue closure = ProgramGlobal("c");
        ASSERT_EQ(ObjKindOf(closure.Raw()), OBJ_CLOSURE);
        EXPECT_EQ(closure.Obj()->FieldsDeferred(), k.deferred);
        printedBefore = ConsoleLines().size();
        for (int i = 0; i < k.calls; ++i) CallClosure(closure);
        EXPECT_EQ(Output(), k.printed);
        EXPECT_EQ(closure.Obj()->FieldsDeferred(), k.deferred && !k.callsLook);
        if (!k.after) continue;
        EXPECT_EQ(UpvalueValues(closure), k.after);
        EXPECT_FALSE(closure.Obj()->FieldsDeferred());
    }
}

// Every way of looking at the fields makes the upvalues (a read of `type` or `funktion` needs none);
// the calls after it use the upvalue objects made.
TEST_P(VmClosureUpvalues, EveryLookAtTheUpvaluesMakesThem) {
    const NameIdRef* const fields[] = {&v_upvalues, &v_upvalueCount, &v_type, &v_funktion};
    for (const NameIdRef* field : fields) {
        SCOPED_TRACE(field->name);
        RunProgram("fun counter(start, step) { var n = start; fun next() { n = n + step; print n; } return next; }"
                   " var c = counter(5, 2);");
        const ScriptValue closure = ProgramGlobal("c");
        printedBefore = ConsoleLines().size();
        CallClosure(closure);
        const ScriptValue value = Field(closure, *field);
        const bool makes = field == &v_upvalues || field == &v_upvalueCount;
        EXPECT_EQ(closure.Obj()->FieldsDeferred(), !makes);
        if (field == &v_upvalueCount) {
            EXPECT_EQ(value.Raw().Kind(), VALUE_REAL);
            EXPECT_EQ(value.Real(), 2);
        }
        if (field == &v_type) {
            EXPECT_EQ(ObjKindOf(closure.Raw()), OBJ_CLOSURE);
        }
        CallClosure(closure);
        EXPECT_EQ(UpvalueValues(closure), "9,2");
        // A value written into the first upvalue object is what the next call reads.
        ScriptEntry::SetField(Upvalues(closure)[0], v_value, ScriptValue(100));
        CallClosure(closure);
        EXPECT_EQ(Output(), "7|9|102");
    }
    // A walk of the fields (the engine's text of the closure), and a new field.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        RunProgram("fun mk() { var a = 1; var b = \"s\"; var t = nil; fun f() { a = a + 1; print b; if (t != nil) print t; } return f; }"
                   " var c = mk();");
        const ScriptValue closure = ProgramGlobal("c");
        printedBefore = ConsoleLines().size();
        CallClosure(closure);
        if (way == 0) {
            const std::string text = Str(StringOf(closure.Raw()));
            EXPECT_NE(text.find("upvalueCount : 3"), std::string::npos) << text;
            EXPECT_NE(text.find("value : \"s\""), std::string::npos) << text;
        } else {
            ScriptEntry::SetField(closure, v_value, ScriptValue(1));
        }
        EXPECT_FALSE(closure.Obj()->FieldsDeferred());
        CallClosure(closure);
        EXPECT_EQ(Output(), "s|s");
        EXPECT_EQ(UpvalueValues(closure), "3,s,undefined");
    }
}

// Upvalues made while the closure runs (an array written over a captured value): the rest of the call
// and the calls after it go on with the upvalue objects, and so do closures that capture the running
// closure's variables after that. (The upvalues are in the order the body first names them.)
TEST_P(VmClosureUpvalues, UpvaluesMadeWhileTheClosureRunsAreWhatTheRestOfTheCallUses) {
    RunProgram("fun mk() { var a = 1; var b = 2; fun f() { print b; a = array(1); b = b + 1; print b;"
               " fun g() { b = b + 10; } g(); print b; } return f; } var c = mk();");
    const ScriptValue closure = ProgramGlobal("c");
    EXPECT_TRUE(closure.Obj()->FieldsDeferred());
    printedBefore = ConsoleLines().size();
    CallClosure(closure);
    CallClosure(closure);
    EXPECT_EQ(Output(), "2|3|13|13|14|24");
    EXPECT_EQ(UpvalueValues(closure), "24,[ 0 ]");
}

} // namespace
