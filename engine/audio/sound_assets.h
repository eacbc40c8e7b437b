// The sound assets: the table of sounds read from the game data file's sound chunk ("SOND"), their
// audio data ("AUDO"), the id space by which the game names sounds, and preparing the audio data for
// the mixer.
//
// Sound ids (one 32-bit space):
//   0 .. 99999         sound assets, by their index in the SOND chunk
//   100000 .. 199999   buffer sounds, 100000 + slot
//   200000 .. 299999   play queues, 200000 + slot
//   300000 .. 399999   streams, 300000 + slot
//   400000 and up      voices
//
// Chunk bodies (little-endian; an offset is a u32 from the start of the file image the chunk was read
// from, 0 meaning none; texts are zero-terminated):
//   SOND: u32 count, count entry offsets. Entry: +0 name offset, +4 kind, +12 file name offset,
//         +20 gain (f32), +28 group (s32), +32 audio index (s32); 36 bytes.
//   AUDO: u32 count, count entry offsets. Entry: u32 byte length, then that many bytes (a WAV file
//         image for plain sounds, an Ogg Vorbis stream for the others).
// Every offset, count and length is checked against the image before it is used.
//
// The chunk readers, preparation and the queries run on the main thread; preparing a sound of an
// audio group also runs on that group's loader thread (audio_groups.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/sound_asset.h"

constexpr int32_t kSoundIdBufferSounds = 100000;
constexpr int32_t kSoundIdQueues = 200000;
constexpr int32_t kSoundIdStreams = 300000;
constexpr int32_t kFirstVoiceId = 400000;

// The tables of buffer sounds, play queues and streams: records made and freed by the buffer-sound,
// queue and stream code; the look-up by id reads them here. An empty slot is null.
struct AudioSoundTables {
    std::vector<CSoundAsset*> bufferSounds;
    std::vector<CSoundAsset*> queues;
    std::vector<CSoundAsset*> streams;
};
AudioSoundTables& Audio_SoundTables();

// --- Chunk readers ----------------------------------------------------------------------------------
// `file` and `fileSize` name the whole image the body lies in (offsets count from `file`). False, with
// a message in `error` (when given), for an offset, count or length that lies outside the image.

// SOND: sizes the asset and name tables to the count and fills them ("Audio_Load()\n").
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize,
                std::string* error);
// AUDO: points the audio entry of every sound of `group` into the image ("Audio_WAVs()\n"). A sound
// whose audio index lies outside the AUDO count keeps no entry. Without audio groups every sound
// becomes group 0.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, int32_t group,
                std::string* error);
// Start-up installs how bytes of the game data image still on disk are read (the loader leaves the
// sounds' data unread until a sound is prepared: engine/app/game_data_image.h): true when the bytes
// are present afterwards, or lie outside that image. Null (the default): every image is whole.
void Audio_SetImageReader(bool (*read)(const uint8_t* at, size_t length));

// --- Start-up ---------------------------------------------------------------------------------------

// The audio-enabled option of the game data file (the options chunk sets it; -noaudio clears it).
void Audio_SetEnabled(bool enabled);
// 1 when audio is enabled, else 0.
int32_t Audio_IsEnabled();

// Builds each group's item list, then prepares every sound for group 0. Nothing under -noaudio or
// with audio disabled. Always true (a sound that fails to prepare simply does not play).
bool Audio_PrepareAll();
// Makes the sound's mixer buffer (WAV), keeps its Ogg bytes (compressed), or decodes them whole
// (decompress on load), when the sound belongs to `group`.
void Audio_PrepareAsset(CSoundAsset* sound, int32_t group);
// Posts the asynchronous system event {"event_type": "audio_system_status", "status": "available"}.
void Audio_PostSystemStatus();

// Shutdown and tests: frees every sound asset and name and empties the tables.
void Audio_FreeAssets();

// --- Queries ----------------------------------------------------------------------------------------

// The record an id names: an asset, a buffer sound, a queue or a stream (not a destroyed one); null
// for anything else, voice ids included.
CSoundAsset* Audio_FindSound(int32_t id);
inline bool Audio_IsQueueId(int32_t id) { return id >= kSoundIdQueues && id < kSoundIdStreams; }
inline bool Audio_IsStreamId(int32_t id) { return id >= kSoundIdStreams && id < kFirstVoiceId; }
// The highest index whose name equals the text (byte comparison); -1 when none.
int32_t Audio_FindSoundByName(const char* name);
// The asset's name; null outside the table or for an empty entry.
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundCount();
// The asset at an index; null outside the table or for an empty entry.
CSoundAsset* Audio_GetSound(int32_t index);

bool Audio_Exists(int32_t id);
// 1 for a streamed sound, 0 for any other found sound, -1 when none is found or under -noaudio.
int32_t Audio_GetType(int32_t id);
// The asset's name (a voice id names its sound's); "<undefined>" for anything else.
const char* Audio_GetName(int32_t id);

// --- Asynchronous events ----------------------------------------------------------------------------
// The audio engine posts its asynchronous events (audio group loaded, recording, queue events, system
// status) through a poster that the asynchronous request code installs. Each field is one map entry:
// the key and either a number or, when `text` is not null, a text.

struct AudioEventField {
    const char* key;
    double real;
    const char* text;
};
// Posts one event of the subtype whose map holds the fields; a buffer index >= 0 is freed after the
// event. Without a poster nothing is posted.
using AudioEventPoster = void (*)(int32_t subtype, const AudioEventField* fields, int32_t count,
                                  int32_t buffer);
void Audio_SetEventPoster(AudioEventPoster poster);
void Audio_PostEvent(int32_t subtype, const AudioEventField* fields, int32_t count, int32_t buffer = -1);

// Asynchronous event subtypes of the audio engine.
constexpr int32_t kAudioEventGroupLoaded = 72;
constexpr int32_t kAudioEventRecording = 73;
constexpr int32_t kAudioEventPlayback = 74;
constexpr int32_t kAudioEventSystem = 75;
