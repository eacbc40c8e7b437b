// Fuzz target for PNG reading: the header reader, then the whole decode with halving by the global
// texture scale (taken from the input's length, 1 to 4), and the release of the reading context.
#include <cstddef>
#include <cstdint>

#include "engine/gpu/image_png.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imagefuzz::Silence();
    int32_t w = 0, h = 0;
    (void)PNG_ReadSize(data, size, &w, &h);
    Texture_SetGlobalScale(1 << (size % 3));
    const uint8_t* pixels = Texture_DecodePNG(data, size, &w, &h, (size & 4) != 0);
    if (pixels) imagefuzz::Touch(pixels, w, h);
    PNGReader_Free();
    return 0;
}
