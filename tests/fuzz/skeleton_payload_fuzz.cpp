// Fuzz target for the skeleton payload reader of sprite records.
//
// Each input is read as a payload twice, from a heap copy of exactly its size (so any read or
// descramble past the end is caught): once with the program's own runtime, which refuses every
// payload, and once with a runtime that accepts whatever texts and page images it is handed and checks
// that each lies inside the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/skeleton.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

bool Inside(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return n == 0 || (b >= g_begin && b <= g_end && static_cast<size_t>(g_end - b) >= n);
}

class CheckingRuntime final : public SkeletonRuntime {
public:
    std::unique_ptr<SkeletonModel> Load(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength,
                                        const char*, const std::vector<SkeletonPageImage>& pages,
                                        std::string*) override {
        if (!Inside(json, jsonLength) || !Inside(atlas, atlasLength)) std::abort();
        for (const SkeletonPageImage& page : pages)
            if (!Inside(page.data, page.length)) std::abort();
        return nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingRuntime checking;
    for (SkeletonRuntime* runtime : {static_cast<SkeletonRuntime*>(nullptr), static_cast<SkeletonRuntime*>(&checking)}) {
        SkeletonRuntime_Set(runtime);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
        if (size) std::memcpy(copy.get(), data, size);
        g_begin = copy.get();
        g_end = copy.get() + size;
        CSkeletonSprite sprite;
        std::string error;
        if (sprite.LoadFromPayload(copy.get(), size, &error) || error.empty()) std::abort();
    }
    SkeletonRuntime_Set(nullptr);
    return 0;
}
