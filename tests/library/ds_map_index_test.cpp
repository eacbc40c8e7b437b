// Maps past the lookup-index threshold, and small maps kept as one list (and moved into their buckets
// as they grow), against a plain model of the chained table: the same find, exists, delete, replace
// and set results and the same iteration order as a map below the threshold, through deletes in the
// middle of chains, re-adds, keys sharing one full hash, copies, the text form, clearing and reuse.
#include "engine/library/ds_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/memory_manager.h"
#include "engine/library/ds_compare.h"
#include "tests/library/ds_test_support.h"

namespace {

using ds_test::Str;

// The chained table as documented: bucket hash & mask, entries in insertion order within a bucket,
// iteration bucket by bucket; a key is found among the entries of its full hash by DS_Compare.
class Model {
public:
    explicit Model(int32_t buckets) : chains(static_cast<size_t>(buckets)) {}

    struct Entry {
        const RValue* key; // borrowed from the test's key list
        uint32_t hash;
        double value;
    };

    Entry* Find(const RValue* key) {
        const uint32_t h = DsMap_HashKey(key);
        for (Entry& e : Chain(h))
            if (e.hash == h && DS_Compare(e.key, key) == 0) return &e;
        return nullptr;
    }
    bool Add(const RValue* key, double value) {
        if (Find(key)) return false;
        const uint32_t h = DsMap_HashKey(key);
        Chain(h).push_back({key, h, value});
        return true;
    }
    void Delete(const RValue* key) {
        const uint32_t h = DsMap_HashKey(key);
        std::vector<Entry>& chain = Chain(h);
        for (size_t i = 0; i < chain.size(); ++i) {
            if (chain[i].hash == h && DS_Compare(chain[i].key, key) == 0) {
                chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void Clear() {
        for (auto& chain : chains) chain.clear();
    }
    std::vector<const Entry*> Order() const {
        std::vector<const Entry*> order;
        for (const auto& chain : chains)
            for (const Entry& e : chain) order.push_back(&e);
        return order;
    }
    size_t Size() const { return Order().size(); }

private:
    std::vector<Entry>& Chain(uint32_t h) { return chains[h & static_cast<uint32_t>(chains.size() - 1)]; }
    std::vector<std::vector<Entry>> chains;
};

std::string Shown(const RValue* key) {
    if (!key) return "<none>";
    char buffer[64];
    switch (key->Kind()) {
    case VALUE_STRING:
        return "\"" + std::string(RValue_GetCString(key)) + "\"";
    case VALUE_REAL:
        std::snprintf(buffer, sizeof buffer, "%.17g", key->real);
        return buffer;
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return "kind " + std::to_string(key->Kind());
    }
}

// Four bytes that, fed after the prefix, bring the CRC register to `target`: the register is undone
// bit by bit from the target back over 32 steps, and the bytes are what must be mixed in there.
std::string WithRegister(const std::string& prefix, uint32_t target) {
    uint32_t r = target;
    for (int bit = 0; bit < 32; ++bit)
        r = (r & 0x80000000u) ? ((r ^ 0xEDB88320u) << 1) | 1u : r << 1;
    const uint32_t word = r ^ Crc32_Compute(prefix.data(), static_cast<int>(prefix.size()));
    std::string text = prefix;
    for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((word >> (8 * i)) & 0xFFu));
    return text;
}

// Distinct string keys (no NUL inside) whose hashes are all `target`.
std::vector<std::string> TextsWithHash(uint32_t target, int n) {
    std::vector<std::string> texts;
    for (int i = 0; static_cast<int>(texts.size()) < n; ++i) {
        const std::string text = WithRegister("c" + std::to_string(i) + "_", target);
        if (text.find('\0') == std::string::npos) texts.push_back(text);
    }
    return texts;
}

enum class Keys { Reals, Strings, Mixed };

struct Case {
    const char* name;
    int32_t buckets;
    Keys keys;
    int count;
    bool indexed; // whether the map passes the threshold once every key is added
};

class DsMapIndex : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        for (RValue& k : keys) k.Free();
    }

