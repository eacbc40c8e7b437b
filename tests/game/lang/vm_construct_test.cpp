// The closures, upvalues, instances and bound methods the machine makes directly, without running
// their constructors' bodies, against the ones the bodies make: the same object in every respect a
// program, the collector or the struct text can see. And the general path taken when a field write
// would not land in the object's own cell.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/base/ptr_hash_map.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "game/console/native_bridge.h"
#include "game/lang/vm_captures.h"
#include "game/lang/vm_instances.h"
#include "game/lang/vm_internal.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

class VmDirectObjects : public VmTest {
  protected:
    // Every property of `direct` against the same property of `general`, in the map's order.
    static void ExpectSameObject(const ScriptValue& direct, const ScriptValue& general) {
        ASSERT_EQ(direct.Kind(), VALUE_OBJECT);
        ASSERT_EQ(general.Kind(), VALUE_OBJECT);
        PLObjectBase* a = direct.Obj();
        PLObjectBase* b = general.Obj();
        ASSERT_NE(a, b);
        EXPECT_EQ(a->objectType, b->objectType);
        EXPECT_STREQ(a->className, b->className);
        EXPECT_EQ(a->prototype, b->prototype);
        EXPECT_EQ(a->flags, b->flags);
        EXPECT_EQ(a->generation, b->generation);
        EXPECT_EQ(a->defaultKind, b->defaultKind);
        EXPECT_EQ(a->GetOwnPropertyFunction(), b->GetOwnPropertyFunction());
        EXPECT_EQ(a->PutPropertyFunction(), b->PutPropertyFunction());
        EXPECT_EQ(a->DeletePropertyFunction(), b->DeletePropertyFunction());
        EXPECT_EQ(a->Slots(), nullptr);
        EXPECT_EQ(b->Slots(), nullptr);
        // The struct text, from the first walk of the properties.
        EXPECT_EQ(Str(StringOf(direct.Raw())), Str(StringOf(general.Raw())));
        const IntHashMap* am = a->Map();
        const IntHashMap* bm = b->Map();
        ASSERT_NE(am, nullptr);
        ASSERT_NE(bm, nullptr);
        ASSERT_EQ(am->capacity, bm->capacity);
        EXPECT_EQ(am->count, bm->count);
        // The same keys at the same places: the struct text and every walk of the properties list
        // them in this order.
        for (int32_t i = 0; i < am->capacity; ++i) {
            const IntHashMap::Entry& x = am->entries[i];
            const IntHashMap::Entry& y = bm->entries[i];
            SCOPED_TRACE(testing::Message() << "entry " << i << ", key " << y.key);
            ASSERT_EQ(x.hash, y.hash);
            if (x.hash == 0) continue;
            ASSERT_EQ(x.key, y.key);
            const RValue& u = *x.value;
            const RValue& v = *y.value;
            ASSERT_EQ(u.kind, v.kind);
            EXPECT_EQ(u.flags, v.flags);
            switch (v.Kind()) {
            case VALUE_ARRAY: {
                if (x.key != v_upvalues.id) {
                    EXPECT_EQ(u.arr, v.arr);
                    break;
                }
                // Each closure its own new array, owned by the closure, held once.
                ASSERT_NE(u.arr, v.arr);
                EXPECT_EQ(u.arr->length, v.arr->length);
                EXPECT_EQ(u.arr->count, v.arr->count);
                EXPECT_EQ(u.arr->generation, v.arr->generation);
                EXPECT_EQ(u.arr->owner, ArrayOwner_FromSelf(a));
                EXPECT_EQ(v.arr->owner, ArrayOwner_FromSelf(b));
                break;
            }
            case VALUE_OBJECT:
                if (v.obj && v.obj->objectType == OBJECT_TYPE_PLAIN && x.key == v_fields.id) {
                    // The instance's own new fields struct.
                    ASSERT_NE(u.obj, v.obj);
                    EXPECT_EQ(u.obj->OwnPropertyCount(), v.obj->OwnPropertyCount());
                    EXPECT_EQ(u.obj->prototype, v.obj->prototype);
                    EXPECT_EQ(u.obj->generation, v.obj->generation);
                } else {
                    EXPECT_EQ(u.obj, v.obj);
                }
                break;
            case VALUE_STRING:
                EXPECT_STREQ(RValue_GetCString(&u), RValue_GetCString(&v));
                break;
            default:
                EXPECT_EQ(u.i64, v.i64);
            }
        }
    }

    void SetUp() override {
        VmTest::SetUp();
        function = Keep(New(f_ObjFunction, {}));
        ScriptEntry::SetField(function, v_upvalueCount, ScriptValue(2));
        klass = Keep(New(f_ObjClass, {ScriptValue("Ball")}));
        instance = Keep(New(f_ObjInstance, {klass}));
        closure = Keep(New(f_ObjClosure, {function}));
        direct.direct = true;
        general.direct = false;
    }

