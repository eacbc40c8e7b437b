/*
 * Keeps the tag names and the tag list of each asset in two hash maps that the functions here
 * share. Tags_Load empties both, then fills them from the chunk with pointers into the game data,
 * which must therefore outlive them. The run-time calls pass the given texts through Tags_Intern
 * first, because the lists are searched by address and not by content. Queries drop unknown texts
 * at that step, while Tags_Add copies them in.
 */
#include "engine/app/asset_tags.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/app/game_data_bytes.h"
#include "engine/base/debug_console.h"
#include "engine/base/murmur_hash.h"
#include "engine/core/code/asset_lookup.h"

namespace {

// An open-addressing map with robin-hood probing; slots with hash 0 are empty.
template <typename Key, typename Value> class RobinMap {
public:
    // Insert fills this by position, so the member order value, key, hash must stay.
    struct Slot {
        Value value{};
        Key key{};
        uint32_t hash = 0;
    };

    RobinMap() { Reset(); }
    // The capacity must be a power of two for Mask to work, and doubling 128 keeps it one.
    // Clearing first destroys the stored values, so pointers got from Find or ListOf end here.
    void Reset() {
        slots_.clear();
        slots_.resize(128);
        count_ = 0;
    }
    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }
    std::vector<Slot>& Slots() { return slots_; }

    template <typename Equal> Slot* Find(uint32_t hash, Equal equal) {
        const uint32_t mask = Mask();
        uint32_t i = hash & mask;
        for (uint32_t steps = 0;; ++steps, i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            // Stops at an empty slot, or at a resident nearer its home than the sought key would
            // be, because Place would have put the key there. In 128 slots, hash 130 has home 2;
            // if slot 4 (steps 2) holds hash 131, whose distance is 1, the key is absent.
            if (slot.hash == 0 || Distance(slot.hash, i) < steps) return nullptr;
            if (slot.hash == hash && equal(slot.key)) return &slot;
        }
    }

    template <typename Equal> void Insert(Key key, Value value, uint32_t hash, Equal equal) {
        // Growing at this load keeps some slots empty, which ends the probe loops. With 128 slots
        // the limit is 76, so an insert that finds 77 entries doubles the table. Slots move then,
        // so a Slot pointer must not be kept across an insert.
        if (count_ > static_cast<int32_t>(static_cast<double>(slots_.size()) * 0.6)) Grow();
        Place({std::move(value), key, hash}, equal);
    }

private:
    uint32_t Mask() const { return static_cast<uint32_t>(slots_.size()) - 1; }
    // The mask handles wrap-around: in 128 slots, home 126 seen from slot 1 is (1 - 126) & 127 = 3
    // steps.
    uint32_t Distance(uint32_t hash, uint32_t at) const { return (at - (hash & Mask())) & Mask(); }

    template <typename Equal> void Place(Slot entry, Equal equal) {
        const uint32_t mask = Mask();
        uint32_t i = entry.hash & mask;
        // True while the carried entry is the caller's. After a swap it is a displaced resident
        // whose key is already unique, so no match is looked for.
        bool original = true;
        for (uint32_t steps = 0;; ++steps, i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.hash == 0) {
                slot = std::move(entry);
                ++count_;
                return;
            }
            if (original && slot.hash == entry.hash && equal(slot.key)) {
                slot.value = std::move(entry.value);
                return;
            }
            const uint32_t resident = Distance(slot.hash, i);
            // The entry farther from home takes the slot. The displaced one goes on with its own
            // distance: when an entry at 3 steps displaces one at 1, the next slot counts as 2.
            if (resident < steps) {
                std::swap(slot, entry);
                steps = resident;
                original = false;
            }
        }
    }

    void Grow() {
        // Stored hashes are reused. count_ restarts because Place counts again, and the equality
        // test can refuse everything because the old keys are distinct.
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.resize(old.size() * 2);
        count_ = 0;
        for (Slot& slot : old)
            if (slot.hash != 0) Place(std::move(slot), [](const Key&) { return false; });
    }

    std::vector<Slot> slots_;
    int32_t count_ = 0;
};

using TagList = std::vector<const char*>;

// ownedTexts holds each run-time text in its own allocation, so a text keeps its address as the
// vector grows. The other two tables may point into it, which is why Tags_Reset empties all three
// together.
struct TagTables {
    RobinMap<const char*, const char*> names;
    RobinMap<uint32_t, std::unique_ptr<TagList>> assets;
    std::vector<std::unique_ptr<char[]>> ownedTexts;
};

