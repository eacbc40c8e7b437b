// The closures, upvalues, instances and bound methods the machine makes directly, without running
// their constructors' bodies, against the ones the bodies make: the same object in every respect a
// program, the collector or the struct text can see. And the general path taken when a field write
// would not land in the object's own cell.
#include <string>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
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
        EXPECT_EQ(a->getOwnPropertyFn, b->getOwnPropertyFn);
        EXPECT_EQ(a->putPropertyFn, b->putPropertyFn);
        EXPECT_EQ(a->deletePropertyFn, b->deletePropertyFn);
        EXPECT_EQ(a->slots, nullptr);
        EXPECT_EQ(b->slots, nullptr);
        ASSERT_NE(a->properties, nullptr);
        ASSERT_NE(b->properties, nullptr);
        ASSERT_EQ(a->properties->capacity, b->properties->capacity);
        EXPECT_EQ(a->properties->count, b->properties->count);
        // The same keys at the same places: the struct text and every walk of the properties list
        // them in this order.
        for (int32_t i = 0; i < a->properties->capacity; ++i) {
            const IntHashMap::Entry& x = a->properties->entries[i];
            const IntHashMap::Entry& y = b->properties->entries[i];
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
                    EXPECT_EQ(u.obj->properties ? u.obj->properties->count : 0,
                              v.obj->properties ? v.obj->properties->count : 0);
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
        EXPECT_EQ(Str(StringOf(direct.Raw())), Str(StringOf(general.Raw())));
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
        std::vector<std::string> outputs, errors;
        std::vector<int64_t> results;
        for (bool on : {true, false}) {
            CallGlobal(v_EmptyErrors, {});
            const ScriptValue compiled = CompileSource(source);
            ASSERT_EQ(compiled.Kind(), VALUE_OBJECT);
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
    }
}

} // namespace