    // Runs the program with direct construction on and off: the same result, output and errors. The
    // errors' short texts, each followed by "|".
    std::string RunBothWays(const char* source) {
        std::vector<std::string> outputs, errors;
        std::vector<int64_t> results;
        for (bool on : {true, false}) {
            CallGlobal(v_EmptyErrors, {});
            const ScriptValue compiled = CompileSource(source);
            EXPECT_EQ(compiled.Kind(), VALUE_OBJECT);
            if (compiled.Kind() != VALUE_OBJECT) return "did not compile";
            NewMachine();
            vm->SetDirectObjects(on);
            printedBefore = ConsoleLines().size();
            results.push_back(vm->Execute(compiled));
            outputs.push_back(Output());
            std::string shorts;
            for (const std::string& e : ErrorShorts()) shorts += e + "|";
            errors.push_back(shorts);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(errors[0], errors[1]);
        return errors[0];
    }

    // RunBothWays, which must give these errors, then a run in a machine as the game makes it, which
    // must print `output` (lines joined by "|").
    void ExpectAlikeBothWays(const char* source, const std::string& output, const std::string& error) {
        SCOPED_TRACE(source);
        EXPECT_EQ(RunBothWays(source), error);
        CallGlobal(v_EmptyErrors, {});
        NewMachine();
        printedBefore = ConsoleLines().size();
        vm->Execute(CompileSource(source));
        EXPECT_EQ(Output(), output);
    }

    ScriptValue function, klass, instance, closure;
    Constructors direct, general;
};
INSTANTIATE_VM_TESTS(VmDirectObjects);

TEST_P(VmDirectObjects, EachKindIsTheObjectItsConstructorMakes) {
    const ScriptValue values[] = {ScriptValue(3.5), ScriptValue("held"), Array({ScriptValue(1)}), instance,
                                  ScriptValue()};
    for (const ScriptValue& value : values) {
        SCOPED_TRACE(Str(StringOf(value.Raw())));
        ExpectSameObject(Keep(MakeUpvalue(direct, value)), Keep(MakeUpvalue(general, value)));
    }
    PLObjectBase* fields = nullptr;
    const ScriptValue made = Keep(MakeInstance(direct, klass, &fields));
    EXPECT_EQ(fields, Field(made, v_fields).Obj());
    ExpectSameObject(made, Keep(MakeInstance(general, klass, &fields)));
    EXPECT_EQ(fields, nullptr);
    ExpectSameObject(Keep(MakeBoundMethod(direct, instance, closure)),
                     Keep(MakeBoundMethod(general, instance, closure)));
    NewClosure a = MakeClosure(direct, function);
    const NewClosure b = MakeClosure(general, function);
    Keep(a.closure);
    Keep(b.closure);
    EXPECT_TRUE(a.direct);
    EXPECT_FALSE(b.direct);
    EXPECT_EQ(a.upvalueCount, 2);
    EXPECT_EQ(b.upvalueCount, 2);
    // The copy handed back is the closure's own array.
    EXPECT_EQ(RValue_GetArray(&a.upvalues.Raw()), RValue_GetArray(&Field(a.closure, v_upvalues).Raw()));
    a.upvalues = ScriptValue();
    ExpectSameObject(a.closure, b.closure);
    // And both are what `new` of the constructor makes.
    ExpectSameObject(a.closure, Keep(NewObject(f_ObjClosure, {function})));
}

// A closure made with its captures kept in itself, at the first look, against a closure made directly
// with its array filled with the values' upvalue objects: the same object, array and upvalues.
TEST_P(VmDirectObjects, ADeferredClosureAtItsFirstLookIsTheClosureMadeWithItsArray) {
    const ScriptValue values[] = {ScriptValue(3.5), ScriptValue("held"), instance, ScriptValue()};
    for (int32_t count : {1, 2, 3, 4}) {
        SCOPED_TRACE(count);
        ScriptEntry::SetField(function, v_upvalueCount, ScriptValue(count));
        const ScriptValue countCell = Field(function, v_upvalueCount);
        ASSERT_EQ(DeferrableCount(&countCell.Raw()), count);
        CScriptRef* method =
            DirectMethod(direct, direct.closure, {&v_type, &v_funktion, &v_upvalueCount, &v_upvalues});
        ASSERT_NE(method, nullptr);
        NewClosure deferred = MakeDeferredClosure(method, function.Raw(), countCell.Raw());
        Keep(deferred.closure);
        EXPECT_TRUE(deferred.direct);
        EXPECT_TRUE(deferred.deferred);
        EXPECT_EQ(deferred.upvalueCount, count);
        const RValue* held[4];
        for (int32_t i = 0; i < count; ++i) held[i] = &values[i].Raw();
        DeferCaptures(deferred.closure.Obj(), count, held);
        MakeUpvalueFields(deferred.closure.Obj());

        NewClosure made = MakeClosure(direct, function, nullptr, false);
        Keep(made.closure);
        ASSERT_TRUE(made.direct);
        for (int32_t i = 0; i < count; ++i) {
            ScriptValue upvalue = MakeUpvalue(direct, values[i]);
            ASSERT_TRUE(StoreNewUpvalue(made.array, i, upvalue));
        }
        ExpectSameObject(deferred.closure, made.closure);
        const ScriptValue a = Field(deferred.closure, v_upvalues);
        const ScriptValue b = Field(made.closure, v_upvalues);
        ASSERT_EQ(Length(a), count);
        for (int32_t i = 0; i < count; ++i) ExpectSameObject(At(a, i), At(b, i));
    }
}

// An instance keeping its fields in itself, at the first look that needs its own properties, against
// an instance made directly with its fields struct given the same fields in the same order: the same
// instance, struct and values. A look at any other id finds nothing and makes nothing.
TEST_P(VmDirectObjects, AnInstanceKeepingItsFieldsAtItsFirstLookIsTheInstanceMadeWithItsStruct) {
    InstallUpvalueFieldsMaker(); // as every machine does
    const NameIdRef* names[] = {&v_value, &v_next, &v_name};
    const ScriptValue values[] = {ScriptValue(3.5), instance, ScriptValue()};
    const struct {
        const char* look;
        std::function<void(PLObjectBase*)> run;
    } looks[] = {
        {"its type", [](PLObjectBase* o) { EXPECT_EQ(o->FindSlot(v_type.id)->i64, OBJ_INSTANCE); }},
        {"its fields", [](PLObjectBase* o) { EXPECT_NE(o->FindSlot(v_fields.id), nullptr); }},
        {"a walk", [](PLObjectBase* o) { EXPECT_EQ(o->Map()->count, 3); }},
        {"its count", [](PLObjectBase* o) { EXPECT_EQ(o->OwnPropertyCount(), 3); }},
        {"a new property", [](PLObjectBase* o) { EXPECT_NE(o->AddNewSlot(v_methods.id), nullptr); }},
    };
    for (int32_t count = 0; count <= kMostCompactFields; ++count) {
        for (const auto& look : looks) {
            SCOPED_TRACE(testing::Message() << count << " fields, " << look.look);
            PLObjectBase* fields = nullptr;
            const ScriptValue compact = Keep(MakeInstance(direct, klass, &fields, true));
            ASSERT_EQ(fields, compact.Obj());
            ASSERT_TRUE(IsCompactInstance(fields));
            EXPECT_EQ(CompactClass(fields), klass.Obj());
            PLObjectBase* struct_ = nullptr;
            const ScriptValue made = Keep(MakeInstance(direct, klass, &struct_));
            for (int32_t i = 0; i < count; ++i) {
                RValue* cell = AddCompactField(fields, names[i]->id);
                ASSERT_NE(cell, nullptr);
                RValue_Copy(cell, &values[i].Raw());
                SetMemberOf(struct_, names[i]->id, values[i].Raw());
            }
            // Not one of its properties: nothing found, nothing made (the field of that name too).
            EXPECT_EQ(fields->FindSlot(v_receiver.id), nullptr);
            if (count > 0) {
                EXPECT_EQ(fields->FindSlot(names[0]->id), nullptr);
            }
            EXPECT_TRUE(IsCompactInstance(fields));
            look.run(fields);
            EXPECT_FALSE(IsCompactInstance(fields));
            EXPECT_FALSE(fields->FieldsDeferred());
            if (look.look == std::string("a new property")) continue;
            ExpectSameObject(compact, made);
            const ScriptValue a = Field(compact, v_fields);
            const ScriptValue b = Field(made, v_fields);
            ASSERT_EQ(a.Obj()->OwnPropertyCount(), count);
            for (int32_t i = 0; i < count; ++i) {
                const RValue* x = MemberOf(a.Obj(), names[i]->id);
                ASSERT_NE(x, nullptr);
                EXPECT_EQ(x->kind, values[i].Raw().kind);
                EXPECT_EQ(x->i64, values[i].Raw().i64);
            }
            if (count > 0) ExpectSameObject(a, b); // (an empty struct has no map to compare)
            EXPECT_EQ(b.Obj()->OwnPropertyCount(), count);
        }
    }
    // No cell left after the last field, nor for an id that fits no inline key.
    PLObjectBase* fields = nullptr;
    Keep(MakeInstance(direct, klass, &fields, true));
    for (int32_t i = 0; i < kMostCompactFields; ++i) ASSERT_NE(AddCompactField(fields, names[i]->id), nullptr);
    EXPECT_EQ(AddCompactField(fields, v_receiver.id), nullptr);
    PLObjectBase* roomy = nullptr;
    Keep(MakeInstance(direct, klass, &roomy, true));
    EXPECT_EQ(AddCompactField(roomy, int32_t(PLObjectBase::kInlineKeyBase + PLObjectBase::kHiddenInlineKey)), nullptr);
    // Without the direct path, the instance is the constructor's, with its struct.
    PLObjectBase* none = nullptr;
    const ScriptValue general_ = Keep(MakeInstance(general, klass, &none, true));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(general_.Obj()->FieldsDeferred());
}

// The objects made directly keep their fields inline, without a property map: an upvalue, instance
// and bound method their three, a closure its four, and a new instance's fields struct nothing yet.
TEST_P(VmDirectObjects, DirectObjectsKeepTheirFieldsWithoutAMap) {
    PLObjectBase* fields = nullptr;
    const NewClosure made = MakeClosure(direct, function);
    ASSERT_TRUE(made.direct);
    const struct {
        const char* kind;
        ScriptValue object;
        int fields;
    } objects[] = {
        {"upvalue", Keep(MakeUpvalue(direct, ScriptValue("held"))), 3},
        {"instance", Keep(MakeInstance(direct, klass, &fields)), 3},
        {"bound method", Keep(MakeBoundMethod(direct, instance, closure)), 3},
        {"closure", Keep(made.closure), 4},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.kind);
        EXPECT_EQ(o.object.Obj()->properties, nullptr);
        EXPECT_EQ(o.object.Obj()->OwnPropertyCount(), o.fields);
    }
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->properties, nullptr);
    EXPECT_EQ(fields->OwnPropertyCount(), 0);
}

