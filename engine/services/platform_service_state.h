// The platform-service family's own state: whether the platform's achievement service can be used,
// the queue of achievement and score posts waiting for that service (kept in a file in the save area),
// and the one-frame pause event raised when the game window loses activation to another program.
//
// The queue hands its head to the platform one post at a time and retries refused posts after a
// pause of 600 processed frames. The achievement service is never available on this platform, so the
// queue is only loaded at start-up and saved again at shutdown.
//
// Cache file ("<player prefix>achievementcache.dat" in the save area): the posts from head to tail,
// back to back, each {int32 kind, the name's bytes and a zero byte, 4 value bytes}, little-endian;
// kind 1 holds an int32, kinds 2 and 3 a float. An empty queue writes nothing (an old file stays).
//
// Main thread only; the platform answers a post under AchievementCache_Lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AchievementPost {
    int32_t kind = 0;
    std::string name;
    uint32_t value = 0; // the int32 or float's bytes
};

// Posts beyond this many are refused.
inline constexpr int32_t kAchievementCacheLimit = 2049;

void Achievements_SetAvailable(bool available);
bool Achievements_Available();

// Appends a post and saves the file; nothing when the queue already holds 2049 posts.
void AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
// Writes the file (nothing for an empty queue or without a player prefix; a failed write is ignored).
void AchievementCache_Save();
// Reads the file into an empty queue, record by record through AchievementCache_Add. Always false.
bool AchievementCache_Load();
// Empties the queue and the hand-over state (state 0, no current post, countdown 0).
void AchievementCache_Reset();
// One step of the hand-over: nothing while the service is unavailable or the queue is empty.
void AchievementCache_Process();
// The posts from head to tail, the hand-over state (0 idle, 1 waiting, 2 accepted, 3 refused, 4
// pausing) and the pause countdown.
std::vector<AchievementPost> AchievementCache_Posts();
int32_t AchievementCache_State();
int32_t AchievementCache_Countdown();
// The platform's answer on the post handed over: accepted (true) or refused.
void AchievementCache_Answer(bool accepted);

// Raises the pause event for the next frame (the window was deactivated in favour of another program).
void PauseEvent_Request();
// True during the frame after a request (os_is_paused).
bool PauseEvent_IsActive();
// Both pause flags clear.
void PauseEvent_Reset();

// Start-up of the family (the first step of its registration): the queue emptied and loaded from its
// file, then the platform's achievement start-up; the per-frame step joins the frame loop and the
// window's deactivation raises the pause event.
void PellarinFunctions_Init();
// The family's per-frame step, right after the input update: the platform's step, the queue's
// hand-over, then the pause event ("Pause event has been registered for this frame\n" when one was
// requested, "Pause event has been unregistered\n" the frame after, on the debug console).
void PellarinFunctions_Update();
// Shutdown: the frame loop and the window let go of the family, then the queue is saved and the
// platform's release hook runs.
void PellarinFunctions_Free();
