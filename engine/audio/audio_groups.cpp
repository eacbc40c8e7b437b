/*
 * Loads, tracks and frees groups of sounds whose audio data lies in separate files.
 * AudioGroup_Load makes the table, and AudioGroup_BuildItemLists must follow before a group can
 * load, because CAudioGroup_LoadFile refuses a group with a sound count of zero. A load hands the
 * file image to the group's sounds and starts a thread that prepares them; AudioGroup_PostLoaded,
 * polled from the main thread, then completes it. An unload request only stops the voices, and the
 * same poll frees the image later. Sounds point into the image, so AudioGroup_PostLoaded and
 * AudioGroup_FreeAll clear those pointers before freeing it.
 */
#include "engine/audio/audio_groups.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/audio_image.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/mutex.h"
#include "engine/base/thread.h"
#include "engine/storage/save_area.h"

namespace {

constexpr const char* kUndefinedName = "<undefined>";

// Allocated on first use and never destroyed, so the table stays usable even while other static
// objects are being torn down.
std::vector<CAudioGroup*>& Groups() {
    static auto* table = new std::vector<CAudioGroup*>();
    return *table;
}

void LogState(const CAudioGroup* g) {
    DebugConsole->Output("Audio group %d -> %s\n", g->index, AudioGroup_StateName(g->state));
}

// Forgets what the group's sounds took from its file image: their mixer buffers and the bytes they
// point into, before the image is freed.
void ReleaseSounds(CAudioGroup* g) {
    for (int32_t i = 0; i < g->itemCount; ++i) {
        CSoundAsset* sound = g->items[i];
        if (!sound) continue;
        sound->DeleteBuffer();
        sound->audioEntry = nullptr;
        // Only sounds with one of these flags have their data pointer cleared here; the others
        // keep compressedData and its length.
        if (sound->compressed || sound->decompressOnLoad) {
            sound->compressedData = nullptr;
            sound->compressedLength = 0;
        }
    }
}

void FreeImage(CAudioGroup* g) {
    if (g->fileImage) MemoryManager_Free(g->fileImage);
    g->fileImage = nullptr;
    g->fileSize = 0;
}

// Runs on the loader thread. It walks the whole sound table and picks sounds by group number
// rather than using the item list, and steps the progress once for each match, so the percent
// reaches 100 when the matches equal soundCount.
uint32_t AudioGroup_LoadOnThread(Thread* thread) {
    auto* g = static_cast<CAudioGroup*>(thread->argument);
    const int32_t count = Audio_GetSoundCount();
    for (int32_t i = 0; i < count; ++i) {
        CSoundAsset* sound = Audio_GetSound(i);
        if (!sound || sound->group != g->index) continue;
        Audio_PrepareAsset(sound, g->index);
        g->StepProgress();
    }
    return 0;
}

// The Thread object is made once and reused by later loads of the group; AudioGroup_FreeAll
// deletes it.
bool StartLoadThread(CAudioGroup* g) {
    if (!g->loaderThread) g->loaderThread = new Thread();
    g->loaderThread->Join(); // an earlier run of this group's thread has ended and been joined already
    return g->loaderThread->Start(AudioGroup_LoadOnThread, g, "Audio group load thread", kThreadPriorityNormal);
}

} // namespace

// ---- The record -------------------------------------------------------------------------------------

void CAudioGroup::SetName(const char* text) {
    if (name) MemoryManager_Free(name);
    name = nullptr;
    if (!text) return;
    const size_t n = std::strlen(text);
    name = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    if (name) std::memcpy(name, text, n + 1);
}

void CAudioGroup::StepProgress() {
    ++preparedCount;
    // Integer division rounds down: with 3 sounds the percent goes 33, 66, 100. A group without
    // sounds reports 100, which also avoids dividing by zero.
    const int32_t value = soundCount > 0 ? preparedCount * 100 / soundCount : 100;
    if (loaderThread) {
        // AudioGroup_GetProgress reads percent on the main thread under this same lock.
        MutexLock lock(*loaderThread->termMutex);
        percent = value;
    } else {
        percent = value;
    }
}

// ---- The table --------------------------------------------------------------------------------------

