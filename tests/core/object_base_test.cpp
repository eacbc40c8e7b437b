#include "engine/core/object_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/base/memory_manager.h"
#include "engine/core/script_array.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Property map

// The hash as the map defines it, before the empty marker 0 is avoided.
uint32_t RawHash(int32_t key) { return (1u + static_cast<uint32_t>(key) * 0x9E3779B1u) & 0x7FFFFFFFu; }

// A key whose raw hash is 0, found bit by bit: the multiplier is odd, so bit b of the product flips
// exactly when bit b of the key does (lower bits unchanged), and each bit is chosen to clear that bit.
int32_t FindKeyWithZeroHash() {
    uint32_t key = 0;
    for (int bit = 0; bit < 31; ++bit) {
        uint32_t low = (2u << bit) - 1;
        if (((1u + key * 0x9E3779B1u) & low) != 0) key |= 1u << bit;
    }
    return static_cast<int32_t>(key);
}

// Distinct fake cells: the map only stores the pointers.
RValue* FakeCell(int n) { return reinterpret_cast<RValue*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

// Keys (user variable ids) whose home index in a map of the given mask is `home`.
std::vector<int32_t> KeysWithHome(int32_t mask, int32_t home, size_t n, int32_t from = kFirstUserVariableId) {
    std::vector<int32_t> keys;
    for (int32_t k = from; keys.size() < n; ++k)
        if (static_cast<int32_t>(IntHashMap::Hash(k)) % (mask + 1) == home) keys.push_back(k);
    return keys;
}

class IntHashMapTest : public ::testing::Test {
protected:
    void TearDown() override { IntHashMap::Destroy(map); }
    IntHashMap* map = IntHashMap::Create();
};

TEST_F(IntHashMapTest, NewMapShape) {
    EXPECT_EQ(map->capacity, 8);
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(map->mask, 7);
    EXPECT_EQ(map->threshold, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(map->entries[i].hash, 0u);
}

TEST_F(IntHashMapTest, HashFollowsFormulaAndNeverGivesZero) {
    const int32_t zeroKey = FindKeyWithZeroHash();
    ASSERT_EQ(RawHash(zeroKey), 0u) << "the search must find a key whose hash is 0";
    const int32_t keys[] = {0, 1, -1, 100000, 100001, 123456789, INT_MAX, INT_MIN, zeroKey};
    for (int32_t k : keys) {
        SCOPED_TRACE(k);
        uint32_t expected = RawHash(k) == 0 ? 1u : RawHash(k);
        EXPECT_EQ(IntHashMap::Hash(k), expected);
    }
}

// The key whose hash works out to 0 and the two keys whose hash is 1 (0 and INT_MIN, which differ in
// bit 31 of the product only) all share hash 1; each keeps its own cell and survives removals.
TEST_F(IntHashMapTest, KeysSharingAHashKeepTheirOwnCells) {
    const int32_t keys[] = {FindKeyWithZeroHash(), 0, INT_MIN};
    for (int i = 0; i < 3; ++i) map->Insert(keys[i], FakeCell(i));
    EXPECT_EQ(map->count, 3);
    for (int i = 0; i < 3; ++i) {
        int32_t index = map->Find(keys[i]);
        ASSERT_GE(index, 0) << keys[i];
        EXPECT_EQ(map->entries[index].value, FakeCell(i));
        EXPECT_EQ(map->entries[index].key, keys[i]);
    }
    std::set<int32_t> walked;
    int32_t cursor = 0, key = 0;
    while (map->Next(&cursor, &key)) walked.insert(key);
    EXPECT_EQ(walked, (std::set<int32_t>{keys[0], keys[1], keys[2]}));

    map->RemoveAt(map->Find(keys[0]));
    EXPECT_EQ(map->Find(keys[0]), -1);
    EXPECT_EQ(map->entries[map->Find(keys[1])].value, FakeCell(1));
    EXPECT_EQ(map->entries[map->Find(keys[2])].value, FakeCell(2));
}

TEST_F(IntHashMapTest, InsertingAPresentKeyReplacesItsCell) {
    for (int i = 0; i < 4; ++i) map->Insert(kFirstUserVariableId + i, FakeCell(i));
    map->Insert(kFirstUserVariableId + 2, FakeCell(9));
    EXPECT_EQ(map->count, 4);
    EXPECT_EQ(map->entries[map->Find(kFirstUserVariableId + 2)].value, FakeCell(9));
}

TEST_F(IntHashMapTest, GrowsOnTheSixthInsertKeepingEveryKey) {
    for (int i = 0; i < 5; ++i) map->Insert(kFirstUserVariableId + i, FakeCell(i));
    EXPECT_EQ(map->capacity, 8);
    map->Insert(kFirstUserVariableId + 5, FakeCell(5));
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(map->mask, 15);
    EXPECT_EQ(map->threshold, 9);
    EXPECT_EQ(map->count, 6);
    for (int i = 0; i < 6; ++i) {
        int32_t index = map->Find(kFirstUserVariableId + i);
        ASSERT_GE(index, 0) << i;
        EXPECT_EQ(map->entries[index].value, FakeCell(i));
    }
}

// Next walks the entry array in index order, and an unchanged map gives the same walk every time.
TEST_F(IntHashMapTest, WalkIsInIndexOrderAndStable) {
    for (int i = 0; i < 9; ++i) map->Insert(kFirstUserVariableId + 7 * i, FakeCell(i));
    auto walk = [&] {
        std::vector<std::pair<int32_t, int32_t>> seen; // (index, key)
        int32_t cursor = 0, key = 0;
        while (IntHashMap::Entry* e = map->Next(&cursor, &key)) {
            EXPECT_EQ(e->key, key);
            seen.emplace_back(static_cast<int32_t>(e - map->entries), key);
        }
        return seen;
    };
    auto first = walk();
    ASSERT_EQ(first.size(), 9u);
    for (size_t i = 1; i < first.size(); ++i) EXPECT_LT(first[i - 1].first, first[i].first);
    EXPECT_EQ(walk(), first);
}

TEST_F(IntHashMapTest, TakeNextEmptiesTheMapInIndexOrder) {
    for (int i = 0; i < 5; ++i) map->Insert(kFirstUserVariableId + i, FakeCell(i));
    std::set<RValue*> cells;
    int32_t cursor = 0, key = 0;
    RValue* cell = nullptr;
    while (map->TakeNext(&cursor, &key, &cell)) {
        EXPECT_EQ(cell, FakeCell(key - kFirstUserVariableId));
        cells.insert(cell);
    }
    EXPECT_EQ(cells.size(), 5u);
    EXPECT_EQ(map->count, 0);
    for (int i = 0; i < map->capacity; ++i) EXPECT_EQ(map->entries[i].hash, 0u);
}

// Three keys with home 7 and one with home 0 in an 8-entry map fill 7, 0, 1 and 2; removing the first
// must pull the wrapped chain back across the end of the array so that every other key stays found.
TEST_F(IntHashMapTest, RemovalShiftsBackAcrossTheWrapAround) {
    std::vector<int32_t> atSeven = KeysWithHome(7, 7, 3);
    int32_t atZero = KeysWithHome(7, 0, 1).front();
    for (int i = 0; i < 3; ++i) map->Insert(atSeven[i], FakeCell(i));
    map->Insert(atZero, FakeCell(3));
    ASSERT_EQ(map->capacity, 8);
    EXPECT_EQ(map->Find(atSeven[0]), 7);
    EXPECT_EQ(map->Find(atZero), 2) << "the chain from index 7 wraps to 0 and 1 and displaces the home-0 key";

    const int32_t all[] = {atSeven[0], atSeven[1], atSeven[2], atZero};
    for (int removed = 0; removed < 4; ++removed) {
        SCOPED_TRACE(removed);
        map->RemoveAt(map->Find(all[removed]));
        EXPECT_EQ(map->Find(all[removed]), -1);
        EXPECT_EQ(map->count, 3 - removed);
        for (int other = removed + 1; other < 4; ++other) {
            int32_t index = map->Find(all[other]);
            ASSERT_GE(index, 0) << all[other];
            EXPECT_EQ(map->entries[index].value, FakeCell(other));
        }
    }
    EXPECT_EQ(map->Find(atZero), -1);
}

// Random inserts, replacements and removals against a std::map model, over a small key range (long
// displaced chains), keys that share hashes, and growth through several capacities.
TEST_F(IntHashMapTest, RandomisedAgainstModel) {
    std::mt19937 random(20240611);
    std::vector<int32_t> keyPool;
    for (int i = 0; i < 48; ++i) keyPool.push_back(kFirstUserVariableId + i);
    for (int i = 0; i < 8; ++i) keyPool.push_back(static_cast<int32_t>(static_cast<uint32_t>(kFirstUserVariableId + i) ^ 0x80000000u));
    keyPool.push_back(FindKeyWithZeroHash());
    keyPool.push_back(0);
    keyPool.push_back(INT_MIN);

    std::map<int32_t, RValue*> model;
    int nextCell = 0;
    for (int step = 0; step < 20000; ++step) {
        int32_t key = keyPool[random() % keyPool.size()];
        bool insert = model.size() < 4 || random() % 100 < 55;
        if (insert) {
            RValue* cell = FakeCell(nextCell++ % 100000);
            map->Insert(key, cell);
            model[key] = cell;
        } else {
            int32_t index = map->Find(key);
            ASSERT_EQ(index >= 0, model.count(key) == 1) << "step " << step << " key " << key;
            if (index >= 0) {
                map->RemoveAt(index);
                model.erase(key);
            }
        }
        ASSERT_EQ(map->count, static_cast<int32_t>(model.size())) << "step " << step;
        for (int32_t k : keyPool) {
            int32_t index = map->Find(k);
            auto it = model.find(k);
            if (it == model.end()) {
                ASSERT_EQ(index, -1) << "step " << step << " absent key " << k;
            } else {
                ASSERT_GE(index, 0) << "step " << step << " lost key " << k;
                ASSERT_EQ(map->entries[index].value, it->second);
            }
        }
    }
    std::map<int32_t, RValue*> walked;
    int32_t cursor = 0, key = 0;
    while (IntHashMap::Entry* e = map->Next(&cursor, &key)) walked[key] = e->value;
    EXPECT_EQ(walked, model);
}

// ---------------------------------------------------------------------------------------------------
// Objects

int Id(const char* name) { return Code_Variable_FindAllocSlot(name); }

// Creates objects and deletes them at the end (as the collector would); counts what each test
// leaves in the object table.
class ScriptObjectTest : public ::testing::Test {
protected:
    void SetUp() override { PLObjectBase_FreeReuseLists(); }
    void TearDown() override {
        for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
        PLObjectBase_FreeReuseLists();
    }
    PLObjectBase* NewObject(uint32_t defaultKind = VALUE_UNSET, int32_t type = OBJECT_TYPE_PLAIN) {
        PLObjectBase* o = PLObjectBase_Create(0, defaultKind, type, false);
        created.push_back(o);
        return o;
    }
    void Forget(PLObjectBase* o) { std::erase(created, o); }

    std::vector<PLObjectBase*> created;
};

TEST_F(ScriptObjectTest, CreateGivesARegisteredExtensibleObject) {
    int live = GCObjectTable::LiveCount();
    PLObjectBase* o = NewObject(VALUE_UNDEFINED, OBJECT_TYPE_ACCESSOR);
    EXPECT_EQ(o->flags, kObjectFlagExtensible);
    EXPECT_EQ(o->objectType, OBJECT_TYPE_ACCESSOR);
    EXPECT_EQ(o->defaultKind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(o->properties, nullptr);
    EXPECT_EQ(o->Slots(), nullptr);
    ASSERT_GE(o->tableSlot, 0);
    EXPECT_EQ(GCObjectTable::Get(o->tableSlot), o);
    EXPECT_EQ(GCObjectTable::LiveCount(), live + 1);

    int slot = o->tableSlot;
    delete o;
    Forget(o);
    EXPECT_EQ(GCObjectTable::Get(slot), nullptr) << "the destructor leaves the object table";
    EXPECT_EQ(GCObjectTable::LiveCount(), live);
}

TEST_F(ScriptObjectTest, ReadingAnAbsentPropertyCreatesItWithTheDefaultKind) {
    for (uint32_t kind : {static_cast<uint32_t>(VALUE_UNSET), static_cast<uint32_t>(VALUE_UNDEFINED)}) {
        SCOPED_TRACE(kind);
        PLObjectBase* o = NewObject(kind);
        RValue* cell = o->GetSlotForRead(Id("absent"));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, kind);
        EXPECT_EQ(cell->i64, 0);
        EXPECT_EQ(cell->flags, 0u);
        EXPECT_EQ(o->GetSlotForRead(Id("absent")), cell);
        EXPECT_EQ(o->GetSlotForWrite(Id("absent")), cell);
        EXPECT_EQ(o->FindSlot(Id("absent")), cell);
        EXPECT_EQ(o->properties->count, 1);
    }
}

TEST_F(ScriptObjectTest, SixthPropertyGrowsTheMapAndKeepsEarlierCells) {
    PLObjectBase* o = NewObject();
    std::vector<RValue*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(o->GetSlotForWrite(Id(("grow" + std::to_string(i)).c_str())));
    EXPECT_EQ(o->properties->capacity, 8);
    cells.push_back(o->GetSlotForWrite(Id("grow5")));
    EXPECT_EQ(o->properties->capacity, 16);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(o->GetSlotForRead(Id(("grow" + std::to_string(i)).c_str())), cells[i]) << i;
}

class ObjectPrototypeTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        proto = NewObject();
        object = NewObject();
        PLObjectBase_SetPrototype(object, proto);
    }
    PLObjectBase* proto = nullptr;
    PLObjectBase* object = nullptr;
};

