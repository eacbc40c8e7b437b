// Recording: capture devices listed by name, and recordings that deliver what a device captured as
// new byte buffers through asynchronous events.
//
// A recording is addressed by its slot in the recordings table (the "channel_index" of its events).
// Every recording captures 16-bit mono samples at 16,000 Hz. The capture device fills its ring on its
// own thread; everything here runs on the main thread.
#pragma once

#include <cstdint>

struct ALCdevice_struct;

struct CAudioRecording {
    int32_t sampleRate = 16000;
    int32_t sampleFormat = 0x1101; // AL_FORMAT_MONO16
    char* deviceName = nullptr;    // owned
    bool recording = false;
    ALCdevice_struct* captureDevice = nullptr; // owned
};

// Rebuilds the recorder list from the capture devices and answers how many there are.
int32_t Audio_GetRecorderCount();
// The name of recorder `index` for its information map, or null after logging why there is none
// ("audio_get_recorder_info: device %d not available\n" below 0 or past the count,
// "audio_get_recorder_info: device %d no longer attached\n" at the count).
const char* Audio_RecorderInfoName(int32_t index);

// Opens and starts the recorder's capture device in a recording slot; the slot, or -1 (logged).
int32_t Audio_StartRecording(int32_t index);
// Stops and closes the recording of a slot: 0, or -1 when the slot is not recording (logged).
int32_t Audio_StopRecording(int32_t slot);

// The audio tick's step: every recording with more than 0.1 s captured delivers it in a new byte
// buffer (fast kind) with an event of kind 73: {"buffer_id", "channel_index", "data_len"}.
void Audio_UpdateRecordings();

// Stops every recording and empties the recorder list (shutdown and tests).
void Audio_FreeRecordings();

// The recordings table, for the tests and the overlay: its slot count and the record of a slot (null
// when empty or outside).
int32_t Audio_RecordingSlots();
CAudioRecording* Audio_GetRecording(int32_t slot);
