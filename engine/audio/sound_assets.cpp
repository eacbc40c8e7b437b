/*
 * Builds the table of sound assets from the game data and turns their audio bytes into something
 * the mixer can play. Audio_Load creates the records, Audio_WAVs then points each audioEntry into
 * the file image, and Audio_PrepareAsset finally makes a mixer buffer or keeps a pointer to the
 * Ogg bytes; a record without an entry is skipped there. The entries are pointers, not copies, so
 * the image must outlive their use. Loading again frees the old records, so the later steps must
 * be repeated after it.
 */
#include "engine/audio/sound_assets.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_image.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/ogg_decode.h"
#include "engine/audio/pl_openal.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"

namespace {

// The last field read starts at +32 and takes 4 bytes, hence 36.
constexpr size_t kSondEntrySize = 36;
constexpr const char* kUndefinedName = "<undefined>";

// Only the pointer is static, so the vector is not destroyed at exit and stays usable from other
// static destructors.
std::vector<CSoundAsset*>& Assets() {
    static auto* table = new std::vector<CSoundAsset*>();
    return *table;
}
// Runs parallel to Assets(): index i names the same sound in both. Audio_Load resizes and
// Audio_FreeAssets clears them together, and the name look-ups rely on it by checking only the
// asset count.
std::vector<char*>& Names() {
    static auto* table = new std::vector<char*>();
    return *table;
}

bool s_audioEnabled = false;
AudioEventPoster s_eventPoster = nullptr;
bool (*s_imageReader)(const uint8_t* at, size_t length) = nullptr;

// Makes bytes of the game data image present (see Audio_SetImageReader).
bool ImageBytes(const uint8_t* at, size_t length) { return !s_imageReader || s_imageReader(at, length); }

// Null for a null text or a failed allocation, so callers must accept a missing text. The n + 1
// bytes include the terminator.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void FreeText(char*& text) {
    if (text) MemoryManager_Free(text);
    text = nullptr;
}

bool Fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false in every case so that a reader can report and leave in one statement. The message
// is appended to what `error` already holds, and vsnprintf cuts it at 255 characters.
bool Fail(std::string* error, const char* format, ...) {
    if (!error) return false;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *error += line;
    return false;
}

} // namespace

// ---- The record -------------------------------------------------------------------------------------

SoundKindFlags Sound_KindFlags(int32_t kind) {
    // Kinds 1 to 99 set both flags; 0 and negative kinds set neither.
    if (kind < 100) return {kind > 0, kind > 0};
    switch (kind) {
    case 100: return {true, true};
    case 102: return {false, true};
    default: return {false, false}; // 101, 103 (decompressed when prepared) and above
    }
}

void CSoundAsset::LoadFromChunk(const char* entryFileName, int32_t kind, float entryGain, int32_t entryGroup,
                                int32_t entryAudioIndex) {
    // The old name is freed before the new one is copied, so entryFileName must not be this
    // record's own fileName.
    FreeText(fileName);
    fileName = CopyText(entryFileName);
    gain = entryGain;
    pitch = 1.0f;
    audioIndex = entryAudioIndex;
    startPosition = 0.0f;
    fadeStartGain = fadeTargetGain = 0.0f;
    fadeStartTime = fadeEndTime = 0;
    audioEntry = nullptr;
    // Audio_Load calls this on a new record, which has no mixer buffer to delete yet.
    mixerBuffer = 0;
    length = -1.0f;
    sampleRate = 0;
    totalFrames = 0;
    channels = 1;
    // Kind 103 has neither flag from Sound_KindFlags; this field alone sets it apart from a plain
    // WAV sound when it is prepared.
    decompressOnLoad = kind == 103;
    group = entryGroup;
    const SoundKindFlags flags = Sound_KindFlags(kind);
    streamed = flags.streamed;
    compressed = flags.compressed;
    compressedData = nullptr;
    compressedLength = 0;
    FreeText(resolvedPath);
}

// Leaves the record itself to its owner. audioEntry and compressedData are not freed, since
// preparation points them into the file image.
void CSoundAsset::Free() {
    FreeText(fileName);
    FreeText(resolvedPath);
    DeleteBuffer();
    queueVoice = nullptr;
}