    void MakeKeys(const Case& c) {
        for (int i = 0; i < c.count; ++i) {
            const bool text = c.keys == Keys::Strings || (c.keys == Keys::Mixed && i % 2 == 1);
            keys.push_back(text ? Str(("key_" + std::to_string(i * 7919)).c_str())
                                : RValue_MakeReal(static_cast<double>(i) * 1.5 + 0.25));
        }
        // Keys sharing one full hash: strings made to hash as undefined does (0) and as one real does,
        // with undefined and that real among them, so that finds must compare within a hash.
        const RValue real = RValue_MakeReal(2.25);
        for (const RValue& shared : {RValue_MakeUndefined(), real}) {
            const uint32_t h = DsMap_HashKey(&shared);
            keys.push_back(shared);
            for (const std::string& t : TextsWithHash(h, shared.Kind() == VALUE_REAL ? 4 : 3)) {
                keys.push_back(Str(t.c_str()));
                ASSERT_EQ(DsMap_HashKey(&keys.back()), h) << t;
            }
        }
    }

    // Every key (present or not) is found, or not, with the model's value; the iteration order, the
    // last key and the previous of each key match.
    void ExpectSame(const CDS_Map& map, Model& model, const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(static_cast<size_t>(map.Size()), model.Size());
        for (const RValue& key : keys) {
            const Model::Entry* expected = model.Find(&key);
            const DsMapEntry* found = map.Find(&key);
            ASSERT_EQ(found != nullptr, expected != nullptr) << Shown(&key);
            ASSERT_EQ(map.Exists(&key), expected != nullptr) << Shown(&key);
            if (expected) {
                ASSERT_EQ(found->value.real, expected->value) << Shown(&key);
                ASSERT_EQ(DS_Compare(&found->key, expected->key), 0) << Shown(&key);
            }
        }
        // The order through the table's own walk; find-next and find-previous (which search the whole
        // map) at sampled positions.
        const std::vector<const Model::Entry*> order = model.Order();
        size_t i = 0;
        const RValue* previous = nullptr;
        for (const IntKeyHash::Node* node = map.hash->First(); node; node = map.hash->Next(node), ++i) {
            const RValue* k = &node->entry.key;
            ASSERT_LT(i, order.size());
            ASSERT_EQ(Shown(k), Shown(order[i]->key)) << "position " << i;
            if (i == 0) {
                ASSERT_EQ(map.FindFirst(), k);
            }
            if (i % 61 == 0) {
                ASSERT_EQ(Shown(map.FindPrevious(k)), Shown(previous)) << "position " << i;
                ASSERT_EQ(Shown(map.FindNext(k)), i + 1 < order.size() ? Shown(order[i + 1]->key) : Shown(nullptr))
                    << "position " << i;
            }
            previous = k;
        }
        ASSERT_EQ(i, order.size());
        ASSERT_EQ(Shown(map.FindLast()), order.empty() ? Shown(nullptr) : Shown(order.back()->key));
    }

    void AddAll(CDS_Map& map, Model& model, double base) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const RValue value = RValue_MakeReal(base + static_cast<double>(i));
            ASSERT_EQ(map.Add(&keys[i], &value), model.Add(&keys[i], value.real)) << Shown(&keys[i]);
        }
    }

    std::vector<RValue> keys;
};

