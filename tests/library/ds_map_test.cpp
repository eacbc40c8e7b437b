/*
 * Checks the script map from its hash function up to the destruction of nested structures. Keys
 * are RValue records that the tests build and pass by pointer; the map takes its own reference to
 * a string key, so the tests free theirs. The first tests pin hashes and buckets, and the later
 * ones derive iteration order, look-ups and overwrites from them. Most tests use a local CDS_Map,
 * but those about ownership work on indices in g_DsMapTable and g_DsListTable, because a marked
 * value names its structure by index. Those tables outlive a test, so such tests destroy what they
 * create.
 */
#include "engine/library/ds_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_list.h"
#include "tests/library/ds_test_support.h"

namespace {

using ds_test::Marked;
using ds_test::Str;

// A key of a golden case: a text, or a real when text is null.
struct Key {
    // With a text present the real is ignored, so the 0 in {"a", 0} is only filler.
    const char* text;
    double real;
    // The caller frees the result. The helpers do so for reals too, so they need not ask which
    // kind they got.
    RValue Make() const { return text ? Str(text) : RValue_MakeReal(real); }
};

// Accepts null because the find methods return null at the end of a map, and a failed expectation
// should still print something.
std::string Describe(const RValue* key) {
    if (!key) return "<none>";
    if (key->Kind() == VALUE_STRING) return RValue_GetCString(key);
    // Reads the real whatever the kind is, so only string and real keys belong here. The cast
    // drops the decimals: 2.0 prints as 2, not 2.000000.
    return std::to_string(static_cast<int>(key->real));
}

// Adds the keys in list order, which decides their order within a shared bucket. The keys must be
// new to the map, since Add returns false for a present one and the expectation would fail.
void AddKeys(CDS_Map& map, std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
        RValue key = k.Make();
        const RValue value = RValue_MakeReal(0);
        EXPECT_TRUE(map.Add(&key, &value));
        // The entry holds its own reference by now, so the text stays alive in the map.
        key.Free();
    }
}

// Keys in iteration order through FindFirst / FindNext.
std::string Order(const CDS_Map& map) {
    std::string out;
    // There is no iterator object: each step hands the current key back to FindNext. Every key is
    // followed by a space, the last one too, hence the trailing space in the expected texts.
    for (const RValue* k = map.FindFirst(); k; k = map.FindNext(k)) out += Describe(k) + " ";
    return out;
}

// Iteration order depends on these values, so a change of hash would reorder maps that scripts
// walk through.
TEST(DsMapHashTest, KeysHashToTheirGoldenBuckets) {
    struct Case {
        Key key;
        uint32_t bucket;
    } cases[] = {
        {{"a", 0}, 188}, {{"b", 0}, 6}, {{"c", 0}, 144}, {{nullptr, 0}, 150}, {{nullptr, 1}, 22}, {{nullptr, 2}, 6},
    };
    for (const Case& c : cases) {
        RValue key = c.key.Make();
        // The mask keeps the low 8 bits, which is the bucket in a map of the default 256 buckets.
        EXPECT_EQ(DsMap_HashKey(&key) & 255u, c.bucket) << Describe(&key);
        key.Free();
    }
    RValue a = Str("a");
    // The whole hash is pinned once as well. Its low byte 0xBC is 188, the bucket listed for this
    // key above.
    EXPECT_EQ(DsMap_HashKey(&a), 0x174841BCu);
    a.Free();

    // Numbers of every kind hash as the real they equal; undefined hashes to 0.
    const double five = 5;
    // The hash covers the 8 bytes of the double, so an integer 5 has to be converted to a real
    // before hashing.
    const uint32_t realFive = Crc32_Compute(&five, 8);
    const RValue int32Five = RValue_MakeInt32(5), int64Five = RValue_MakeInt64(5);
    EXPECT_EQ(DsMap_HashKey(&int32Five), realFive);
    EXPECT_EQ(DsMap_HashKey(&int64Five), realFive);
    const RValue yes = ds_test::Bool(true);
    const RValue one = RValue_MakeReal(1);
    EXPECT_EQ(DsMap_HashKey(&yes), DsMap_HashKey(&one));
    const RValue undefined = RValue_MakeUndefined();
    EXPECT_EQ(DsMap_HashKey(&undefined), 0u);
}

