#include "engine/core/code/variable_names.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/base/name_hash_map.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/vm_run_info.h"

namespace {

int32_t NoStringTable(const char* /*text*/) {
    return -1;
}

int32_t (*s_stringTableFinder)(const char* text) = NoStringTable;

} // namespace

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";
// Game data of this format version and below names user variables through the legacy names.
constexpr int32_t kLastLegacyFormatVersion = 14;
// Both name lists start with (and grow by) this many entries.
constexpr int32_t kListGrowth = 8;
// Slots from here on are not kept in the slot list (which would need an entry for every slot below):
// the name map alone names them. The one slot this large that game data uses is that of `arguments`.
constexpr int32_t kListedSlotLimit = 1 << 20;
// The most entries a name list sets aside up front; beyond that it grows as names are stored. The
// counts it is given come from game data, which may claim any count.
constexpr int32_t kListReserveLimit = 1 << 16;

using OwnedText = std::unique_ptr<char[]>;

OwnedText CopyText(const char* text) {
    size_t length = std::strlen(text);
    OwnedText copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

// Name copies packed into blocks: a name a running program adds (a new field or global) takes no
// allocation of its own while the current block has room.
class TextArena {
public:
    const char* Copy(const char* text) {
        const size_t size = std::strlen(text) + 1;
        char* copy = nullptr;
        if (size > kBlockSize / 4) {
            large_.push_back(OwnedText(new char[size]));
            copy = large_.back().get();
        } else {
            if (blocks_.empty() || used_ + size > kBlockSize) {
                blocks_.push_back(OwnedText(new char[kBlockSize]));
                used_ = 0;
            }
            copy = blocks_.back().get() + used_;
            used_ += size;
        }
        std::memcpy(copy, text, size);
        return copy;
    }
    void Clear() {
        blocks_.clear();
        large_.clear();
        used_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 16 * 1024;
    std::vector<OwnedText> blocks_;
    std::vector<OwnedText> large_; // names of more than a quarter block, each on its own
    size_t used_ = 0;
};

// A list of names by position with a length (allocated entries) and a used count.
struct NameList {
    std::vector<const char*> items = std::vector<const char*>(kListGrowth, nullptr);
    int32_t used = 0;
    // Every position below this one holds a name (names are only ever stored, never removed), so the
    // search for an empty one starts here.
    int32_t filledBelow = 0;

    void Reset(int32_t length) {
        items.assign(static_cast<size_t>(std::clamp(length, 0, kListReserveLimit)), nullptr);
        used = 0;
        filledBelow = 0;
    }
    int32_t Length() const { return static_cast<int32_t>(items.size()); }
    void Store(int32_t position, const char* name) {
        if (position >= Length()) items.resize(static_cast<size_t>(position) + 1, nullptr);
        items[static_cast<size_t>(position)] = name;
        if (position + 1 > used) used = position + 1;
    }
    const char* At(int32_t position) const {
        return position >= 0 && position < Length() ? items[static_cast<size_t>(position)] : nullptr;
    }
    // The first empty position below the used count, else the used count (the list grows by 8 entries
    // when it is full).
    int32_t FirstFree() {
        for (int32_t i = filledBelow; i < used && i < Length(); ++i) {
            if (!items[static_cast<size_t>(i)]) {
                filledBelow = i;
                return i;
            }
        }
        filledBelow = std::min(used, Length());
        if (used >= Length()) items.resize(static_cast<size_t>(used + kListGrowth), nullptr);
        return used;
    }
};

struct LocalTableEntry {
    OwnedText codeName;
    std::vector<OwnedText> names;
    std::vector<char*> nameTable;
    LocalVariableNames view{};
};

struct Registry {
    // Copies behind the global names, the slot names and the name map's keys; they live until the
    // next Code_Variable_Init, which discards all three.
    TextArena copies;
    NameList globalNames;
    NameList slotNames;
    std::map<int32_t, const char*> farSlotNames; // slots at or above kListedSlotLimit
    std::unique_ptr<NameHashMap> map = std::make_unique<NameHashMap>();

    std::vector<OwnedText> legacyNames;
    std::unordered_map<std::string_view, int32_t> legacyPositions; // first position of each text

    std::vector<std::unique_ptr<LocalTableEntry>> locals;

    const char* Keep(const char* name) {
        return copies.Copy(name);
    }
};

Registry& R() {
    static auto* registry = new Registry(); // never released: names stay valid until exit
    return *registry;
}

bool IsPlainUserSlot(int32_t slot) { return slot >= 0 && slot < kVariableIdLimit - kFirstUserVariableId; }

// Stores a copy of name at slot and enters (copy, baseId + slot) into the map.
int32_t RegisterAtSlot(Registry& r, const char* name, int32_t slot, int32_t baseId) {
    const char* copy = r.Keep(name);
    if (slot < kListedSlotLimit) {
        r.slotNames.Store(slot, copy);
    } else {
        r.farSlotNames[slot] = copy;
    }
    r.map->Insert(copy, baseId + slot);
    return baseId + slot;
}

int32_t GlobalNamePosition(const Registry& r, const char* name) {
    for (int32_t i = 0; i < r.globalNames.used; ++i) {
        const char* g = r.globalNames.At(i);
        if (g && std::strcmp(g, name) == 0) return i;
    }
    return -1;
}

const char* SearchMapForId(const NameHashMap& map, int32_t id) {
    for (int32_t i = map.Capacity() - 1; i >= 0; --i) {
        const NameHashMap::Entry& e = map.EntryAt(i);
        if (e.hash != 0 && e.value == id) return e.key;
    }
    return nullptr;
}

bool ReadInt32(const uint8_t* table, size_t size, size_t at, int32_t* out) {
    if (at > size || size - at < 4) return false;
    std::memcpy(out, table + at, 4);
    return true;
}

// The NUL-terminated text at offset of the game data, or null when it does not lie inside.
const char* TextAt(const uint8_t* data, size_t size, int32_t offset) {
    if (!data || offset < 0 || static_cast<size_t>(offset) >= size) return nullptr;
    const void* end = std::memchr(data + offset, 0, size - static_cast<size_t>(offset));
    return end ? reinterpret_cast<const char*>(data + offset) : nullptr;
}

} // namespace

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t /*localCount*/) {
    Registry& r = R();
    r.globalNames.Reset(globalCount);
    r.slotNames.Reset(instanceCount);
    r.farSlotNames.clear();
    // Room for the names the counts announce without growing on the way (the map grows past 60%), up
    // to a bound: the counts come from the game data.
    constexpr int64_t kMostPresized = 4096;
    const int64_t announced = std::max<int64_t>(0, int64_t{globalCount}) + std::max<int64_t>(0, int64_t{instanceCount});
    r.map = std::make_unique<NameHashMap>(
        static_cast<int32_t>(std::clamp<int64_t>(announced * 5 / 3 + 1, NameHashMap::kInitialCapacity, kMostPresized)));
    r.copies.Clear(); // after the map that points at them is gone
}