// Instances that keep their fields in themselves (vm_instances.h) until a look from outside, a value or
// a field their cells do not take, or a class whose instances did not fit: the fields read, change,
// print and compare alike either way, before and after the instance's fields struct is made.
TEST_P(VmDirectObjects, InstancesKeepingTheirFieldsRunAlikeEitherWay) {
    const struct {
        const char* source;
        const char* output; // lines joined by "|"
        std::string error = "";
    } programs[] = {
        // Printed (looked at from outside) in the middle of a walk, then written and read again.
        {"class P { init(x, y) { this.x = x; this.y = y; } sum() { return this.x + this.y; } }"
         " var ps = array(0); for (var i = 0; i < 6; i++) { var p = P(i, i * 2); if (i == 3) print \"\" + p;"
         " p.x = p.x + 1; p.y = p.y + 1; push(ps, p); } var t = 0;"
         " for (var i = 0; i < 6; i++) t = t + get(ps, i).sum(); print t;"
         " var q = get(ps, 3); q.z = 9; print q.x + q.y + q.z; var a = array(1, q); print a;",
         "{ type : 4, klass : { name : \"P\", type : 1, methods :  }, fields :  }|57|20|"
         "[ { type : 4, klass : { name : \"P\", type : 1, methods :  }, fields :  } ]"},
        // More fields than the cells: the first instance's struct is made at its fourth, the class's
        // next instances start with theirs; fewer fields again on a class seen wide.
        {"class W { init(a, n) { this.a = a; this.b = a + 1; if (n > 2) { this.c = a + 2; this.d = a + 3; } } }"
         " var s = 0; for (var i = 0; i < 5; i++) { var w = W(i, 4); s = s + w.a + w.b + w.c + w.d; }"
         " var v = W(1, 2); print s + v.a + v.b; print v.c;",
         "73", "1: Undefined property 'c' script \n|"},
        // Fields named like the instance's own properties.
        {"class N { init(v) { this.type = v; this.klass = \"k\" + v; this.fields = v * 2; } }"
         " var n = N(3); print n.type + n.fields; print n.klass; n.type = 5; print n.type;",
         "9|k3|5"},
        {"class M { init(v) { this.fields = v; this.type = v + 1; this.klass = v + 2; } }"
         " var m = M(1); print m.fields + m.type + m.klass; print \"\" + m == \"\" + M(2);",
         "6|1"},
        // Strings and arrays in fields, a closure in a field called as a method, inheritance.
        {"class S { init(t) { this.name = t; this.items = array(0); push(this.items, t); } }"
         " var z = S(\"hey\"); print z.name + length(z.items); push(z.items, \"b\"); print length(z.items);"
         " class F { init(f) { this.f = f; } } fun seven() { return 7; } var f = F(seven); print f.f();"
         " class A { init(v) { this.v = v; } get() { return this.v; } }"
         " class B < A { init(v) { super.init(v); this.w = v * 10; } get() { return super.get() + this.w; } }"
         " print B(2).get(); var b = B(3); b.v = nil; print b.v == nil; print f.missing;",
         "hey1|2|7|22|1", "1: Undefined property 'missing' script \n|"},
        // Instances held by older instances and arrays, replaced again and again.
        {"class V { init(x, y) { this.x = x; this.y = y; } add(o) { return V(this.x + o.x, this.y + o.y); } }"
         " class H { init(p) { this.p = p; } } var hs = array(0); for (var i = 0; i < 10; i++) push(hs, H(V(i, 0)));"
         " for (var s = 0; s < 30; s++) for (var i = 0; i < 10; i++) { var h = get(hs, i);"
         " h.p = h.p.add(V(1, s % 3)); set(hs, i, h); } var t = 0;"
         " for (var i = 0; i < 10; i++) t = t + get(hs, i).p.x + get(hs, i).p.y; print t;",
         "645"},
    };
    for (const auto& program : programs) ExpectAlikeBothWays(program.source, program.output, program.error);
}