TEST_P(DsMapIndex, MatchesTheChainedTableThroughEveryChange) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeKeys(c));
    CDS_Map map(c.buckets);
    Model model(c.buckets);

    AddAll(map, model, 0);
    EXPECT_EQ(map.hash->Indexed(), c.indexed);
    ExpectSame(map, model, "added");

    // Deletes in the middle of chains and of the keys sharing a hash; deleting again changes nothing.
    for (size_t i = 0; i < keys.size(); i += 3) {
        map.Delete(&keys[i]);
        model.Delete(&keys[i]);
    }
    map.Delete(&keys[0]);
    model.Delete(&keys[0]);
    ExpectSame(map, model, "deleted every third");

    // Replace: in place for a present key (true), an add at its chain's tail for an absent one.
    for (size_t i = 0; i < keys.size(); i += 2) {
        const RValue value = RValue_MakeReal(1000000.0 + static_cast<double>(i));
        Model::Entry* entry = model.Find(&keys[i]);
        EXPECT_EQ(map.Replace(&keys[i], &value), entry != nullptr) << Shown(&keys[i]);
        if (entry)
            entry->value = value.real;
        else
            model.Add(&keys[i], value.real);
    }
    ExpectSame(map, model, "replaced every second");

    // Set: overwrites a present key in place, re-adds the rest at their chains' tails.
    for (size_t i = 1; i < keys.size(); i += 3) {
        const RValue value = RValue_MakeReal(2000000.0 + static_cast<double>(i));
        map.Set(&keys[i], &value, nullptr);
        if (Model::Entry* entry = model.Find(&keys[i]))
            entry->value = value.real;
        else
            model.Add(&keys[i], value.real);
    }
    ExpectSame(map, model, "set");

    // A copy and a text round trip rebuild the same table.
    CDS_Map copy(c.buckets);
    copy.Assign(&map);
    ExpectSame(copy, model, "copy");
    char* text = nullptr;
    map.WriteText(&text);
    CDS_Map read(c.buckets);
    ASSERT_TRUE(read.ReadText(text, false));
    MemoryManager_Free(text);
    ExpectSame(read, model, "read from text");
    EXPECT_EQ(read.hash->Indexed(), copy.hash->Indexed());

    // Clear, then reuse.
    map.Clear();
    model.Clear();
    EXPECT_FALSE(map.hash->Indexed());
    ExpectSame(map, model, "cleared");
    AddAll(map, model, 500);
    EXPECT_EQ(map.hash->Indexed(), c.indexed);
    ExpectSame(map, model, "refilled");

    // Emptied one key at a time, then refilled.
    for (const RValue& key : keys) {
        map.Delete(&key);
        model.Delete(&key);
    }
    EXPECT_FALSE(map.hash->Indexed());
    ExpectSame(map, model, "emptied by deletes");
    AddAll(map, model, 900);
    ExpectSame(map, model, "refilled after deletes");
}

// Each case adds `count` keys plus 9 that share two full hashes.
INSTANTIATE_TEST_SUITE_P(Cases, DsMapIndex,
                         ::testing::Values(Case{"RealsBelow", 256, Keys::Reals, 400, false},
                                           Case{"StringsBelow", 256, Keys::Strings, 400, false},
                                           Case{"RealsAbove", 256, Keys::Reals, 3000, true},
                                           Case{"StringsAbove", 256, Keys::Strings, 3000, true},
                                           Case{"MixedAbove", 256, Keys::Mixed, 2000, true},
                                           Case{"MixedFewBuckets", 4, Keys::Mixed, 500, true},
                                           Case{"MixedManyBuckets", 4096, Keys::Mixed, 3000, false},
                                           Case{"MixedListForm", 256, Keys::Mixed, 4, false},
                                           Case{"MixedListFormFullFewBuckets", 4, Keys::Mixed, 7, false},
                                           Case{"MixedPastTheList", 256, Keys::Mixed, 8, false},
                                           Case{"MixedPastTheListFewBuckets", 4, Keys::Mixed, 12, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DsMapIndexThreshold, PassesAtFourEntriesPerBucketAndAtLeast64) {
    struct {
        int32_t buckets;
        int64_t threshold;
    } cases[] = {{256, 1024}, {1, 64}, {16, 64}, {64, 256}, {4096, 16384}};
    for (const auto& c : cases) {
        CDS_Map map(c.buckets);
        EXPECT_EQ(map.hash->IndexThreshold(), c.threshold) << c.buckets;
        for (int64_t i = 0; i <= c.threshold; ++i) {
            EXPECT_EQ(map.hash->Indexed(), false) << c.buckets << " at " << i;
            const RValue key = RValue_MakeReal(static_cast<double>(i));
            map.Add(&key, &key);
        }
        EXPECT_TRUE(map.hash->Indexed()) << c.buckets;
    }
}

} // namespace