TEST_F(ObjectPrototypeTest, ReadFindsThePrototypesCell) {
    proto->AddReal("speed", 5.0, 7);
    RValue* inherited = proto->FindSlot(Id("speed"));
    EXPECT_EQ(object->GetSlotForRead(Id("speed")), inherited);
    EXPECT_EQ(object->FindSlot(Id("speed")), nullptr) << "reading does not copy";
    EXPECT_FALSE(object->HasProperty("speed"));
    EXPECT_EQ(PLObjectBase_GetPrototype(object), proto);
}

// Writing shadows with an own copy (kind, flags and payload); the prototype keeps its value.
TEST_F(ObjectPrototypeTest, WriteShadowsWithAnOwnCopy) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
        int64_t payload;
    };
    const Case cases[] = {
        {"s_real", VALUE_REAL, 7, 0x400921FB54442D18},   {"s_bool", VALUE_BOOL, 1, 0x3FF0000000000000},
        {"s_int64", VALUE_INT64, 0, -1234567890123LL},   {"s_undef", VALUE_UNDEFINED, 2, 0},
        {"s_int32", VALUE_INT32, 4, 77},                 {"s_null", VALUE_NULL, 0, 0},
        {"s_unset", VALUE_UNSET, 0, 0},                  {"s_iter", VALUE_ITERATOR, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue* inherited = proto->GetSlotForWrite(Id(c.name));
        inherited->i64 = c.payload;
        inherited->flags = c.flags;
        inherited->kind = c.kind;

        RValue* own = object->GetSlotForWrite(Id(c.name));
        ASSERT_NE(own, inherited);
        EXPECT_EQ(own->kind, c.kind);
        EXPECT_EQ(own->flags, c.flags);
        EXPECT_EQ(own->i64, c.payload);
        EXPECT_EQ(object->GetSlotForRead(Id(c.name)), own);

        own->kind = VALUE_REAL;
        own->real = -1.0;
        EXPECT_EQ(inherited->kind, c.kind);
        EXPECT_EQ(inherited->i64, c.payload);
    }
}

TEST_F(ObjectPrototypeTest, PrototypesPrototypeIsNotSearched) {
    PLObjectBase* grand = NewObject();
    PLObjectBase_SetPrototype(proto, grand);
    grand->AddReal("deep", 3.0, 0);
    RValue* far = grand->FindSlot(Id("deep"));
    for (auto get : {&PLObjectBase::GetSlotForRead, &PLObjectBase::GetSlotForWrite}) {
        RValue* cell = (object->*get)(Id("deep"));
        EXPECT_NE(cell, far);
        EXPECT_EQ(cell->kind, static_cast<uint32_t>(VALUE_UNSET));
        EXPECT_EQ(far->real, 3.0);
    }
}

