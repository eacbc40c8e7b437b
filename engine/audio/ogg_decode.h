// Ogg Vorbis decoding on Tremor: the in-memory data source, opening a channel's decoder on a sound,
// reading a sound's stream information, and decoding a whole sound into one mixer buffer.
//
// Only mono and stereo streams are opened; a stream of any other channel count is refused with
// OV_EIMPL, since the mixer buffers take one or two interleaved 16-bit channels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/audio/ogg_channel.h"

struct CSoundAsset;

// Largest whole decode: a sound whose PCM would exceed it is refused with a message.
inline constexpr int64_t kOggMaxDecodedBytes = int64_t{1} << 30;
// A whole decode starts with a block of at most this size and doubles it as the data fills it.
inline constexpr int64_t kOggFirstDecodeBytes = int64_t{1} << 20;

// The decoder's data-source callbacks over a sound's in-memory data; the data source is the channel.
// read: copies min(remaining, size * count) bytes from the read offset and advances it.
size_t Ogg_ReadCallback(void* buffer, size_t size, size_t count, void* channel);
// seek: whence 0 from the start, 1 from the read offset, 2 from the end; another whence or a negative
// position answers -1 and changes nothing; a position past the end leaves the offset at the end and
// answers -1; else 0.
int Ogg_SeekCallback(void* channel, ogg_int64_t offset, int whence);
int Ogg_CloseCallback(void* channel);
long Ogg_TellCallback(void* channel);

// Opens the channel's decoder on its sound's in-memory data from offset 0; answers 0 or the
// decoder's (negative) error code. Sets info on success.
int Ogg_OpenMemory(SOggChannel* channel);
// Opens the channel's decoder on a file. Failures are appended to `errors` when given: "Could not
// open Ogg file %s\n" when the file does not open, "ov_open error %d\n" when the decoder refuses it.
bool Ogg_OpenFile(const char* path, SOggChannel* channel, OggErrorText* errors);
// Releases the channel's open stream, if any (closing its file).
void Ogg_CloseDecoder(SOggChannel* channel);

// Fills the sound's length, rate, channels and total frames from its stream (its file for a
// streamed sound, resolved against the program folder first, else its in-memory data). On any
// failure the sound stays unchanged.
void Ogg_ReadSoundInfo(CSoundAsset* sound);

// Decodes the whole in-memory sound into a new mixer buffer and answers its name, or 0. The decoded
// data is allocated with the memory manager and stays with the buffer (the caller hands it over with
// alBufferOwnData). A stream that ends early gives a buffer of the decoded part.
uint32_t DecompressOgg(CSoundAsset* sound);
// DecompressOgg with another limit on the decoded size (tests use small limits).
uint32_t DecompressOggLimited(CSoundAsset* sound, int64_t maxBytes);
