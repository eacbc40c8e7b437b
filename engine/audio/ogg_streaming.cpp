/*
 * Streams Ogg sounds through OpenAL by decoding them half a block at a time, either one source for
 * each channel in a pool or many channels mixed into one source in a sync group. Calls such as
 * PlaySound and Stop leave commands in the channel or group under its mutex; a round takes them in
 * one locked step, then opens, seeks, decodes and refills. Rounds run on a worker thread, or
 * through RunPoolRound and RunSyncGroupRound in manual mode. Tick prints the collected errors,
 * releases finished voices and destroys failed groups. Pools start at first use, after Init.
 */
#include "engine/audio/ogg_streaming.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/ogg_decode.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/platform/timing.h"

namespace {

// Two halves, one for each of the two buffers. Halves switch at each fill and buffers come back in
// the order they were queued, so a buffer keeps the same half and the one still queued is not
// overwritten.
constexpr int32_t kBlockBytes = 2 * kOggHalfBytes;
constexpr float kAudibleGain = 0.01f;

// Reads the mixing library's error word; a set error is printed with the label and answered.
int32_t CheckALError(const char* label) {
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    return error;
}

// Takes the lock for this single write and is called without it. Tick reads active under the same
// mutex to decide whether a voice can be released.
void SetActive(Mutex& mutex, SOggChannel* channel, uint8_t value) {
    MutexLock lock(mutex);
    channel->active = value;
}

// Generates the channel's two buffers and allocates its sample block; false on failure.
bool CreateChannel(SOggChannel* channel) {
    CheckALError("SOggChannel before alGenBuffers");
    alGenBuffers(2, channel->buffers);
    if (CheckALError("SOggChannel alGenBuffers") != AL_NO_ERROR) return false;
    channel->buffersGenerated = true;
    channel->block = static_cast<uint8_t*>(MemoryManager_Alloc(kBlockBytes, __FILE__, __LINE__, true));
    return channel->block != nullptr;
}

// Copes with a partly created channel, since each resource is tested first. OpenAL refuses to
// delete buffers that are still queued, so a channel that has played must go through FinishChannel
// before this.
void DestroyChannel(SOggChannel* channel) {
    Ogg_CloseDecoder(channel);
    if (channel->buffersGenerated) alDeleteBuffers(2, channel->buffers);
    channel->buffersGenerated = false;
    if (channel->block != nullptr) MemoryManager_Free(channel->block);
    channel->block = nullptr;
}

// Opens the channel's decoder on its sound (file or memory); failures go to the error text.
bool OpenChannelStream(SOggChannel* channel, OggErrorText* errors) {
    CSoundAsset* sound = channel->sound;
    if (sound == nullptr) return false;
    if (sound->streamed) {
        // Ogg_ReadSoundInfo fills in resolvedPath; a streamed sound that never got one fails here
        // without any error text.
        if (sound->resolvedPath == nullptr) return false;
        return Ogg_OpenFile(sound->resolvedPath, channel, errors);
    }
    const int result = Ogg_OpenMemory(channel);
    if (result != 0) {
        errors->Append("ov_open_callbacks error %d\n", result);
        return false;
    }
    return true;
}

// Reads up to one half from the decoder into the channel's current half, wrapping to the start of the
// stream when looping. Answers the bytes read, or -1 after a read error. Switches the half.
int32_t ReadHalf(SOggChannel* channel, bool loop, OggErrorText* errors) {
    // ov_read hands out small pieces, so the loop gathers them until the half is full. When a
    // looping stream has 1000 bytes left, the half receives those 1000 and continues from the
    // start of the stream.
    char* half = reinterpret_cast<char*>(channel->block + channel->currentHalf * kOggHalfBytes);
    int32_t got = 0;
    bool wrappedSinceData = false;
    while (got < kOggHalfBytes) {
        int bitstream = 0;
        const long read = ov_read(&channel->decoder, half + got, kOggHalfBytes - got, &bitstream);
        if (read == 0) {
            // A stream that gives nothing right after wrapping would wrap for ever.
            if (!loop || wrappedSinceData) break;
            const int result = ov_raw_seek(&channel->decoder, 0);
            if (result != 0) {
                errors->Append("ov_raw_seek error %d\n", result);
                break;
            }
            wrappedSinceData = true;
            continue;
        }
        if (read < 0) {
            errors->Append("ov_read error: %ld\n", read);
            // Bytes already gathered are given up, but the half still switches, so that halves and
            // buffers stay paired.
            channel->currentHalf ^= 1;
            return -1;
        }
        wrappedSinceData = false;
        got += static_cast<int32_t>(read);
    }
    channel->currentHalf ^= 1;
    return got;
}

// Fills one of the channel's buffers from the decoder; answers the bytes given to the buffer.
int32_t FillBuffer(SOggChannel* channel, uint32_t buffer, bool loop, OggErrorText* errors) {
    const int32_t half = channel->currentHalf;
    const int32_t got = ReadHalf(channel, loop, errors);
    // Both an ended stream and a read error come out as 0, which callers take as the end of the
    // data; the buffer is left as it was.
    if (got <= 0) return 0;
    const int32_t format = channel->info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, channel->block + half * kOggHalfBytes, got, static_cast<int32_t>(channel->info->rate));
    return got;
}

// OpenAL gives back only processed buffers, and stopping a source marks its whole queue processed,
// so alSourceStop has to come first.
void UnqueueAll(uint32_t source) {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
    }
}