TEST_F(ObjectPrototypeTest, ShadowingTakesStringAndArrayReferences) {
    proto->AddString("title", "hello", 0);
    RefString* record = proto->FindSlot(Id("title"))->str;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 1);

    RefDynamicArrayOfRValue* array = Array_Create();
    RValue arrayValue{};
    arrayValue.arr = array;
    arrayValue.kind = VALUE_ARRAY;
    proto->AddValue("items", &arrayValue, 0);
    EXPECT_EQ(array->count, 2);

    RValue* ownTitle = object->GetSlotForWrite(Id("title"));
    EXPECT_EQ(ownTitle->str, record);
    EXPECT_EQ(record->count, 2);
    RValue* ownItems = object->GetSlotForWrite(Id("items"));
    EXPECT_EQ(ownItems->arr, array);
    EXPECT_EQ(array->count, 3);

    ASSERT_TRUE(object->RemoveProperty(Id("title")));
    EXPECT_EQ(record->count, 1);
    ASSERT_TRUE(object->RemoveProperty(Id("items")));
    EXPECT_EQ(array->count, 2);
    EXPECT_STREQ(proto->FindSlot(Id("title"))->str->text, "hello");

    RValue_FreeToUndefined(&arrayValue);
    PLObjectBase_FreeSlots(proto, false, nullptr);
    EXPECT_EQ(array->count, 0);
    delete array;
}

struct CountedObject : OwnedObject {
    explicit CountedObject(int* deletions) : deletions(deletions) {}
    ~CountedObject() override { ++*deletions; }
    int* deletions;
};

