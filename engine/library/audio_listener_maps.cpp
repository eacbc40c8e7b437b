/*
 * Copies the audio listener's state into new ds_maps for scripts, one with its vectors and one
 * with its identity; both functions accept index 0 alone.
 */
#include "engine/library/audio_listener_maps.h"

#include "engine/audio/audio_emitters.h"
#include "engine/library/ds_map.h"

int32_t Audio_ListenerGetData(int32_t index) {
    const CAudioListener* listener = Audio_GetListener();
    if (index != 0 || !listener) return -1;
    // Each row is a key, a number and a text; a null text marks a number entry.
    const DsMapPair pairs[] = {
        {"x", listener->x, nullptr},
        {"y", listener->y, nullptr},
        {"z", listener->z, nullptr},
        {"vx", listener->vx, nullptr},
        {"vy", listener->vy, nullptr},
        {"vz", listener->vz, nullptr},
        {"lookat_x", listener->lookAtX, nullptr},
        {"lookat_y", listener->lookAtY, nullptr},
        {"lookat_z", listener->lookAtZ, nullptr},
        {"up_x", listener->upX, nullptr},
        {"up_y", listener->upY, nullptr},
        {"up_z", listener->upZ, nullptr},
    };
    // The count follows the table, 12 rows here, unlike the literal 3 below.
    return DsMap_CreateFromPairs(static_cast<int32_t>(sizeof pairs / sizeof pairs[0]), pairs);
}

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    // Only index 0 gets here, so the mask is 1 << 0 = 1.
    const DsMapPair pairs[] = {
        {"name", 0.0, "default"},
        {"mask", static_cast<double>(1 << index), nullptr},
        {"index", static_cast<double>(index), nullptr},
    };
    return DsMap_CreateFromPairs(3, pairs);
}
