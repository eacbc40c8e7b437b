// The listener's data as new ds_maps: what audio_listener_get_data and audio_get_listener_info answer.
//
// Main thread only.
#pragma once

#include <cstdint>

// A new map {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y",
// "up_z"} of the listener's values; -1 unless the index is 0 and the listener exists.
int32_t Audio_ListenerGetData(int32_t index);
// A new map {"name": "default", "mask": 1 << index, "index": index}; -1 unless the index is 0.
int32_t Audio_GetListenerInfo(int32_t index);
