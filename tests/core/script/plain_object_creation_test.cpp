// JS_NewPlainObjectWithPrototype against the step-by-step sequence it stands for (JS_NewPlainObject,
// then the prototype stored through the write barrier and the class name replaced): the same object,
// the same registration and the same barrier effects, between collections and during one.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/base/ptr_hash_map.h"
#include "engine/core/script/property_defaults.h"
#include "tests/core/gc_test_support.h"

namespace {

using gc_test::CollectorFixture;

// The fixture comes from the collector test support, which the pads and the forced collection
// below rely on.
class PlainObjectCreation : public CollectorFixture {};

// The object's own fields, pointers to the objects a case gives compared by role.
struct Fields {
    RValue* slots;
    PLObjectBase* nextFree;
    PLObjectBase* scopeLink;
    // The two sequences are given different prototype objects, so the raw pointers could not
    // match. Storing whether each object got its own given prototype makes the two sides
    // comparable.
    bool prototypeIsTheGivenOne;
    void* regex;
    void* regexExtra;
    // Compared as an address, not as text. Both sequences get the same pointer from the case, and
    // without a name both must leave the same default pointer.
    const char* className;
    GetOwnPropertyFn getOwnPropertyFn;
    DeletePropertyFn deletePropertyFn;
    PutPropertyFn putPropertyFn;
    IntHashMap* properties;
    CWeakRef** weakRefs;
    uint32_t weakRefCount;
    int32_t slotCount;
    uint32_t flags;
    int32_t printStamp;
    uint32_t markStamp;
    int32_t generation;
    uint32_t createdAt;
    int32_t objectType;
    uint32_t defaultKind;
    uint8_t inlineCellsInUse;

    // Defaulted equality goes through every member, so a field added here takes part in the
    // comparison without further code.
    bool operator==(const Fields&) const = default;
};

// What one creation left behind.
struct Outcome {
    uint32_t valueKind;
    uint32_t valueFlags;
    Fields fields;
    bool registered;
    bool objectRemembered[kGCGenerationCount];
    bool holderRemembered[kGCGenerationCount];
    bool prototypeRemembered[kGCGenerationCount];
    // Either state counts, since a prototype the barrier has queued may be marked by the time it
    // is looked at.
    bool prototypeQueuedOrMarked;