// Instances with up to four fields keep them inline, more in a map made from them: the fields read,
// change, print and compare alike either way, whatever their number and order.
TEST_P(VmDirectObjects, InstancesOfAnyNumberOfFieldsRunAlikeEitherWay) {
    const struct {
        const char* source;
        const char* output; // lines joined by "|"
        std::string error = "";
    } programs[] = {
        {"class A {} var a = A(); a.x = 1; print a.x;", "1"},
        {"class A {} var a = A(); a.d = 4; a.c = 3; a.b = 2; a.a = 1; a.c = 30;"
         " print a.a + a.b + a.c + a.d;",
         "37"},
        {"class A {} var a = A(); a.f1 = 1; a.f2 = 2; a.f3 = 3; a.f4 = 4; a.f5 = 5; a.f6 = 6; a.f2 = 20;"
         " print a.f1 + a.f2 + a.f3 + a.f4 + a.f5 + a.f6;",
         "39"},
        {"class A { init() { this.p = \"p\"; this.q = \"q\"; this.r = \"r\"; this.s = \"s\"; this.t = \"t\"; } }"
         " var a = A(); print a.t + a.s + a.r + a.q + a.p; print a.u;",
         "tsrqp", "1: Undefined property 'u' script \n|"},
        {"class A {} var a = A(); var b = A(); a.o = b; b.o = a; print a.o.o == a; print a == b;", "1|0"},
        {"class A { m() { return this.v; } } var a = A(); a.v = 7; var m = a.m; a.w = 8; a.x = 9; a.y = 10;"
         " a.z = 11; print m();",
         "7"},
        // A walk over instances of two classes, fields inline and in a map, read through locals, on
        // top, in branches and operators, and one that lacks the field.
        {"class E { init(k) { this.key = k; this.n = 1; } } class W { init(k) { this.a = 1; this.b = 2;"
         " this.c = 3; this.d = 4; this.key = k; this.n = 2; } } class V {} var all = array(0);"
         " for (var i = 0; i < 12; i++) { if (i % 3 == 0) push(all, W(\"k\" + i % 4)); else push(all, E(\"k\" + i % 4)); }"
         " var hits = 0; var t = \"\"; var s = 0; for (var i = 0; i < length(all); i++) { var e = get(all, i);"
         " if (e.key == \"k1\") hits++; t = t + get(all, i).key; if (e.n > 1) t = t + \"+\"; s = s * 2 + e.n; }"
         " print hits; print t; print s; print get(all, 0).key; var v = V(); print v.key;",
         "3|k0+k1k2k3+k0k1k2+k3k0k1+k2k3|6435|k0", "1: Undefined property 'key' script \n|"},
    };
    for (const auto& program : programs) ExpectAlikeBothWays(program.source, program.output, program.error);
}

