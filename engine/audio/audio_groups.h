// Audio groups: the groups named by the game data file's "AGRP" chunk. Group 0 is the default group:
// its audio data is the game data file's AUDO chunk, it counts as loaded and never loads or unloads.
// Every other group keeps its audio data in "audiogroup%d.dat" in the program folder, read whole on
// request and prepared on the group's loader thread.
//
//   AGRP body: u32 count, count entry offsets; an entry is one u32 offset of the group's name.
//   Group file: bytes 8-11 the tag "AUDO", bytes 12-15 the AUDO body length (non-zero), the AUDO body
//   from byte 16; its offsets count from the start of the file, and must lie inside it.
//
// States: 0 unloaded -> 1 loading (CAudioGroup_LoadFile) -> 2 loaded (the first frame after the loader
// thread ended; an asynchronous event of kind 72 {"type": "audiogroup_load", "group_id": g}) ->
// 3 unloading (AudioGroup_Unload) -> 0 (the first frame in which no voice of the group is active).
//
// Main thread, except the loader thread, which prepares its group's sounds; it shares only the group's
// prepared count and percent (under the thread's lock) with the main thread, which changes the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Thread;
struct CSoundAsset;

enum AudioGroupState : int32_t {
    kAudioGroupUnloaded = 0,
    kAudioGroupLoading = 1,
    kAudioGroupLoaded = 2,
    kAudioGroupUnloading = 3,
};

struct CAudioGroup {
    int32_t state = kAudioGroupUnloaded;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t itemCount = 0;
    int32_t preparedCount = 0;
    int32_t percent = 0;            // 0..100, under the loader thread's lock
    uint8_t* fileImage = nullptr;   // owned; the whole group file while loading or loaded
    size_t fileSize = 0;
    char* name = nullptr;           // owned
    Thread* loaderThread = nullptr; // made on first load
    CSoundAsset** items = nullptr;  // owned array of soundCount entries

    // Replaces the name with a copy of the text.
    void SetName(const char* text);
    // One more sound prepared: the prepared count and the percent.
    void StepProgress();
};

// AGRP: makes the group table with count empty groups and names them ("AudioGroup_Load()\n"). False,
// with a message in `error` (when given), for an offset or name outside the image.
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize,
                     std::string* error);

// Counts the sounds of each group and fills each group's item list in table order (once).
void AudioGroup_BuildItemLists();

// The group record, or null for an index outside the table.
CAudioGroup* AudioGroup_Get(int32_t group);
int32_t AudioGroup_Count();
bool AudioGroup_HasGroups();
// The state text of the log: "Unloaded", "Loading...", "Loaded", "Unloading...".
const char* AudioGroup_StateName(int32_t state);

bool AudioGroup_IsLoaded(int32_t group);
// Reads the group's file and starts its loader thread (audio_group_load). False for group 0, a group
// outside the table or without sounds, a group not in state 0, a missing file ("Failed to load %s\n")
// or a damaged one ("Format error loading %s\n").
bool CAudioGroup_LoadFile(int32_t group);
// A loaded group starts unloading: its voices get a deferred stop. False for anything else.
bool AudioGroup_Unload(int32_t group);
// 0..100.
double AudioGroup_GetProgress(int32_t group);
// The group's name; "<undefined>" for an index without a group.
const char* AudioGroup_GetName(int32_t group);
// Once per frame: finishes loads whose thread ended and unloads whose voices have all ended.
void AudioGroup_PostLoaded();
// Sets the gain of every sound of the group.
void Audio_GroupSetGain(int32_t group, float gain, int32_t timeMs);
// No active voice plays a sound of the group.
bool AudioGroup_IsIdle(int32_t group);

// Shutdown and tests: joins every loader thread and frees every group.
void AudioGroup_FreeAll();