// A shadow copy of an owned pointer does not own it: the object is deleted once, by its owner.
TEST_F(ObjectPrototypeTest, ShadowOfAnOwnedPointerDoesNotOwnIt) {
    int deletions = 0;
    proto->AddPtr("handle", new CountedObject(&deletions), kValueFlagOwned | 1);
    RValue* own = object->GetSlotForWrite(Id("handle"));
    EXPECT_EQ(own->Kind(), static_cast<uint32_t>(VALUE_PTR));
    EXPECT_EQ(own->ptr, proto->FindSlot(Id("handle"))->ptr);
    EXPECT_EQ(own->flags, 1u);
    PLObjectBase_FreeSlots(object, false, nullptr);
    EXPECT_EQ(deletions, 0);
    PLObjectBase_FreeSlots(proto, false, nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ScriptObjectTest, ClassNameFirstOneSticks) {
    PLObjectBase* o = NewObject();
    PLObjectBase_SetClassName(o, "Child");
    PLObjectBase_SetClassName(o, "Parent");
    EXPECT_STREQ(o->className, "Child");
    EXPECT_TRUE(o->flags & kObjectFlagClassNameLocked);
    PLObjectBase_SetClassName(nullptr, "Nobody");
}

struct AddCase {
    const char* label;
    std::function<void(PLObjectBase*, const char*)> add;
    uint32_t kind;
    std::function<bool(const RValue&)> holds;
};

std::vector<AddCase> AddCases(PLObjectBase* other, int* tag) {
    return {
        {"string", [](PLObjectBase* o, const char* n) { o->AddString(n, "text", 5); }, VALUE_STRING,
         [](const RValue& v) { return v.str && std::strcmp(v.str->text, "text") == 0 && v.str->count == 1; }},
        {"int", [](PLObjectBase* o, const char* n) { o->AddInt(n, -42, 5); }, VALUE_REAL,
         [](const RValue& v) { return v.real == -42.0; }},
        {"real", [](PLObjectBase* o, const char* n) { o->AddReal(n, 2.5, 5); }, VALUE_REAL,
         [](const RValue& v) { return v.real == 2.5; }},
        {"bool", [](PLObjectBase* o, const char* n) { o->AddBool(n, true, 5); }, VALUE_BOOL,
         [](const RValue& v) { return v.real == 1.0; }},
        {"object", [other](PLObjectBase* o, const char* n) { o->AddObject(n, other, 5); }, VALUE_OBJECT,
         [other](const RValue& v) { return v.obj == other; }},
        {"ptr", [tag](PLObjectBase* o, const char* n) { o->AddPtr(n, tag, 5); }, VALUE_PTR,
         [tag](const RValue& v) { return v.ptr == tag; }},
        {"value", [](PLObjectBase* o, const char* n) {
             RValue v{};
             v.real = 9.0;
             v.flags = 2;
             v.kind = VALUE_REAL;
             o->AddValue(n, &v, 5);
         },
         VALUE_REAL, [](const RValue& v) { return v.real == 9.0; }},
    };
}

// Each add replaces what the property held (a string there before loses its reference) and writes
// the attribute flags; on an object that is not extensible, nothing happens.
TEST_F(ScriptObjectTest, AddFamily) {
    PLObjectBase* other = NewObject();
    int tag = 0;
    PLObjectBase* sealed = NewObject();
    sealed->flags &= ~kObjectFlagExtensible;
    PLObjectBase* open = NewObject();
    RefString* earlier = RefString::Create("earlier");
    for (const AddCase& c : AddCases(other, &tag)) {
        SCOPED_TRACE(c.label);
        std::string name = std::string("add_") + c.label;

        c.add(sealed, name.c_str());
        EXPECT_EQ(sealed->properties, nullptr);

        ++earlier->count;
        RValue* cell = open->GetSlotByName(name.c_str());
        cell->str = earlier;
        cell->kind = VALUE_STRING;
        c.add(open, name.c_str());
        EXPECT_EQ(earlier->count, 1) << "the old string is released";
        EXPECT_EQ(open->GetSlotByName(name.c_str()), cell);
        EXPECT_EQ(cell->kind, c.kind);
        EXPECT_EQ(cell->flags, 5u);
        EXPECT_TRUE(c.holds(*cell));
        EXPECT_TRUE(open->HasProperty(name.c_str()));
    }
    earlier->Unref();
}

// A value read from the property it is added to survives the release of the old contents.
TEST_F(ScriptObjectTest, AddValueOfThePropertysOwnValue) {
    PLObjectBase* o = NewObject();
    o->AddString("self_copy", "kept", 0);
    RValue* cell = o->FindSlotByName("self_copy");
    o->AddValue("self_copy", cell, 1);
    ASSERT_EQ(cell->Kind(), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(cell->str->text, "kept");
    EXPECT_EQ(cell->str->count, 1);
    EXPECT_EQ(cell->flags, 1u);

    o->AddString("self_copy", cell->str->text, 0);
    EXPECT_STREQ(cell->str->text, "kept");
}

TEST_F(ScriptObjectTest, AddPtrOwnedIsDeletedExactlyOnce) {
    int deletions = 0;
    PLObjectBase* o = NewObject();
    o->AddPtr("owned", new CountedObject(&deletions), kValueFlagOwned);
    EXPECT_EQ(deletions, 0);
    o->AddReal("owned", 1.0, 0);
    EXPECT_EQ(deletions, 1) << "replacing the value deletes the owned object";

    CountedObject notOwned(&deletions);
    o->AddPtr("plain", &notOwned, 0);
    o->AddPtr("owned", new CountedObject(&deletions), kValueFlagOwned);
    // Copying an owned pointer never passes on the ownership, whatever the attributes say.
    o->AddValue("copy", o->FindSlotByName("owned"), kValueFlagOwned);
    EXPECT_EQ(o->FindSlotByName("copy")->flags & kValueFlagOwned, 0u);
    PLObjectBase_FreeSlots(o, false, nullptr);
    EXPECT_EQ(deletions, 2);
}

TEST_F(ScriptObjectTest, RemovePropertyReleasesAndKeepsOthers) {
    PLObjectBase* o = NewObject();
    for (int i = 0; i < 12; ++i) o->AddReal(("rm" + std::to_string(i)).c_str(), i, 0);
    o->AddString("rm_text", "gone", 0);
    RefString* record = o->FindSlotByName("rm_text")->str;
    ++record->count;
    EXPECT_TRUE(o->RemoveProperty(Id("rm_text")));
    EXPECT_EQ(record->count, 1);
    record->Unref();
    EXPECT_FALSE(o->RemoveProperty(Id("rm_text")));
    EXPECT_FALSE(o->HasProperty("rm_text"));
    for (int i = 0; i < 12; i += 3) EXPECT_TRUE(o->RemoveProperty(Id(("rm" + std::to_string(i)).c_str())));
    for (int i = 0; i < 12; ++i) {
        RValue* cell = o->FindSlot(Id(("rm" + std::to_string(i)).c_str()));
        if (i % 3 == 0) {
            EXPECT_EQ(cell, nullptr) << i;
        } else {
            ASSERT_NE(cell, nullptr) << i;
            EXPECT_EQ(cell->real, i);
        }
    }
    EXPECT_EQ(o->properties->count, 8);
}

TEST_F(ScriptObjectTest, HasPropertyAndFindSlotByName) {
    PLObjectBase* o = NewObject();
    EXPECT_FALSE(o->HasProperty("never_named_anywhere"));
    EXPECT_EQ(o->FindSlotByName("never_named_anywhere_either"), nullptr);
    EXPECT_EQ(Code_Variable_Find("never_named_anywhere_either"), -1);

    RValue* cell = o->FindSlotByName("never_named_anywhere") ;
    EXPECT_EQ(cell, nullptr) << "an unknown name gives no cell";
    Id("known_name");
    cell = o->FindSlotByName("known_name");
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(o->HasProperty("known_name")) << "a property holding unset does not count";
    cell->kind = VALUE_UNDEFINED;
    EXPECT_TRUE(o->HasProperty("known_name"));
}

// Slot ids within [0, slotCount) reach the slot array; any other id goes to the property map.
TEST_F(ScriptObjectTest, SlotArrayAndOutOfRangeIds) {
    PLObjectBase* o = PLObjectBase_Create(4, VALUE_UNDEFINED, OBJECT_TYPE_PLAIN, true);
    created.push_back(o);
    ASSERT_NE(o->Slots(), nullptr);
    EXPECT_EQ(o->slotCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o->Slots()[i].kind, static_cast<uint32_t>(VALUE_UNDEFINED));
        EXPECT_EQ(o->GetSlot(i), &o->Slots()[i]);
        EXPECT_EQ(o->PeekSlot(i), &o->Slots()[i]);
    }
    for (int32_t id : {4, 5, -1, INT_MIN, INT_MAX, kFirstUserVariableId}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(o->PeekSlot(id), nullptr);
        RValue* cell = o->GetSlot(id);
        EXPECT_TRUE(cell < o->Slots() || cell >= o->Slots() + 4);
        EXPECT_EQ(o->FindSlot(id), cell);
        EXPECT_EQ(o->PeekSlot(id), cell);
    }
    o->Slots()[1].AssignString("in a slot");
    RefString* record = o->Slots()[1].str;
    ++record->count;
    PLObjectBase_FreeSlots(o, true, nullptr);
    EXPECT_EQ(o->Slots(), nullptr);
    EXPECT_EQ(o->slotCount, 0);
    EXPECT_EQ(record->count, 1) << "slot values are released";
    record->Unref();
}

// New fields added without a lookup land where FindOrAddSlot puts them, growth included.
TEST_F(ScriptObjectTest, AddNewSlotMakesTheMapFindOrAddSlotMakes) {
    PLObjectBase* added = NewObject(VALUE_UNDEFINED);
    PLObjectBase* found = NewObject(VALUE_UNDEFINED);
    for (int i = 0; i < 12; ++i) {
        const int32_t id = Id(("new_slot" + std::to_string(i)).c_str());
        RValue* cell = added->AddNewSlot(id);
        EXPECT_EQ(cell->Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
        EXPECT_EQ(added->FindSlot(id), cell);
        found->FindOrAddSlot(id);
    }
    ASSERT_EQ(added->properties->capacity, found->properties->capacity);
    EXPECT_EQ(added->properties->count, found->properties->count);
    for (int32_t i = 0; i < added->properties->capacity; ++i) {
        EXPECT_EQ(added->properties->entries[i].hash, found->properties->entries[i].hash);
        EXPECT_EQ(added->properties->entries[i].key, found->properties->entries[i].key);
    }
}

TEST_F(ScriptObjectTest, FreeSlotsKeepsOnlyASmallMapWhenAsked) {
    struct Case {
        int properties;
        bool keepMap;
        bool kept;
    };
    const Case cases[] = {{3, true, true}, {3, false, false}, {6, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.properties << " properties, keepMap " << c.keepMap);
        PLObjectBase* o = NewObject();
        PLObjectBase* proto = NewObject();
        PLObjectBase_SetPrototype(o, proto);
        o->GetSlotForRead(Id("keep0"));
        o->AddString("keep0", "held", 0);
        RefString* record = o->FindSlot(Id("keep0"))->str;
        ++record->count;
        for (int i = 1; i < c.properties; ++i) o->AddReal(("keep" + std::to_string(i)).c_str(), i, 0);
        if (c.properties == 0) o->RemoveProperty(Id("keep0"));
        IntHashMap* map = o->properties;

        PLObjectBase_FreeSlots(o, c.keepMap, nullptr);
        EXPECT_EQ(record->count, 1);
        record->Unref();
        EXPECT_EQ(o->prototype, nullptr);
        if (c.kept) {
            EXPECT_EQ(o->properties, map);
            EXPECT_EQ(map->count, 0);
            EXPECT_EQ(map->capacity, 8);
            EXPECT_EQ(o->FindSlot(Id("keep0")), nullptr);
        } else {
            EXPECT_EQ(o->properties, nullptr);
        }
    }
}

// A parked plain object comes back from Create with fresh fields and its kept 8-entry map.
TEST_F(ScriptObjectTest, ParkedObjectIsRevivedByCreate) {
    PLObjectBase* proto = NewObject();
    PLObjectBase* o = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    PLObjectBase_SetPrototype(o, proto);
    PLObjectBase_SetClassName(o, "Old");
    o->flags |= kObjectFlagDisposed;
    o->AddReal("old_member", 1.0, 0);
    IntHashMap* map = o->properties;
    int live = GCObjectTable::LiveCount();

    o->Free(true);
    PLObjectBase_Park(o);
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), 1);
    EXPECT_EQ(o->tableSlot, -1) << "a parked object leaves the object table";
    EXPECT_EQ(GCObjectTable::LiveCount(), live - 1);
    // Objects also come back to the lists without passing Park (the collector thread hands them
    // back as they are): Create makes the fields fresh itself.
    o->className = "Stale";
    o->prototype = proto;
    o->SetScopeLink(proto);
    o->flags = kObjectFlagDisposed | kObjectFlagQueued;

    PLObjectBase* revived = PLObjectBase_Create(0, VALUE_UNDEFINED, OBJECT_TYPE_PLAIN, false);
    created.push_back(revived);
    ASSERT_EQ(revived, o);
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), 0);
    EXPECT_EQ(revived->nextFree, nullptr);
    EXPECT_EQ(revived->prototype, nullptr);
    EXPECT_EQ(revived->ScopeLink(), nullptr);
    EXPECT_EQ(revived->className, nullptr);
    EXPECT_EQ(revived->flags, kObjectFlagExtensible);
    EXPECT_EQ(revived->defaultKind, static_cast<uint32_t>(VALUE_UNDEFINED));
    ASSERT_GE(revived->tableSlot, 0);
    EXPECT_EQ(GCObjectTable::Get(revived->tableSlot), revived);
    EXPECT_EQ(revived->properties, map);
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(revived->GetSlotForRead(Id("old_member"))->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    PLObjectBase_SetClassName(revived, "New");
    EXPECT_STREQ(revived->className, "New");
}

TEST_F(ScriptObjectTest, OnlyPlainAccessorAndPropertyObjectsAreParked) {
    for (int32_t type = 0; type < kObjectTypeCount; ++type) {
        SCOPED_TRACE(type);
        PLObjectBase* o = NewObject(VALUE_UNSET, type);
        o->Free(true);
        PLObjectBase_Park(o);
        bool parked = type == OBJECT_TYPE_PLAIN || type == OBJECT_TYPE_ACCESSOR || type == OBJECT_TYPE_PROPERTY;
        EXPECT_EQ(PLObjectBase_ReuseListLength(type), parked ? 1 : 0);
        if (parked) Forget(o); // FreeReuseLists deletes it
    }
    PLObjectBase_FreeReuseLists();
    for (int32_t type = 0; type < kObjectTypeCount; ++type) EXPECT_EQ(PLObjectBase_ReuseListLength(type), 0);
}

TEST_F(ScriptObjectTest, ReleasedCellsComeBack) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only builds allocate each cell on its own";
    RValue* a = ValueCell_Alloc();
    size_t before = ValueCell_PoolFreeBytes();
    ValueCell_Free(a);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), before + 16);
    EXPECT_EQ(ValueCell_Alloc(), a);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), before);

    PLObjectBase* o = NewObject();
    RValue* cell = o->GetSlotForWrite(Id("recycled"));
    ASSERT_TRUE(o->RemoveProperty(Id("recycled")));
    EXPECT_EQ(o->GetSlotForWrite(Id("recycled_next")), cell);
    ValueCell_Free(a);
}