int32_t Code_Variable_Add(const char* name, int32_t scope, int32_t slot) {
    if (!name) return -1;
    Registry& r = R();
    switch (scope) {
    case VARIABLE_SCOPE_BUILTIN: {
        int32_t global = GlobalNamePosition(r, name);
        if (global >= 0) return kFirstUserVariableId + global;
        int32_t id = r.map->FindValue(name);
        if (id >= 0) return id;
        id = Variable_BuiltIn_Find(name);
        if (id >= 0) return id;
        // Game data gives such names the slot -6: they take the first free place of the slot list.
        if (slot < 0) slot = r.slotNames.FirstFree();
        if (slot >= kVariableIdLimit - kFirstBuiltinScopeVariableId) return -1;
        return RegisterAtSlot(r, name, slot, kFirstBuiltinScopeVariableId);
    }
    case VARIABLE_SCOPE_SELF:
    case VARIABLE_SCOPE_GLOBAL:
    case VARIABLE_SCOPE_STATIC:
        if (!IsPlainUserSlot(slot)) return -1;
        return RegisterAtSlot(r, name, slot, kFirstUserVariableId);
    default:
        if (!IsPlainUserSlot(slot)) return -1;
        return kFirstUserVariableId + slot;
    }
}

int32_t Code_Variable_FindAllocSlot(const char* name) {
    if (!name) return -1;
    Registry& r = R();
    int32_t id = r.map->FindValue(name);
    if (id >= 0) return id;
    return RegisterAtSlot(r, name, r.slotNames.FirstFree(), kFirstUserVariableId);
}

int32_t Code_Variable_Find(const char* name) { return R().map->FindValue(name); }

int32_t Code_Variable_Lookup(const char* name) { return Code_Variable_Find(name); }

int32_t Code_Variable_FindAlloc(const char* name) {
    if (!name) return -1;
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    Registry& r = R();
    auto it = r.legacyPositions.find(std::string_view(name));
    if (it != r.legacyPositions.end()) return kFirstUserVariableId + it->second;
    r.legacyNames.push_back(CopyText(name));
    const int32_t position = static_cast<int32_t>(r.legacyNames.size()) - 1;
    r.legacyPositions.emplace(std::string_view(r.legacyNames.back().get()), position);
    return kFirstUserVariableId + position;
}