// An idle channel returns at once, so repeated calls do nothing. active is not touched here: a
// restart needs it to stay 1, and the other callers clear it themselves.
void FinishChannel(SOggChannel* channel) {
    if (channel->state == kOggStateIdle) return;
    alSourceStop(channel->source);
    UnqueueAll(channel->source);
    Ogg_CloseDecoder(channel);
    channel->state = kOggStateIdle;
    channel->buffersPlayed = 0;
}

// Fills both buffers from half 0 and queues them; false (channel finished) when the first got nothing.
bool PrimeBuffers(COggChannelPool* pool, SOggChannel* channel, bool loop) {
    // Ties buffers[0] to half 0 and buffers[1] to half 1. The source's queue must be empty at this
    // point.
    channel->currentHalf = 0;
    if (FillBuffer(channel, channel->buffers[0], loop, &pool->errors) == 0) {
        FinishChannel(channel);
        SetActive(pool->mutex, channel, 0);
        return false;
    }
    const int32_t second = FillBuffer(channel, channel->buffers[1], loop, &pool->errors);
    alSourceQueueBuffers(channel->source, second > 0 ? 2 : 1, channel->buffers);
    // The whole stream fits in the first buffer: the mixer stops the source at its end without
    // counting it processed, so the channel must already know its data has ended.
    if (second == 0) channel->state = kOggStateAtEnd;
    return true;
}

void StartChannel(COggChannelPool* pool, SOggChannel* channel, bool loop, int32_t seekMilliseconds) {
    if (!OpenChannelStream(channel, &pool->errors)) {
        SetActive(pool->mutex, channel, 0);
        return;
    }
    // Set before PrimeBuffers, which may replace it with kOggStateAtEnd, and whose FinishChannel
    // call would do nothing on an idle channel.
    channel->state = loop ? kOggStateLooping : kOggStatePlaying;
    channel->buffersPlayed = 0;
    // A source still holding a single static buffer would refuse a queue, so it is emptied first.
    alSourcei(channel->source, AL_BUFFER, 0);
    int32_t error = alGetError();
    if (error != AL_NO_ERROR) pool->errors.Append("AL Error %x detaching buffer", error);
    // Looping is done in ReadHalf by rewinding the decoder. With source looping on, OpenAL would
    // repeat the queue and report no buffer as processed, so nothing would be refilled.
    alSourcei(channel->source, AL_LOOPING, 0);
    error = alGetError();
    if (error != AL_NO_ERROR) pool->errors.Append("AL Error %x set looping to false", error);
    if (seekMilliseconds > 0) ov_time_seek(&channel->decoder, seekMilliseconds);
    if (!PrimeBuffers(pool, channel, loop)) return;
    alSetPlayListenerMask(channel->listenerMask);
    alSourcePlay(channel->source);
}

// Throws away what is queued and fills again from the new position, keeping the decoder open. The
// source state is read before the stop, which would otherwise hide that it was paused.
void SeekChannel(COggChannelPool* pool, SOggChannel* channel, int32_t milliseconds) {
    if (channel->state == kOggStateIdle) return;
    int32_t state = 0;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    alSourceStop(channel->source);
    UnqueueAll(channel->source);
    channel->buffersPlayed = 0;
    ov_time_seek(&channel->decoder, milliseconds);
    if (!PrimeBuffers(pool, channel, channel->state == kOggStateLooping)) return;
    alSourcePlay(channel->source);
    alSourcef(channel->source, AL_SAMPLE_OFFSET, 0.0f);
    // The source is played and then paused again, since pausing has no effect on a stopped source.
    if (state == AL_PAUSED) alSourcePause(channel->source);
}

// Swaps played buffers for fresh ones, then checks whether the source has stopped. A stop with
// data still to come means the refill was late, and playback resumes; a stop at kOggStateAtEnd
// means the last buffer has played out.
void RefillChannel(COggChannelPool* pool, SOggChannel* channel, bool loop) {
    int32_t processed = 0;
    alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t buffer = 0;
        alSourceUnqueueBuffers(channel->source, 1, &buffer);
        channel->buffersPlayed += 1;
        if (FillBuffer(channel, buffer, loop, &pool->errors) == 0) {
            // Not finished yet: the other buffer may still be playing. This one stays out of the
            // queue, so the source stops by itself after the rest.
            channel->state = kOggStateAtEnd;
        } else {
            alSourceQueueBuffers(channel->source, 1, &buffer);
        }
    }
    int32_t state = 0;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        if (channel->state == kOggStateAtEnd) {
            FinishChannel(channel);
            SetActive(pool->mutex, channel, 0);
        } else {
            alSourcePlay(channel->source);  // the mixer ran dry
        }
    }
}

// Keeps a steady pace by taking the time a round took off the sleep: a Timing_Time difference of
// 3500 makes elapsed 3, and the sleep 3 ms shorter.
uint32_t PoolThreadMain(Thread* thread) {
    COggChannelPool* pool = static_cast<COggChannelPool*>(thread->argument);
    for (;;) {
        const int64_t t0 = Timing_Time();
        if (!COggChannelPool_Round(pool)) break;
        const int64_t elapsed = static_cast<int64_t>(static_cast<double>(Timing_Time() - t0) * 0.001);
        // The sign is tested before the cast; a round longer than its period would otherwise
        // become an enormous unsigned sleep.
        if (kOggRoundMilliseconds - elapsed > 0) Thread_Sleep(static_cast<uint32_t>(kOggRoundMilliseconds - elapsed));
    }
    pool->running.store(0);
    return 0;
}