// A string record keeps its text's hash once computed. Whatever made the record, the hash is the
// CRC of its text from the first look-up on, so records with one text are one key.
TEST(DsMapHashTest, StringRecordsHashTheirTextHoweverTheyWereMade) {
    RefString* left = RefString::Create("key_");
    RefString* right = RefString::Create("7919");
    RefString* whole = RefString::Create("key_7919");
    // Nine bytes are the 8 characters and the terminator, while Adopt is given the length 8. The
    // test never frees this block itself, because the record takes it over.
    auto* adopted = static_cast<char*>(MemoryManager_Alloc(9, __FILE__, __LINE__, false));
    std::memcpy(adopted, "key_7919", 9);
    struct Case {
        const char* name;
        RefString* record;
    } cases[] = {
        {"create", RefString::Create("key_7919")},
        {"adopt", RefString::Adopt(adopted, 8)},
        {"join", RefString::Join(left, right)},
        {"join with an absent side", RefString::Join(whole, nullptr)},
        {"absent text", RefString::Create(nullptr)},
        {"absent texts joined", RefString::Join(nullptr, nullptr)},
        {"no record", nullptr},
    };
    const uint32_t text = Crc32_ComputeText("key_7919");
    // Hash expected where there is no text at all, whether the record is null or only its text is.
    const uint32_t none = Crc32_ComputeText(nullptr);
    CDS_Map map;
    const RValue stored = RValue_MakeReal(5);
    // The map gets two entries, one with the text and one with a null text; each case below must
    // find one of them.
    RValue first = Str("key_7919");
    ASSERT_TRUE(map.Add(&first, &stored));
    RValue absent = Str(nullptr);
    ASSERT_TRUE(map.Add(&absent, &stored));
    for (const Case& c : cases) {
        RValue key = RValue_MakeUndefined();
        key.kind = VALUE_STRING;
        key.str = c.record;
        // Checks the record before its text, as one of the cases has no record.
        const bool hasText = c.record && c.record->text;
        EXPECT_EQ(DsMap_HashKey(&key), hasText ? text : none) << c.name;
        // The second call must give the same answer from the hash kept in the record.
        EXPECT_EQ(DsMap_HashKey(&key), hasText ? text : none) << c.name << ", kept";
        ASSERT_NE(map.Find(&key), nullptr) << c.name;
        EXPECT_EQ(map.Find(&key)->value.real, 5) << c.name;
        // Gives up the reference made in the table of cases, so each record is used for one round
        // only.
        key.Free();
    }
    // A record hashed before it is stored is found by one hashed only after.
    RValue early = Str("early");
    DsMap_HashKey(&early);
    ASSERT_TRUE(map.Add(&early, &stored));
    RValue late = Str("early");
    EXPECT_NE(map.Find(&late), nullptr);
    // Deletes through a different record with the same text, which removes the entry added with
    // early and leaves the two from the start.
    map.Delete(&late);
    EXPECT_EQ(map.Find(&early), nullptr);
    EXPECT_EQ(map.Size(), 2);
    for (RValue* v : {&first, &absent, &early, &late}) v->Free();
    RefString_Release(left);
    RefString_Release(right);
    RefString_Release(whole);
}

TEST(DsMapHashTest, PointerKeysHashTheWholePointer) {
    RValue low = RValue_MakeUndefined(), high = RValue_MakeUndefined();
    low.kind = high.kind = VALUE_PTR;
    // Both pointers share the low half 0x12345678 and differ only in the upper 32 bits, so a hash
    // of the low half alone would make them collide. They serve as keys only and point at nothing
    // real.
    low.ptr = reinterpret_cast<void*>(uintptr_t{0x0000000012345678});
    high.ptr = reinterpret_cast<void*>(uintptr_t{0x0000700012345678});
    EXPECT_EQ(DsMap_HashKey(&high), Crc32_Compute(&high.ptr, 8));
    EXPECT_NE(DsMap_HashKey(&low), DsMap_HashKey(&high));
    CDS_Map map;
    const RValue v1 = RValue_MakeReal(1), v2 = RValue_MakeReal(2);
    EXPECT_TRUE(map.Add(&low, &v1));
    EXPECT_TRUE(map.Add(&high, &v2));
    EXPECT_EQ(map.Find(&high)->value.real, 2);
}

