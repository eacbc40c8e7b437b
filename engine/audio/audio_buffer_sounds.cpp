/*
 * Builds playable sounds from raw PCM bytes, strings them together on one mixer source, and
 * registers files to be streamed. Audio_QueueSound turns a byte range into an ordinary buffer
 * sound and queues its mixer buffer on the queue's voice; Audio_ProcessQueueBuffers later takes
 * finished buffers off that source, frees their sounds and posts events. Three shared tables hold
 * the records, and an id is a table's base number plus the slot. Anything that frees a record must
 * also empty its slot, and queues must be drained before their voice is stopped.
 */
#include "engine/audio/audio_buffer_sounds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio_voices.h"
#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_recording.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/save_area.h"

namespace {

// The priority of a queue's voice.
constexpr float kQueuePriority = 10.0f;

std::vector<CSoundAsset*>& BufferSounds() { return Audio_SoundTables().bufferSounds; }
std::vector<CSoundAsset*>& Queues() { return Audio_SoundTables().queues; }
std::vector<CSoundAsset*>& Streams() { return Audio_SoundTables().streams; }

// Ids come from scripts, so the slot is 64-bit: a small or negative id minus its base stays a
// plain negative number and gives null instead of wrapping round.
CSoundAsset* SlotRecord(std::vector<CSoundAsset*>& table, int64_t slot) {
    if (slot < 0 || slot >= static_cast<int64_t>(table.size())) return nullptr;
    return table[static_cast<size_t>(slot)];
}

// The first empty slot, or a new one: `growth` slots are added when the table is full.
size_t TakeSlot(std::vector<CSoundAsset*>& table, size_t growth) {
    // The lowest empty slot wins, so the id of a freed sound is handed out again soon. The slot
    // stays null until the caller stores a record, and a second call before that would return the
    // same one.
    auto empty = std::find(table.begin(), table.end(), nullptr);
    if (empty != table.end()) return static_cast<size_t>(empty - table.begin());
    const size_t slot = table.size();
    // A full table of 16 grown by 16 returns slot 16; slots 17 to 31 stay null for later calls to
    // find.
    table.resize(slot + growth, nullptr);
    return slot;
}

// Leaves the table's pointer dangling, so the caller must set the slot to null right after.
void FreeRecord(CSoundAsset* record) {
    record->Free();
    delete record;
}

ALenum PcmFormat(int32_t dataType, int32_t channels) {
    // The argument is a layout, not a channel count: 1 is stereo, while 0 (mono) and 2 (3D) both
    // give a mono format.
    const bool stereo = channels == 1;
    if (dataType == 1) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The live queue an id names, or null.
CSoundAsset* LiveQueue(int32_t id) {
    if (!Audio_IsQueueId(id)) return nullptr;
    return SlotRecord(Queues(), static_cast<int64_t>(id) - kSoundIdQueues);
}

// The queue's voice while it still plays the queue (a voice taken over by another sound since is not).
CSoundVoice* QueueVoice(CSoundAsset* queue, int32_t queueId) {
    // The queue's pointer isn't cleared when its voice moves on to another sound, so the voice's
    // own sound id decides whether it still belongs here.
    CSoundVoice* voice = queue->queueVoice;
    return voice != nullptr && voice->soundId == queueId ? voice : nullptr;
}

// Walks the voices by index and reads the count on each pass, since stopping a voice runs code
// outside this loop.
void StopVoicesOf(int32_t soundId) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CSoundVoice* voice = Audio_GetVoice(i);
        if (voice != nullptr && voice->soundId == soundId) Audio_StopVoice(voice, true);
    }
}

