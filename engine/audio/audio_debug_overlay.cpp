/*
 * Draws the mixer's sources as rows of text and boxes through a canvas supplied by the caller.
 * Audio_DrawDebug walks the context's linked source list, picks a colour from each source's state,
 * prints its figures, then follows its buffer queue to draw the boxes. The context lock is held
 * for the whole walk, so canvas calls made from here must not wait on something that needs that
 * lock.
 */
#include "engine/audio/audio_debug_overlay.h"

#include <cstdio>

#include "engine/audio/audio_voices.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/base/settings.h"

namespace {

constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kHeading = 0xFFFFFFFFu;
constexpr uint32_t kMarker = 0xFFFF0000u;
constexpr float kBoxWidth = 100.0f;
// Five pixels more than the box width, which leaves a gap between neighbouring boxes.
constexpr float kBoxStep = 105.0f;
constexpr float kBoxLabel = 40.0f;

// Zero means the row is left out, as for a source never played. Colours run alpha, blue, green,
// red, so 0xFF00FFFF is opaque yellow.
uint32_t RowColour(int32_t state) {
    switch (state) {
    case AL_PLAYING: return 0xFFFFFFFFu;
    case AL_PAUSED: return 0xFF00FFFFu;
    case AL_STOPPED: return 0xFF0000FFu;
    default: return 0;
    }
}

bool SourceHasVoice(const PLALSource* source) {
    // Source names start at 1 and voices at 0, so source 1 belongs to voice 0; name 0 gives -1 and
    // is refused.
    const int64_t index = static_cast<int64_t>(source->name) - 1;
    if (index < 0 || index >= Audio_VoiceCount()) return false;
    const CSoundVoice* voice = Audio_GetVoice(static_cast<int32_t>(index));
    return voice != nullptr && voice->active;
}

} // namespace

void Audio_SetDebug(bool on) {
    g_Settings.overlayFlags = on ? kOverlayAudio : 0u;
}

void Audio_DrawDebug(AudioDebugCanvas& canvas) {
    const float narrow = static_cast<float>(canvas.TextWidth("MMM"));
    const float middle = static_cast<float>(canvas.TextWidth("MMMMM"));
    const float wide = static_cast<float>(canvas.TextWidth("MMMMMMMM"));
    PLALContext* context = ALCcontext_Get();
    if (context == nullptr) return;
    MutexLock lock(context->lock);

    const float line = static_cast<float>(canvas.LineHeight());
    canvas.PrintOutlined(kLeft, kTop, kOutline, kHeading, "Audio Debug!");
    canvas.PrintOutlined(kLeft, kTop + line, kOutline, kHeading, "Active Sources");
    float y = kTop + 2.0f * line;
    char text[64];
    for (const PLALSource* source = context->sourceHead; source != nullptr; source = source->next) {
        const uint32_t colour = RowColour(source->state);
        if (colour == 0) continue;
        // Without an active voice the row shows -1 and "none", even if the source still points at
        // a buffer.
        const PLALBuffer* current = SourceHasVoice(source) ? source->currentBuffer : nullptr;

        float x = kLeft;
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(source->name));
        canvas.PrintOutlined(x, y, kOutline, colour, text);
        // Pitch is shown as an integer in 1/65536 steps, so normal pitch 1.0 prints as 65536.
        const int32_t numbers[] = {current != nullptr ? static_cast<int32_t>(current->name) : -1,
                                   source->buffersProcessed, source->buffersQueued,
                                   static_cast<int32_t>(source->pitch * 65536.0f)};
        for (int32_t number : numbers) {
            x += narrow;
            std::snprintf(text, sizeof text, "%d", number);
            canvas.PrintOutlined(x, y, kOutline, colour, text);
        }
        x += middle;
        std::snprintf(text, sizeof text, "%-10s", current != nullptr ? PLAL_BufferLabel(current) : "none");
        canvas.PrintOutlined(x, y, kOutline, colour, text);
        x += 2.0f * wide;
        std::snprintf(text, sizeof text, "%08x", source->playPosition);
        canvas.PrintOutlined(x, y, kOutline, colour, text);

        float box = x + wide;
        for (const PLALBuffer* buffer = source->queueHead; buffer != nullptr; buffer = buffer->queueNext) {
            canvas.FillRect(box, y, kBoxWidth, line, colour);
            std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(buffer->name));
            canvas.PrintOutlined(box + kBoxLabel, y, kOutline, kMarker, text);
            if (buffer == source->currentBuffer && buffer->length > 0) {
                // The position is scaled to the box width: 2500 of 10000 puts the marker 25 pixels
                // in. The length test above prevents a division by zero.
                const float at = kBoxWidth * static_cast<float>(source->playPosition) / static_cast<float>(buffer->length);
                canvas.FillRect(box + at, y, 1.0f, line, kMarker);
            }
            box += kBoxStep;
        }
        y += line;
    }
}

void Audio_OggDebugDump(AudioDebugCanvas& canvas) { Audio_Ogg().DebugDump(canvas); }
