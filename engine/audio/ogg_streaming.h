// COggAudio: Ogg sounds decoded while they play.
//
// The engine's mixer sources are spread over channel pools: channel index c belongs to pool c mod P
// at slot c div P, and slot k of pool i plays on mixer source i + k x P of the source table. Each
// started pool runs an "OggThread" that, every 16 ms, takes the commands the main thread queued
// (play, loop, pause mark, stop, seek), starts, seeks and stops its channels and refills the two
// 16,384-byte buffers of each playing channel as the mixer finishes them.
//
// A sync group plays several Ogg sounds in lock-step through one mixer source: its "Ogg Sync Thread"
// decodes every member at the same position and mixes them, each with its own gain ramp, into one
// 16-bit stream.
//
// Threads: the main thread only writes commands, pending sounds and positions under the pool's or
// group's "OggMutex"; the worker takes them all at the start of a round. Active flags are cleared by
// the worker under the same mutex and read by the main thread under it. Worker errors are appended to
// the pool's or group's error text and printed by the next Tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/audio/ogg_channel.h"
#include "engine/base/mutex.h"
#include "engine/base/thread.h"

class AudioDebugCanvas;
struct CSoundAsset;

// Milliseconds between two rounds of a worker thread.
inline constexpr int32_t kOggRoundMilliseconds = 16;

struct COggChannelPool {
    COggChannelPool() = default;
    COggChannelPool(const COggChannelPool&) = delete;
    COggChannelPool& operator=(const COggChannelPool&) = delete;

    Mutex mutex{"OggMutex"};
    OggErrorText errors{&mutex};
    uint8_t stopRequest = 0;          // under mutex
    bool started = false;
    SOggChannel* channels = nullptr;
    int32_t channelCount = 0;
    int32_t firstIndex = 0;
    uint8_t* commandCopies = nullptr; // worker only
    Thread thread;
    std::atomic<uint8_t> running{0};
    bool threaded = false;            // false when rounds are driven by hand
};

struct COggSyncGroup {
    COggSyncGroup() = default;
    COggSyncGroup(const COggSyncGroup&) = delete;
    COggSyncGroup& operator=(const COggSyncGroup&) = delete;

    Mutex mutex{"OggMutex"};
    OggErrorText errors{&mutex};
    uint8_t exitRequest = 0;          // under mutex
    uint8_t stopRequest = 0;          // under mutex
    bool started = false;
    SOggChannel* channels = nullptr;
    int32_t capacity = 0;
    int32_t soundsAdded = 0;          // main thread
    int32_t index = 0;
    int64_t playedPosition = 0;       // samples per channel; under mutex
    int64_t decodePosition = 0;       // worker only
    int32_t underruns = 0;            // worker only
    // The worker's figures as of the end of its last round, with each member's (SOggChannel::
    // published): under mutex.
    int64_t publishedDecodePosition = 0;
    int32_t publishedUnderruns = 0;
    uint8_t* commandCopies = nullptr; // worker only
    Thread thread;
    std::atomic<uint8_t> running{0};
    bool threaded = false;
    // Commands, under mutex.
    uint8_t commandStop = 0;
    uint8_t commandPlay = 0;
    uint8_t commandPause = 0;
    uint8_t commandResume = 0;
    bool looping = false;
    bool playing = false;             // main thread
    uint8_t* mixAllocation = nullptr;
    int16_t* mix = nullptr;           // two halves of kOggHalfBytes, 128-byte aligned
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t currentHalf = 0;
    int32_t activeChannels = 0;       // worker only: 1 + the last channel with a sound
};

// What the audio tick needs from the voices and the stream table: given to COggAudio::Tick.
class OggTickHooks {
public:
    virtual ~OggTickHooks() = default;
    // The voice table's size; channel indices at or above it are not looked at.
    virtual int32_t VoiceCount() = 0;
    // True when the voice of that index is in use and plays an Ogg sound.
    virtual bool VoicePlaysOgg(int32_t index) = 0;
    // Releases the voice of that index (its stream has ended).
    virtual void ReleaseVoice(int32_t index) = 0;
    // The stream table: its size, the record of a slot (null when empty), and freeing a slot.
    virtual int32_t StreamCount() = 0;
    virtual CSoundAsset* Stream(int32_t slot) = 0;
    virtual void FreeStream(int32_t slot) = 0;
};