uint32_t SyncThreadMain(Thread* thread) {
    COggSyncGroup* group = static_cast<COggSyncGroup*>(thread->argument);
    for (;;) {
        const int64_t t0 = Timing_Time();
        if (!COggSyncGroup_Round(group)) break;
        const int64_t elapsed = static_cast<int64_t>(static_cast<double>(Timing_Time() - t0) * 0.001);
        if (kOggRoundMilliseconds - elapsed > 0) Thread_Sleep(static_cast<uint32_t>(kOggRoundMilliseconds - elapsed));
    }
    group->running.store(0);
    return 0;
}

// Takes the queued commands of every channel under the owner's mutex.
void TakeChannelCommands(SOggChannel* channels, int32_t count, uint8_t* copies) {
    // Clearing the commands as they are copied makes each one act once. Callers write pendingSound
    // and seekSeconds, while the round works from sound and seekMilliseconds, which change only
    // here; 1.5 seconds become 1500.
    for (int32_t k = 0; k < count; ++k) {
        SOggChannel& channel = channels[k];
        copies[k] = channel.commands;
        channel.commands = 0;
        channel.sound = channel.pendingSound;
        channel.seekMilliseconds = static_cast<int32_t>(channel.seekSeconds * 1000.0f);
    }
}

// Called with the owner's mutex held. Commands are assigned, not added, so the newest play
// replaces a play, stop or seek that no round has taken yet.
void QueueChannelPlay(SOggChannel* channel, CSoundAsset* sound, bool loop, float seekSeconds, uint32_t listenerMask) {
    uint8_t commands = loop ? kOggCommandPlay | kOggCommandLoop : kOggCommandPlay;
    if (seekSeconds > 0.0f) commands |= kOggCommandSeek;
    else seekSeconds = 0.0f;
    channel->commands = commands;
    channel->seekSeconds = seekSeconds;
    channel->pendingSound = sound;
    channel->listenerMask = listenerMask;
    // Set at once, not when the round starts the sound; otherwise Tick could release the voice in
    // between.
    channel->active = 1;
    channel->buffersPlayed = 0;
}

void LabelBuffers(SOggChannel* channel, CSoundAsset* sound) {
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    alBufferName(channel->buffers[0], name);
    alBufferName(channel->buffers[1], name);
}

}  // namespace

// ---- Pools ------------------------------------------------------------------------------------------

bool COggChannelPool_Round(COggChannelPool* pool) {
    // Takes the commands first, then serves each channel: stop or restart, seek, refill. Streams
    // are opened and decoded without the lock, so callers do not wait for that work.
    bool stop;
    {
        MutexLock lock(pool->mutex);
        stop = pool->stopRequest != 0;
        TakeChannelCommands(pool->channels, pool->channelCount, pool->commandCopies);
    }
    // The final round: sources are stopped and unqueued here, so StopPool can delete buffers and
    // channels once this has returned.
    if (stop) {
        MutexLock lock(pool->mutex);
        for (int32_t k = 0; k < pool->channelCount; ++k) {
            SOggChannel* channel = &pool->channels[k];
            FinishChannel(channel);
            channel->active = 0;
        }
        return false;
    }
    for (int32_t k = 0; k < pool->channelCount; ++k) {
        SOggChannel* channel = &pool->channels[k];
        const uint8_t commands = pool->commandCopies[k];
        if (commands == 0 && channel->state == kOggStateIdle) continue;
        const bool play = (commands & kOggCommandPlay) != 0;
        if (play || commands == kOggCommandStop) {
            // A play first ends whatever the channel was doing. active is cleared only for a stop,
            // as PlaySound has already set it for the new sound.
            FinishChannel(channel);
            if (!play) SetActive(pool->mutex, channel, 0);
        }
        if (play) {
            StartChannel(pool, channel, (commands & kOggCommandLoop) != 0,
                         (commands & kOggCommandSeek) != 0 ? channel->seekMilliseconds : 0);
        } else if ((commands & kOggCommandSeek) != 0) {
            SeekChannel(pool, channel, channel->seekMilliseconds);
        }
        // The state is read again because the steps above may have ended the channel. At
        // kOggStateAtEnd loop is false, so a finished stream is not rewound.
        if (channel->state != kOggStateIdle) RefillChannel(pool, channel, channel->state == kOggStateLooping);
    }
    return true;
}

COggAudio::~COggAudio() { Reset(); }

// Streaming uses a multiple of poolCount, so each pool gets equally many channels: 30 sources in 4
// pools give 28, 7 for each. The table pointer is kept and read when a pool starts, so the table
// must stay valid until then.
void COggAudio::Init(int32_t poolCount, int32_t sourceCount, const uint32_t* sourceTable) {
    Reset();
    if (poolCount <= 0) return;
    m_poolCount = poolCount;
    m_sourceCount = std::max(sourceCount, 0);
    m_streamingChannels = m_sourceCount / poolCount * poolCount;
    m_sourceTable = sourceTable;
    m_pools = new COggChannelPool[static_cast<size_t>(poolCount)];
}

// Asks for the stop, waits until the last round has run, and only then frees what that round used.
void COggAudio::StopPool(COggChannelPool* pool) {
    if (!pool->started) return;
    {
        MutexLock lock(pool->mutex);
        pool->stopRequest = 1;
    }
    if (pool->threaded) {
        pool->thread.RequestStop();
        pool->thread.Join();
    } else {
        // Without a thread, one round run here sees stopRequest and does the same cleanup.
        COggChannelPool_Round(pool);
    }
    for (int32_t k = 0; k < pool->channelCount; ++k) DestroyChannel(&pool->channels[k]);
    delete[] pool->channels;
    delete[] pool->commandCopies;
    pool->channels = nullptr;
    pool->commandCopies = nullptr;
    pool->channelCount = 0;
    pool->started = false;
}

