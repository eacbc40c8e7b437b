#include "engine/input/virtual_keys.h"

namespace {

struct VirtualKeyTable {
    VirtualKey keys[kVirtualKeyCount];
    VirtualKeyTable() {
        for (int32_t i = 0; i < kVirtualKeyCount; ++i)
            keys[i].index = static_cast<int16_t>(i);
    }
};

VirtualKeyTable g_Table;

} // namespace

int32_t IO_VirtualKeyCount() {
    return kVirtualKeyCount;
}

VirtualKey* IO_AddVirtualKey() {
    for (VirtualKey& key : g_Table.keys)
        if (key.flags == 0) return &key;
    return nullptr;
}

VirtualKey* IO_GetVirtualKey(int32_t slot) {
    return slot >= 0 && slot < kVirtualKeyCount ? &g_Table.keys[slot] : nullptr;
}

void IO_DeleteVirtualKey(int32_t slot) {
    if (VirtualKey* key = IO_GetVirtualKey(slot)) key->flags = 0;
}

void IO_ClearVirtualKeys() {
    for (VirtualKey& key : g_Table.keys)
        key.flags = 0;
}