TEST_P(VmDirectObjects, AnUnownedArrayIsClaimedAsTheConstructorClaimsIt) {
    // An array nobody owns yet becomes the upvalue's, as the constructor's copy of its argument makes it.
    for (const Constructors* way : {&direct, &general}) {
        ScriptValue array = Keep(Array({ScriptValue(1)}));
        RValue_GetArray(&array.Raw())->owner = 0;
        const ScriptValue upvalue = Keep(MakeUpvalue(*way, array));
        EXPECT_EQ(RValue_GetArray(&array.Raw())->owner, ArrayOwner_FromSelf(upvalue.Obj())) << way->direct;
    }
}

TEST_P(VmDirectObjects, AFunctionWithoutANumericUpvalueCountTakesTheConstructor) {
    const ScriptValue odd = Keep(New(f_ObjFunction, {}));
    ScriptEntry::SetField(odd, v_upvalueCount, ScriptValue("1"));
    const NewClosure a = MakeClosure(direct, odd);
    Keep(a.closure);
    EXPECT_FALSE(a.direct);
    EXPECT_EQ(a.upvalueCount, 1);
    ExpectSameObject(a.closure, Keep(MakeClosure(general, odd).closure));
}

// A setter that counts its calls and stores nothing.
int g_setterCalls = 0;
RValue& CountingSetter(PLObjectBase* /*self*/, PLObjectBase* /*other*/, RValue& result, int /*argc*/,
                       RValue** /*args*/) {
    ++g_setterCalls;
    return result;
}

// A native property object whose setter is CountingSetter.
ScriptValue CountingPropertyObject() {
    ScriptValue property;
    PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PROPERTY, false);
    property.Raw().obj = object;
    property.Raw().kind = VALUE_OBJECT;
    RValue* setter = object->FindOrAddSlot(2);
    setter->ptr = reinterpret_cast<void*>(&CountingSetter);
    setter->kind = VALUE_PTR;
    return property;
}

TEST_P(VmDirectObjects, ANativePropertyOnTheConstructorsPrototypeTakesTheConstructor) {
    // The upvalue constructor's prototype gets a property object under `next`: the body's write of
    // `next` goes through its setter, and so must the direct path's.
    const ScriptValue made = Keep(MakeUpvalue(general, ScriptValue(1)));
    PLObjectBase* prototype = made.Obj()->prototype;
    ASSERT_NE(prototype, nullptr);
    const ScriptValue property = Keep(CountingPropertyObject());
    *prototype->FindOrAddSlot(v_next.id) = property.Raw();
    g_setterCalls = 0;
    const ScriptValue a = Keep(MakeUpvalue(direct, ScriptValue(1)));
    const ScriptValue b = Keep(MakeUpvalue(general, ScriptValue(1)));
    prototype->RemoveProperty(v_next.id);
    EXPECT_EQ(g_setterCalls, 2);
    EXPECT_EQ(a.Obj()->FindSlot(v_next.id), nullptr);
    ExpectSameObject(a, b);
}

TEST_P(VmDirectObjects, TheClosurePrototypesValuesDecideTheWay) {
    // A native property object the closure constructor's prototype holds under one of the closure's
    // fields sends the construction to the constructor; a plain value there, or a property object
    // under another name, leaves it direct. With many other names the prototype's map is larger than
    // the one the direct path looks at whole.
    PLObjectBase* prototype = Keep(MakeClosure(general, function).closure).Obj()->prototype;
    ASSERT_NE(prototype, nullptr);
    const ScriptValue property = Keep(CountingPropertyObject());
    std::vector<int32_t> others;
    for (int i = 0; i < 20; ++i)
        others.push_back(Code_Variable_FindAllocSlot(("closure_prototype_other_" + std::to_string(i)).c_str()));
    // Whatever a case added goes again, also when it fails.
    struct Added {
        PLObjectBase* prototype;
        std::vector<int32_t> ids;
        ~Added() {
            for (int32_t id : ids) prototype->RemoveProperty(id);
        }
    };
    const struct {
        const NameIdRef* name;
        bool isProperty; // else the number 5
        int others;      // plain values under other names
        bool direct;
    } cases[] = {
        {&v_next, true, 0, true},       {&v_upvalues, false, 0, true},   {&v_upvalues, true, 0, false},
        {&v_funktion, true, 0, false},  {&v_next, true, 20, true},       {&v_upvalues, true, 20, false},
        {&v_upvalueCount, false, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.name->id << (c.isProperty ? " property" : " number") << ", "
                                        << c.others << " others");
        Added added{prototype, {c.name->id}};
        for (int i = 0; i < c.others; ++i) {
            *prototype->FindOrAddSlot(others[i]) = RValue_MakeReal(1);
            added.ids.push_back(others[i]);
        }
        *prototype->FindOrAddSlot(c.name->id) = c.isProperty ? property.Raw() : RValue_MakeReal(5);
        g_setterCalls = 0;
        NewClosure a = MakeClosure(direct, function);
        const NewClosure b = MakeClosure(general, function);
        Keep(a.closure);
        Keep(b.closure);
        EXPECT_EQ(a.direct, c.direct);
        EXPECT_EQ(g_setterCalls, c.isProperty && !c.direct ? 2 : 0);
        a.upvalues = ScriptValue();
        ExpectSameObject(a.closure, b.closure);
    }
}

