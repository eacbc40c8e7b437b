#include "engine/core/weak_ref.h"

#include <gtest/gtest.h>

#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/script_array.h"
#include "engine/core/script/property_defaults.h"
#include "tests/core/collector_test_scope.h"

namespace {

class WeakRefTest : public testing::Test {
protected:
    // A weak reference to the target, made as weak_ref_create makes it.
    CWeakRef* NewWeakRef(PLObjectBase* target) {
        auto* ref = new CWeakRef();
        ref->SetReference(target);
        WeakRef_Append(target, ref);
        return ref;
    }
    PLObjectBase* NewStruct() { return RValue_NewStruct(&holder); }

    // What a script's read of the weak reference's "ref" property gives (with the index given).
    static RValue ReadRef(CWeakRef* ref, int32_t index = kNoIndex) {
        RValue out = RValue_MakeUndefined();
        EXPECT_TRUE(Variable_GetInstanceValue(ref, Code_Variable_Find("ref"), index, &out, false, false));
        return out;
    }

    CollectorTestScope gc;
    RValue holder;
};

TEST_F(WeakRefTest, IsAStructOfClassWeakRefWithARefProperty) {
    CWeakRef* ref = NewWeakRef(NewStruct());
    EXPECT_EQ(ref->objectType, OBJECT_TYPE_WEAKREF);
    EXPECT_STREQ(ref->className, "WeakRef");
    EXPECT_EQ(ref->prototype, StructObject_GetPrototype());
    RValue* property = ref->FindSlotByName("ref");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->flags, 0u);
    ASSERT_EQ(property->Kind(), VALUE_OBJECT);
    EXPECT_EQ(property->obj->objectType, OBJECT_TYPE_PROPERTY);
    EXPECT_STREQ(property->obj->className, "Property");
}

TEST_F(WeakRefTest, RefYieldsTheTargetUntilACollectionFreesIt) {
    PLObjectBase* target = NewStruct();
    gc.Root(target);
    CWeakRef* first = NewWeakRef(target);
    CWeakRef* second = NewWeakRef(target);
    EXPECT_EQ(target->WeakRefCount(), 2u);

    // The target keeps its weak references alive; they never keep the target alive.
    GC_CollectAll();
    ASSERT_TRUE(CollectorTestScope::Alive(first));
    ASSERT_TRUE(CollectorTestScope::Alive(second));
    RValue read = ReadRef(first);
    ASSERT_EQ(read.Kind(), VALUE_OBJECT);
    EXPECT_EQ(read.obj, target);

    gc.Root(first);
    gc.Root(second);
    gc.Unroot(target);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(target));
    for (CWeakRef* ref : {first, second}) {
        EXPECT_EQ(ref->target, nullptr);
        RValue gone = ReadRef(ref);
        EXPECT_EQ(gone.Kind(), VALUE_PTR);
        EXPECT_EQ(gone.ptr, nullptr);
    }
}

TEST_F(WeakRefTest, PreFreeClearsEveryWeakReferenceToTheObject) {
    // Instances detach themselves too; both paths clear the weak references.
    PLObjectBase* targets[] = {NewStruct(), new CInstance(0, 0, 100001, 0, false)};
    for (PLObjectBase* target : targets) {
        CWeakRef* a = NewWeakRef(target);
        CWeakRef* b = NewWeakRef(target);
        target->PreFree();
        EXPECT_EQ(a->target, nullptr);
        EXPECT_EQ(b->target, nullptr);
        EXPECT_EQ(target->WeakRefs(), nullptr);
        EXPECT_EQ(target->WeakRefCount(), 0u);
    }
}