// Freeing many cells at once returns each one exactly as freeing them one by one does; from 64 entries
// on, they come back by ascending address whatever order they were given in, below that in the order
// given (the first entry first).
TEST_F(ScriptObjectTest, CellsFreedTogetherComeBackInAddressOrder) {
    std::mt19937 random(19);
    for (size_t n : {size_t{0}, size_t{1}, size_t{62}, size_t{63}, size_t{64}, size_t{65}, size_t{5000}}) {
        SCOPED_TRACE(n);
        std::vector<RValue*> cells;
        for (size_t i = 0; i < n; ++i) cells.push_back(ValueCell_Alloc());
        std::shuffle(cells.begin(), cells.end(), random);
        std::vector<RValue*> batch = cells;
        batch.insert(batch.begin() + static_cast<std::ptrdiff_t>(n / 2), nullptr); // skipped
        const size_t before = ValueCell_PoolFreeBytes();
        ValueCell_FreeMany(batch.data(), batch.size());
        if (!MemoryManager_PoolsEnabled()) continue; // heap-only builds free each cell on its own
        EXPECT_EQ(ValueCell_PoolFreeBytes(), before + n * sizeof(RValue));
        std::vector<RValue*> expected = cells;
        if (batch.size() >= 64) std::sort(expected.begin(), expected.end());
        std::vector<RValue*> again;
        for (size_t i = 0; i < n; ++i) again.push_back(ValueCell_Alloc());
        EXPECT_EQ(again, expected);
        EXPECT_EQ(ValueCell_PoolFreeBytes(), before);
        for (RValue* cell : again) ValueCell_Free(cell);
    }
}

// ---------------------------------------------------------------------------------------------------
// Adding a prepared list of new properties in one go

// The map and cells that AddNewSlot on each id in order gives, against AddNewSlots with a layout of
// the same ids: lists that share home entries, wrap around the end of the entries, hold a key whose
// hash is the substitute 1, and fill the map up to its growth point.
TEST_F(ScriptObjectTest, AddNewSlotsLaysOutTheMapAsSuccessiveAddsDo) {
    const std::vector<int32_t> sameHome = KeysWithHome(7, 3, 5);
    const std::vector<int32_t> atTheEnd = KeysWithHome(7, 7, 3);
    const std::vector<int32_t> nextHome = KeysWithHome(7, 0, 2);
    const std::vector<std::vector<int32_t>> lists = {
        {Id("layout_a")},
        {Id("layout_a"), Id("layout_b"), Id("layout_c"), Id("layout_d")},
        sameHome,
        {atTheEnd[0], nextHome[0], atTheEnd[1], nextHome[1], atTheEnd[2]},
        {FindKeyWithZeroHash(), sameHome[0], sameHome[1]},
        {sameHome[4], sameHome[3], sameHome[2], sameHome[1]},
    };
    for (const std::vector<int32_t>& ids : lists) {
        SCOPED_TRACE(testing::Message() << ids.size() << " ids from " << (ids.empty() ? 0 : ids[0]));
        NewSlotLayout layout;
        ASSERT_TRUE(layout.Prepare(ids.data(), static_cast<int32_t>(ids.size())));
        PLObjectBase* one = NewObject(VALUE_UNDEFINED);
        std::vector<RValue*> oneCells;
        for (int32_t id : ids) oneCells.push_back(one->AddNewSlot(id));
        PLObjectBase* together = NewObject(VALUE_UNDEFINED);
        RValue* cells[NewSlotLayout::kMaxIds] = {};
        together->AddNewSlots(layout, cells);

        ASSERT_NE(together->properties, nullptr);
        ASSERT_EQ(together->properties->capacity, one->properties->capacity);
        EXPECT_EQ(together->properties->count, one->properties->count);
        EXPECT_EQ(together->properties->mask, one->properties->mask);
        EXPECT_EQ(together->properties->threshold, one->properties->threshold);
        for (int32_t i = 0; i < one->properties->capacity; ++i) {
            SCOPED_TRACE(i);
            const IntHashMap::Entry& a = one->properties->entries[i];
            const IntHashMap::Entry& b = together->properties->entries[i];
            EXPECT_EQ(b.hash, a.hash);
            EXPECT_EQ(b.key, a.key);
            EXPECT_EQ(b.value == nullptr, a.value == nullptr);
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(together->FindSlot(ids[i]), cells[i]);
            EXPECT_EQ(std::memcmp(cells[i], oneCells[i], sizeof(RValue)), 0) << "a new cell of the default kind";
        }
    }
}

// A layout with more ids than the object has inline cells takes its cells from the pool in id order,
// as the successive adds take them.
TEST_F(ScriptObjectTest, AddNewSlotsTakesCellsInIdOrder) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only builds allocate each cell on its own";
    static_assert(NewSlotLayout::kMaxIds > PLObjectBase::kInlineCells);
    const int32_t ids[] = {Id("order_a"), Id("order_b"), Id("order_c"), Id("order_d"), Id("order_e")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 5));
    PLObjectBase* o = NewObject();
    o->properties = IntHashMap::Create();
    RValue* taken[5] = {};
    for (RValue*& cell : taken) cell = ValueCell_Alloc();
    for (int i = 4; i >= 0; --i) ValueCell_Free(taken[i]);
    RValue* cells[5] = {};
    o->AddNewSlots(layout, cells);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cells[i], taken[i]) << i;
    EXPECT_EQ(o->inlineCellsInUse, 0);
}

// A fresh object's fields added in one go live in its inline cells (in id order): the pool gives
// nothing for them and gets nothing back when they go, whether one is removed, the object is freed
// (and its inline cells handed out again by its next AddNewSlots), or the object is deleted. Values
// in inline cells are released as in pool cells.
TEST_F(ScriptObjectTest, AddNewSlotsUsesTheInlineCellsOfAFreshObject) {
    const int32_t ids[] = {Id("inline_a"), Id("inline_b"), Id("inline_c"), Id("inline_d")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 4));
    ValueCell_Free(ValueCell_Alloc()); // the pool has its first page before the counts are compared
    const size_t poolFree = ValueCell_PoolFreeBytes();
    PLObjectBase* o = NewObject(VALUE_UNDEFINED);
    RValue* cells[4] = {};
    o->AddNewSlots(layout, cells);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);
    EXPECT_EQ(o->inlineCellsInUse, 0xF);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[i], &o->inlineCells[i]) << i;
        EXPECT_EQ(o->FindSlot(ids[i]), cells[i]) << i;
        EXPECT_EQ(cells[i]->Kind(), static_cast<uint32_t>(VALUE_UNDEFINED)) << i;
    }
    RValue text;
    RValue_InitString(&text, "held by an inline cell");
    RefString* record = text.str;
    RValue_Copy(cells[1], &text);
    RValue_Copy(cells[2], &text);
    ASSERT_EQ(record->count, 3);

    ASSERT_TRUE(o->RemoveProperty(ids[1]));
    EXPECT_EQ(record->count, 2);
    EXPECT_EQ(o->inlineCellsInUse, 0xD);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree) << "an inline cell never goes to the pool";
    EXPECT_EQ(o->FindSlot(ids[1]), nullptr);
    EXPECT_EQ(o->FindSlot(ids[2]), cells[2]);

    // With an inline cell in use, a later add takes a pool cell.
    const int32_t more[] = {Id("inline_more")};
    NewSlotLayout moreLayout;
    ASSERT_TRUE(moreLayout.Prepare(more, 1));
    RValue* moreCell = nullptr;
    o->AddNewSlots(moreLayout, &moreCell);
    EXPECT_FALSE(o->IsInlineCell(moreCell));
    EXPECT_EQ(o->inlineCellsInUse, 0xD);

    o->Free(true);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(o->inlineCellsInUse, 0);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree) << "only the pool cell went back";
    o->AddNewSlots(layout, cells);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cells[i], &o->inlineCells[i]) << i;
    RValue_Copy(cells[3], &text);
    ASSERT_EQ(record->count, 2);
    delete o;
    Forget(o);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);
    RValue_FreeToUndefined(&text);
}