// Pools are stopped before the array that holds their mutexes and threads is deleted. Group slots
// are emptied but stay in the vector, and CreateSyncGroup fills them again.
void COggAudio::Reset() {
    for (int32_t i = 0; i < m_poolCount; ++i) StopPool(&m_pools[i]);
    delete[] m_pools;
    m_pools = nullptr;
    m_poolCount = 0;
    m_streamingChannels = 0;
    for (size_t slot = 0; slot < m_syncGroups.size(); ++slot) DestroySyncGroup(static_cast<int32_t>(slot));
}

// Creates the pool's channels and thread at first use. Channels are dealt out in turn: with 4
// pools and 28 channels, pool 1 gets 7 slots with the indexes 1, 5, 9 and so on up to 25.
bool COggAudio::StartPool(int32_t i) {
    COggChannelPool* pool = &m_pools[i];
    if (pool->started) return true;
    const int32_t slots = m_streamingChannels / m_poolCount;
    if (slots <= 0 || i + m_poolCount * (slots - 1) >= m_sourceCount || m_sourceTable == nullptr) return false;
    pool->channels = new SOggChannel[static_cast<size_t>(slots)];
    pool->commandCopies = new uint8_t[static_cast<size_t>(slots)]();
    pool->channelCount = slots;
    pool->firstIndex = i;
    pool->stopRequest = 0;
    bool ok = true;
    for (int32_t k = 0; k < slots; ++k) {
        SOggChannel& channel = pool->channels[k];
        channel.index = i + k * m_poolCount;
        channel.source = m_sourceTable[channel.index];
        // CreateChannel stands on the left so that it runs for each slot even after one has
        // failed.
        ok = CreateChannel(&channel) && ok;
    }
    if (ok && !m_manualRounds) {
        // Set before the start: a thread that ended quickly stores 0 itself, and a later 1 would
        // hide that.
        pool->running.store(1);
        if (!pool->thread.Start(PoolThreadMain, pool, "OggThread", kThreadPriorityTimeCritical)) {
            DebugConsole->Output("Error %u creating ogg thread\n", pool->thread.lastError);
            pool->running.store(0);
            ok = false;
        }
        pool->threaded = ok;
    }
    if (!ok) {
        // All channels are released whichever failed, and started stays false, so the next call
        // tries again.
        for (int32_t k = 0; k < slots; ++k) DestroyChannel(&pool->channels[k]);
        delete[] pool->channels;
        delete[] pool->commandCopies;
        pool->channels = nullptr;
        pool->commandCopies = nullptr;
        pool->channelCount = 0;
        return false;
    }
    pool->started = true;
    return true;
}

// The inverse of the dealing in StartPool: channel 9 with 4 pools is pool 1, slot 2, since 1 + 2 *
// 4 = 9. On false the outputs are not written.
bool COggAudio::EnsurePool(int32_t channelIndex, COggChannelPool** pool, SOggChannel** channel) {
    if (m_poolCount <= 0 || channelIndex < 0 || channelIndex >= m_streamingChannels) return false;
    COggChannelPool* p = &m_pools[channelIndex % m_poolCount];
    if (!StartPool(channelIndex % m_poolCount)) return false;
    *pool = p;
    *channel = &p->channels[channelIndex / m_poolCount];
    return true;
}

// A threaded pool is refused, so that two threads do not run rounds on the same channels.
bool COggAudio::RunPoolRound(int32_t i) {
    COggChannelPool* pool = Pool(i);
    if (pool == nullptr || !pool->started || pool->threaded) return false;
    return COggChannelPool_Round(pool);
}

// Queues the sound on a pooled channel, or in a sync group when syncGroup is not -1. A pooled
// channel answers its slot inside the pool, so channel 9 of 4 pools gives 2; an existing group
// answers its own number.
int32_t COggAudio::PlaySound(int32_t channelIndex, CSoundAsset* sound, bool loop, float seekSeconds,
                             uint32_t listenerMask, int32_t syncGroup) {
    if (sound == nullptr) return -1;
    if (sound->streamed && sound->resolvedPath == nullptr) {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName != nullptr ? sound->fileName : "");
        return -1;
    }
    if (syncGroup == -1) {
        if (m_poolCount <= 0 || channelIndex < 0 || channelIndex >= m_streamingChannels) return -1;
        const int32_t slot = channelIndex / m_poolCount;
        COggChannelPool* pool = nullptr;
        SOggChannel* channel = nullptr;
        if (!EnsurePool(channelIndex, &pool, &channel)) return slot;
        MutexLock lock(pool->mutex);
        QueueChannelPlay(channel, sound, loop, seekSeconds, listenerMask);
        LabelBuffers(channel, sound);
        return slot;
    }
    COggSyncGroup* group = SyncGroup(syncGroup);
    if (group == nullptr) return 0;
    // Group sounds take slots in the order they are added; channelIndex plays no part. Nothing
    // here lowers soundsAdded, so slots are not reused.
    const int32_t slot = group->soundsAdded;
    if (slot >= group->capacity) {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return syncGroup;
    }
    group->soundsAdded += 1;
    MutexLock lock(group->mutex);
    QueueChannelPlay(&group->channels[slot], sound, loop, seekSeconds, listenerMask);
    LabelBuffers(&group->channels[slot], sound);
    return syncGroup;
}

