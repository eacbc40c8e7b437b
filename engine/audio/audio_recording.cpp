/*
 * Lists the capture devices and records from them into buffers that reach the game as events.
 * Audio_GetRecorderCount builds the name list that the other calls index, so it has to run before
 * a recording can start. Audio_StartRecording opens a device and returns a slot, which is a
 * separate number from the device index. Audio_UpdateRecordings then polls each slot and posts
 * captured samples, until Audio_StopRecording or Audio_FreeRecordings closes the device.
 */
#include "engine/audio/audio_recording.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/audio/alc_devices.h"
#include "engine/audio/sound_assets.h"
#include "engine/audio/pl_openal.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

std::vector<char*> s_recorders;               // names of the capture devices, owned
std::vector<CAudioRecording*> s_recordings;   // by slot, owned; null for an empty slot

// Returns null when the allocation fails, so callers must be ready for a missing name.
char* CopyName(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

void ClearRecorders() {
    for (char* name : s_recorders) MemoryManager_Free(name);
    s_recorders.clear();
}

void ReportALError(const char* label) {
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
}

// Leaves the table alone: the caller must empty the slot, or it would point to a deleted record.
void FreeRecording(CAudioRecording* record) {
    if (record->captureDevice != nullptr) {
        alcCaptureStop(record->captureDevice);
        alcCaptureCloseDevice(record->captureDevice);
        delete record->captureDevice;
    }
    MemoryManager_Free(record->deviceName);
    delete record;
}

int32_t RecorderCount() {
    return static_cast<int32_t>(s_recorders.size());
}

} // namespace

// Rebuilds the list on each call, so device indexes and name pointers handed out earlier may no
// longer hold. Recordings carry on, because they keep their own copy of the name.
int32_t Audio_GetRecorderCount() {
    ClearRecorders();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (list != nullptr) {
        // The device list is a run of zero-terminated names closed by an empty one. For
        // "Mic\0Line\0\0" the first step is 3 + 1 = 4 characters, which lands on "Line".
        for (const char* name = list; *name != '\0'; name += std::strlen(name) + 1) {
            if (char* copy = CopyName(name)) s_recorders.push_back(copy);
        }
    }
    return RecorderCount();
}

// The returned text belongs to the list and lasts until the next Audio_GetRecorderCount or
// Audio_FreeRecordings.
const char* Audio_RecorderInfoName(int32_t index) {
    // An index equal to the count passes here and gets the second message: with 2 devices, index 3
    // is "not available" and index 2 "no longer attached". The second test checks for the count
    // first, so the list is never read past its end.
    if (index < 0 || index > RecorderCount()) {
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", index);
        return nullptr;
    }
    if (index == RecorderCount() || s_recorders[static_cast<size_t>(index)] == nullptr) {
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", index);
        return nullptr;
    }
    return s_recorders[static_cast<size_t>(index)];
}

int32_t Audio_StartRecording(int32_t index) {
    if (index < 0 || index > RecorderCount()) {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", index);
        return -1;
    }
    if (index == RecorderCount() || s_recorders[static_cast<size_t>(index)] == nullptr) {
        DebugConsole->Output("audio_start_recording: device %d not available\n", index);
        return -1;
    }
    const char* name = s_recorders[static_cast<size_t>(index)];
    // Compares names, not indexes, since a device may have moved to another index when the list
    // was rebuilt.
    for (CAudioRecording* record : s_recordings) {
        if (record != nullptr && record->deviceName != nullptr && std::strcmp(record->deviceName, name) == 0 &&
            record->recording) {
            DebugConsole->Output("audio_start_recording: device %d already recording\n", index);
            return -1;
        }
    }

    // The first empty slot is reused and the table grows only when there is none, so running
    // recordings keep their slot numbers.
    auto empty = std::find(s_recordings.begin(), s_recordings.end(), nullptr);
    const size_t slot = empty != s_recordings.end() ? static_cast<size_t>(empty - s_recordings.begin())
                                                    : s_recordings.size();
    if (slot == s_recordings.size()) s_recordings.push_back(nullptr);
    auto* record = new CAudioRecording();
    s_recordings[slot] = record;

    // Asks for 16-bit mono at 16000 Hz with a ring of 32000 samples, which is 2 seconds of sound;
    // the update has to drain it within that time to lose nothing.
    record->captureDevice = alcCaptureOpenDevice(name, 16000, AL_FORMAT_MONO16, 32000);
    ReportALError("alcCaptureOpenDevice");
    if (record->captureDevice == nullptr) {
        // The slot is emptied but stays in the table, ready for the next start.
        s_recordings[slot] = nullptr;
        delete record;
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
        return -1;
    }
    record->sampleRate = 16000;
    record->sampleFormat = AL_FORMAT_MONO16;
    record->deviceName = CopyName(name);

    alcCaptureStart(record->captureDevice);
    ReportALError("alcCaptureStart");
    record->recording = true;
    return static_cast<int32_t>(slot);
}