TEST(DsMapTest, IterationFollowsBucketsThenInsertionOrder) {
    CDS_Map letters;
    AddKeys(letters, {{"a", 0}, {"b", 0}, {"c", 0}});
    // The buckets are 6 for b, 144 for c and 188 for a, so the order is b c a although a was added
    // first.
    EXPECT_EQ(Order(letters), "b c a ");
    RValue a = Str("a"), b = Str("b");
    EXPECT_EQ(Describe(letters.FindLast()), "a");
    // The ends do not wrap around: nothing follows the last key and nothing precedes the first.
    EXPECT_EQ(letters.FindNext(&a), nullptr);
    EXPECT_EQ(letters.FindPrevious(&b), nullptr);
    EXPECT_EQ(Describe(letters.FindPrevious(&a)), "c");

    // The real 2 and the text b share bucket 6: whichever came first comes first.
    CDS_Map shared;
    AddKeys(shared, {{nullptr, 0}, {"b", 0}, {nullptr, 1}, {nullptr, 2}});
    // The buckets are 6, 6, 22 and 150 for b, 2, 1 and 0. Only b and 2 depend on the order of
    // adding.
    EXPECT_EQ(Order(shared), "b 2 1 0 ");
    CDS_Map sharedOtherWay;
    AddKeys(sharedOtherWay, {{nullptr, 2}, {"b", 0}});
    EXPECT_EQ(Order(sharedOtherWay), "2 b ");

    // One bucket: a single chain in insertion order.
    CDS_Map chain(1);
    // With one bucket the hash no longer affects the order, and keys of different kinds share the
    // chain.
    AddKeys(chain, {{"a", 0}, {"b", 0}, {"c", 0}, {nullptr, 2}});
    EXPECT_EQ(Order(chain), "a b c 2 ");
    a.Free();
    b.Free();

    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

TEST(DsMapTest, BucketCountsAreAsGivenAndAtLeastOne) {
    struct Case {
        int32_t requested;
        int32_t buckets;
    } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {3, 3}, {256, 256}, {300, 300}, {INT32_MIN, 1}};
    // Zero and negative requests become one bucket, and 3 or 300 are not rounded to a power of
    // two. Adding and finding keys shows that the bucket choice works for each of these counts.
    for (const Case& c : cases) {
        CDS_Map map(c.requested);
        EXPECT_EQ(map.BucketCount(), c.buckets) << c.requested;
        AddKeys(map, {{"a", 0}, {nullptr, 1}});
        EXPECT_EQ(map.Size(), 2);
        RValue a = Str("a");
        EXPECT_NE(map.Find(&a), nullptr);
        a.Free();
    }
    EXPECT_EQ(CDS_Map().BucketCount(), 256);
}

TEST(DsMapTest, KeysOfEqualHashAreComparedAndOthersAreNot) {
    CDS_Map map;
    const RValue realOne = RValue_MakeReal(1);
    const RValue intOne = RValue_MakeInt32(1);
    const RValue first = RValue_MakeReal(10), second = RValue_MakeReal(20);
    EXPECT_TRUE(map.Add(&realOne, &first));
    // A refused Add leaves the value at 10; the Set that follows is what changes it to 20.
    EXPECT_FALSE(map.Add(&intOne, &second)); // same hash, compares equal
    map.Set(&intOne, &second, nullptr);
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(map.FindFirst()->kind, VALUE_INT32); // the stored key takes the given key's kind
    EXPECT_EQ(map.Find(&realOne)->value.real, 20);

    RValue textOne = Str("1");
    EXPECT_TRUE(map.Add(&textOne, &first)); // the text 1 is another key
    EXPECT_EQ(map.Size(), 2);
    textOne.Free();

    // Within the precision but with other bits: Find misses, FindNext matches.
    const RValue nearOne = RValue_MakeReal(1.000000001);
    // Find goes by the hash first. The bits of 1.000000001 differ from those of 1, so the hashes
    // differ and the values are never compared.
    EXPECT_EQ(map.Find(&nearOne), nullptr);
    // The result for the exact key serves as the reference, so the test need not spell out which
    // entry follows.
    const RValue* afterOne = map.FindNext(&realOne);
    EXPECT_EQ(map.FindNext(&nearOne), afterOne);
}