    bool operator==(const Outcome&) const = default;
};

struct Inputs {
    PLObjectBase* prototype; // null, or a young object made before any collection started
    PLObjectBase* holder;    // null, or an old object pushed as the top root while the object is made
};

// Only reads state. Call it straight after the creation, because a further collection step could
// change flags, marks and remembered sets.
Outcome Observe(const RValue& destination, PLObjectBase* o, const Inputs& in) {
    Outcome out{};
    out.valueKind = destination.kind;
    out.valueFlags = destination.flags;
    // The initializers are positional and must stay in the order in which Fields declares its
    // members.
    out.fields = Fields{o->Slots(),
                        o->nextFree,
                        o->ScopeLink(),
                        o->prototype == in.prototype,
                        o->Regex(),
                        o->RegexExtra(),
                        o->className,
                        o->GetOwnPropertyFunction(),
                        o->DeletePropertyFunction(),
                        o->PutPropertyFunction(),
                        o->properties,
                        o->WeakRefs(),
                        o->WeakRefCount(),
                        o->slotCount,
                        o->flags,
                        o->PrintStamp(),
                        o->markStamp,
                        o->generation,
                        o->createdAt,
                        o->objectType,
                        o->defaultKind,
                        o->inlineCellsInUse};
    // The slot must lead back to this very object. The range test comes first so that a negative
    // slot never reaches the table lookup.
    out.registered = o->tableSlot >= 0 && GCObjectTable::Get(o->tableSlot) == o;
    for (int g = 0; g < kGCGenerationCount; ++g) {
        PtrHashMap* set = GC_GetGeneration(g)->rememberedSet;
        out.objectRemembered[g] = set->Find(o) >= 0;
        // The null test keeps a case without a holder from searching the set for a null key, and
        // the same goes for the prototype.
        out.holderRemembered[g] = in.holder && set->Find(in.holder) >= 0;
        out.prototypeRemembered[g] = in.prototype && set->Find(in.prototype) >= 0;
    }
    out.prototypeQueuedOrMarked =
        in.prototype && ((in.prototype->flags & kObjectFlagQueued) != 0 || GC_IsMarked(in.prototype));
    return out;
}

TEST_F(PlainObjectCreation, MakesTheObjectOfTheStepByStepSequence) {
    const struct {
        const char* what;
        bool prototype;
        const char* className;
        bool oldHolder;
        bool duringCollection;
        bool prototypeQueued; // what the barrier must have done to the prototype
    } kCases[] = {
        {"no prototype, no name", false, nullptr, false, false, false},
        {"prototype and name", true, "Thing", false, false, false},
        {"name only", false, "Thing", false, false, false},
        {"an old holder remembers the young object", true, "Thing", true, false, false},
        {"during a collection the prototype is queued", true, "Thing", false, true, true},
        {"during a collection, with an old holder", true, nullptr, true, true, true},
        {"during a collection, no prototype", false, "Thing", true, true, false},
    };
    // Enough reachable objects that a collection started with no time budget pauses after its first step.
    for (int i = 0; i < 200; ++i) StoreProperty(root, ("pad" + std::to_string(i)).c_str(), NewStruct(-1));
    // Each case runs the step-by-step sequence first and the single call second, then compares the
    // two snapshots.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Separate inputs for the two sides: a prototype already queued by the first sequence
        // would hide a missing barrier in the second.
        Inputs old{}, fused{};
        if (c.prototype) {
            old.prototype = NewStruct(-1);
            fused.prototype = NewStruct(-1);
        }
        if (c.oldHolder) {
            // Objects made from here on belong to generation 4, which makes the holders old. Going
            // back to 0 keeps the objects under test young.
            GC_SetNewGeneration(4);
            old.holder = NewStruct(-1);
            fused.holder = NewStruct(-1);
            GC_SetNewGeneration(0);
        }
        if (c.duringCollection) {
            // With no time budget the collection stops part of the way through, and the assertion
            // below confirms that it is still open when the objects are made.
            GCTargetFrameTime = 0;
            GCNextDepth = 0;
            GC_CollectGenerations(-1);
            ASSERT_TRUE(GC_IsCollecting());
        }

        RValue oldValue;
        if (old.holder) GC_PushRoot(old.holder);
        PLObjectBase* made = JS_NewPlainObject(&oldValue);
        {
            // Keeps the new object rooted while its prototype is stored. The braces end this scope
            // before the holder is popped, so roots come off in reverse order.
            GCRootScope root(made);
            PLObjectBase_SetPrototype(made, old.prototype);
            // A null prototype gives the barrier nothing to record, so that case skips it.
            if (old.prototype) GC_WriteBarrier(made, old.prototype);
            if (c.className) made->className = c.className;
        }
        if (old.holder) GC_PopRoot();
        // Taken before the second creation, which could otherwise alter the remembered sets being
        // recorded.
        const Outcome expected = Observe(oldValue, made, old);

        RValue fusedValue;
        if (fused.holder) GC_PushRoot(fused.holder);
        PLObjectBase* object = JS_NewPlainObjectWithPrototype(&fusedValue, fused.prototype, c.className);
        if (fused.holder) GC_PopRoot();
        // Fatal on failure, because Observe reads through this pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(fusedValue.obj, object);
        EXPECT_EQ(oldValue.obj, made);
        const Outcome got = Observe(fusedValue, object, fused);
        EXPECT_TRUE(got == expected);
        // Repeats part of the comparison above to narrow down a failure: if only the first check
        // fails, the difference lies in the value, the registration or the barrier effects.
        EXPECT_TRUE(got.fields == expected.fields);
        EXPECT_TRUE(got.registered);
        EXPECT_STREQ(object->className, c.className ? c.className : "Object");
        // Checked against the table as well, since two sequences that both left out the barrier
        // would still agree with each other.
        EXPECT_EQ(got.prototypeQueuedOrMarked, c.prototypeQueued);
        // The young object enters the set of generation 0 only when an old holder was the top
        // root.
        EXPECT_EQ(got.objectRemembered[0], c.oldHolder);

        while (GC_IsCollecting()) GC_CollectGenerations(-1);
        // Runs after the loop has finished the collection, so the next case makes its prototypes
        // with no collection open and with a time budget again.
        GCTargetFrameTime = 100;
    }
}

} // namespace