// An object parked with its kept map comes back with its inline cells free: its first fields take them
// again, and the map holds exactly those.
TEST_F(ScriptObjectTest, ARevivedObjectTakesItsInlineCellsAgain) {
    const int32_t ids[] = {Id("again_a"), Id("again_b"), Id("again_c")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 3));
    PLObjectBase* o = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    RValue* cells[3] = {};
    o->AddNewSlots(layout, cells);
    *cells[0] = RValue_MakeReal(1.0);
    const size_t poolFree = ValueCell_PoolFreeBytes();
    o->Free(true);
    PLObjectBase_Park(o);
    PLObjectBase* revived = NewObject();
    ASSERT_EQ(revived, o);
    EXPECT_EQ(revived->inlineCellsInUse, 0);
    const int32_t other[] = {Id("again_x"), Id("again_y")};
    NewSlotLayout otherLayout;
    ASSERT_TRUE(otherLayout.Prepare(other, 2));
    revived->AddNewSlots(otherLayout, cells);
    EXPECT_EQ(cells[0], &revived->inlineCells[0]);
    EXPECT_EQ(cells[1], &revived->inlineCells[1]);
    EXPECT_EQ(cells[0]->Kind(), static_cast<uint32_t>(VALUE_UNSET)) << "a fresh cell, not the old value";
    EXPECT_EQ(revived->inlineCellsInUse, 0x3);
    EXPECT_EQ(revived->properties->count, 2);
    EXPECT_EQ(revived->FindSlot(ids[0]), nullptr);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);
}

// An object keeping its fields inline against an ordinary one, given the same operations: after
// each, the same properties with the same values, counts and names; once the map is made (by a fifth
// property, an id outside the inline keys' range, a removal or a walk) it is the ordinary object's
// map entry for entry, holding the cells the inline properties had.
TEST_F(ScriptObjectTest, InlineFieldsBehaveAsTheMapWould) {
    enum class Op { FindOrAdd, AddNew, Write, Read, Remove, Walk };
    struct Step {
        Op op;
        int32_t id;
    };
    const int32_t a = Id("inline_same_a"), b = Id("inline_same_b"), c = Id("inline_same_c"),
                  d = Id("inline_same_d"), e = Id("inline_same_e"), inherited = Id("inline_same_inherited");
    const int32_t beyondKeys = static_cast<int32_t>(PLObjectBase::kInlineKeyBase + PLObjectBase::kMostInlineKey + 1);
    const int32_t builtinId = 7;
    const std::vector<int32_t> sameHome = KeysWithHome(7, 2, 4);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool stillInline; // no map after the steps
    };
    const Case cases[] = {
        {"four adds", {{Op::FindOrAdd, a}, {Op::AddNew, b}, {Op::FindOrAdd, c}, {Op::AddNew, d}}, true},
        {"a known id again", {{Op::FindOrAdd, a}, {Op::FindOrAdd, b}, {Op::FindOrAdd, a}, {Op::Read, b}}, true},
        {"a fifth add",
         {{Op::FindOrAdd, a}, {Op::FindOrAdd, b}, {Op::FindOrAdd, c}, {Op::FindOrAdd, d}, {Op::FindOrAdd, e}},
         false},
        {"keys sharing a home",
         {{Op::AddNew, sameHome[3]}, {Op::AddNew, sameHome[1]}, {Op::AddNew, sameHome[0]}, {Op::AddNew, sameHome[2]}},
         true},
        {"a write over the prototype's", {{Op::FindOrAdd, a}, {Op::Write, inherited}, {Op::Write, b}}, true},
        {"a read of the prototype's", {{Op::Read, inherited}, {Op::Read, c}}, true},
        {"an id beyond the keys", {{Op::FindOrAdd, a}, {Op::FindOrAdd, beyondKeys}, {Op::FindOrAdd, b}}, false},
        {"a built-in id", {{Op::FindOrAdd, builtinId}, {Op::FindOrAdd, a}}, false},
        {"a removal", {{Op::FindOrAdd, a}, {Op::FindOrAdd, b}, {Op::Remove, a}, {Op::FindOrAdd, c}}, false},
        {"a walk", {{Op::FindOrAdd, c}, {Op::FindOrAdd, a}, {Op::Walk, 0}, {Op::FindOrAdd, b}}, false},
    };
    PLObjectBase* prototype = NewObject(VALUE_UNDEFINED);
    *prototype->FindOrAddSlot(inherited) = RValue_MakeReal(-1.0);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PLObjectBase* ordinary = NewObject(VALUE_UNDEFINED);
        PLObjectBase* small = NewObject(VALUE_UNDEFINED);
        small->UseInlineFields();
        std::set<int32_t> seen = {inherited};
        double next = 1.0;
        for (const Step& step : test.steps) {
            seen.insert(step.id);
            for (PLObjectBase* o : {ordinary, small}) {
                o->prototype = prototype;
                RValue* cell = nullptr;
                switch (step.op) {
                case Op::FindOrAdd: cell = o->FindOrAddSlot(step.id); break;
                case Op::AddNew: cell = o->AddNewSlot(step.id); break;
                case Op::Write: cell = o->GetSlotForWrite(step.id); break;
                case Op::Read: o->GetSlotForRead(step.id); break;
                case Op::Remove: EXPECT_TRUE(o->RemoveProperty(step.id)); break;
                case Op::Walk: EXPECT_EQ(o->Map()->count, o->OwnPropertyCount()); break;
                }
                if (cell && cell->Kind() == VALUE_UNDEFINED) *cell = RValue_MakeReal(next);
            }
            ++next;
            EXPECT_EQ(small->OwnPropertyCount(), ordinary->OwnPropertyCount());
            for (int32_t id : seen) {
                const RValue* x = ordinary->FindSlot(id);
                const RValue* y = small->FindSlot(id);
                ASSERT_EQ(y == nullptr, x == nullptr) << id;
                if (x) {
                    EXPECT_EQ(y->kind, x->kind) << id;
                    EXPECT_EQ(y->real, x->real) << id;
                }
                const char* name = Code_Variable_GetName(id);
                if (name) {
                    EXPECT_EQ(small->HasProperty(name), ordinary->HasProperty(name)) << name;
                }
            }
        }
        EXPECT_EQ(small->properties == nullptr, test.stillInline);
        std::vector<const RValue*> inlineCells;
        for (int32_t id : seen)
            if (const RValue* cell = small->FindSlot(id)) inlineCells.push_back(cell);
        const IntHashMap* x = ordinary->Map();
        const IntHashMap* y = small->Map();
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(small->inlineCount, 0);
        EXPECT_EQ(small->nextFree, nullptr) << "the keys' word is clear once the map holds them";
        ASSERT_EQ(y->capacity, x->capacity);
        EXPECT_EQ(y->count, x->count);
        for (int32_t i = 0; i < x->capacity; ++i) {
            EXPECT_EQ(y->entries[i].hash, x->entries[i].hash) << i;
            EXPECT_EQ(y->entries[i].key, x->entries[i].key) << i;
        }
        std::vector<const RValue*> mapCells;
        for (int32_t id : seen)
            if (const RValue* cell = small->FindSlot(id)) mapCells.push_back(cell);
        EXPECT_EQ(mapCells, inlineCells) << "the map holds the cells the properties had";
    }
}

