// Fuzz target for the virtual-key section of options.ini.
//
// Each input is an options.ini text, read into a fresh virtual-key table as start-up reads it; the keys
// it makes are then touched for a few frames at points taken from the input, drawn as the overlay's
// triangles, and written to a saved-game section that must read back into the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/code/constants.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/input/virtual_keys.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/ini_file.h"

namespace {

bool SameRecord(const VirtualKey& a, const VirtualKey& b) {
    return a.flags == b.flags && a.index == b.index && a.x == b.x && a.y == b.y && a.right == b.right &&
           a.bottom == b.bottom && a.width == b.width && a.height == b.height && a.u == b.u && a.v == b.v &&
           a.key == b.key && a.button == b.button;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_constants = (Code_Constant_RegisterAll(), true);
    (void)s_constants;
    IO_ResetRecording();
    IO_ResetState();
    IO_Init();

    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.LoadFromString(text.c_str());
    IO_ReadOptions(ini);

    // Show every key that was made, then touch a few points for a frame each.
    for (int32_t i = 0; i < IO_VirtualKeyCount(); ++i)
        if (VirtualKey* key = IO_GetVirtualKey(i); key && key->flags != 0) key->flags |= kVirtualKeyShown;
    for (size_t t = 0; t + 4 <= size && t < 64; t += 4) {
        const int x = static_cast<int16_t>(data[t] | data[t + 1] << 8);
        const int y = static_cast<int16_t>(data[t + 2] | data[t + 3] << 8);
        IO_OnMouseMove(x, y);
        if (t % 8 == 0) IO_OnMouseDown(1, x, y);
        else IO_OnMouseUp(1, x, y);
        IO_SnapshotTouch();
        IO_Update();
    }
    float triangles[kVirtualKeyCount * 12];
    const VirtualKeyView view{640, 480, 1280, 960, 16, 8};
    if (IO_VirtualKeyTriangles(view, triangles, kVirtualKeyCount) > kVirtualKeyCount) std::abort();

    VirtualKey before[kVirtualKeyCount];
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) before[i] = *IO_GetVirtualKey(i);
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    InputTable_WriteSave(&buffer);
    if (buffer.position != kVirtualKeySaveBytes) std::abort();
    IO_ClearVirtualKeys();
    buffer.Seek(eBuffer_SeekStart, 0);
    if (!InputTable_ReadSave(&buffer)) std::abort();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i)
        if (!SameRecord(before[i], *IO_GetVirtualKey(i))) std::abort();

    IO_Shutdown();
    return 0;
}