TEST(DsMapTest, SetChecksTheKeyKind) {
    CDS_Map map;
    const RValue value = RValue_MakeReal(1);
    RValue structKey;
    RValue_NewStruct(&structKey);
    RValue nullKey = RValue_MakeUndefined();
    nullKey.kind = VALUE_NULL;
    RValue vec3Key = RValue_MakeUndefined();
    vec3Key.kind = VALUE_VEC3;
    // Each refused kind must throw before anything is stored, which the size of 0 after the loop
    // confirms.
    for (const RValue* bad : {&structKey, &nullKey, &vec3Key}) {
        try {
            map.Set(bad, &value, nullptr);
            ADD_FAILURE() << "kind " << bad->Kind() << " accepted";
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), "Illegal key type for ds_map");
        }
    }
    EXPECT_EQ(map.Size(), 0);
    {
        // Inside this scope the error does not throw, so Set runs on and stores the key of the
        // illegal kind.
        ErrorSuppressionScope quiet; // the call goes on
        map.Set(&nullKey, &value, nullptr);
    }
    EXPECT_EQ(map.Size(), 1);

    // A method reference is accepted although a plain struct is not, and undefined is accepted
    // although null is not.
    RValue methodKey;
    RValue_NewMethodRef(&methodKey);
    map.Set(&methodKey, &value, nullptr);
    EXPECT_NE(map.Find(&methodKey), nullptr);
    EXPECT_NE(map.proxy, nullptr); // an object key needs the proxy
    const RValue undefinedKey = RValue_MakeUndefined();
    map.Set(&undefinedKey, &value, nullptr);
    EXPECT_NE(map.Find(&undefinedKey), nullptr);
}

TEST(DsMapTest, SetHandsBackTheNewOrThePreviousValue) {
    CDS_Map map;
    RValue key = Str("k");
    // Starts with a string in it, so Set has to replace an old result and not just fill an empty
    // one.
    RValue out = Str("stale");
    const RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2);
    // The key is new, so out receives the value just stored. On the next call the key exists, and
    // out receives the 1 that the 2 replaces.
    map.Set(&key, &one, &out);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.real, 1);
    map.Set(&key, &two, &out);
    EXPECT_EQ(out.real, 1);
    EXPECT_EQ(map.Find(&key)->value.real, 2);
    // The map's own stored key given back to Set survives the overwrite.
    map.Set(map.FindFirst(), &one, nullptr);
    EXPECT_STREQ(RValue_GetCString(map.FindFirst()), "k");
    EXPECT_EQ(key.str->count, 2); // the test's and the entry's: each overwrite released the former key
    map.Clear();
    EXPECT_EQ(key.str->count, 1);
    key.Free();
}

TEST(DsMapTest, ReplaceAddsAbsentKeysAndKeepsTheStoredKey) {
    CDS_Map map;
    const RValue realOne = RValue_MakeReal(1), intOne = RValue_MakeInt32(1);
    const RValue a = RValue_MakeReal(10), b = RValue_MakeReal(20);
    // False means the key was absent and has been added; true means an existing value was
    // replaced.
    EXPECT_FALSE(map.Replace(&realOne, &a));
    EXPECT_TRUE(map.Replace(&intOne, &b));
    // Unlike Set, Replace leaves the stored key alone: it stays a real although an integer was
    // given.
    EXPECT_EQ(map.FindFirst()->kind, VALUE_REAL);
    EXPECT_EQ(map.Find(&realOne)->value.real, 20);
}

TEST(DsMapTest, DeleteRemovesOnlyItsKey) {
    CDS_Map chain(1); // every key shares the one bucket
    AddKeys(chain, {{"a", 0}, {"b", 0}, {"c", 0}});
    RValue absent = Str("zz"), b = Str("b");
    chain.Delete(&absent);
    EXPECT_EQ(chain.Size(), 3);
    chain.Delete(&b);
    EXPECT_EQ(Order(chain), "a c ");
    // The key passed in lives inside the entry that goes away, so Delete must be done with it
    // before freeing the entry.
    chain.Delete(chain.FindFirst());
    chain.Delete(chain.FindLast());
    EXPECT_TRUE(chain.Empty());
    // A chain emptied by deletes must still accept a new first entry.
    AddKeys(chain, {{"d", 0}});
    EXPECT_EQ(Order(chain), "d ");
    absent.Free();
    b.Free();
}