void AudioGroup_FreeAll() {
    for (CAudioGroup*& g : Groups()) {
        if (!g) continue;
        if (g->loaderThread) {
            // The join must come before the sounds and image are released, since a running loader
            // still works on both. The items are borrowed pointers that ReleaseSounds follows, so
            // the sound records must still exist when this runs.
            g->loaderThread->Join();
            delete g->loaderThread;
        }
        ReleaseSounds(g);
        FreeImage(g);
        g->SetName(nullptr);
        delete[] g->items;
        delete g;
        g = nullptr;
    }
    Groups().clear();
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize,
                     std::string* error) {
    DebugConsole->Output("AudioGroup_Load()\n");
    const AudioImage image{file, fileSize};
    uint32_t count = 0; // an empty body names no groups
    // Dividing the remaining length avoids an overflow in count * 4. A 12-byte body has room for
    // (12 - 4) / 4 = 2 offsets, so a count of 3 is refused.
    if (length != 0 && (!AudioImage::U32(body, length, 0, &count) || (length - 4) / 4 < count)) {
        if (error) *error += "Audio group chunk: its count runs past the chunk\n";
        return false;
    }
    // All names are checked before the old table is touched, so a damaged chunk leaves the
    // existing groups as they were. The pointers lead into the file image, and SetName copies them
    // later.
    std::vector<const char*> names(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameOffset = 0;
        AudioImage::U32(body, length, 4 + 4 * size_t{i}, &entry);
        // A zero entry still makes a group, only without a name, so that later groups keep their
        // index.
        if (entry == 0) continue;
        if (!image.FileU32(entry, &nameOffset) || (nameOffset != 0 && !image.Text(nameOffset))) {
            if (error) *error += "Audio group chunk: an entry or its name lies outside the file\n";
            return false;
        }
        names[i] = image.Text(nameOffset);
    }
    // An empty chunk succeeds without clearing a table made earlier.
    if (count == 0) return true;
    AudioGroup_FreeAll();
    for (uint32_t i = 0; i < count; ++i) {
        auto* g = new CAudioGroup();
        g->index = static_cast<int32_t>(i);
        g->SetName(names[i]);
        Groups().push_back(g);
    }
    return true;
}

// Works in two passes: the first counts the sounds of each group, the second sizes each list by
// that count and fills it. Sounds whose group lies outside the table are skipped.
void AudioGroup_BuildItemLists() {
    const int32_t count = Audio_GetSoundCount();
    for (CAudioGroup* g : Groups())
        if (g) g->soundCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CSoundAsset* sound = Audio_GetSound(i);
        if (CAudioGroup* g = sound ? AudioGroup_Get(sound->group) : nullptr) ++g->soundCount;
    }
    for (CAudioGroup* g : Groups()) {
        // A list that exists is kept, while the counts above are taken afresh on each call.
        if (!g || g->items) continue;
        // A group without sounds still gets one null slot, so its non-null list marks it as built.
        g->items = new CSoundAsset*[static_cast<size_t>(g->soundCount > 0 ? g->soundCount : 1)]();
        g->itemCount = 0;
        for (int32_t i = 0; i < count && g->itemCount < g->soundCount; ++i) {
            CSoundAsset* sound = Audio_GetSound(i);
            if (sound && sound->group == g->index) g->items[g->itemCount++] = sound;
        }
    }
}

CAudioGroup* AudioGroup_Get(int32_t group) {
    if (group < 0 || group >= AudioGroup_Count()) return nullptr;
    return Groups()[static_cast<size_t>(group)];
}

int32_t AudioGroup_Count() { return static_cast<int32_t>(Groups().size()); }
bool AudioGroup_HasGroups() { return !Groups().empty(); }

const char* AudioGroup_StateName(int32_t state) {
    switch (state) {
    case kAudioGroupUnloaded: return "Unloaded";
    case kAudioGroupLoading: return "Loading...";
    case kAudioGroupLoaded: return "Loaded";
    case kAudioGroupUnloading: return "Unloading...";
    default: return "";
    }
}

// ---- Life cycle -------------------------------------------------------------------------------------

bool AudioGroup_IsLoaded(int32_t group) {
    if (group == 0) return true;
    const CAudioGroup* g = AudioGroup_Get(group);
    return g && g->state == kAudioGroupLoaded;
}