void CSoundAsset::DeleteBuffer() {
    // Both "no buffer" values, -1 and 0, stop here, before the cast to an unsigned buffer name.
    if (mixerBuffer <= 0) return;
    const ALuint name = static_cast<ALuint>(mixerBuffer);
    if (alIsBuffer(name)) {
        alDeleteBuffers(1, &name);
        mixerBuffer = -1;
    }
}

// ---- Tables -----------------------------------------------------------------------------------------

AudioSoundTables& Audio_SoundTables() {
    static auto* tables = new AudioSoundTables();
    return *tables;
}

void Audio_FreeAssets() {
    // Iterates by reference so that each slot is nulled once its record is deleted. Pointers
    // obtained earlier from Audio_GetSound are dangling after this.
    for (CSoundAsset*& sound : Assets()) {
        if (!sound) continue;
        sound->Free();
        delete sound;
        sound = nullptr;
    }
    for (char*& name : Names()) FreeText(name);
    Assets().clear();
    Names().clear();
}

// Counts empty entries too, because a sound's id is its position in the chunk.
int32_t Audio_GetSoundCount() { return static_cast<int32_t>(Assets().size()); }

CSoundAsset* Audio_GetSound(int32_t index) {
    if (index < 0 || index >= Audio_GetSoundCount()) return nullptr;
    return Assets()[static_cast<size_t>(index)];
}

const char* Audio_GetSoundName(int32_t index) {
    if (index < 0 || index >= Audio_GetSoundCount()) return nullptr;
    return Names()[static_cast<size_t>(index)];
}

