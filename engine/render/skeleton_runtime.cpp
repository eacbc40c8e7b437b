#include "engine/render/skeleton_runtime.h"

namespace {

class UnavailableRuntime final : public SkeletonRuntime {
public:
    std::unique_ptr<SkeletonModel> Load(const char*, size_t, const char*, size_t, const char*,
                                        const std::vector<SkeletonPageImage>&, std::string* error) override {
        if (error) *error = "skeleton animation is not available";
        return nullptr;
    }
};

UnavailableRuntime s_unavailable;
SkeletonRuntime* s_runtime = &s_unavailable;

} // namespace

SkeletonRuntime& SkeletonRuntime_Get() { return *s_runtime; }
void SkeletonRuntime_Set(SkeletonRuntime* runtime) { s_runtime = runtime ? runtime : &s_unavailable; }