// Replaces the queued commands, so a play that no round has taken yet is dropped.
void COggAudio::Stop(int32_t channelIndex) {
    COggChannelPool* pool = nullptr;
    SOggChannel* channel = nullptr;
    if (!EnsurePool(channelIndex, &pool, &channel)) return;
    MutexLock lock(pool->mutex);
    channel->commands = kOggCommandStop;
}

// Acts on the source directly, so a playing channel pauses without waiting for a round.
// RefillChannel does not wake it, because it restarts only stopped sources.
void COggAudio::Pause(int32_t channelIndex) {
    COggChannelPool* pool = nullptr;
    SOggChannel* channel = nullptr;
    if (!EnsurePool(channelIndex, &pool, &channel)) return;
    int32_t state = 0;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        alSourcePause(channel->source);
        return;
    }
    if (state == AL_PAUSED) return;
    MutexLock lock(pool->mutex);
    if ((channel->commands & kOggCommandPlay) != 0) channel->commands |= kOggCommandPauseMark;
}

void COggAudio::Resume(int32_t channelIndex) {
    COggChannelPool* pool = nullptr;
    SOggChannel* channel = nullptr;
    if (!EnsurePool(channelIndex, &pool, &channel)) return;
    int32_t state = 0;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        alSourcePlay(channel->source);
        return;
    }
    if (state == AL_PLAYING) return;
    MutexLock lock(pool->mutex);
    if ((channel->commands & kOggCommandPlay) != 0) channel->commands &= static_cast<uint8_t>(~kOggCommandPauseMark);
}

// The seek is added to the commands already queued. Together with a waiting play it becomes the
// start position; alone it moves the sound that is playing.
void COggAudio::SetPosition(int32_t channelIndex, float seconds) {
    COggChannelPool* pool = nullptr;
    SOggChannel* channel = nullptr;
    if (!EnsurePool(channelIndex, &pool, &channel)) return;
    MutexLock lock(pool->mutex);
    channel->commands |= kOggCommandSeek;
    channel->seekSeconds = seconds;
}

// Unlike EnsurePool this does not start a pool. The pointer is valid only until the pool or group
// is stopped, which deletes the channels.
SOggChannel* COggAudio::FindChannel(int32_t channelIndex, int32_t syncGroup) {
    if (syncGroup == -1) {
        if (m_poolCount <= 0 || channelIndex < 0 || channelIndex >= m_streamingChannels) return nullptr;
        COggChannelPool* pool = &m_pools[channelIndex % m_poolCount];
        return pool->started ? &pool->channels[channelIndex / m_poolCount] : nullptr;
    }
    COggSyncGroup* group = SyncGroup(syncGroup);
    if (group == nullptr) return nullptr;
    for (int32_t k = 0; k < group->capacity; ++k)
        if (group->channels[k].index == channelIndex) return &group->channels[k];
    return nullptr;
}

void COggAudio::ReadSoundInfo(CSoundAsset* sound) { Ogg_ReadSoundInfo(sound); }

// ---- Sync groups ------------------------------------------------------------------------------------

namespace {

// Decodes one block of every audible member into the group's current half.
void DecodeGroupBlock(COggSyncGroup* group) {
    // Members add into the mix, so the caller clears the half first. Samples are summed by index
    // with no conversion of rate or channel count, so members have to share the format of channel
    // 0.
    int16_t* mix = group->mix + group->currentHalf * (kOggHalfBytes / 2);
    for (int32_t k = 0; k < group->activeChannels; ++k) {
        SOggChannel* channel = &group->channels[k];
        if (channel->sound == nullptr || !channel->decoderOpen) continue;
        const float gain = channel->sound->gain;
        // A member fading out is still decoded for one block, as its previous gain was audible,
        // and ramps down instead of cutting off.
        if (channel->previousGain < kAudibleGain && gain < kAudibleGain) continue;
        {
            MutexLock lock(group->mutex);
            if (channel->active == 0) continue;
        }
        channel->buffersPlayed += 1;
        // Each member follows the group's clock. At decodePosition 250000 a loop of 100000 frames
        // belongs at 50000; a member skipped while silent has fallen behind and is moved there. An
        // unknown length gives 0, avoiding a modulo by zero.
        const int64_t position = channel->syncLength > 0 ? group->decodePosition % channel->syncLength : 0;
        if (ov_pcm_tell(&channel->decoder) != position) ov_pcm_seek(&channel->decoder, position);
        const int32_t half = channel->currentHalf;
        const int32_t got = ReadHalf(channel, group->looping, &group->errors);
        if (got > 0) {
            const int16_t* samples = reinterpret_cast<const int16_t*>(channel->block + half * kOggHalfBytes);
            const int32_t m = got / 2;
            for (int32_t i = 0; i < m; ++i) {
                // Slides the gain over the block to avoid a click. From 0.2 to 1.0 over 4 samples
                // it takes 0.2, 0.4, 0.6 and 0.8, and the next block begins at 1.0.
                const float g = channel->previousGain + (gain - channel->previousGain) * static_cast<float>(i) /
                                                            static_cast<float>(m);
                float value = g * static_cast<float>(samples[i]) + static_cast<float>(mix[i]);
                // A loud sum may not fit 16 bits: 30000 + 10000 = 40000 is held at 32767.
                value = std::clamp(value, -32767.0f, 32767.0f);
                mix[i] = static_cast<int16_t>(value);
            }
            channel->previousGain = gain;
        }
        // A short or failed read ends a member that does not loop. Closing its decoder makes later
        // blocks pass over it.
        if (got < kOggHalfBytes && !group->looping) {
            Ogg_CloseDecoder(channel);
            channel->state = kOggStateIdle;
            SetActive(group->mutex, channel, 0);
        }
    }
}

// Opens every member's stream and decodes the first block into the current half; false when a
// stream does not open.
bool OpenGroupStreams(COggSyncGroup* group) {
    for (int32_t k = 0; k < group->activeChannels; ++k) {
        SOggChannel* channel = &group->channels[k];
        if (channel->sound == nullptr) continue;
        channel->previousGain = channel->sound->gain;
        // A stopped group keeps its decoders open, and opening wipes the decoder fields, so the
        // old stream must be released first.
        Ogg_CloseDecoder(channel);
        if (!OpenChannelStream(channel, &group->errors)) return false;
        channel->state = kOggStateLooping;
        channel->buffersPlayed = 0;
        channel->syncLength = ov_pcm_total(&channel->decoder, -1);
        if (channel->sound->gain < kAudibleGain) continue;
        if (channel->seekMilliseconds > 0) ov_time_seek(&channel->decoder, channel->seekMilliseconds);
    }
    DecodeGroupBlock(group);
    return true;
}

int32_t GroupFrameBytes(const COggSyncGroup* group) {
    // The first channel decides for the whole group: 4 bytes for two 16-bit channels, otherwise 2.
    const SOggChannel& first = group->channels[0];
    return first.info != nullptr && first.info->channels == 2 ? 4 : 2;
}

// Publishes the figures the debug overlay reads: one lock a round.
void PublishFigures(COggSyncGroup* group) {
    MutexLock lock(group->mutex);
    group->publishedDecodePosition = group->decodePosition;
    group->publishedUnderruns = group->underruns;
    for (int32_t k = 0; k < group->capacity; ++k) {
        SOggChannel& channel = group->channels[k];
        OggMemberFigures& figures = channel.published;
        const bool open = channel.decoderOpen && channel.info != nullptr;
        figures.totalSamples = open ? std::max<int64_t>(ov_pcm_total(&channel.decoder, -1), 0) : 0;
        figures.channels = open ? channel.info->channels : 0;
        figures.rate = open ? static_cast<int32_t>(channel.info->rate) : 0;
        figures.syncLength = channel.syncLength;
    }
}

void CloseGroupStreams(COggSyncGroup* group) {
    // Goes over capacity, not activeChannels, because a stop command sets activeChannels to 0
    // while decoders are still open.
    for (int32_t k = 0; k < group->capacity; ++k) {
        Ogg_CloseDecoder(&group->channels[k]);
        group->channels[k].state = kOggStateIdle;
    }
}

}  // namespace

