// The gpu_ built-ins: script code reads and changes the GPU state (engine/gpu/gpu_state.h) one setting
// at a time, saves and restores it on the state stack, or takes and gives the whole state as a ds_map.
// The matrix registrar adds them in version-2 mode, after the matrix stack built-ins.
//
// Setters leave -1 as their result; getters first set their default, then test the argument count.
// Wrong counts and malformed arrays raise runtime errors that name the built-in and change nothing;
// stages outside 0-7 are ignored (a getter keeps its default); an anisotropy outside 1-16 is only
// logged to the debug console. Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// Appends the 74 gpu_ built-ins to the built-in table: the setters, the getters, then gpu_push_state,
// gpu_pop_state, gpu_get_state and gpu_set_state.
void GpuStateBuiltins_Register();

// How gpu_get_state and gpu_set_state reach ds_maps, which live in the data-structure library above
// this layer; the library installs it at start-up. Without it gpu_get_state gives -1 and
// gpu_set_state finds no map.
struct GpuStateMapPair {
    const char* key;
    double value;
};
struct GpuStateMapAccess {
    // A new map of the pairs in order (made under the data-structure lock); its index.
    int32_t (*create)(int32_t count, const GpuStateMapPair* pairs);
    // Under the data-structure lock, calls visit with every entry of the map at index, in the map's
    // own order; false, with no call, when there is no such map.
    bool (*forEach)(int32_t index, void (*visit)(void* context, const RValue* key, const RValue* value),
                    void* context);
};
void GpuStateBuiltins_SetMapAccess(const GpuStateMapAccess& access);