TEST_F(WeakRefTest, RetargetingLeavesTheEarlierTargetsList) {
    PLObjectBase* first = NewStruct();
    PLObjectBase* second = NewStruct();
    CWeakRef* keep = NewWeakRef(first);
    CWeakRef* moved = NewWeakRef(first);
    moved->SetReference(second);
    WeakRef_Append(second, moved);
    ASSERT_EQ(first->WeakRefCount(), 1u);
    EXPECT_EQ(first->WeakRefs()[0], keep);
    ASSERT_EQ(second->WeakRefCount(), 1u);
    EXPECT_EQ(second->WeakRefs()[0], moved);
}

TEST_F(WeakRefTest, ADeletedWeakReferenceLeavesItsTargetsList) {
    PLObjectBase* target = NewStruct();
    CWeakRef* survivor = NewWeakRef(target);
    CWeakRef* dropped = NewWeakRef(target);
    dropped->Free(false);
    ASSERT_EQ(target->WeakRefCount(), 1u);
    EXPECT_EQ(target->WeakRefs()[0], survivor);
    // Clearing the target's references now touches only live weak references.
    target->PreFree();
    EXPECT_EQ(survivor->target, nullptr);
}

// Plain objects share one table of default property operations: a weak reference to one of them gives
// that object a list of its own, with the same operations, and leaves every other object as it was.
TEST_F(WeakRefTest, ListingOnAnObjectWithSharedOperationsLeavesTheOthersAlone) {
    RValue a, b;
    PLObjectBase* listed = JS_NewPlainObject(&a);
    PLObjectBase* other = JS_NewPlainObject(&b);
    gc.Root(listed);
    gc.Root(other);
    CWeakRef* ref = NewWeakRef(listed);
    for (PLObjectBase* o : {listed, other}) {
        EXPECT_EQ(o->GetOwnPropertyFunction(), JS_DefaultGetOwnProperty);
        EXPECT_EQ(o->PutPropertyFunction(), JS_DefaultDefineOwnProperty);
        EXPECT_EQ(o->DeletePropertyFunction(), JS_DefaultDeleteProperty);
    }
    ASSERT_EQ(listed->WeakRefCount(), 1u);
    EXPECT_EQ(listed->WeakRefs()[0], ref);
    EXPECT_EQ(other->WeakRefCount(), 0u);
    EXPECT_EQ(other->WeakRefs(), nullptr);
    // An object made after it still starts without weak references.
    RValue c;
    EXPECT_EQ(JS_NewPlainObject(&c)->WeakRefs(), nullptr);
    // Setting the operations again keeps the object's own list.
    JS_SetDefaultPropertyOperations(listed);
    EXPECT_EQ(listed->WeakRefCount(), 1u);
}

TEST_F(WeakRefTest, YoungWeakReferenceOfAnOldTargetSurvivesYoungCollections) {
    // An old target kept as the global object is: a root of full collections only.
    GC_SetNewGeneration(kGCOldestGeneration);
    PLObjectBase* old = NewStruct();
    GC_SetNewGeneration(0);
    GC_AddExtraRoot(GC_GetGeneration(kGCOldestGeneration), old);
    CWeakRef* ref = NewWeakRef(old);
    ASSERT_EQ(ref->generation, 0);
    struct Enabled {
        bool saved = GCEnabled;
        Enabled() { GCEnabled = true; }
        ~Enabled() { GCEnabled = saved; }
    } enabled;
    bool survived = true;
    for (int depth = 0; depth < kGCOldestGeneration && survived; ++depth) {
        GC_CollectGenerations(depth);
        GC_RunDecrefList();
        survived = CollectorTestScope::Alive(ref);
        EXPECT_TRUE(survived) << "depth " << depth;
    }
    if (survived) {
        EXPECT_EQ(ref->target, old);
    }
    GC_GetGeneration(kGCOldestGeneration)->Remove(old);
}

TEST_F(WeakRefTest, IndexingRefRaises) {
    CWeakRef* ref = NewWeakRef(NewStruct());
    try {
        ReadRef(ref, 0);
        FAIL() << "no error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "trying to index a property which is not an array");
    }
}

} // namespace