// Takes the commands, leaves on a stop or exit request, starts on play, refills processed buffers,
// then pauses or resumes. False ends the thread; a failed play still answers true and leaves
// through exitRequest in the next round.
bool COggSyncGroup_Round(COggSyncGroup* group) {
    bool stop, exit, play, stopCommand, pause, resume;
    {
        MutexLock lock(group->mutex);
        stop = group->stopRequest != 0;
        exit = group->exitRequest != 0;
        play = group->commandPlay != 0;
        stopCommand = group->commandStop != 0;
        pause = group->commandPause != 0;
        resume = group->commandResume != 0;
        group->commandPlay = group->commandStop = group->commandPause = group->commandResume = 0;
        TakeChannelCommands(group->channels, group->capacity, group->commandCopies);
    }
    if (stop || exit) {
        alSourceStop(group->source);
        UnqueueAll(group->source);
        CloseGroupStreams(group);
        return false;
    }
    int32_t state = 0;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (play) {
        if (state == AL_PLAYING) {
            group->errors.Append("OggSyncThread already playing, ignoring new play request\n");
            return true;
        }
        // DecodeGroupBlock adds to what is there, so both halves start silent.
        std::memset(group->mix, 0, kBlockBytes);
        group->decodePosition = 0;
        group->activeChannels = 0;
        // Becomes the highest slot with a sound plus one: sounds in slots 0 and 2 give 3, and the
        // empty slot 1 is skipped later.
        for (int32_t k = 0; k < group->capacity; ++k)
            if (group->channels[k].sound != nullptr) group->activeChannels = k + 1;
        group->currentHalf = 0;
        if (group->activeChannels == 0 || !OpenGroupStreams(group)) {
            group->errors.Append("failed to open stream file!\n");
            MutexLock lock(group->mutex);
            group->exitRequest = 1;
            return true;
        }
        const SOggChannel& first = group->channels[0];
        const int32_t format = GroupFrameBytes(group) == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        const int32_t rate = first.info != nullptr ? static_cast<int32_t>(first.info->rate) : 44100;
        // Positions count frames, not bytes: a half of 4096 bytes would be 1024 stereo or 2048
        // mono frames.
        const int64_t blockFrames = kOggHalfBytes / GroupFrameBytes(group);
        alBufferData(group->buffers[0], format, group->mix, kOggHalfBytes, rate);
        // OpenGroupStreams has already decoded half 0, so the clock moves on before half 1 is
        // decoded from the following block.
        group->decodePosition += blockFrames;
        {
            MutexLock lock(group->mutex);
            group->playedPosition = group->decodePosition;
        }
        group->currentHalf = 1;
        DecodeGroupBlock(group);
        alBufferData(group->buffers[1], format, group->mix + kOggHalfBytes / 2, kOggHalfBytes, rate);
        group->decodePosition += blockFrames;
        alSourceQueueBuffers(group->source, 2, group->buffers);
        {
            MutexLock lock(group->mutex);
            group->playedPosition = group->decodePosition;
        }
        alSourcePlay(group->source);
        alSourcef(group->source, AL_GAIN, 1.0f);
        // buffers[0] will come back first, and it belongs to half 0. state was read before the
        // play, so it is updated by hand.
        group->currentHalf = 0;
        state = AL_PLAYING;
    }
    bool refill = state == AL_PLAYING;
    if (stopCommand) {
        alSourceStop(group->source);
        UnqueueAll(group->source);
        // With no active channels, later rounds do not take the stopped source for an underrun.
        // The decoders stay open until the next play or the end of the group.
        group->activeChannels = 0;
        refill = false;
    } else if (group->activeChannels > 0 && state == AL_STOPPED) {
        refill = true;  // the group underran
    }
    if (refill && group->activeChannels > 0) {
        const int32_t format = GroupFrameBytes(group) == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        const SOggChannel& first = group->channels[0];
        const int32_t rate = first.info != nullptr ? static_cast<int32_t>(first.info->rate) : 44100;
        const int64_t blockFrames = kOggHalfBytes / GroupFrameBytes(group);
        int32_t processed = 0;
        alGetSourcei(group->source, AL_BUFFERS_PROCESSED, &processed);
        for (int32_t i = 0; i < processed; ++i) {
            uint32_t buffer = 0;
            alSourceUnqueueBuffers(group->source, 1, &buffer);
            {
                MutexLock lock(group->mutex);
                group->playedPosition = group->decodePosition + blockFrames;
            }
            int16_t* half = group->mix + group->currentHalf * (kOggHalfBytes / 2);
            // Members only add, so the half starts as silence; if none is audible, it plays as
            // silence and the clock keeps running.
            std::memset(half, 0, kOggHalfBytes);
            DecodeGroupBlock(group);
            alBufferData(buffer, format, half, kOggHalfBytes, rate);
            group->currentHalf ^= 1;
            group->decodePosition += blockFrames;
            alSourceQueueBuffers(group->source, 1, &buffer);
        }
        if (state == AL_STOPPED && !stopCommand) {
            // Played only after fresh buffers are queued; an underrun leaves the source stopped,
            // and it does not start again by itself.
            alSourcePlay(group->source);
            group->underruns += 1;
        }
    }
    // Read again, because the steps above may have changed it; a pause taken together with a play
    // therefore works in the same round.
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (pause && state == AL_PLAYING) alSourcePause(group->source);
    else if (resume && state == AL_PAUSED) alSourcePlay(group->source);
    PublishFigures(group);
    return true;
}