const char* Code_Variable_GetName(int32_t id) {
    if (id < kFirstUserVariableId) return Variable_BuiltIn_GetName(id);
    Registry& r = R();
    const int32_t position = id - kFirstUserVariableId;
    const int32_t version = GameHeader_GetFormatVersion();
    if (version > 0 && version <= kLastLegacyFormatVersion) {
        if (position < static_cast<int32_t>(r.legacyNames.size()))
            return r.legacyNames[static_cast<size_t>(position)].get();
        return kUnknownVariable;
    }
    if (position < r.slotNames.used) {
        if (const char* name = r.slotNames.At(position)) return name;
    }
    auto far = r.farSlotNames.find(position);
    if (far != r.farSlotNames.end()) return far->second;
    const char* name = SearchMapForId(*r.map, id);
    return name ? name : kUnknownVariable;
}

void Code_Variable_SetStringTableFinder(int32_t (*finder)(const char* text)) {
    s_stringTableFinder = finder ? finder : NoStringTable;
}

int32_t Code_Variable_FindByKind(const char* name, int32_t kind) {
    if (!name) return -1;
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    // Global and instance names share the one map.
    if (kind == VARIABLE_KIND_INSTANCE || kind == VARIABLE_KIND_GLOBAL || kind == VARIABLE_KIND_ANY) {
        int32_t id = R().map->FindValue(name);
        if (id >= 0) return id;
    }
    if (kind == VARIABLE_KIND_LOCAL || kind == VARIABLE_KIND_ANY) {
        VMRunErrorInfo info{};
        if (VM_GetActiveRunErrorInfo(&info)) {
            int32_t position = s_stringTableFinder(name);
            if (position >= 0) return kFirstUserVariableId + position;
        }
    }
    return -1;
}

void Code_Variable_LoadLocalNames(const uint8_t* table, size_t tableSize, const uint8_t* gameData,
                                  size_t gameDataSize) {
    Registry& r = R();
    r.locals.clear();
    int32_t entries = 0;
    if (!table || !ReadInt32(table, tableSize, 0, &entries)) return;
    size_t at = 4;
    for (int32_t e = 0; e < entries; ++e) {
        int32_t count = 0;
        int32_t codeNameOffset = 0;
        if (!ReadInt32(table, tableSize, at, &count) || !ReadInt32(table, tableSize, at + 4, &codeNameOffset)) return;
        at += 8;
        // The records must lie inside the table before anything is sized by the count.
        if (count < 0 || static_cast<size_t>(count) > (tableSize - at) / 8) return;
        auto entry = std::make_unique<LocalTableEntry>();
        const char* codeName = TextAt(gameData, gameDataSize, codeNameOffset);
        entry->codeName = CopyText(codeName ? codeName : "");
        entry->names.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k, at += 8) {
            int32_t index = 0;
            int32_t nameOffset = 0;
            ReadInt32(table, tableSize, at, &index);
            ReadInt32(table, tableSize, at + 4, &nameOffset);
            const char* name = TextAt(gameData, gameDataSize, nameOffset);
            if (index < 0 || index >= count || !name) continue;
            entry->names[static_cast<size_t>(index)] = CopyText(name);
        }
        for (auto& n : entry->names) entry->nameTable.push_back(n.get());
        entry->view = LocalVariableNames{entry->codeName.get(), count, entry->nameTable.data()};
        r.locals.push_back(std::move(entry));
    }
}

int32_t Code_Variable_GetLocalNameTableCount() { return static_cast<int32_t>(R().locals.size()); }

const LocalVariableNames* Code_Variable_GetLocalNames(int32_t index) {
    Registry& r = R();
    if (index < 0 || index >= static_cast<int32_t>(r.locals.size())) return nullptr;
    return &r.locals[static_cast<size_t>(index)]->view;
}

int32_t Code_Variable_GetGlobalNameCount() { return R().globalNames.used; }
int32_t Code_Variable_GetSlotNameCount() { return R().slotNames.used; }
int32_t Code_Variable_GetLegacyNameCount() { return static_cast<int32_t>(R().legacyNames.size()); }

std::vector<std::pair<int32_t, const char*>> Code_Variable_UserNames() {
    const Registry& r = R();
    std::vector<std::pair<int32_t, const char*>> names;
    const int32_t version = GameHeader_GetFormatVersion();
    if (version > 0 && version <= kLastLegacyFormatVersion) {
        for (size_t k = 0; k < r.legacyNames.size(); ++k)
            names.emplace_back(kFirstUserVariableId + static_cast<int32_t>(k), r.legacyNames[k].get());
        return names;
    }
    for (int32_t k = 0; k < r.slotNames.used; ++k)
        if (const char* name = r.slotNames.At(k)) names.emplace_back(kFirstUserVariableId + k, name);
    for (const auto& [slot, name] : r.farSlotNames) names.emplace_back(kFirstUserVariableId + slot, name);
    return names;
}

void Code_Variable_AddGlobalName(const char* name) {
    if (!name) return;
    Registry& r = R();
    const int32_t position = r.globalNames.used;
    r.globalNames.Store(position, r.Keep(name));
}
