// Fuzz target for the achievement queue's file.
//
// Each input is written as the queue's file in a private save area and loaded into an empty queue.
// The queue never holds more than its limit, and saving what was loaded and loading that again gives
// the same posts (the saved file is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/services/os_services.h"
#include "engine/services/platform_service_state.h"
#include "engine/storage/save_area.h"
#include "tests/fuzz/fuzz_save_area.h"

namespace {

std::string CacheFileName() {
    return std::string(Achievement_PlayerPrefix()) + "achievementcache.dat";
}

bool SamePosts(const std::vector<AchievementPost>& a, const std::vector<AchievementPost>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].value != b[i].value) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSaveArea_Make();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSaveArea_Reset();
    const std::string name = CacheFileName();
    if (!LoadSave_WriteSaveFile(name.c_str(), data, size)) return 0;

    AchievementCache_Reset();
    AchievementCache_Load();
    const std::vector<AchievementPost> loaded = AchievementCache_Posts();
    if (loaded.size() > static_cast<size_t>(kAchievementCacheLimit)) std::abort();
    for (const AchievementPost& post : loaded)
        if (post.name.find('\0') != std::string::npos) std::abort();

    if (!LoadSave_DeleteSaveFile(name.c_str()) && !loaded.empty()) std::abort();
    AchievementCache_Save();
    AchievementCache_Reset();
    AchievementCache_Load();
    if (!SamePosts(loaded, AchievementCache_Posts())) std::abort();
    AchievementCache_Reset();
    return 0;
}