COggSyncGroup* COggAudio::SyncGroup(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(m_syncGroups.size())) return nullptr;
    return m_syncGroups[static_cast<size_t>(slot)];
}

bool COggAudio::StartSyncGroupThread(COggSyncGroup* group, int32_t slot) {
    group->index = slot;
    group->capacity = m_poolCount > 0 ? m_streamingChannels / m_poolCount : 0;
    // At least one element even at capacity 0, because GroupFrameBytes reads channels[0] without
    // asking.
    group->channels = new SOggChannel[static_cast<size_t>(std::max(group->capacity, 1))];
    group->commandCopies = new uint8_t[static_cast<size_t>(std::max(group->capacity, 1))]();
    bool ok = true;
    for (int32_t k = 0; k < group->capacity; ++k) ok = CreateChannel(&group->channels[k]) && ok;
    group->mixAllocation =
        static_cast<uint8_t*>(MemoryManager_Alloc(kBlockBytes + 127, __FILE__, __LINE__, true));
    if (group->mixAllocation != nullptr) {
        // Rounds up to a multiple of 128, which the 127 spare bytes allow: 1000 + 127 = 1127
        // becomes 1024. mixAllocation keeps the unaligned pointer, the one to free.
        const uintptr_t address = reinterpret_cast<uintptr_t>(group->mixAllocation);
        group->mix = reinterpret_cast<int16_t*>((address + 127) & ~uintptr_t{127});
    } else {
        ok = false;
    }
    alGenSources(1, &group->source);
    alSourcef(group->source, AL_GAIN, 0.0f);
    alSourcei(group->source, AL_SOURCE_DISTANCE_MODEL, 0);
    alSourcei(group->source, AL_SOURCE_DIRECT, 1);
    alGenBuffers(2, group->buffers);
    if (ok && !m_manualRounds) {
        group->running.store(1);
        if (!group->thread.Start(SyncThreadMain, group, "Ogg Sync Thread", kThreadPriorityBelowNormal)) {
            DebugConsole->Output("Error %u creating ogg thread\n", group->thread.lastError);
            group->running.store(0);
            ok = false;
        }
        group->threaded = ok;
    }
    group->started = ok;
    return ok;
}

// Serves both a running group and one that failed to start. Only a started group gets the last
// round, which empties the source's queue before the members are freed.
void COggAudio::StopSyncGroupThread(COggSyncGroup* group) {
    if (group->started) {
        {
            MutexLock lock(group->mutex);
            group->stopRequest = 1;
        }
        if (group->threaded) {
            group->thread.RequestStop();
            group->thread.Join();
        } else {
            COggSyncGroup_Round(group);
        }
    }
    group->errors.PrintAndClear(group->index);
    for (int32_t k = 0; k < group->capacity; ++k) DestroyChannel(&group->channels[k]);
    delete[] group->channels;
    delete[] group->commandCopies;
    group->channels = nullptr;
    group->commandCopies = nullptr;
    if (group->mixAllocation != nullptr) MemoryManager_Free(group->mixAllocation);
    group->mixAllocation = nullptr;
    group->mix = nullptr;
    // The source goes before its buffers, as OpenAL does not delete a buffer that a source still
    // holds.
    if (group->source != 0) alDeleteSources(1, &group->source);
    alDeleteBuffers(2, group->buffers);
    group->started = false;
}

