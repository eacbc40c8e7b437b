// The sound record: one per sound asset of the game data file, and the same record for buffer sounds,
// play queues and streams.
//
// A new record has gain 1, pitch 1, mixer buffer -1, channels 1 and everything else zero or null. The
// sound-table reader fills a record from its SOND entry (LoadFromChunk): mixer buffer 0 and length -1
// until the sound is prepared.
//
// The record owns its texts (memory-manager blocks) and its mixer buffer, but releases them only
// through Free: records are plain values that the tables keep by pointer.
//
// The audio entry points into the loaded game data file or an audio-group file image: a u32 byte
// length followed by that many bytes (checked against the image when the entry is set).
#pragma once

#include <cstdint>

struct CSoundVoice;

struct CSoundAsset {
    char* fileName = nullptr;              // owned; the SOND entry's file name, a stream's path
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* audioEntry = nullptr;   // u32 length + bytes; null until its group's data is present
    int32_t bufferIndex = 0;               // buffer sounds: the byte buffer the samples came from
    int32_t audioIndex = 0;                // its entry in the AUDO data of its group
    int32_t mixerBuffer = -1;              // -1 new, 0 after the SOND reader, > 0 once prepared
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;             // microseconds
    int64_t fadeEndTime = 0;               // microseconds; 0 = no fade
    bool streamed = false;                 // played from its own file through an Ogg channel
    bool compressed = false;               // Ogg bytes kept in memory, decoded while playing
    bool decompressOnLoad = false;         // Ogg bytes decoded whole into a mixer buffer
    bool destroyed = false;                // streams: destroyed, freed once no channel plays it
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr;          // owned; full path of a streamed sound's file
    float length = 0.0f;                   // seconds; -1 after the SOND reader (not yet known)
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalFrames = 0;
    float startPosition = 0.0f;            // seconds; every later play starts there
    int32_t group = 0;                     // audio group index
    int32_t queueFormat = 0;               // play queues: buffer data type
    int32_t queueChannels = 0;             // play queues: channel layout
    CSoundVoice* queueVoice = nullptr;     // play queues: the voice playing the queue
    bool isQueue = false;

    bool IsOgg() const { return streamed || compressed; }

    // Fills the record from a SOND entry: the kind word sets the streamed and compressed flags.
    void LoadFromChunk(const char* entryFileName, int32_t kind, float entryGain, int32_t entryGroup,
                       int32_t entryAudioIndex);
    // Frees the file name and the resolved path, deletes the mixer buffer, clears the queue voice.
    void Free();
    // Deletes the mixer buffer (when the mixer knows it) and sets it to -1.
    void DeleteBuffer();
};

// The streamed and compressed flags that a SOND kind word gives.
struct SoundKindFlags {
    bool streamed;
    bool compressed;
};
SoundKindFlags Sound_KindFlags(int32_t kind);