int32_t Audio_FindSoundByName(const char* name) {
    if (!name) return -1;
    // Searches from the end so that the highest index wins: with the same name at 2 and 5 the
    // answer is 5. Empty entries have a null name and are passed over.
    for (int32_t i = Audio_GetSoundCount() - 1; i >= 0; --i) {
        const char* own = Names()[static_cast<size_t>(i)];
        if (own && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

namespace {
CSoundAsset* Slot(const std::vector<CSoundAsset*>& table, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(table.size())) return nullptr;
    return table[static_cast<size_t>(index)];
}
} // namespace

CSoundAsset* Audio_FindSound(int32_t id) {
    if (id < 0 || id >= kFirstVoiceId) return nullptr;
    if (id <= Audio_GetSoundCount()) return Audio_GetSound(id);
    const AudioSoundTables& tables = Audio_SoundTables();
    // Each base is subtracted in turn and Slot rejects what falls outside its table. Id 200003
    // gives 100003 for the buffer sounds, normally past their end, then slot 3 of the queues. The
    // subtraction is in 64 bits, and a negative result gives null.
    if (CSoundAsset* sound = Slot(tables.bufferSounds, int64_t{id} - kSoundIdBufferSounds)) return sound;
    if (CSoundAsset* sound = Slot(tables.queues, int64_t{id} - kSoundIdQueues)) return sound;
    CSoundAsset* stream = Slot(tables.streams, int64_t{id} - kSoundIdStreams);
    // A destroyed stream can still occupy its slot while a channel plays it, so it is hidden from
    // look-ups here.
    return stream && !stream->destroyed ? stream : nullptr;
}

// ---- Chunk readers ----------------------------------------------------------------------------------

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, std::string* error) {
    DebugConsole->Output("Audio_Load()\n");
    const AudioImage image{file, fileSize};
    uint32_t count = 0; // an empty body holds no sounds
    // The count is read first, so length - 4 is evaluated only after that read succeeds. A count
    // of 3 needs 16 bytes: with length 15, (15 - 4) / 4 = 2 is less than 3 and the chunk is
    // refused.
    if (length != 0 && (!AudioImage::U32(body, length, 0, &count) || (length - 4) / 4 < count))
        return Fail(error, "Sound chunk: its count runs past the chunk\n");

    // Every entry is checked before the table changes.
    struct Entry {
        const char* name;
        const char* fileName;
        int32_t kind;
        float gain;
        int32_t group;
        int32_t audioIndex;
    };
    std::vector<Entry> entries(count);
    // Marks which entries exist. A zero offset leaves a null record and name at that index, so
    // later sounds keep their ids.
    std::vector<bool> present(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        AudioImage::U32(body, length, 4 + 4 * size_t{i}, &offset);
        if (offset == 0) continue;
        if (!image.Holds(offset, kSondEntrySize)) return Fail(error, "Sound chunk: entry %u lies outside the file\n", i);
        uint32_t nameOffset = 0, fileOffset = 0, gainBits = 0;
        Entry e{};
        image.FileU32(offset, &nameOffset);
        image.FileI32(offset + 4, &e.kind);
        image.FileU32(offset + 12, &fileOffset);
        image.FileU32(offset + 20, &gainBits);
        image.FileI32(offset + 28, &e.group);
        image.FileI32(offset + 32, &e.audioIndex);
        // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0.
        std::memcpy(&e.gain, &gainBits, 4);
        e.name = image.Text(nameOffset);
        e.fileName = image.Text(fileOffset);
        // Null is an error only for a nonzero offset; offset 0 means the entry has no such text.
        if ((nameOffset != 0 && !e.name) || (fileOffset != 0 && !e.fileName))
            return Fail(error, "Sound chunk: a text of entry %u lies outside the file\n", i);
        entries[i] = e;
        present[i] = true;
    }

    // Nothing can be refused from here on, so a bad chunk leaves the previously loaded sounds in
    // place.
    Audio_FreeAssets();
    std::vector<CSoundAsset*>& assets = Assets();
    std::vector<char*>& names = Names();
    assets.resize(count, nullptr);
    names.resize(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (!present[i]) continue;
        const Entry& e = entries[i];
        assets[i] = new CSoundAsset();
        assets[i]->LoadFromChunk(e.fileName, e.kind, e.gain, e.group, e.audioIndex);
        names[i] = CopyText(e.name);
    }
    return true;
}

void Audio_SetImageReader(bool (*read)(const uint8_t* at, size_t length)) { s_imageReader = read; }

bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, int32_t group,
                std::string* error) {
    DebugConsole->Output("Audio_WAVs()\n");
    const AudioImage image{file, fileSize};
    uint32_t count = 0; // an empty body holds no entries
    if (length != 0 && (!AudioImage::U32(body, length, 0, &count) || (length - 4) / 4 < count))
        return Fail(error, "Audio chunk: its count runs past the chunk\n");

    // The entry of one sound: null for an audio index outside the count or a zero offset.
    auto entryOf = [&](const CSoundAsset* sound, bool* ok) -> const uint8_t* {
        *ok = true;
        // The negative test must come first, as the cast would turn -1 into a huge index.
        if (sound->audioIndex < 0 || static_cast<uint32_t>(sound->audioIndex) >= count) return nullptr;
        uint32_t offset = 0;
        AudioImage::U32(body, length, 4 + 4 * static_cast<size_t>(sound->audioIndex), &offset);
        if (offset == 0) return nullptr;
        uint32_t bytes = 0;
        // The length word may still be on disk, so it is made present before FileU32 reads it. The
        // request is cut at the end of the image, and an offset beyond it is left for FileU32 to
        // refuse. Lengths above INT32_MAX are refused because compressedLength is signed. Only the
        // length word is requested here; the audio bytes wait for Audio_PrepareAsset.
        if ((offset < fileSize && !ImageBytes(file + offset, std::min<size_t>(4, fileSize - offset))) ||
            !image.FileU32(offset, &bytes) || bytes > static_cast<uint32_t>(INT32_MAX) ||
            !image.Holds(size_t{offset} + 4, bytes)) {
            *ok = false;
            return nullptr;
        }
        return file + offset;
    };

    const bool noGroups = !AudioGroup_HasGroups();
    // First every entry this group's sounds name is checked, then they are set.
    for (const CSoundAsset* sound : Assets()) {
        if (!sound) continue;
        // Uses the group the sound will have without storing it, so a failed check changes no
        // record.
        const int32_t soundGroup = noGroups ? 0 : sound->group;
        if (soundGroup != group) continue;
        bool ok = true;
        entryOf(sound, &ok);
        if (!ok) return Fail(error, "Audio chunk: the entry of audio index %d lies outside the file\n", sound->audioIndex);
    }
    for (CSoundAsset* sound : Assets()) {
        if (!sound) continue;
        if (noGroups) sound->group = 0;
        if (sound->group != group) continue;
        bool ok = true;
        // The result in ok needs no test, since the first pass already checked the same entries.
        sound->audioEntry = entryOf(sound, &ok);
    }
    return true;
}

// ---- Start-up and preparation -----------------------------------------------------------------------

void Audio_SetEnabled(bool enabled) { s_audioEnabled = enabled; }
int32_t Audio_IsEnabled() { return s_audioEnabled ? 1 : 0; }

