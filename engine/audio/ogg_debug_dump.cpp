// COggAudio::DebugDump: the debug sync group's figures on the debug overlay, from (10, 100) down, one
// line apart:
//   "Audio Sync Count <created> Debug <slot>, <sounds added> channels, <underruns> fails";
//   a 100-pixel box per buffer queued on the group's source, 105 pixels apart, the first with a red
//   marker at the source's play position inside it;
//   "<n> buffers queued";
//   per member "Channel <k> : <name> : <total samples> bytes <channels> channels <rate> hz synclen
//   <sync length> (<decode position mod sync length>)", coloured by the source's state: green while
//   playing an audible member (red when it is silent), yellow before the first play, blue when paused,
//   magenta when stopped. The total samples show only once the source has been played.
// With a chosen slot that holds no group only the first words and the count are drawn.
//
// The worker's figures are the ones it published at the end of its last round; the group's mutex is
// held while they are read (the mixer calls come first: the worker never calls the mixer under it).
#include <algorithm>
#include <cstdio>

#include "engine/audio/audio_debug_overlay.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
#include "engine/base/colour_words.h"

namespace {

constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
constexpr float kAudibleGain = 0.01f;
using namespace colour_words;
constexpr uint32_t kOutline = kBlack;

uint32_t MemberColour(int32_t sourceState, const CSoundAsset* sound) {
    switch (sourceState) {
    case AL_PLAYING: return sound != nullptr && sound->gain >= kAudibleGain ? kGreen : kRed;
    case AL_PAUSED: return kBlue;
    case AL_STOPPED: return kMagenta;
    default: return kYellow;
    }
}

}  // namespace

void COggAudio::DebugDump(AudioDebugCanvas& canvas) {
    if (m_debugSyncGroup == -1) return;
    char text[256];
    COggSyncGroup* group = SyncGroup(m_debugSyncGroup);
    if (group == nullptr) {
        std::snprintf(text, sizeof text, "Audio Sync Count %d", m_syncGroupsCreated);
        canvas.PrintOutlined(kLeft, kTop, kOutline, kWhite, text);
        return;
    }
    int32_t state = AL_INITIAL, queued = 0, offset = 0;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    alGetSourcei(group->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    const bool played = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    const float line = static_cast<float>(canvas.LineHeight());

    MutexLock lock(group->mutex);
    float y = kTop;
    std::snprintf(text, sizeof text, "Audio Sync Count %d Debug %d, %d channels, %d fails", m_syncGroupsCreated,
                  m_debugSyncGroup, group->soundsAdded, group->publishedUnderruns);
    canvas.PrintOutlined(kLeft, y, kOutline, kWhite, text);
    y += line;

    // The group's blocks are 16,384 bytes of 16-bit samples in the first member's layout.
    const int32_t frameBytes = group->capacity > 0 && group->channels[0].published.channels == 2 ? 4 : 2;
    const int32_t blockFrames = kOggHalfBytes / frameBytes;
    for (int32_t i = 0; i < queued; ++i) {
        const float box = kLeft + kBoxStep * static_cast<float>(i);
        canvas.FillRect(box, y, kBoxWidth, line, kWhite);
        if (i == 0) {
            const int32_t at = std::clamp(offset, 0, blockFrames);
            canvas.FillRect(box + kBoxWidth * static_cast<float>(at) / static_cast<float>(blockFrames), y, 1.0f, line,
                            kRed);
        }
    }
    y += line;
    std::snprintf(text, sizeof text, "%d buffers queued", queued);
    canvas.PrintOutlined(kLeft, y, kOutline, kWhite, text);
    y += line;

    const int32_t members = std::min(group->soundsAdded, group->capacity);
    for (int32_t k = 0; k < members; ++k) {
        const SOggChannel& channel = group->channels[k];
        const OggMemberFigures& figures = channel.published;
        const CSoundAsset* sound = channel.sound;
        const char* name = sound != nullptr && sound->fileName != nullptr ? sound->fileName : "NULL";
        const long long position =
            figures.syncLength > 0 ? group->publishedDecodePosition % figures.syncLength : 0;
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", k, name,
                      played ? static_cast<long long>(figures.totalSamples) : 0LL, figures.channels, figures.rate,
                      static_cast<long long>(figures.syncLength), position);
        canvas.PrintOutlined(kLeft, y, kOutline, MemberColour(state, sound), text);
        y += line;
    }
}
