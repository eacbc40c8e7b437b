// Fuzz target for GIF decoding from memory.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/gpu/image_gif.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imagefuzz::Silence();
    int32_t w = 0, h = 0;
    uint8_t* pixels = GIF_DecodeFromMemory(data, size, &w, &h);
    // A refused input leaves pixels null, so only a decoded image has its size and rows checked;
    // the free is reached either way.
    if (pixels) imagefuzz::Touch(pixels, w, h);
    MemoryManager_Free(pixels);
    return 0;
}