// Each call makes a separate duplicate, so a record's path fields neither share one string nor
// point into the caller's local one.
char* CopyText(const std::string& text) {
    return String_Duplicate(text.c_str());
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels) {
    if (dataType != 1 && dataType != 4) {
        Error_Runtime("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (buffer->usedSize == 0) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    // Out-of-range rates are adjusted, not refused: 96000 becomes 48000 and 500 becomes 1000. The
    // length in seconds is later worked out from the adjusted rate.
    sampleRate = std::clamp(sampleRate, kBufferSoundMinRate, kBufferSoundMaxRate);
    if (channels < 0 || channels > 2) {
        Error_Runtime("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (offset < 0) offset = 0;
    // The sum is 64-bit, so a large offset plus a large length can't wrap and slip under the used
    // size. A negative length passes here but leaves `samples` null below, which ends in -1.
    if (static_cast<int64_t>(buffer->usedSize) < static_cast<int64_t>(offset) + length) {
        DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                             offset, length);
        return -1;
    }
    // With 1000 bytes used and offset 200 this gives 800. With offset 1000 it gives 0, so nothing
    // is allocated and the call returns -1.
    if (length == 0) length = buffer->usedSize - offset;

    std::vector<CSoundAsset*>& table = BufferSounds();
    const size_t slot = TakeSlot(table, kBufferSoundGrowth);
    auto* record = new CSoundAsset();
    // The slot is filled before the mixer calls, so each failure exit from here on has to free the
    // record and empty the slot again.
    table[slot] = record;

    ALuint name = 0;
    alGenBuffers(1, &name);
    if (Audio_CheckALError("Audio_CreateBufferSound(1)") != 0 || name == 0) {
        FreeRecord(record);
        table[slot] = nullptr;
        return -1;
    }
    record->mixerBuffer = static_cast<int32_t>(name);

    // The mixer gets its own copy of the samples: the byte buffer may move or go while the sound plays.
    const ALenum format = PcmFormat(dataType, channels);
    uint8_t* samples = nullptr;
    if (length > 0) {
        samples = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, false));
        if (samples != nullptr) std::memcpy(samples, buffer->data + offset, static_cast<size_t>(length));
    }
    alBufferData(name, format, samples, length, sampleRate);
    // On failure the sample block still belongs to this function and is freed here, because
    // ownership passes to the mixer buffer only at alBufferOwnData.
    if (Audio_CheckALError("Audio_CreateBufferSound(2)") != 0 || samples == nullptr) {
        MemoryManager_Free(samples);
        FreeRecord(record);
        table[slot] = nullptr;
        DebugConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    alBufferOwnData(name);

    // Here the field is a real channel count, 1 or 2, unlike the layout passed in as `channels`.
    record->channels = format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16 ? 2 : 1;
    record->bufferIndex = bufferIndex;
    const int32_t frameBytes = PLAL_FormatBytesPerSample(format) * PLAL_FormatChannels(format);
    // The integer division drops a trailing partial frame. For 96000 bytes with 4-byte frames at
    // 48000 Hz it gives 24000 frames, so 0.5 seconds.
    record->length = static_cast<float>(length / frameBytes) / static_cast<float>(sampleRate);
    // The reference is taken only once nothing can fail any more, so the error exits have none to
    // give back. Audio_FreeBufferSound releases it.
    buffer->AddRef();
    return kSoundIdBufferSounds + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
    const int64_t slot = static_cast<int64_t>(id) - kSoundIdBufferSounds;
    CSoundAsset* record = SlotRecord(BufferSounds(), slot);
    if (record == nullptr) return 0;
    // Voices go first, so that none is still playing the mixer buffer when the record is freed.
    StopVoicesOf(id);
    if (IBuffer* buffer = Buffer_Get(record->bufferIndex)) buffer->ReleaseRef();
    // Stopping a voice may have freed records; look the slot up again.
    std::vector<CSoundAsset*>& table = BufferSounds();
    if (SlotRecord(table, slot) != record) return 1;
    FreeRecord(record);
    table[static_cast<size_t>(slot)] = nullptr;
    return 1;
}

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        Error_Runtime("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (dataType != 1 && dataType != 4) {
        Error_Runtime("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    sampleRate = std::clamp(sampleRate, kBufferSoundMinRate, kBufferSoundMaxRate);
    std::vector<CSoundAsset*>& table = Queues();
    const size_t slot = TakeSlot(table, 1);
    auto* record = new CSoundAsset();
    // A queue has no mixer buffer of its own; -1 fails the greater-than-zero test in
    // Audio_GetLength, so no buffer query is made with it.
    record->mixerBuffer = -1;
    record->channels = 1;
    record->length = 0.0f;
    record->sampleRate = sampleRate;
    // The data type and layout are kept as passed in, because Audio_QueueSound hands them to
    // Audio_CreateBufferSound, which expects those codes.
    record->queueFormat = dataType;
    record->queueChannels = channels;
    record->queueVoice = nullptr;
    record->isQueue = true;
    table[slot] = record;
    const int32_t id = kSoundIdQueues + static_cast<int32_t>(slot);
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    if (Audio_NoAudio() || Audio_IsEnabled() == 0) return -1;
    CSoundAsset* queue = LiveQueue(queueId);
    if (queue == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId =
        Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    // A failed creation returned -1, which is below the buffer-sound base, so the lookup is
    // skipped and the failure ends here.
    CSoundAsset* sound = soundId >= kSoundIdBufferSounds ? Audio_FindSound(soundId) : nullptr;
    if (sound == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }

    // Buffers pile up on the voice the queue already holds. A new voice is set up on first use, or
    // when the old one has since been given to another sound.
    CSoundVoice* voice = QueueVoice(queue, queueId);
    if (voice == nullptr) {
        voice = Audio_AllocVoice(queueId, kQueuePriority);
        if (voice == nullptr) {
            // Nobody would ever play or free it: give the bytes back.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        // A fresh voice id and the queue's id as sound id mark the voice as this queue's;
        // QueueVoice and Audio_ProcessQueueBuffers both go by that sound id.
        voice->voiceId = Audio_TakeVoiceId();
        voice->soundId = queueId;
        voice->gain = 1.0f;
        voice->fadeEndTime = 0;
        voice->listenerMask = Audio_GetListenerMask();
        voice->loop = false;
        voice->priority = kQueuePriority;
        const ALuint source = Audio_SourceId(voice->sourceIndex);
        alSourcef(source, AL_MAX_DISTANCE, kAudioPlainMaxDistance);
        alSourcef(source, AL_GAIN, queue->gain);
        alSourcef(source, AL_PITCH, queue->pitch);
        // A position of zero relative to the listener keeps the source on the listener wherever it
        // moves, so queued sound isn't placed in the world.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_SOURCE_DISTANCE_MODEL, AL_NONE);
        queue->queueVoice = voice;
    }

    const ALuint source = Audio_SourceId(voice->sourceIndex);
    if (sound->mixerBuffer != 0) {
        const ALuint name = static_cast<ALuint>(sound->mixerBuffer);
        alSourceQueueBuffers(source, 1, &name);
        if (alGetError() != AL_NO_ERROR)
            DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // Looping has to be off: OpenAL doesn't count the buffers of a looping source as
        // processed, so Audio_ProcessQueueBuffers would never find one to free.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    // The caller gets the voice's id, not that of the new buffer sound, so further calls return
    // the same number while the queue keeps its voice.
    return voice->voiceId;
}

void Audio_ProcessQueueBuffers(CSoundVoice* voice, int32_t queueId, bool shutdown) {
    if (voice == nullptr) return;
    const ALuint source = Audio_SourceId(voice->sourceIndex);
    ALint processed = 0;
    // Only processed buffers may be unqueued in OpenAL, so the loop is bounded by this count and
    // leaves waiting buffers alone.
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        // Stays -1, and is posted as such, when the unqueued name matches no buffer sound.
        int32_t byteBuffer = -1;
        if (name != 0) {
            std::vector<CSoundAsset*>& table = BufferSounds();
            for (size_t slot = 0; slot < table.size(); ++slot) {
                // The source hands back only a mixer name, so the table is searched for the record
                // that owns it.
                if (table[slot] != nullptr && table[slot]->mixerBuffer == static_cast<int32_t>(name)) {
                    // Read before the free, which deletes the record. The buffer is already off
                    // the source by now, as OpenAL won't delete one that is still queued.
                    byteBuffer = table[slot]->bufferIndex;
                    Audio_FreeBufferSound(kSoundIdBufferSounds + static_cast<int32_t>(slot));
                    break;
                }
            }
        }
        if (Audio_IsQueueId(voice->soundId)) {
            const AudioEventField fields[] = {
                {"queue_id", static_cast<double>(queueId), nullptr},
                {"buffer_id", static_cast<double>(byteBuffer), nullptr},
                {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr},
            };
            // The 3 must match the number of entries in `fields`.
            Audio_PostEvent(kAudioEventPlayback, fields, 3);
        }
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    CSoundAsset* queue = LiveQueue(queueId);
    if (queue == nullptr) return 0;
    if (CSoundVoice* voice = QueueVoice(queue, queueId)) {
        // Playing and stopping the source at once counts every queued buffer as processed.
        const ALuint source = Audio_SourceId(voice->sourceIndex);
        alSourcePlay(source);
        alSourceStop(source);
        // Draining comes before the voice is stopped and while it still carries the queue's id;
        // otherwise the buffers' shutdown events wouldn't be posted from here.
        Audio_ProcessQueueBuffers(voice, queueId, true);
        Audio_StopVoice(voice, true);
    }
    std::vector<CSoundAsset*>& table = Queues();
    const size_t slot = static_cast<size_t>(queueId - kSoundIdQueues);
    // Stopping the voice runs other code, so the slot must still hold this very record before it
    // is freed.
    if (slot < table.size() && table[slot] == queue) {
        FreeRecord(queue);
        table[slot] = nullptr;
    }
    return 1;
}

int32_t Audio_CreateStream(const char* fileName) {
    std::string path;
    // The save area is tried first, so a saved file hides a bundled one of the same name. A null
    // name matches neither branch and leaves `path` empty, which is the failure case below.
    if (fileName != nullptr && LoadSave_SaveFileExists(fileName)) {
        LoadSave_SavePath(path, fileName);
    } else if (fileName != nullptr && LoadSave_BundleFileExists(fileName)) {
        LoadSave_BundlePath(path, fileName);
    }
    if (path.empty()) {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    std::vector<CSoundAsset*>& table = Streams();
    const size_t slot = TakeSlot(table, 1);
    auto* record = new CSoundAsset();
    record->mixerBuffer = 0;
    record->channels = 1;
    // Zero means not yet known: Audio_GetLength reads the Ogg file's details when the length is
    // first asked for.
    record->length = 0.0f;
    record->streamed = true;
    record->compressed = true;
    record->group = 0;
    record->fileName = CopyText(path);
    record->resolvedPath = CopyText(path);
    table[slot] = record;
    const int32_t id = kSoundIdStreams + static_cast<int32_t>(slot);
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_IsStreamId(id)) {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CSoundAsset* record = SlotRecord(Streams(), static_cast<int64_t>(id) - kSoundIdStreams);
    if (record == nullptr) return -1;
    StopVoicesOf(id);
    // The record stays in its slot so that channels still using it keep a valid pointer. The id
    // can't be reused until Audio_FreeStreamSlot empties the slot.
    record->destroyed = true;
    return 1;
}

void Audio_FreeStreamSlot(int32_t slot) {
    std::vector<CSoundAsset*>& table = Streams();
    // An empty or out-of-range slot gives null, so freeing the same slot twice does nothing the
    // second time.
    CSoundAsset* record = SlotRecord(table, slot);
    if (record == nullptr) return;
    FreeRecord(record);
    table[static_cast<size_t>(slot)] = nullptr;
}

float Audio_GetLength(int32_t id) {
    if (Audio_NoAudio() || Audio_IsEnabled() == 0) return -1.0f;
    // Voice ids start at kFirstVoiceId, above the sound ids, so one number can name either; a
    // voice is swapped for the sound it plays.
    if (id >= kFirstVoiceId) {
        CSoundVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return -1.0f;
        id = voice->soundId;
    }
    CSoundAsset* sound = Audio_FindSound(id);
    if (sound == nullptr) return -1.0f;
    // The stored length doubles as a cache, and only a value above zero counts as known. Written
    // as a negation, the test also recomputes a NaN.
    if (!(sound->length > 0.0f)) {
        if (sound->IsOgg()) {
            Audio_Ogg().ReadSoundInfo(sound);
        } else if (sound->mixerBuffer > 0) {
            const ALuint name = static_cast<ALuint>(sound->mixerBuffer);
            ALint size = 0, bits = 0, channels = 0, frequency = 0;
            alGetBufferi(name, AL_SIZE, &size);
            alGetBufferi(name, AL_BITS, &bits);
            alGetBufferi(name, AL_CHANNELS, &channels);
            alGetBufferi(name, AL_FREQUENCY, &frequency);
            if (alGetError() != AL_NO_ERROR) return -1.0f;
            const int32_t bytesPerSample = bits / 8;
            // Guards the divisions; if a figure is zero the stored length is returned unchanged.
            // For 176400 bytes, 2 channels, 16 bits and 44100 Hz, the result is 44100 frames, so
            // 1.0 second.
            if (channels > 0 && bytesPerSample > 0 && frequency > 0)
                sound->length = static_cast<float>(size / channels / bytesPerSample) / static_cast<float>(frequency);
        }
    }
    return sound->length;
}

void Audio_FreeRuntimeSounds() {
    std::vector<CSoundAsset*>& queues = Queues();
    // Queues go before buffer sounds: freeing a queue takes its buffers off the source and frees
    // their sounds, and the next loop handles those left over.
    for (size_t slot = 0; slot < queues.size(); ++slot)
        if (queues[slot] != nullptr) Audio_FreePlayQueue(kSoundIdQueues + static_cast<int32_t>(slot));
    std::vector<CSoundAsset*>& sounds = BufferSounds();
    for (size_t slot = 0; slot < sounds.size(); ++slot)
        if (sounds[slot] != nullptr) Audio_FreeBufferSound(kSoundIdBufferSounds + static_cast<int32_t>(slot));
    std::vector<CSoundAsset*>& streams = Streams();
    for (CSoundAsset*& record : streams) {
        if (record != nullptr) FreeRecord(record);
        record = nullptr;
    }
    // Clearing also drops the empty slots, so new ids start from each table's base again.
    queues.clear();
    sounds.clear();
    streams.clear();
}

void Audio_InstallRuntimeSoundHooks() {
    // The voice code reaches these functions through pointers, so it needs no direct call into
    // this code.
    AudioSoundTableHooks hooks;
    hooks.processQueueBuffers = Audio_ProcessQueueBuffers;
    hooks.getLength = Audio_GetLength;
    hooks.pollRecordings = Audio_UpdateRecordings;
    Audio_SetSoundTableHooks(hooks);
}

namespace {
// Runs while static objects are initialised, and the comma expression just gives the constant a
// value. The order between source files is unspecified there, so Audio_SetSoundTableHooks must not
// rely on another file's statics being ready.
[[maybe_unused]] const bool s_runtimeSoundHooksInstalled = (Audio_InstallRuntimeSoundHooks(), true);
} // namespace