class COggAudio {
public:
    COggAudio() = default;
    ~COggAudio();
    COggAudio(const COggAudio&) = delete;
    COggAudio& operator=(const COggAudio&) = delete;

    // Pools := poolCount; streaming channels := sourceCount rounded down to a multiple of it. The
    // source table holds the mixer source names by index and must outlive the pools.
    void Init(int32_t poolCount, int32_t sourceCount, const uint32_t* sourceTable);
    // Stops every started pool and destroys every sync group; the pool count becomes 0.
    void Reset();

    // Queues a play of the sound on the channel (syncGroup -1) and answers the slot, or adds it to a
    // sync group and answers the group slot (0 for an empty or unknown group). -1 for a streamed
    // sound without a resolved path, and for a channel index outside the streaming channels.
    int32_t PlaySound(int32_t channelIndex, CSoundAsset* sound, bool loop, float seekSeconds, uint32_t listenerMask,
                      int32_t syncGroup);
    void Stop(int32_t channelIndex);
    void Pause(int32_t channelIndex);
    void Resume(int32_t channelIndex);
    void SetPosition(int32_t channelIndex, float seconds);
    SOggChannel* FindChannel(int32_t channelIndex, int32_t syncGroup);
    void ReadSoundInfo(CSoundAsset* sound);

    int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t slot);
    void StartSyncGroup(int32_t slot);
    void StopSyncGroup(int32_t slot);
    void PauseSyncGroup(int32_t slot);
    void ResumeSyncGroup(int32_t slot);
    bool SyncGroupIsPlaying(int32_t slot);
    double SyncGroupGetTrackPos(int32_t slot);
    void SetDebugSyncGroup(int32_t slot) { m_debugSyncGroup = slot; }
    // Main thread, while the debug sync group is not -1: its figures from (10, 100) downwards
    // (ogg_debug_dump.cpp).
    void DebugDump(AudioDebugCanvas& canvas);

    // Once per audio tick on the main thread: prints the workers' errors, releases the voices whose
    // channels ended, frees destroyed streams no channel plays, and removes failed sync groups.
    void Tick(OggTickHooks* hooks);

    int32_t PoolCount() const { return m_poolCount; }
    int32_t StreamingChannels() const { return m_streamingChannels; }
    COggChannelPool* Pool(int32_t i) { return i >= 0 && i < m_poolCount ? &m_pools[i] : nullptr; }
    COggSyncGroup* SyncGroup(int32_t slot);
    int32_t SyncGroupSlots() const { return static_cast<int32_t>(m_syncGroups.size()); }

    // Tests: when set, pools and sync groups start without their threads and their rounds are run by
    // RunPoolRound / RunSyncGroupRound (answering false once a stop was taken).
    void SetManualRounds(bool manual) { m_manualRounds = manual; }
    bool RunPoolRound(int32_t pool);
    bool RunSyncGroupRound(int32_t slot);

private:
    bool StartPool(int32_t pool);
    void StopPool(COggChannelPool* pool);
    bool EnsurePool(int32_t channelIndex, COggChannelPool** pool, SOggChannel** channel);
    bool StartSyncGroupThread(COggSyncGroup* group, int32_t slot);
    void StopSyncGroupThread(COggSyncGroup* group);

    COggChannelPool* m_pools = nullptr;
    int32_t m_poolCount = 0;
    int32_t m_streamingChannels = 0;
    int32_t m_sourceCount = 0;
    const uint32_t* m_sourceTable = nullptr;
    std::vector<COggSyncGroup*> m_syncGroups = std::vector<COggSyncGroup*>(8, nullptr);
    int32_t m_syncGroupsCreated = 0;  // counting those since destroyed: the dump's "Audio Sync Count"
    int32_t m_debugSyncGroup = -1;
    bool m_manualRounds = false;
};

// One round of a pool's worker; false once the stop request was taken (the pool's channels are then
// stopped). Exposed for the pool thread and tests.
bool COggChannelPool_Round(COggChannelPool* pool);
// One round of a sync group's worker; false once a stop or exit request was taken.
bool COggSyncGroup_Round(COggSyncGroup* group);