// AddInlineSlot gives the cell AddNewSlot would give wherever that is the next inline cell, and
// otherwise declines, changing nothing (its callers then take the ordinary path).
TEST_F(ScriptObjectTest, AddInlineSlotTakesTheNextInlineCellOrNothing) {
    const int32_t a = Id("quick_inline_a"), b = Id("quick_inline_b"), c = Id("quick_inline_c"),
                  d = Id("quick_inline_d"), e = Id("quick_inline_e");
    const int32_t beyondKeys = static_cast<int32_t>(PLObjectBase::kInlineKeyBase + PLObjectBase::kMostInlineKey + 1);
    struct Case {
        const char* name;
        bool inlineFields;                 // UseInlineFields first
        std::vector<int32_t> held;         // added before, in order
        std::function<void(PLObjectBase*)> then; // done after those adds
        int32_t id;
        bool takes;
    };
    const auto nothing = [](PLObjectBase*) {};
    const Case cases[] = {
        {"a fresh object", true, {}, nothing, a, true},
        {"three held", true, {a, b, c}, nothing, d, true},
        {"four held", true, {a, b, c, d}, nothing, e, false},
        {"no inline fields", false, {}, nothing, a, false},
        {"a map made by a walk", true, {a}, [](PLObjectBase* o) { o->Map(); }, b, false},
        {"an id beyond the keys", true, {a}, nothing, beyondKeys, false},
        {"a built-in id", true, {}, nothing, 7, false},
        // A dead life's value still waiting in the cell the next add would take.
        {"the next cell still in use", true, {a}, [](PLObjectBase* o) { o->inlineCellsInUse |= 0x2; }, b, false},
        {"fields deferred", true, {}, [](PLObjectBase* o) { o->flags |= kObjectFlagFieldsDeferred; }, a, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PLObjectBase* quick = NewObject(VALUE_UNDEFINED);
        PLObjectBase* twin = NewObject(VALUE_UNDEFINED);
        for (PLObjectBase* o : {quick, twin}) {
            if (test.inlineFields) o->UseInlineFields();
            for (int32_t id : test.held) *o->AddNewSlot(id) = RValue_MakeReal(id);
        }
        test.then(quick);
        const uint64_t keys = quick->inlineFields ? reinterpret_cast<uint64_t>(quick->nextFree) : 0;
        const uint8_t count = quick->inlineCount;
        const uint8_t inUse = quick->inlineCellsInUse;
        const IntHashMap* map = quick->properties;
        RValue* cell = quick->AddInlineSlot(test.id);
        ASSERT_EQ(cell != nullptr, test.takes);
        if (test.takes) {
            RValue* expected = twin->AddNewSlot(test.id);
            ASSERT_TRUE(twin->IsInlineCell(expected));
            EXPECT_EQ(cell - quick->inlineCells, expected - twin->inlineCells);
            EXPECT_EQ(std::memcmp(cell, expected, sizeof(RValue)), 0) << "a new cell of the default kind";
            EXPECT_EQ(quick->inlineCount, twin->inlineCount);
            EXPECT_EQ(quick->inlineCellsInUse, twin->inlineCellsInUse);
            EXPECT_EQ(quick->nextFree, twin->nextFree) << "the same keys";
            EXPECT_EQ(quick->FindSlot(test.id), cell);
            EXPECT_EQ(quick->properties, nullptr);
        } else {
            EXPECT_EQ(quick->inlineFields ? reinterpret_cast<uint64_t>(quick->nextFree) : 0, keys);
            EXPECT_EQ(quick->inlineCount, count);
            EXPECT_EQ(quick->inlineCellsInUse, inUse);
            EXPECT_EQ(quick->properties, map);
        }
        quick->flags &= static_cast<uint16_t>(~kObjectFlagFieldsDeferred);
        quick->inlineCellsInUse = static_cast<uint8_t>(quick->inlineCellsInUse & ((1u << quick->inlineCount) - 1));
    }
}

// Fields kept inline take no map and no pool cell; an object that never asked for them takes a map
// at its first property, as before.
TEST_F(ScriptObjectTest, InlineFieldsTakeNoMapAndNoPoolCell) {
    ValueCell_Free(ValueCell_Alloc());
    const size_t poolFree = ValueCell_PoolFreeBytes();
    PLObjectBase* small = NewObject();
    small->UseInlineFields();
    const int32_t ids[] = {Id("nomap_a"), Id("nomap_b"), Id("nomap_c")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 3));
    RValue* cells[3] = {};
    small->AddNewSlots(layout, cells);
    *small->FindOrAddSlot(Id("nomap_d")) = RValue_MakeReal(4.0);
    EXPECT_EQ(small->properties, nullptr);
    EXPECT_EQ(small->OwnPropertyCount(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(small->FindSlot(ids[i]), &small->inlineCells[i]) << i;
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);

    PLObjectBase* ordinary = NewObject();
    ordinary->FindOrAddSlot(Id("nomap_a"));
    EXPECT_NE(ordinary->properties, nullptr);
    // Asked for too late (a property is there already), the object keeps its map.
    ordinary->UseInlineFields();
    EXPECT_EQ(ordinary->inlineFields, 0);
    EXPECT_NE(ordinary->properties, nullptr);

    // A revived object lets go of the emptied map it kept, and keeps its new fields inline.
    ordinary->Free(true);
    ASSERT_NE(ordinary->properties, nullptr);
    PLObjectBase_Park(ordinary);
    Forget(ordinary);
    PLObjectBase* revived = NewObject();
    ASSERT_EQ(revived, ordinary);
    ASSERT_NE(revived->properties, nullptr);
    revived->UseInlineFields();
    EXPECT_EQ(revived->properties, nullptr);
    *revived->FindOrAddSlot(Id("nomap_b")) = RValue_MakeReal(2.0);
    EXPECT_EQ(revived->properties, nullptr);
    EXPECT_EQ(revived->FindSlot(Id("nomap_b")), &revived->inlineCells[0]);
    EXPECT_EQ(revived->FindSlot(Id("nomap_a")), nullptr);
}

// Deferred fields: an object keeps field "deferred_b" in a form of its own (here the real 1, made into
// 2) until a look needs it, and a cell of its own under "deferred_own" that is no field (the maker
// answers that the object has none under that id). The maker sees every id looked up and is asked for
// all the fields by a walk or an addition.
std::vector<int32_t> g_deferredLooks;
bool MakeDeferredB(PLObjectBase* object, int32_t id) {
    g_deferredLooks.push_back(id);
    if (id == Id("deferred_own")) return true;
    if (id != kAllDeferredFields && id != Id("deferred_b")) return false;
    object->inlineCells[1] = RValue_MakeReal(2.0);
    object->flags &= ~(kObjectFlagFieldsDeferred | kObjectFlagDeferredVariant);
    return false;
}

TEST_F(ScriptObjectTest, DeferredFieldsAreMadeByTheFirstLookThatNeedsThem) {
    Object_SetDeferredFieldsMaker(&MakeDeferredB);
    const int32_t a = Id("deferred_a");
    const int32_t b = Id("deferred_b");
    const int32_t other = Id("deferred_other");
    struct Case {
        const char* look;
        std::function<void(PLObjectBase*)> run;
        int32_t askedFor; // the id the maker was called with
        bool made;
    };
    const Case cases[] = {
        {"FindSlot of a field kept as it is", [&](PLObjectBase* o) { EXPECT_EQ(o->FindSlot(a)->real, 1.0); }, a,
         false},
        {"FindSlot of an absent field", [&](PLObjectBase* o) { EXPECT_EQ(o->FindSlot(other), nullptr); }, other,
         false},
        {"FindSlot of the deferred field", [&](PLObjectBase* o) { EXPECT_EQ(o->FindSlot(b)->real, 2.0); }, b, true},
        {"FindSlot of the maker's own cell",
         [&](PLObjectBase* o) { EXPECT_EQ(o->FindSlot(Id("deferred_own")), nullptr); }, Id("deferred_own"), false},
        {"a read through GetSlotForRead", [&](PLObjectBase* o) { EXPECT_EQ(o->GetSlotForRead(b)->real, 2.0); }, b,
         true},
        {"HasProperty", [&](PLObjectBase* o) { EXPECT_TRUE(o->HasProperty("deferred_b")); }, b, true},
        {"the map for a walk", [&](PLObjectBase* o) { EXPECT_EQ(o->Map()->count, 3); }, kAllDeferredFields, true},
        {"a new field",
         [&](PLObjectBase* o) {
             EXPECT_EQ(o->AddNewSlot(other)->Kind(), VALUE_UNSET);
             EXPECT_EQ(o->FindSlot(b)->real, 2.0);
         },
         kAllDeferredFields, true},
        {"a removal", [&](PLObjectBase* o) { EXPECT_TRUE(o->RemoveProperty(a)); }, kAllDeferredFields, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.look);
        PLObjectBase* o = NewObject();
        o->UseInlineFields();
        *o->FindOrAddSlot(a) = RValue_MakeReal(1.0);
        *o->FindOrAddSlot(b) = RValue_MakeReal(1.0);
        *o->FindOrAddSlot(Id("deferred_own")) = RValue_MakeReal(3.0);
        o->flags |= kObjectFlagFieldsDeferred | kObjectFlagDeferredVariant;
        g_deferredLooks.clear();
        k.run(o);
        ASSERT_FALSE(g_deferredLooks.empty());
        EXPECT_EQ(g_deferredLooks.front(), k.askedFor);
        EXPECT_EQ(o->FieldsDeferred(), !k.made);
        EXPECT_EQ((o->flags & kObjectFlagDeferredVariant) != 0, !k.made);
    }
    Object_SetDeferredFieldsMaker(nullptr);
}

// A map that is not empty at the initial capacity takes the adds one by one: the result is the
// general one (a grown map keeps its capacity; present properties stay).
TEST_F(ScriptObjectTest, AddNewSlotsOnAMapInUseAddsOneByOne) {
    const int32_t ids[] = {Id("busy_a"), Id("busy_b")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 2));
    struct Case {
        const char* name;
        int present;  // properties already there
        bool emptied; // removed again, leaving a grown empty map
    };
    const Case cases[] = {{"one present", 1, false}, {"grown and emptied", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLObjectBase* together = NewObject(VALUE_UNDEFINED);
        PLObjectBase* one = NewObject(VALUE_UNDEFINED);
        for (PLObjectBase* o : {together, one}) {
            for (int i = 0; i < c.present; ++i) o->AddReal(("busy_old" + std::to_string(i)).c_str(), i, 0);
            if (c.emptied)
                for (int i = 0; i < c.present; ++i) o->RemoveProperty(Id(("busy_old" + std::to_string(i)).c_str()));
        }
        RValue* cells[2] = {};
        together->AddNewSlots(layout, cells);
        for (int32_t id : ids) one->AddNewSlot(id);
        ASSERT_EQ(together->properties->capacity, one->properties->capacity);
        EXPECT_EQ(together->properties->count, one->properties->count);
        for (int32_t i = 0; i < one->properties->capacity; ++i) {
            EXPECT_EQ(together->properties->entries[i].key, one->properties->entries[i].key);
            EXPECT_EQ(together->properties->entries[i].hash, one->properties->entries[i].hash);
        }
        EXPECT_EQ(together->FindSlot(ids[0]), cells[0]);
        EXPECT_EQ(together->FindSlot(ids[1]), cells[1]);
    }
}

// A revived object's kept map takes the layout in place.
TEST_F(ScriptObjectTest, AddNewSlotsFillsTheKeptMapOfARevivedObject) {
    PLObjectBase* o = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    o->AddReal("revived_old", 1.0, 0);
    IntHashMap* map = o->properties;
    o->Free(true);
    PLObjectBase_Park(o);
    PLObjectBase* revived = NewObject();
    ASSERT_EQ(revived, o);
    const int32_t ids[] = {Id("revived_a"), Id("revived_b"), Id("revived_c")};
    NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 3));
    RValue* cells[3] = {};
    revived->AddNewSlots(layout, cells);
    EXPECT_EQ(revived->properties, map);
    EXPECT_EQ(map->count, 3);
    EXPECT_EQ(revived->FindSlot(Id("revived_old")), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(revived->FindSlot(ids[i]), cells[i]);
}