bool Audio_PrepareAll() {
    if (g_Settings.audioOff || !s_audioEnabled) return true;
    // Runs before the loop, so the item lists exist by the time any sound is prepared.
    AudioGroup_BuildItemLists();
    for (CSoundAsset* sound : Assets())
        if (sound) Audio_PrepareAsset(sound, 0);
    return true;
}

// Does nothing for a sound of another group, so Audio_PrepareAll leaves the sounds of groups other
// than 0 unprepared. Without groups the sound is moved to group 0 and prepared whatever `group`
// says.
void Audio_PrepareAsset(CSoundAsset* sound, int32_t group) {
    if (g_Settings.audioOff || !sound || !sound->audioEntry) return;
    if (!AudioGroup_HasGroups()) sound->group = 0;
    else if (sound->group != group) return;
    // Tested before `compressed` because streamed kinds set both flags. Such a sound plays from
    // its own file, so its image bytes are never requested.
    if (sound->streamed) {
        FreeText(sound->resolvedPath);
        return;
    }
    uint32_t bytes = 0;
    if (!ImageBytes(sound->audioEntry, 4)) return;
    // memcpy because the entry may lie at an unaligned address. The length must be present before
    // it can say how many bytes to request next.
    std::memcpy(&bytes, sound->audioEntry, 4);
    const uint8_t* data = sound->audioEntry + 4;
    if (!ImageBytes(data, bytes)) return;
    if (sound->decompressOnLoad) {
        // DecompressOgg receives only the record, so the data pointer and length are stored in it
        // first.
        sound->compressedData = data;
        sound->compressedLength = static_cast<int32_t>(bytes);
        const uint32_t buffer = DecompressOgg(sound);
        // A result of 0 is stored as well and counts as not prepared.
        sound->mixerBuffer = static_cast<int32_t>(buffer);
        if (buffer != 0) alBufferOwnData(buffer);
        return;
    }
    if (sound->compressed) {
        // Keeps a pointer into the image, with no copy, for decoding during playback.
        sound->compressedData = data;
        sound->compressedLength = static_cast<int32_t>(bytes);
        return;
    }
    const ALuint buffer = Audio_CreateBufferFromWAV(data, static_cast<int32_t>(bytes));
    // On failure mixerBuffer keeps its earlier value, which is 0 for a record fresh from
    // Audio_Load.
    if (alGetError() == AL_NO_ERROR && buffer != 0) sound->mixerBuffer = static_cast<int32_t>(buffer);
}

void Audio_PostSystemStatus() {
    // Both fields carry a text, so their 0.0 is ignored. The count passed below must match this
    // array.
    const AudioEventField fields[] = {{"event_type", 0.0, "audio_system_status"}, {"status", 0.0, "available"}};
    Audio_PostEvent(kAudioEventSystem, fields, 2);
}

// ---- Queries ----------------------------------------------------------------------------------------

bool Audio_Exists(int32_t id) {
    if (g_Settings.audioOff) return false;
    // The ranges are tested from the top down, since a voice id would also pass the queue test. A
    // voice exists only while it is playing.
    if (id >= kFirstVoiceId) {
        CSoundVoice* voice = Audio_FindVoice(id);
        return voice && Audio_VoiceIsPlaying(voice);
    }
    if (id >= kSoundIdQueues) return true; // queue and stream ids count whether or not they exist
    return Audio_GetSound(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
    if (g_Settings.audioOff) return -1;
    const CSoundAsset* sound = Audio_FindSound(id);
    if (!sound) return -1;
    return sound->streamed ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
    if (!s_audioEnabled) return kUndefinedName;
    if (id >= kFirstVoiceId) {
        const CSoundVoice* voice = Audio_FindVoice(id);
        // A voice that is not found becomes -1, which Audio_GetSoundName answers with null, giving
        // the undefined name.
        id = voice ? voice->soundId : -1;
    }
    const char* name = Audio_GetSoundName(id);
    return name ? name : kUndefinedName;
}

// ---- Asynchronous events ----------------------------------------------------------------------------

void Audio_SetEventPoster(AudioEventPoster poster) { s_eventPoster = poster; }

void Audio_PostEvent(int32_t subtype, const AudioEventField* fields, int32_t count, int32_t buffer) {
    if (s_eventPoster) s_eventPoster(subtype, fields, count, buffer);
}