// Samples captured since the last update are not posted; they go with the device. The slot becomes
// null rather than being erased, so higher slot numbers stay valid.
int32_t Audio_StopRecording(int32_t slot) {
    CAudioRecording* record = Audio_GetRecording(slot);
    if (record == nullptr || !record->recording) {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", slot);
        return -1;
    }
    FreeRecording(record);
    s_recordings[static_cast<size_t>(slot)] = nullptr;
    return 0;
}

void Audio_UpdateRecordings() {
    for (size_t slot = 0; slot < s_recordings.size(); ++slot) {
        CAudioRecording* record = s_recordings[slot];
        if (record == nullptr || !record->recording || record->captureDevice == nullptr) continue;
        int32_t count = 0;
        alcGetIntegerv(record->captureDevice, ALC_CAPTURE_SAMPLES, 1, &count);
        // Waits for more than a tenth of a second of sound, so events are not posted for tiny
        // pieces: at 16000 Hz, 1600 samples are still skipped and 1601 go through. The rate test
        // comes first to keep the division from a zero rate.
        if (record->sampleRate <= 0 || static_cast<float>(count) / static_cast<float>(record->sampleRate) <= 0.1f)
            continue;
        // Each mono sample takes 2 bytes, so 1800 samples need 3600 bytes.
        const int32_t bytes = 2 * count;
        const int32_t index = Buffer_Create(bytes, 3, 0);
        IBuffer* buffer = Buffer_Get(index);
        // Without a buffer nothing is read, and the samples wait in the ring for the next update.
        if (buffer == nullptr) continue;
        // Never more samples than the new buffer holds; the rest stays in the ring for a later tick.
        const int32_t samples = std::min(count, buffer->size / 2);
        if (samples > 0) alcCaptureSamples(record->captureDevice, buffer->data, samples);
        buffer->usedSize = std::min(bytes, buffer->size);
        // The channel index is the slot that Audio_StartRecording returned, which lets the game
        // tell several recordings apart.
        const AudioEventField fields[] = {
            {"buffer_id", static_cast<double>(index), nullptr},
            {"channel_index", static_cast<double>(slot), nullptr},
            {"data_len", static_cast<double>(bytes), nullptr},
        };
        Audio_PostEvent(kAudioEventRecording, fields, 3, index);
    }
}

// Drops both tables, so slots, device indexes and name pointers from before are void.
void Audio_FreeRecordings() {
    for (CAudioRecording*& record : s_recordings) {
        if (record != nullptr) FreeRecording(record);
        record = nullptr;
    }
    s_recordings.clear();
    ClearRecorders();
}

// Counts empty slots too, so a loop up to this number must expect null from Audio_GetRecording.
int32_t Audio_RecordingSlots() {
    return static_cast<int32_t>(s_recordings.size());
}

CAudioRecording* Audio_GetRecording(int32_t slot) {
    if (slot < 0 || slot >= Audio_RecordingSlots()) return nullptr;
    return s_recordings[static_cast<size_t>(slot)];
}