// Lists a layout cannot hold leave it unprepared, and an unprepared layout adds nothing; preparing
// for another list replaces the layout.
TEST_F(ScriptObjectTest, NewSlotLayoutPreparesOnlyListsItCanHold) {
    const int32_t six[] = {Id("six_a"), Id("six_b"), Id("six_c"), Id("six_d"), Id("six_e"), Id("six_f")};
    const int32_t repeated[] = {Id("six_a"), Id("six_b"), Id("six_a")};
    NewSlotLayout layout;
    EXPECT_EQ(layout.Count(), -1);
    ASSERT_TRUE(layout.Prepare(six, 5));
    EXPECT_EQ(layout.Count(), 5);
    EXPECT_FALSE(layout.Prepare(six, 6));
    EXPECT_EQ(layout.Count(), -1);
    EXPECT_FALSE(layout.Prepare(repeated, 3));
    EXPECT_EQ(layout.Count(), -1);
    RValue* cells[NewSlotLayout::kMaxIds] = {};
    PLObjectBase* o = NewObject();
    o->AddNewSlots(layout, cells);
    EXPECT_EQ(o->properties, nullptr);
    EXPECT_EQ(cells[0], nullptr);
    ASSERT_TRUE(layout.Prepare(six, 0));
    o->AddNewSlots(layout, cells);
    EXPECT_EQ(o->properties, nullptr) << "no ids, no map, as no adds make none";

    ASSERT_TRUE(layout.Prepare(six + 3, 2));
    EXPECT_EQ(layout.Count(), 2);
    EXPECT_EQ(layout.Id(0), six[3]);
    EXPECT_EQ(layout.Id(1), six[4]);
    o->AddNewSlots(layout, cells);
    EXPECT_EQ(o->FindSlot(six[3]), cells[0]);
    EXPECT_EQ(o->FindSlot(six[4]), cells[1]);
    EXPECT_EQ(o->FindSlot(six[0]), nullptr);
}

// Sorting by address gives std::sort's order whatever the spread: a handful, one narrow run, two
// clusters far apart (pages from the heap and from mappings), a few strays far from the bulk, and
// addresses spread over the whole range, each with repeats; and whatever the runs: already in order,
// in reverse order (the sweep's order), runs each way that overlap, with equal neighbours, and one run
// more than are merged.
TEST(SortByAddressTest, GivesAscendingOrderForEverySpread) {
    std::mt19937_64 random(42);
    auto near = [&](uintptr_t base, uintptr_t span) { return (base + random() % span) & ~uintptr_t(15); };
    struct Case {
        const char* name;
        size_t count;
        std::function<uintptr_t(size_t)> address;
        bool withRepeats = true;
    };
    const uintptr_t heap = 0x561cbc4a4540;
    const uintptr_t mapped = 0x7f9b8d5f6000;
    // Entry i of `count` split into `runs` runs, alternately descending and ascending, each starting
    // a little above the one before so that they interleave; `pairs` gives every address twice in a row.
    auto inRuns = [&](size_t i, size_t count, size_t runs, bool pairs) {
        const size_t length = (count + runs - 1) / runs;
        const size_t run = i / length;
        const size_t j = pairs ? (i % length) / 2 : i % length;
        const size_t offset = run % 2 == 0 ? length - j : j;
        return heap + run * 7 * 48 + offset * 48;
    };
    const Case cases[] = {
        {"a handful", 40, [&](size_t) { return near(heap, 1 << 20); }},
        {"just enough for the radix sort", 64, [&](size_t) { return near(heap, 1 << 12); }},
        {"one narrow run", 5000, [&](size_t) { return near(heap, 1 << 16); }},
        {"one run of 64 MiB", 20000, [&](size_t) { return near(heap, 1 << 26); }},
        {"two clusters far apart", 30000,
         [&](size_t i) { return i % 2 ? near(heap, 1 << 27) : near(mapped, 1 << 27); }},
        {"a few strays", 20000, [&](size_t i) { return i % 997 == 0 ? near(mapped, 1 << 20) : near(heap, 1 << 22); }},
        {"the whole range", 20000, [&](size_t) { return static_cast<uintptr_t>(random()) & ~uintptr_t(15); }},
        {"unaligned values", 3000, [&](size_t) { return static_cast<uintptr_t>(random() % (1 << 30)); }},
        {"all the same", 500, [&](size_t) { return heap; }},
        {"ascending", 20000, [&](size_t i) { return heap + i * 144; }, false},
        {"descending", 20000, [&](size_t i) { return heap + (20000 - i) * 144; }, false},
        {"descending with equal neighbours", 9000, [&](size_t i) { return inRuns(i, 9000, 1, true); }, false},
        {"two runs", 10001, [&](size_t i) { return inRuns(i, 10001, 2, false); }, false},
        {"five runs with equal neighbours", 10000, [&](size_t i) { return inRuns(i, 10000, 5, true); }, false},
        {"sixteen runs", 16000, [&](size_t i) { return inRuns(i, 16000, 16, false); }, false},
        {"seventeen runs", 17000, [&](size_t i) { return inRuns(i, 17000, 17, false); }, false},
        {"runs of two", 3000, [&](size_t i) { return inRuns(i, 3000, 1500, false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> pointers;
        for (size_t i = 0; i < c.count; ++i) pointers.push_back(reinterpret_cast<void*>(c.address(i)));
        // Repeats of some entries.
        if (c.withRepeats)
            for (size_t i = 0; i < c.count / 10; ++i) pointers.push_back(pointers[random() % c.count]);
        std::vector<void*> expected = pointers;
        std::sort(expected.begin(), expected.end(),
                  [](void* a, void* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
        SortByAddress(pointers.data(), pointers.size());
        EXPECT_EQ(pointers, expected);
    }
}

} // namespace
