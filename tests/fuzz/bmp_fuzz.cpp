// Fuzz target for BMP streams: TBitmap::LoadFromStream, then the loaded bitmap read into CBitmap32
// both ways (24-bit reading and 32-bit copying) with background removal and edge smoothing, and
// written back out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/gpu/bitmap32.h"
#include "engine/storage/byte_stream.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imagefuzz::Silence();
    std::vector<uint8_t> bytes(data, data + size);
    CStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TBitmap bitmap;
    bitmap.LoadFromStream(&stream);
    CBitmap32 opaque, kept;
    opaque.InitFromTBitmap(bitmap, (size & 1) != 0, (size & 2) != 0);
    kept.InitFromStrip(bitmap, (size & 4) != 0, true, true);
    for (const CBitmap32* b : {&opaque, &kept}) {
        if (!b->IsValid() || b->GetWidth() == 0) continue;
        imagefuzz::Touch(reinterpret_cast<const uint8_t*>(b->GetPixelBlock().second), b->GetWidth(), b->GetHeight());
        (void)b->ToTBitmap();
        (void)b->GetOpaqueBounds();
    }
    return 0;
}
