// First form of the sound record: only the fields that Ogg decoding and streaming read and fill.
// The sound assets and audio groups subsystem completes it (its chunk readers, the id ranges, Free).
#pragma once

#include <cstdint>

struct CSoundAsset {
    char* fileName = nullptr;        // owned; the sound's name (a stream's path)
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t mixerBuffer = -1;
    bool streamed = false;           // played from its own file through an Ogg channel
    bool compressed = false;         // Ogg bytes kept in memory, decoded while playing
    bool decompressOnLoad = false;   // Ogg bytes decoded whole into a mixer buffer
    bool destroyed = false;          // streams: destroyed, freed once no channel plays it
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr;    // owned; full path of a streamed sound's file
    float length = 0.0f;             // seconds
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalFrames = 0;

    bool IsOgg() const { return streamed || compressed; }
};