TEST_P(VmDirectObjects, WhatTheDirectPathKnewIsCheckedAgain) {
    // The direct path remembers where it found the constructor's global and what its prototype held;
    // each change below keeps the map's entries and count and changes only a cell's value.
    PLObjectBase* prototype = Keep(MakeClosure(general, function).closure).Obj()->prototype;
    ASSERT_NE(prototype, nullptr);
    const ScriptValue property = Keep(CountingPropertyObject());
    struct Removed {
        PLObjectBase* prototype;
        ~Removed() { prototype->RemoveProperty(v_upvalues.id); }
    } removed{prototype};
    RValue* inherited = prototype->FindOrAddSlot(v_upvalues.id);
    *inherited = RValue_MakeReal(5);
    auto madeDirectly = [&] {
        NewClosure a = MakeClosure(direct, function);
        const NewClosure b = MakeClosure(general, function);
        Keep(a.closure);
        Keep(b.closure);
        a.upvalues = ScriptValue();
        ExpectSameObject(a.closure, b.closure);
        return a.direct;
    };
    EXPECT_TRUE(madeDirectly());
    EXPECT_TRUE(madeDirectly());
    // The prototype's value becomes a native property object, then a number again.
    *inherited = property.Raw();
    g_setterCalls = 0;
    EXPECT_FALSE(madeDirectly());
    EXPECT_EQ(g_setterCalls, 2);
    *inherited = RValue_MakeReal(5);
    EXPECT_TRUE(madeDirectly());
    // The upvalue constructor's global holds the closure constructor for a while: `new` makes a
    // closure then.
    RValue* global = Variable_GetGlobalObject()->PeekSlot(direct.upvalue.VarId());
    const RValue* closureGlobal = Variable_GetGlobalObject()->PeekSlot(direct.closure.VarId());
    ASSERT_NE(global, nullptr);
    ASSERT_NE(closureGlobal, nullptr);
    EXPECT_EQ(ObjKindOf(Keep(MakeUpvalue(direct, function)).Raw()), OBJ_UPVALUE);
    ScriptValue made;
    {
        struct Restored {
            RValue* cell;
            RValue value;
            ~Restored() { *cell = value; }
        } restored{global, *global};
        *global = *closureGlobal;
        made = Keep(MakeUpvalue(direct, function));
    }
    EXPECT_EQ(ObjKindOf(made.Raw()), OBJ_CLOSURE);
    EXPECT_EQ(ObjKindOf(Keep(MakeUpvalue(direct, function)).Raw()), OBJ_UPVALUE);
    // The global object's map grows (its entries move), then loses those entries again (the rest
    // shift back).
    PLObjectBase* globals = Variable_GetGlobalObject();
    if (!globals->properties || globals->properties->Find(direct.closure.VarId()) < 0)
        GTEST_SKIP() << "the constructor's global is not in the global object's map";
    std::vector<int32_t> added;
    for (int i = 0; added.size() < 100000; ++i) {
        const int32_t capacity = globals->properties->capacity;
        const int32_t id = Code_Variable_FindAllocSlot(("closure_test_global_" + std::to_string(i)).c_str());
        if (globals->FindSlot(id)) continue;
        *globals->FindOrAddSlot(id) = RValue_MakeReal(i);
        added.push_back(id);
        if (globals->properties->capacity != capacity) break;
    }
    NewClosure grown = MakeClosure(direct, function);
    Keep(grown.closure);
    for (int32_t id : added) globals->RemoveProperty(id);
    NewClosure shrunk = MakeClosure(direct, function);
    Keep(shrunk.closure);
    EXPECT_TRUE(grown.direct);
    EXPECT_TRUE(shrunk.direct);
}

TEST_P(VmDirectObjects, ProgramsRunAlikeEitherWay) {
    const char* const programs[] = {
        "fun adder(k) { fun add(x) { return x + k; } return add; } var s = 0;"
        " for (var i = 0; i < 20; i = i + 1) { var f = adder(i); s = f(s); } print s;",
        "fun outer() { var a = \"a\"; var b = 2; fun mid() { fun inner() { return a + string(b); }"
        " return inner; } return mid(); } print outer()();",
        "class P { init(x) { this.x = x; } get() { return this.x; } } var p = P(4); var g = p.get; print g();"
        " print p; print P; print g;",
        "class T { init(l, r) { this.l = l; this.r = r; } n() { if (this.l == nil) return 1;"
        " return 1 + this.l.n() + this.r.n(); } } fun make(d) { if (d == 0) return T(nil, nil);"
        " return T(make(d - 1), make(d - 1)); } print make(4).n();",
        "fun f() { var x = 1; fun g() { return x; } return g; } print f(); print f()();",
        "class A { m() { return 1; } } var a = A(); print a.m(1);",
    };
    for (const char* source : programs) {
        SCOPED_TRACE(source);
        RunBothWays(source);
    }
}