TEST(DsMapTest, AssignRehashesIntoItsOwnBucketsAndReleasesItsEntries) {
    CDS_Map source;
    AddKeys(source, {{"a", 0}, {"b", 0}, {"c", 0}});
    CDS_Map target(1);
    RValue held = Str("held");
    const RValue v = RValue_MakeReal(0);
    target.Add(&held, &v);
    target.Assign(&source);
    // Only the test's own reference is left, so Assign released the entry that the target held
    // before.
    EXPECT_EQ(held.str->count, 1);
    EXPECT_EQ(Order(target), "b c a "); // the source's order, appended into one chain
    // Assigning a map to itself must not clear it first, or the entries to copy would be gone.
    target.Assign(&target);
    EXPECT_EQ(target.Size(), 3);
    held.Free();
}

TEST(DsMapTest, EngineHelpersFillAndPublishMaps) {
    // A pair with a null text stores its number, otherwise its text. Three pairs with two distinct
    // names make two entries.
    const DsMapPair pairs[] = {{"id", 4, nullptr}, {"status", 0, "ok"}, {"id", 9, nullptr}};
    const int32_t index = DsMap_CreateFromPairs(3, pairs);
    CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    RValue id = Str("id"), status = Str("status"), extra = Str("extra");
    EXPECT_EQ(map->Find(&id)->value.real, 4); // the first of repeated keys stays
    EXPECT_STREQ(RValue_GetCString(&map->Find(&status)->value), "ok");
    EXPECT_TRUE(DsMap_AddRealChecked(index, "extra", 3));
    EXPECT_TRUE(DsMap_AddRealChecked(index, "extra", 5)); // existed: nothing added, still true
    EXPECT_EQ(map->Find(&extra)->value.real, 3);
    EXPECT_FALSE(DsMap_AddRealChecked(index, nullptr, 1));
    EXPECT_FALSE(DsMap_AddRealChecked(-1, "x", 1));
    // The capacity is one past the highest index, so it tests the upper bound exactly.
    EXPECT_FALSE(DsMap_AddRealChecked(g_DsMapTable.capacity, "x", 1));
    EXPECT_EQ(DsMap_Get(-1), nullptr);
    EXPECT_EQ(DsMap_Get(g_DsMapTable.capacity), nullptr);
    DsMap_DestroyIndex(index);
    EXPECT_EQ(DsMap_Get(index), nullptr);
    DsMap_DestroyIndex(index); // already gone: nothing
    for (RValue* r : {&id, &status, &extra}) r->Free();
}

// Nested destruction through chains of marked values.
class DsMapNestingTest : public ::testing::Test {
protected:
    static void Put(int32_t map, const char* key, const RValue& value) {
        RValue k = Str(key);
        // Uses Set and not Add, so an existing key would be overwritten.
        ds_test::MapAt(map)->Set(&k, &value, nullptr);
        k.Free();
    }
    static void Append(int32_t list, const RValue& value) { ds_test::ListAt(list)->Add(&value); }
};

TEST_F(DsMapNestingTest, ClearDestroysAListToMapChain) {
    const int32_t outer = ds_test::NewTableMap();
    const int32_t list = ds_test::NewTableList();
    const int32_t inner = ds_test::NewTableMap();
    const int32_t innerList = ds_test::NewTableList();
    // Builds outer map, list, inner map, inner list and leaf text. Each mark makes the container
    // that holds the value responsible for the structure it names.
    Put(outer, "list", Marked(list, kDsNestedListMark));
    Append(list, Marked(inner, kDsNestedMapMark));
    Put(inner, "deeper", Marked(innerList, kDsNestedListMark));
    RValue text = Str("leaf");
    Append(innerList, text);
    ds_test::MapAt(outer)->Clear();
    EXPECT_TRUE(g_DsMapTable.IsLive(outer));
    EXPECT_EQ(ds_test::MapAt(outer)->Size(), 0);
    EXPECT_FALSE(g_DsListTable.IsLive(list));
    EXPECT_FALSE(g_DsMapTable.IsLive(inner));
    EXPECT_FALSE(g_DsListTable.IsLive(innerList));
    // The inner list held its own reference to the text. A count of 1 shows that destruction
    // reached the end of the chain and released it.
    EXPECT_EQ(text.str->count, 1);
    text.Free();
    DsMap_DestroyIndex(outer);
}