// Runs in the order read, check, hand over, start. Requiring the unloaded state means a second
// request cannot replace an image still in use.
bool CAudioGroup_LoadFile(int32_t group) {
    if (group == 0) return false;
    CAudioGroup* g = AudioGroup_Get(group);
    if (!g || g->soundCount == 0 || g->state != kAudioGroupUnloaded) return false;

    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (!data) {
        DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    const AudioImage image{data, static_cast<size_t>(size)};
    uint32_t bodyLength = 0;
    // The tests run left to right, each guarding the next: the tag is compared only once bytes 8
    // to 11 are known to exist. A body length of 100 needs a file of at least 116 bytes.
    const bool framed = image.Holds(8, 4) && std::memcmp(data + 8, "AUDO", 4) == 0 && image.FileU32(12, &bodyLength) &&
                        bodyLength != 0 && image.Holds(16, bodyLength);
    if (!framed || !Audio_WAVs(data + 16, bodyLength, data, image.size, group, nullptr)) {
        DebugConsole->Output("Format error loading %s\n", name);
        MemoryManager_Free(data);
        return false;
    }
    // From here the group owns the image; before this point a failure has to free it locally.
    g->fileImage = data;
    g->fileSize = image.size;
    g->state = kAudioGroupLoading;
    LogState(g);
    // Progress is reset before the thread starts, because the thread counts up from these values.
    g->preparedCount = 0;
    g->percent = 0;
    StartLoadThread(g);
    return true;
}

// Progress can read 100 while the group is still loading, as only AudioGroup_PostLoaded changes
// the state; use AudioGroup_IsLoaded to learn whether it is ready.
double AudioGroup_GetProgress(int32_t group) {
    if (group == 0) return 100.0;
    CAudioGroup* g = AudioGroup_Get(group);
    if (!g) return 0.0;
    if (g->state == kAudioGroupLoaded) return 100.0;
    if (g->state != kAudioGroupLoading || !g->loaderThread) return 0.0;
    MutexLock lock(*g->loaderThread->termMutex);
    return g->percent;
}

// Tells two cases apart: an index without a group gives the undefined text, a group without a name
// gives an empty string.
const char* AudioGroup_GetName(int32_t group) {
    const CAudioGroup* g = AudioGroup_Get(group);
    if (!g) return kUndefinedName;
    return g->name ? g->name : "";
}

bool AudioGroup_Unload(int32_t group) {
    if (group == 0) return false;
    CAudioGroup* g = AudioGroup_Get(group);
    if (!g || g->state != kAudioGroupLoaded) return false;
    g->state = kAudioGroupUnloading;
    LogState(g);
    // The image is kept for now, since voices that have not ended may still play from it.
    Audio_StopGroup(group);
    return true;
}

// Each call moves a group by at most one state, and starts at 1 because group 0 never changes
// state.
void AudioGroup_PostLoaded() {
    for (int32_t i = 1; i < AudioGroup_Count(); ++i) {
        CAudioGroup* g = Groups()[static_cast<size_t>(i)];
        if (!g) continue;
        if (g->state == kAudioGroupUnloading) {
            if (!AudioGroup_IsIdle(i)) continue;
            ReleaseSounds(g);
            FreeImage(g);
            g->state = kAudioGroupUnloaded;
            LogState(g);
        } else if (g->state == kAudioGroupLoading) {
            if (!g->loaderThread || g->loaderThread->running.load()) continue;
            // The state changes before the event is posted, so code handling the event already
            // sees the group as loaded.
            g->state = kAudioGroupLoaded;
            LogState(g);
            g->loaderThread->Join();
            const AudioEventField fields[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", double(i), nullptr}};
            Audio_PostEvent(kAudioEventGroupLoaded, fields, 2);
        }
    }
}

// Goes through the sound table rather than the item list, so it needs neither a built list nor a
// loaded group.
void Audio_GroupSetGain(int32_t group, float gain, int32_t timeMs) {
    const int32_t count = Audio_GetSoundCount();
    for (int32_t i = 0; i < count; ++i) {
        const CSoundAsset* sound = Audio_GetSound(i);
        if (sound && sound->group == group) Audio_SetGain(i, gain, timeMs);
    }
}

// A voice whose sound can't be found counts for no group and so does not hold up an unload.
bool AudioGroup_IsIdle(int32_t group) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        const CSoundVoice* voice = Audio_GetVoice(i);
        if (!voice || !voice->active) continue;
        const CSoundAsset* sound = Audio_FindSound(voice->soundId);
        if (sound && sound->group == group) return false;
    }
    return true;
}