// What the natives of NativeBetweenConstructions do when called: the next action of the list, once each.
std::vector<std::function<void()>> g_nativeActions;
size_t g_nativeCalls = 0;
void ActingNative(PLObjectBase*, const RValue&, int, const RValue*, RValue& result) {
    if (g_nativeCalls < g_nativeActions.size()) g_nativeActions[g_nativeCalls]();
    ++g_nativeCalls;
    result = RValue_MakeReal(0);
}

TEST_P(VmDirectObjects, WhatANativeChangesBetweenConstructionsIsSeenByTheNext) {
    // Within one run the direct path may reuse what its checks found, but not past a native: this
    // one puts a native property object under `next` on the upvalue constructor's prototype, and the
    // next takes it away again. Only the upvalue made in between is the constructor's, whose write of
    // `next` goes through the setter.
    PLObjectBase* prototype = Keep(MakeUpvalue(general, ScriptValue(1))).Obj()->prototype;
    ASSERT_NE(prototype, nullptr);
    const ScriptValue property = Keep(CountingPropertyObject());
    const struct {
        const char* what;
        std::vector<std::function<void()>> actions;
        int setterCalls;
    } cases[] = {
        {"changed", {[&] { *prototype->FindOrAddSlot(v_next.id) = property.Raw(); },
                     [&] { prototype->RemoveProperty(v_next.id); }}, 1},
        {"unchanged", {[] {}, [] {}}, 0},
    };
    // Locals inside a function: nothing else leaves the machine's own steps in between.
    const char* source = "fun make(k) { fun f() { return k; } return f; }"
                         " fun run() { var a = make(1); clock(); var b = make(2); clock(); var c = make(3);"
                         " return a() + b() + c(); } print run();";
    SetNativeCaller(ActingNative);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_nativeActions = c.actions;
        g_nativeCalls = 0;
        g_setterCalls = 0;
        EXPECT_EQ(RunSource(source), kRunOk);
        EXPECT_EQ(g_nativeCalls, 2u);
        EXPECT_EQ(g_setterCalls, c.setterCalls);
        EXPECT_EQ(Output(), "6");
    }
    SetNativeCaller(console::NativeExecute);
    prototype->RemoveProperty(v_next.id);
}

// What a store into item 0 of a fresh upvalues array left: the item, the array, the stored array's
// count and owner, and whether the array (made older than what it takes) went into the remembered sets
// the write barrier fills.
struct StoredUpvalue {
    uint32_t kind = 0;
    uint32_t flags = 0;
    int64_t payload = 0;
    std::string text;
    int32_t length = 0;
    int32_t storedCount = 0;
    int64_t storedOwner = 0;
    bool remembered[2] = {};
    bool valueEmptied = false;
};

StoredUpvalue StoreIntoFreshArray(bool direct, ScriptValue value, const ScriptValue& holder) {
    RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(2);
    ScriptValue arrayValue;
    arrayValue.Raw().arr = array;
    arrayValue.Raw().kind = VALUE_ARRAY;
    constexpr int32_t kOlder = 3;
    array->generation = kOlder;
    if (direct)
        EXPECT_TRUE(StoreNewUpvalue(array, 0, value));
    else
        Array_SetValue(&arrayValue.Raw(), &value.Raw(), holder.Obj(), 0);
    StoredUpvalue out;
    const RValue& item = array->items[0];
    out.kind = item.kind;
    out.flags = item.flags;
    out.length = array->length;
    if (item.Kind() == VALUE_STRING) {
        out.text = RValue_GetCString(&item);
        out.storedCount = item.str->count;
    } else if (item.Kind() == VALUE_ARRAY) {
        out.storedCount = item.arr->count;
        out.storedOwner = item.arr->owner;
    } else {
        out.payload = item.i64;
    }
    for (int g = 1; g <= 2; ++g) out.remembered[g - 1] = GC_GetGeneration(g)->rememberedSet->Find(array) >= 0;
    // The value's own reference is gone or still there: released below either way, so the counts
    // read above include it exactly when the general path kept its own copy.
    value = ScriptValue();
    if (item.Kind() == VALUE_STRING) out.storedCount = item.str->count;
    if (item.Kind() == VALUE_ARRAY) out.storedCount = item.arr->count;
    GC_RemoveFromGenerationSets(array);
    array->generation = 0;
    return out;
}

