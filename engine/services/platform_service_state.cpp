/*
 * Feeds achievement posts to the platform one at a time, and saves a non-empty queue after a post
 * is added, removed or moved to the tail. PellarinFunctions_Init loads the queue and joins
 * PellarinFunctions_Update to the frame loop, which drives a small state machine: idle hands over
 * the head, waiting does nothing until AchievementCache_Answer comes, and the answer either
 * removes the head or sends it to the tail before a pause. The same frame step turns a window
 * deactivation into a pause flag that lasts until the next step.
 */
#include "engine/services/platform_service_state.h"

#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/mutex.h"
#include "engine/platform/window_messages.h"
#include "engine/services/os_services.h"
#include "engine/services/unavailable_services.h"
#include "engine/storage/save_area.h"
#include "engine/world/frame_loop.h"

namespace {

constexpr int32_t kRetryPause = 600;
constexpr const char* kCacheFileName = "achievementcache.dat";

struct AchievementCache {
    std::vector<AchievementPost> posts; // head first
    bool handedOver = false;            // the head is the post handed to the platform
    int32_t state = 0;
    int32_t countdown = 0;
    bool available = false;
};

AchievementCache g_Cache;
Mutex g_CacheLock("comsachievementcache");

bool g_PauseRequested = false;
bool g_PauseActive = false;

// A null prefix gives an empty name, which makes both the save and the load do nothing. A prefix
// "p1_" gives "p1_achievementcache.dat".
std::string CacheFileName() {
    const char* prefix = Achievement_PlayerPrefix();
    if (prefix == nullptr) return {};
    return std::string(prefix) + kCacheFileName;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
// overflow a signed int. Bytes 01 02 00 00 read as 0x201, or 513.
uint32_t GetU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void RemoveHead() {
    if (g_Cache.posts.empty()) return;
    g_Cache.posts.erase(g_Cache.posts.begin());
    g_Cache.handedOver = false;
    AchievementCache_Save();
}

// Needs a non-empty queue. State 1 is set before the platform is called because
// AchievementCache_Answer ignores an answer in any other state. A kind outside 1 to 3 is dropped
// without being posted, and the pause of state 4 follows; the head reference is dead once
// RemoveHead has erased the post.
void HandOverHead() {
    const AchievementPost& head = g_Cache.posts.front();
    g_Cache.handedOver = true;
    g_Cache.state = 1;
    if (head.kind == 1 || head.kind == 2 || head.kind == 3) {
        Achievement_PlatformPost();
        return;
    }
    RemoveHead();
    g_Cache.countdown = kRetryPause;
    g_Cache.state = 4;
}

} // namespace

void Achievements_SetAvailable(bool available) {
    g_Cache.available = available;
}

bool Achievements_Available() {
    return g_Cache.available;
}

void AchievementCache_Add(int32_t kind, const char* name, uint32_t value) {
    if (static_cast<int32_t>(g_Cache.posts.size()) >= kAchievementCacheLimit) return;
    g_Cache.posts.push_back(AchievementPost{kind, name ? name : "", value});
    AchievementCache_Save();
}

void AchievementCache_Save() {
    const std::string fileName = CacheFileName();
    if (fileName.empty() || g_Cache.posts.empty()) return;
    std::vector<uint8_t> block;
    // Kind 1, name "ab" and value 5 become 01 00 00 00, 61 62, 00, 05 00 00 00: 11 bytes, the
    // name's length plus 9, which is the step the loader takes. A name comes from a C string, so
    // its first zero byte is its end.
    for (const AchievementPost& post : g_Cache.posts) {
        PutU32(block, static_cast<uint32_t>(post.kind));
        block.insert(block.end(), post.name.begin(), post.name.end());
        block.push_back(0);
        PutU32(block, post.value);
    }
    LoadSave_WriteSaveFile(fileName.c_str(), block.data(), block.size());
}

bool AchievementCache_Load() {
    const std::string fileName = CacheFileName();
    if (!g_Cache.posts.empty() || fileName.empty()) return false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(fileName.c_str(), &size);
    if (data == nullptr) return false;
    // A record must fit whole: a damaged last record that runs past the end is dropped.
    int32_t offset = 0;
    // Requires the four kind bytes and at least one more, so the search for the name's end has a
    // byte to look at.
    while (offset + 4 < size) {
        const int32_t nameStart = offset + 4;
        const void* zero = std::memchr(data + nameStart, 0, static_cast<size_t>(size - nameStart));
        if (zero == nullptr) break;
        const int32_t nameLength =
            static_cast<int32_t>(static_cast<const uint8_t*>(zero) - (data + nameStart));
        if (nameStart + nameLength + 1 + 4 > size) break;
        const std::string name(reinterpret_cast<const char*>(data + nameStart),
                               static_cast<size_t>(nameLength));
        AchievementCache_Add(static_cast<int32_t>(GetU32(data + offset)), name.c_str(),
                             GetU32(data + nameStart + nameLength + 1));
        offset += nameLength + 9;
    }
    MemoryManager_Free(data);
    return false;
}

void AchievementCache_Reset() {
    g_Cache.posts.clear();
    g_Cache.handedOver = false;
    g_Cache.state = 0;
    g_Cache.countdown = 0;
}

void AchievementCache_Process() {
    if (!g_Cache.available || g_Cache.posts.empty()) return;
    MutexLock lock(g_CacheLock);
    switch (g_Cache.state) {
    case 0:
        HandOverHead();
        break;
    case 2:
        if (g_Cache.handedOver) RemoveHead();
        g_Cache.state = 0;
        break;
    // The refused post goes to the tail so that it can't block the others: A, B, C becomes B, C,
    // A.
    case 3:
        g_Cache.countdown = kRetryPause;
        g_Cache.state = 4;
        if (g_Cache.handedOver) {
            AchievementPost post = std::move(g_Cache.posts.front());
            g_Cache.posts.erase(g_Cache.posts.begin());
            g_Cache.posts.push_back(std::move(post));
            g_Cache.handedOver = false;
            AchievementCache_Save();
        }
        break;
    // The pause counts down only in steps that find the service available and the queue filled.
    // From 600 it takes 600 steps to reach 0, one more to return to state 0, and the step after
    // that hands over the next head.
    case 4:
        if (g_Cache.countdown > 0)
            --g_Cache.countdown;
        else
            g_Cache.state = 0;
        break;
    default:
        break;
    }
}

std::vector<AchievementPost> AchievementCache_Posts() {
    return g_Cache.posts;
}

int32_t AchievementCache_State() {
    return g_Cache.state;
}

int32_t AchievementCache_Countdown() {
    return g_Cache.countdown;
}

void AchievementCache_Answer(bool accepted) {
    MutexLock lock(g_CacheLock);
    // An answer that comes late or twice finds another state and is dropped.
    if (g_Cache.state == 1) g_Cache.state = accepted ? 2 : 3;
}

void PauseEvent_Request() {
    g_PauseRequested = true;
}

bool PauseEvent_IsActive() {
    return g_PauseActive;
}

void PauseEvent_Reset() {
    g_PauseRequested = false;
    g_PauseActive = false;
}

// The reset must come first, since the load refuses a queue that already holds posts.
void PellarinFunctions_Init() {
    AchievementCache_Reset();
    AchievementCache_Load();
    Achievement_PlatformInit();
    Run_SetPlatformServicesStep(PellarinFunctions_Update);
    Window_SetDeactivationHandler(PauseEvent_Request);
}

void PellarinFunctions_Update() {
    Achievement_PlatformStep();
    AchievementCache_Process();
    // A request made while the flag is still up keeps it up for another frame, because the
    // clearing branch runs only in a step without a request.
    if (g_PauseRequested) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        g_PauseActive = true;
        g_PauseRequested = false;
    } else if (g_PauseActive) {
        DebugConsole->Output("Pause event has been unregistered\n");
        g_PauseActive = false;
    }
}

void PellarinFunctions_Free() {
    Run_SetPlatformServicesStep(nullptr);
    Window_SetDeactivationHandler(nullptr);
    AchievementCache_Save();
    Achievement_PlatformRelease();
}