TagTables& Tables() {
    static auto* tables = new TagTables();
    return *tables;
}

uint32_t TextHash(const char* text) {
    return MurmurHash3_32(text, std::strlen(text), 0) & 0x7FFFFFFFu;
}
// The added 1 gives key 0 (index 0, kind 0) the hash 1 instead of the empty mark 0.
uint32_t KeyHash(uint32_t key) {
    return (1u + key * 0x9E3779B1u) & 0x7FFFFFFFu;
}
// Index 5 of kind 1 gives 0x01000005. Only the low 24 bits of the index are kept, so indices must
// stay below 0x1000000.
uint32_t AssetKey(int32_t index, int32_t kind) {
    return (static_cast<uint32_t>(index) & 0xFFFFFFu) | (static_cast<uint32_t>(kind) << 24);
}

const char* FindName(const char* text) {
    auto* slot = Tables().names.Find(TextHash(text), [text](const char* key) { return std::strcmp(key, text) == 0; });
    return slot ? slot->value : nullptr;
}
// For a text already known, this makes the new pointer the interned one, so Tags_Intern looks the
// text up first.
void InternName(const char* text) {
    Tables().names.Insert(text, text, TextHash(text), [text](const char* key) { return std::strcmp(key, text) == 0; });
}

// The list sits behind a unique_ptr, so this pointer survives table growth; it ends with
// Tags_Reset or a PutList for the same key.
TagList* ListOf(uint32_t key) {
    auto* slot = Tables().assets.Find(KeyHash(key), [key](uint32_t k) { return k == key; });
    return slot ? slot->value.get() : nullptr;
}
void PutList(uint32_t key, std::unique_ptr<TagList> list) {
    Tables().assets.Insert(key, std::move(list), KeyHash(key), [key](uint32_t k) { return k == key; });
}

bool Refuse(std::string* error, const char* what) {
    if (error) *error += std::string("Tags chunk: ") + what + "\n";
    Tags_Reset();
    return false;
}

bool Holds(const std::vector<const char*>& list, const char* text) {
    for (const char* t : list)
        if (t == text) return true;
    return false;
}

} // namespace

void Tags_Reset() {
    TagTables& t = Tables();
    t.names.Reset();
    t.assets.Reset();
    t.ownedTexts.clear();
}

bool Tags_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Tags_Reset();
    uint32_t version = 0;
    uint32_t names = 0;
    if (length == 0) return true;
    if (!GameDataView::U32(body, length, 0, &version)) return Refuse(error, "the chunk has no version");
    // Another version leaves every asset without tags; the load goes on.
    if (version != 1) {
        ErrorConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
        return true;
    }
    // The 12 bytes are the version and the two counts, so 3 names need at least 24. The 64-bit sum
    // cannot wrap for a huge count, and passing this test keeps the later subtraction of entriesAt
    // + 4 from going below zero.
    if (!GameDataView::U32(body, length, 4, &names) || uint64_t{names} * 4 + 12 > length)
        return Refuse(error, "the tag-name count runs past the end of the chunk");
    for (uint32_t i = 0; i < names; ++i) {
        uint32_t ref = 0;
        GameDataView::U32(body, length, 8 + size_t{i} * 4, &ref);
        if (ref == 0) continue;
        const char* text = file.Text(ref);
        if (!text) return Refuse(error, "a tag name lies outside the file");
        if (*text) InternName(text);
    }
    uint32_t entries = 0;
    const size_t entriesAt = 8 + size_t{names} * 4;
    GameDataView::U32(body, length, entriesAt, &entries);
    if (uint64_t{entries} * 4 > length - entriesAt - 4) return Refuse(error, "the asset count runs past the end of the chunk");
    for (uint32_t e = 0; e < entries; ++e) {
        uint32_t at = 0;
        uint32_t key = 0;
        uint32_t count = 0;
        GameDataView::U32(body, length, entriesAt + 4 + size_t{e} * 4, &at);
        if (!file.FileU32(at, &key) || !file.FileU32(size_t{at} + 4, &count) ||
            !file.Holds(size_t{at} + 8, uint64_t{count} * 4))
            return Refuse(error, "an asset entry lies outside the file");
        auto list = std::make_unique<TagList>();
        list->reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t ref = 0;
            file.FileU32(size_t{at} + 8 + size_t{i} * 4, &ref);
            if (ref == 0) continue;
            const char* text = file.Text(ref);
            if (!text) return Refuse(error, "an asset's tag lies outside the file");
            // The pointer is stored without interning, so it equals a tag name's pointer when both
            // use the same text offset.
            list->push_back(text);
        }
        PutList(key, std::move(list));
    }
    return true;
}