TEST_F(DsMapNestingTest, AssignCopiesMarkedValuesWithoutOwnership) {
    const int32_t owner = ds_test::NewTableMap();
    const int32_t nested = ds_test::NewTableList();
    Put(owner, "n", Marked(nested, kDsNestedListMark));
    const int32_t copy = ds_test::NewTableMap();
    // The copied value still names the same list. If the copy owned it as well, destroying both
    // maps would destroy the list twice.
    ds_test::MapAt(copy)->Assign(ds_test::MapAt(owner));
    EXPECT_TRUE(g_DsListTable.IsLive(nested)); // nothing destroyed by the copy
    // The entry is copied even though its ownership is not.
    EXPECT_EQ(ds_test::MapAt(copy)->FindFirst() ? ds_test::MapAt(copy)->Size() : 0, 1);
    DsMap_DestroyIndex(copy);
    EXPECT_TRUE(g_DsListTable.IsLive(nested)); // the copy owned nothing
    DsMap_DestroyIndex(owner);
    EXPECT_FALSE(g_DsListTable.IsLive(nested));
}

// Structures that reach themselves through marks: never touched after they are freed (the sanitizer
// build reports any such access).
TEST_F(DsMapNestingTest, SelfReachingStructuresAreDestroyedOnce) {
    {
        const int32_t self = ds_test::NewTableMap();
        Put(self, "me", Marked(self, kDsNestedMapMark));
        ds_test::MapAt(self)->Clear(); // clearing itself: the map stays, empty
        EXPECT_TRUE(g_DsMapTable.IsLive(self));
        EXPECT_TRUE(ds_test::MapAt(self)->Empty());
        // Clear removed the entry, so the loop has to be built again before destruction is tried.
        Put(self, "me", Marked(self, kDsNestedMapMark));
        DsMap_DestroyIndex(self);
        EXPECT_FALSE(g_DsMapTable.IsLive(self));
    }
    {
        const int32_t map = ds_test::NewTableMap();
        const int32_t list = ds_test::NewTableList();
        Put(map, "list", Marked(list, kDsNestedListMark));
        Append(list, Marked(map, kDsNestedMapMark));
        ds_test::MapAt(map)->Clear(); // the list goes, the map being cleared stays
        EXPECT_TRUE(g_DsMapTable.IsLive(map));
        EXPECT_FALSE(g_DsListTable.IsLive(list));
        DsMap_DestroyIndex(map);
    }
    {
        const int32_t map = ds_test::NewTableMap();
        const int32_t list = ds_test::NewTableList();
        Put(map, "list", Marked(list, kDsNestedListMark));
        Append(list, Marked(map, kDsNestedMapMark));
        Append(list, Marked(list, kDsNestedListMark));
        // Destroying the list leads to the map, whose value leads back to the list, and the list
        // also names itself. Both marks meet a structure already being destroyed and must not
        // start over.
        DsList_DestroyIndex(list);
        EXPECT_FALSE(g_DsMapTable.IsLive(map));
        EXPECT_FALSE(g_DsListTable.IsLive(list));
    }
}

TEST(DsMapProxyTest, AnArrayKeyNeedsTheProxyAndClearDetachesIt) {
    CDS_Map map;
    RValue key = RValue_MakeUndefined();
    key.kind = VALUE_ARRAY;
    key.arr = Array_Create();
    const RValue real = RValue_MakeReal(3);
    RValue text = Str("t");
    map.Add(&text, &real);
    // A string key does not create a proxy; the array key below does.
    EXPECT_EQ(map.proxy, nullptr);
    map.Add(&key, &real);
    ASSERT_NE(map.proxy, nullptr);
    // Kept aside because Clear resets map.proxy, while the detached proxy itself is still read
    // afterwards.
    DS_GCProxy* proxy = map.proxy;
    EXPECT_EQ(proxy->dsType, kDsKindMap);
    EXPECT_EQ(map.Find(&key)->value.real, 3);
    map.Clear();
    EXPECT_EQ(proxy->dsType, -1);
    EXPECT_EQ(map.proxy, nullptr);
    key.Free();
    text.Free();
}

} // namespace