TEST_P(VmDirectObjects, ANewUpvalueIsStoredAsArraySetValueStoresIt) {
    // Every kind an upvalue may hold, stored by a closure made directly and by Array_SetValue.
    const auto unownedArray = [this] {
        ScriptValue array = Keep(Array({ScriptValue(1), ScriptValue("x")}));
        RValue_GetArray(&array.Raw())->owner = 0;
        return array;
    };
    const auto ownedArray = [this] {
        ScriptValue array = Keep(Array({ScriptValue(1)}));
        RValue_GetArray(&array.Raw())->owner = 77;
        return array;
    };
    const ScriptValue upvalue = Keep(MakeUpvalue(general, ScriptValue(1)));
    const struct {
        const char* name;
        std::function<ScriptValue()> make;
    } cases[] = {
        {"number", [] { return ScriptValue(2.5); }},
        {"int", [] { return ScriptValue(7); }},
        {"nil", [] { return ScriptValue(); }},
        {"string", [] { return ScriptValue("held text"); }},
        {"upvalue object", [&] { return upvalue; }},
        {"instance", [&] { return instance; }},
        {"unowned array", unownedArray},
        {"owned array", ownedArray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredUpvalue a = StoreIntoFreshArray(true, c.make(), closure);
        const StoredUpvalue b = StoreIntoFreshArray(false, c.make(), closure);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.payload, b.payload);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.length, 1);
        EXPECT_EQ(b.length, 1);
        EXPECT_EQ(a.storedCount, b.storedCount);
        EXPECT_EQ(a.storedOwner, b.storedOwner);
        EXPECT_EQ(a.remembered[0], b.remembered[0]);
        EXPECT_EQ(a.remembered[1], b.remembered[1]);
    }
}

TEST_P(VmDirectObjects, ANewUpvalueGoesToArraySetValueUnlessTheArrayIsFreshAndHasRoom) {
    const auto fresh = [](int32_t capacity) { return Array_CreateWithCapacity(capacity); };
    const struct {
        const char* name;
        int32_t capacity;
        int32_t filled;  // items stored first
        int32_t index;
        bool immutable;
        bool stored;
    } cases[] = {
        {"next item", 2, 1, 1, false, true},   {"first item", 1, 0, 0, false, true},
        {"past the length", 2, 0, 1, false, false}, {"before the length", 2, 1, 0, false, false},
        {"storage full", 1, 1, 1, false, false}, {"no storage", 0, 0, 0, false, false},
        {"immutable", 2, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefDynamicArrayOfRValue* array = fresh(c.capacity);
        ScriptValue arrayValue;
        arrayValue.Raw().arr = array;
        arrayValue.Raw().kind = VALUE_ARRAY;
        for (int32_t i = 0; i < c.filled; ++i) {
            ScriptValue item(i);
            ASSERT_TRUE(StoreNewUpvalue(array, i, item));
        }
        if (c.immutable) array->arrayFlags |= kArrayFlagImmutable;
        ScriptValue value = instance;
        EXPECT_EQ(StoreNewUpvalue(array, c.index, value), c.stored);
        EXPECT_EQ(array->length, c.stored ? c.index + 1 : c.filled);
        if (c.stored)
            EXPECT_EQ(array->items[c.index].obj, instance.Obj());
        else
            EXPECT_EQ(value.Obj(), instance.Obj()); // left to the caller
        array->arrayFlags = 0;
    }
    ScriptValue value(1);
    EXPECT_FALSE(StoreNewUpvalue(nullptr, 0, value));
}

TEST_P(VmDirectObjects, AClosureMadeForTheMachineHandsBackItsOwnArrayUncounted) {
    for (const Constructors* way : {&direct, &general}) {
        NewClosure made = MakeClosure(*way, function, nullptr, false);
        Keep(made.closure);
        EXPECT_EQ(made.upvalues.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(made.direct, way->direct);
        if (!way->direct) {
            EXPECT_EQ(made.array, nullptr);
            continue;
        }
        RefDynamicArrayOfRValue* held = RValue_GetArray(&Field(made.closure, v_upvalues).Raw());
        EXPECT_EQ(made.array, held);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->count, 1);
        EXPECT_EQ(held->length, 0);
        EXPECT_EQ(held->capacity, 2);
        EXPECT_EQ(held->owner, ArrayOwner_FromSelf(made.closure.Obj()));
    }
}

TEST_P(VmDirectObjects, ClosuresOfEveryUpvalueShapeRunAlikeEitherWay) {
    // Upvalues of each kind, captured from the enclosing frame or passed down from the enclosing
    // closure, more of them than a parked array holds, and closures made while others are open.
    const char* const programs[] = {
        "fun f(a, b, c) { var d = nil; var e = true; fun g() { if (e and d == nil) print b; return a + c; }"
        " return g; } print f(1, \"two\", 3.5)();",
        "class K { init() { this.v = 9; } } fun f() { var k = K(); fun g() { fun h() { return k.v; } return h; }"
        " return g; } print f()()();",
        "fun f() { var a = 1; var b = 2; var c = 3; var d = 4; var e = 5; var g = 6; var h = 7; var i = 8;"
        " var j = 9; var k = 10; fun m() { return a + b + c + d + e + g + h + i + j + k; } return m; }"
        " var s = 0; for (var n = 0; n < 30; n = n + 1) { s = s + f()(); } print s;",
        "fun counter() { var n = 0; fun inc() { n = n + 1; return n; } return inc; } var c = counter();"
        " c(); c(); print c(); var d = counter(); print d();",
        "fun f(x) { fun g(y) { fun h(z) { return x + y + z; } return h; } return g; } var s = 0;"
        " for (var i = 0; i < 50; i = i + 1) { s = s + f(i)(1)(2); } print s;",
    };
    for (const char* source : programs) {
        SCOPED_TRACE(source);
        EXPECT_EQ(RunBothWays(source), "");
    }
}

} // namespace