int32_t Tags_Intern(std::vector<const char*>* names, bool add) {
    size_t kept = 0;
    for (const char* text : *names) {
        if (!text) continue;
        const char* interned = FindName(text);
        if (!interned && add && *text) {
            const size_t n = std::strlen(text) + 1;
            auto copy = std::make_unique<char[]>(n);
            std::memcpy(copy.get(), text, n);
            interned = copy.get();
            Tables().ownedTexts.push_back(std::move(copy));
            InternName(interned);
        }
        // kept never passes the read position, so compacting in place overwrites nothing unread:
        // known, unknown, known shrinks to two.
        if (interned) (*names)[kept++] = interned;
    }
    names->resize(kept);
    return static_cast<int32_t>(kept);
}

bool Tags_Add(int32_t index, int32_t kind, std::vector<const char*> names) {
    if (index < 0) return false;
    const uint32_t key = AssetKey(index, kind);
    TagList* list = ListOf(key);
    if (!list) {
        // The entry is made before the names are looked at, so it exists even if none of them is
        // usable.
        PutList(key, std::make_unique<TagList>());
        list = ListOf(key);
    }
    Tags_Intern(&names, true);
    const size_t before = list->size();
    for (const char* name : names)
        if (!Holds(*list, name)) list->push_back(name);
    return list->size() > before;
}

bool Tags_Remove(int32_t index, int32_t kind, std::vector<const char*> names) {
    if (index < 0) return false;
    TagList* list = ListOf(AssetKey(index, kind));
    if (!list) return false;
    Tags_Intern(&names, false);
    bool removed = false;
    for (const char* name : names) {
        // Takes out the first match and fills the gap with the last tag, so the order changes: a,
        // b, c without a becomes c, b.
        for (size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i] != name) continue;
            (*list)[i] = list->back();
            list->pop_back();
            removed = true;
            break;
        }
    }
    return removed;
}

bool Tags_Has(int32_t index, int32_t kind, std::vector<const char*> names, bool all) {
    const TagList* list = index < 0 ? nullptr : ListOf(AssetKey(index, kind));
    if (!list) return false;
    // Unknown names vanish here. Asking for a and zzz in all-mode is true on an asset tagged a
    // while zzz is not interned, but false once another asset has brought zzz in.
    Tags_Intern(&names, false);
    for (const char* name : names) {
        const bool present = Holds(*list, name);
        if (!all && present) return true;
        if (all && !present) return false;
    }
    return all;
}

bool Tags_Clear(int32_t index, int32_t kind) {
    TagList* list = index < 0 ? nullptr : ListOf(AssetKey(index, kind));
    if (!list) return false;
    list->clear();
    return true;
}

const std::vector<const char*>* Tags_Get(int32_t index, int32_t kind) {
    return index < 0 ? nullptr : ListOf(AssetKey(index, kind));
}

namespace {
// Calls `visit` with the key of each asset (of the kind, or any for -1) that carries any of the names.
template <typename Visit> void WalkMatching(std::vector<const char*> names, int32_t kind, Visit visit) {
    if (Tags_Intern(&names, false) == 0) return;
    // visit must not insert into or reset the table while its slots are walked.
    for (auto& slot : Tables().assets.Slots()) {
        if (slot.hash == 0 || !slot.value) continue;
        if (kind != -1 && static_cast<int32_t>(slot.key >> 24) != kind) continue;
        for (const char* name : names) {
            if (Holds(*slot.value, name)) {
                visit(slot.key);
                break;
            }
        }
    }
}
} // namespace

std::vector<int32_t> Tags_AssetIds(std::vector<const char*> names, int32_t kind) {
    std::vector<int32_t> ids;
    WalkMatching(std::move(names), kind, [&ids](uint32_t key) { ids.push_back(static_cast<int32_t>(key & 0xFFFFFFu)); });
    return ids;
}

std::vector<const char*> Tags_AssetNames(std::vector<const char*> names) {
    std::vector<const char*> found;
    WalkMatching(std::move(names), -1, [&found](uint32_t key) {
        // With AssetKinds_Name installed, a tagged sound is left out, because kind 2 has no name
        // there.
        if (const char* name = Asset_GetName(static_cast<int32_t>(key & 0xFFFFFFu), static_cast<int32_t>(key >> 24)))
            found.push_back(name);
    });
    return found;
}

int32_t Tags_NameCapacity() {
    return Tables().names.Capacity();
}
