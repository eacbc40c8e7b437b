// Sounds made at run time: buffer sounds, play queues and streams.
//
//   Buffer sounds (ids 100000 + slot) play raw PCM samples taken from a byte buffer. The samples are
//   copied into a block the mixer buffer owns, so the mixer never reads the byte buffer itself: the
//   script may resize, rewrite or free it while the sound plays. The byte buffer's reference count
//   still grows by one while the sound exists, so buffer_delete refuses it meanwhile.
//   Play queues (ids 200000 + slot) play buffer sounds one after another on one voice; each buffer
//   that finished (or was dropped when the queue or its voice went) frees its buffer sound and posts
//   an asynchronous playback event {"queue_id", "buffer_id", "queue_shutdown"}.
//   Streams (ids 300000 + slot) play an Ogg file from disk through the Ogg channels; a destroyed
//   stream is freed by the Ogg bookkeeping once no channel plays it any more.
//
// The records live in the sound tables of engine/audio/sound_assets.h; freed slots become empty and
// are reused first. The buffer-sound table grows by 16 slots, the other two by one.
//
// Data types: 1 unsigned 8-bit, 4 signed 16-bit. Channel layouts: 0 mono, 1 stereo, 2 3D (mono).
//
// Main thread only.
#pragma once

#include <cstdint>

struct CSoundVoice;

// Slots the buffer-sound table grows by.
inline constexpr int32_t kBufferSoundGrowth = 16;
// The rates buffer sounds and queues accept (others are clamped into them).
inline constexpr int32_t kBufferSoundMinRate = 1000;
inline constexpr int32_t kBufferSoundMaxRate = 48000;

// A new buffer sound of `length` bytes (0: all from the offset to the buffer's used size) from
// `offset` of the byte buffer; its id, or -1 (logged). A data type other than 1 or 4 and a channel
// layout other than 0..2 raise runtime errors (-1 while errors are suppressed).
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels);
// Stops its voices at once, releases the byte buffer and frees the record: 1, or 0 for an id that
// names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

// A new play queue; its id. Bad layouts and data types raise runtime errors as above (-1).
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels);
// Makes a buffer sound of the bytes with the queue's format and queues it on the queue's voice (taken
// on first use, priority 10, not started: a play of the queue id starts it). The voice's id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// Drops every buffer still queued (one playback event each, "queue_shutdown" 1), stops the voice at
// once and frees the queue: 1, or 0 for an id that names no live queue.
int32_t Audio_FreePlayQueue(int32_t queueId);
// Unqueues the finished buffers of the voice's source: each frees its buffer sound and, when the voice
// plays a queue, posts a playback event with `queueId` and the shutdown flag.
void Audio_ProcessQueueBuffers(CSoundVoice* voice, int32_t queueId, bool shutdown);

// A stream of the file (the save area first, then the program folder): its id, or -1 (logged).
int32_t Audio_CreateStream(const char* fileName);
// Stops the stream's voices at once and marks it destroyed: 1, or -1.
int32_t Audio_DestroyStream(int32_t id);
// Frees the record of a stream slot and empties it (the Ogg bookkeeping calls this).
void Audio_FreeStreamSlot(int32_t slot);

// The length in seconds of any sound (a voice id: its sound's), computed on first need; -1 when
// unknown, under -noaudio or with audio disabled.
float Audio_GetLength(int32_t id);

// Hands the voices and the audio tick what they call here: draining a voice's finished queue buffers,
// sound lengths, and the recording step. Done at start-up; tests that replaced the hooks call it again.
void Audio_InstallRuntimeSoundHooks();

// Frees every buffer sound, queue and stream (shutdown and tests). Their byte buffers are released.
void Audio_FreeRuntimeSounds();
