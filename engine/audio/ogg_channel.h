// SOggChannel, one Ogg decoding channel, and the error text that audio worker threads append to.
//
// A channel holds an open Tremor decoder and everything a streaming voice needs around it: the two
// 16,384-byte halves it decodes into, its two mixer buffers, the commands the main thread queues for
// it, and the positions of a sync group. A channel record on the stack also serves for one-off
// decoding of a whole sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include <tremor/ivorbisfile.h>

#include "engine/base/mutex.h"

struct CSoundAsset;

// Bytes of one half of a channel's sample block; a block holds two.
inline constexpr int32_t kOggHalfBytes = 16384;

// Command bits queued for a channel by the main thread.
inline constexpr uint8_t kOggCommandPlay = 1;
inline constexpr uint8_t kOggCommandLoop = 2;
inline constexpr uint8_t kOggCommandPauseMark = 4;
inline constexpr uint8_t kOggCommandStop = 8;
inline constexpr uint8_t kOggCommandSeek = 0x10;

// Channel states.
inline constexpr int32_t kOggStateIdle = 0;
inline constexpr int32_t kOggStatePlaying = 1;
inline constexpr int32_t kOggStateLooping = 2;
inline constexpr int32_t kOggStateAtEnd = 3;

// What a sync group's worker last published of one member, for the debug overlay to read on the
// main thread: the worker's own fields change while it decodes.
struct OggMemberFigures {
    int64_t totalSamples = 0;        // of the open stream; 0 while none is open
    int64_t syncLength = 0;
    int32_t channels = 0;            // of the open stream; 0 while none is open
    int32_t rate = 0;
};

struct SOggChannel {
    OggVorbis_File decoder{};        // the open stream; cleared while none is open
    vorbis_info* info = nullptr;     // channels and rate of the open stream
    uint8_t* block = nullptr;        // 2 * kOggHalfBytes
    int32_t currentHalf = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t index = -1;
    CSoundAsset* sound = nullptr;
    uint32_t readOffset = 0;         // in-memory data: the next byte the decoder reads
    int32_t state = kOggStateIdle;
    bool buffersGenerated = false;
    bool decoderOpen = false;        // the decoder holds a stream that ov_clear must release
    uint8_t active = 0;              // guarded by the owner's mutex
    uint8_t commands = 0;            // guarded by the owner's mutex
    CSoundAsset* pendingSound = nullptr;
    uint32_t listenerMask = 1;
    std::atomic<int32_t> buffersPlayed{0}; // the worker counts; the main thread reads the track position
    int32_t seekMilliseconds = 0;
    float seekSeconds = 0.0f;
    float previousGain = 1.0f;
    int64_t syncLength = std::numeric_limits<int64_t>::max();
    OggMemberFigures published;      // sync groups: under the owner's mutex
};

// The error text of an Ogg pool or sync group: lines appended by its worker thread, printed and
// cleared by the main thread. Appends stop at the buffer's end, cutting the last line there.
struct OggErrorText {
    static constexpr int32_t kCapacity = 2048;
    static constexpr int32_t kLineCapacity = 256;

    explicit OggErrorText(Mutex* lock) : mutex(lock) {}

    // Formats one line (at most kLineCapacity - 1 bytes) and appends it under the mutex.
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Under the mutex: when there is text, prints it on the debug console as "(%d): " + text with the
    // given number, and clears it.
    void PrintAndClear(int32_t number);

    Mutex* mutex;
    char text[kCapacity] = {};
    int32_t length = 0;
    bool hasText = false;
};
