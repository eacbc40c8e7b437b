/*
 * Gives texture page entries integer handles that stop working once the entry is forgotten. A
 * handle combines a slot number with the slot's generation; Release raises the generation, so
 * older handles no longer match. slotOf leads from entry to slot, slots from handle to entry, and
 * both must change together.
 */
#include "engine/gpu/texture_handles.h"

#include <unordered_map>
#include <vector>

#include "engine/gpu/texture_pages.h"

namespace {

// Works as a mask only while the slot count is a power of two; the same holds for generations.
constexpr uint32_t kSlotMask = kTextureHandleSlots - 1;
constexpr uint32_t kGenerationMask = kTextureHandleGenerations - 1;

struct Slot {
    const TexturePageEntry* entry = nullptr;
    uint32_t generation = 0;
};

struct HandleTable {
    std::vector<Slot> slots;
    std::vector<uint32_t> free; // slots to hand out again, most recently freed last
    std::unordered_map<const TexturePageEntry*, uint32_t> slotOf;
};

HandleTable& H() {
    // Never destroyed, so calls during static destruction still find it.
    static auto* table = new HandleTable();
    return *table;
}

// Generation 3 in slot 5 gives the base + (3 << kTextureHandleSlotBits) + 5.
int32_t HandleOf(uint32_t slot, uint32_t generation) {
    return static_cast<int32_t>(kTextureHandleBase + (int64_t{generation} << kTextureHandleSlotBits) + slot);
}

// Leaves slotOf to the caller, which lets TextureHandle_ForgetAll call it while iterating over
// that map.
void Release(HandleTable& h, uint32_t slot) {
    Slot& s = h.slots[slot];
    s.entry = nullptr;
    // The last generation retires the slot: its handles are never handed out again.
    if (++s.generation < kTextureHandleGenerations) h.free.push_back(slot);
}

} // namespace

// Repeated calls give the same handle until the entry is forgotten. Entries are known by address,
// so forget one before its memory is reused. Returns -1 for null or when no slot is left.
int32_t TextureHandle_Of(const TexturePageEntry* entry) {
    if (entry == nullptr) return -1;
    HandleTable& h = H();
    if (auto it = h.slotOf.find(entry); it != h.slotOf.end())
        return HandleOf(it->second, h.slots[it->second].generation);
    uint32_t slot;
    if (!h.free.empty()) {
        slot = h.free.back();
        h.free.pop_back();
    } else if (h.slots.size() < kTextureHandleSlots) {
        slot = static_cast<uint32_t>(h.slots.size());
        h.slots.emplace_back();
    } else {
        return -1;
    }
    h.slots[slot].entry = entry;
    h.slotOf.emplace(entry, slot);
    return HandleOf(slot, h.slots[slot].generation);
}

const TexturePageEntry* TextureHandle_Find(int64_t value) {
    if (value < kTextureHandleBase || value >= 2 * kTextureHandleBase) return nullptr;
    const auto bits = static_cast<uint32_t>(value - kTextureHandleBase);
    const uint32_t slot = bits & kSlotMask;
    const uint32_t generation = (bits >> kTextureHandleSlotBits) & kGenerationMask;
    const HandleTable& h = H();
    if (slot >= h.slots.size()) return nullptr;
    const Slot& s = h.slots[slot];
    return s.entry != nullptr && s.generation == generation ? s.entry : nullptr;
}

void TextureHandle_Forget(const TexturePageEntry* entry) {
    HandleTable& h = H();
    auto it = h.slotOf.find(entry);
    if (it == h.slotOf.end()) return;
    // Copied first, as erasing invalidates the iterator.
    const uint32_t slot = it->second;
    h.slotOf.erase(it);
    Release(h, slot);
}

// Slots and their generations stay, so handles from before remain dead.
void TextureHandle_ForgetAll() {
    HandleTable& h = H();
    for (const auto& [entry, slot] : h.slotOf) Release(h, slot);
    h.slotOf.clear();
}

int32_t TextureHandle_Count() { return static_cast<int32_t>(H().slotOf.size()); }

GRTexture* Texture_FromScriptValue(int64_t value) {
    if (value >= 0 && value < TexturePageTable_Count()) return Texture_GetGRTexture(static_cast<int>(value));
    // The test above took 0 to count - 1, so only negatives end here; larger values are tried as
    // handles.
    if (value < TexturePageTable_Count()) return nullptr; // -1 and every other negative value
    const TexturePageEntry* entry = TextureHandle_Find(value);
    return entry != nullptr ? Texture_GetGRTexture(entry->texture) : nullptr;
}