int32_t COggAudio::CreateSyncGroup(bool looping) {
    // Takes the lowest empty slot, so with groups in 0 and 2 the new one gets 1; the vector grows
    // only when all are taken.
    size_t slot = 0;
    while (slot < m_syncGroups.size() && m_syncGroups[slot] != nullptr) ++slot;
    if (slot == m_syncGroups.size()) m_syncGroups.push_back(nullptr);
    COggSyncGroup* group = new COggSyncGroup();
    group->looping = looping;
    m_syncGroups[slot] = group;
    m_syncGroupsCreated += 1;
    if (!StartSyncGroupThread(group, static_cast<int32_t>(slot))) {
        StopSyncGroupThread(group);
        delete group;
        m_syncGroups[slot] = nullptr;
        return -1;
    }
    return static_cast<int32_t>(slot);
}

// The slot is emptied, not erased, so the numbers of the other groups stay valid.
void COggAudio::DestroySyncGroup(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr) return;
    StopSyncGroupThread(group);
    delete group;
    m_syncGroups[static_cast<size_t>(slot)] = nullptr;
}

// A group without sounds is not started. playing records the last request, not the state of the
// source, and rounds do not change it.
void COggAudio::StartSyncGroup(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr || group->soundsAdded == 0) return;
    MutexLock lock(group->mutex);
    group->commandPlay = 1;
    group->playing = true;
}

void COggAudio::StopSyncGroup(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr) return;
    MutexLock lock(group->mutex);
    group->commandStop = 1;
    group->playing = false;
}

// Waits for the next round, unlike COggAudio::Pause, which acts on the source at once.
void COggAudio::PauseSyncGroup(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr) return;
    MutexLock lock(group->mutex);
    group->commandPause = 1;
}

void COggAudio::ResumeSyncGroup(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr) return;
    MutexLock lock(group->mutex);
    group->commandResume = 1;
}

bool COggAudio::SyncGroupIsPlaying(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    return group != nullptr && group->playing;
}

double COggAudio::SyncGroupGetTrackPos(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr) return -1.0;
    int32_t rate = 44100;
    // pendingSound is known as soon as PlaySound returns, while sound is filled in by a round.
    CSoundAsset* sound = group->capacity > 0 ? group->channels[0].pendingSound : nullptr;
    if (sound != nullptr) {
        if (sound->sampleRate <= 0) Ogg_ReadSoundInfo(sound);
        if (sound->sampleRate > 0) rate = sound->sampleRate;
    }
    int32_t offset = 0;
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    int64_t played;
    {
        MutexLock lock(group->mutex);
        played = group->playedPosition;
    }
    // Frames over rate give seconds: (4410 + 39690) / 44100 = 1.0.
    return static_cast<double>(offset + played) / rate;
}

bool COggAudio::RunSyncGroupRound(int32_t slot) {
    COggSyncGroup* group = SyncGroup(slot);
    if (group == nullptr || !group->started || group->threaded) return false;
    return COggSyncGroup_Round(group);
}

// ---- Tick -------------------------------------------------------------------------------------------

void COggAudio::Tick(OggTickHooks* hooks) {
    // Three passes: print pool errors and release voices whose channel has ended, free destroyed
    // streams that no pool channel uses, then print group errors and remove failed groups. Without
    // hooks the voice and stream steps are skipped.
    for (int32_t i = 0; i < m_poolCount; ++i) {
        COggChannelPool* pool = &m_pools[i];
        if (!pool->started) continue;
        pool->errors.PrintAndClear(pool->firstIndex);
        if (hooks == nullptr) continue;
        for (int32_t k = 0; k < pool->channelCount; ++k) {
            SOggChannel* channel = &pool->channels[k];
            if (channel->index >= hooks->VoiceCount() || !hooks->VoicePlaysOgg(channel->index)) continue;
            uint8_t active;
            {
                MutexLock lock(pool->mutex);
                active = channel->active;
            }
            if (active == 0) hooks->ReleaseVoice(channel->index);
        }
    }
    if (hooks != nullptr) {
        for (int32_t slot = hooks->StreamCount() - 1; slot >= 0; --slot) {
            CSoundAsset* stream = hooks->Stream(slot);
            if (stream == nullptr || !stream->destroyed) continue;
            bool inUse = false;
            for (int32_t i = 0; i < m_poolCount && !inUse; ++i) {
                COggChannelPool* pool = &m_pools[i];
                if (!pool->started) continue;
                MutexLock lock(pool->mutex);
                // Both pointers count: pendingSound may name a play that no round has taken, while
                // sound is what the round decodes.
                for (int32_t k = 0; k < pool->channelCount && !inUse; ++k)
                    inUse = pool->channels[k].active != 0 &&
                            (pool->channels[k].sound == stream || pool->channels[k].pendingSound == stream);
            }
            if (!inUse) hooks->FreeStream(slot);
        }
    }
    for (size_t slot = 0; slot < m_syncGroups.size(); ++slot) {
        COggSyncGroup* group = m_syncGroups[slot];
        if (group == nullptr) continue;
        group->errors.PrintAndClear(group->index);
        bool exit;
        {
            // The flag is copied and the lock released first, because destroying the group locks
            // and then deletes this mutex.
            MutexLock lock(group->mutex);
            exit = group->exitRequest != 0;
        }
        if (exit) DestroySyncGroup(static_cast<int32_t>(slot));
    }
}
