// The mixing library's context, sources, buffers and listener, and the WAV and PCM helpers.
#include "engine/audio/pl_openal.h"

#include <cmath>
#include <cstring>

#include "engine/audio/alc_device.h"
#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

// The current context: set on the main thread at start-up while the output device's thread may
// already be mixing, so it is read and written atomically.
std::atomic<PLALContext*> s_current{nullptr};
// The library's error word: written under the context lock by failing calls on any thread, read and
// cleared by alGetError without the lock.
std::atomic<ALenum> s_errorWord{AL_NO_ERROR};
// Set by the audio tick on the main thread, read by every alSourcePlay (the Ogg workers play too).
std::atomic<int64_t> s_audioTickTime{0};

// The context's source and buffer lists: doubly linked through `previous` and `next`, from head to tail.
template <typename T> void ListAppend(T*& head, T*& tail, T* node) {
    // Both links are overwritten here, so a node taken from the free list needs no clearing first.
    // An empty list has a null tail, and then the node becomes head and tail at once.
    node->next = nullptr;
    node->previous = tail;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
}

// A missing neighbour means the node was at that end, so head or tail moves instead of a
// neighbour's link. The node's own links are left as they were; the caller must reuse or delete it
// afterwards.
template <typename T> void ListUnlink(T*& head, T*& tail, T* node) {
    if (node->previous) node->previous->next = node->next;
    else head = node->next;
    if (node->next) node->next->previous = node->previous;
    else tail = node->previous;
}

// The caller holds the context lock, which guards lastError. The error goes to two places:
// alGetError answers and clears only s_errorWord, while lastError keeps the last code. A second
// failure before alGetError replaces the first.
void SetError(PLALContext* context, ALenum code) {
    context->lastError = code;
    s_errorWord.store(code, std::memory_order_relaxed);
}

// Linear search of the live list, with the context lock held by the caller. Deleted sources sit on
// the free list, so their names are not found until alGenSources hands them out again.
PLALSource* FindSource(const PLALContext* context, ALuint name) {
    for (PLALSource* s = context->sourceHead; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

PLALBuffer* FindBuffer(const PLALContext* context, ALuint name) {
    // 0 is the "no buffer" name, which alSourcei relies on to take the buffer off a source.
    if (name == 0) return nullptr;
    for (PLALBuffer* b = context->bufferHead; b; b = b->next)
        if (b->name == name) return b;
    return nullptr;
}

// Float to integer without undefined behaviour: truncates toward zero, saturates out of range, NaN 0.
int32_t TruncateToInt(float value) {
    // Only NaN differs from itself. It has to be caught first, because it would fail both range
    // tests below and reach the cast.
    if (!(value == value)) return 0;
    // As a float this constant rounds up to 2147483648, the first value that no longer fits, so
    // every float below it can be cast.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Written as !(value > 0.0) so that NaN gives 0 along with zero and negative values. For example
// 22050.7 gives 22050 and 5e9 gives UINT32_MAX.
uint32_t TruncateToUnsigned(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// NaN fails both comparisons, so it counts as out of range.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// Takes a buffer out of its source's queue, keeping the source's counts and current buffer sound.
void RemoveFromQueue(PLALBuffer* buffer) {
    PLALSource* source = buffer->queueOwner;
    if (!source) return;
    int32_t index = 0;
    // The finished buffers are the first buffersProcessed entries of the queue, so the index tells
    // whether this one was among them. With 4 queued and 2 processed, removing index 1 leaves 3
    // and 1, while removing index 2 leaves 3 and 2.
    for (PLALBuffer* b = source->queueHead; b && b != buffer; b = b->queueNext) ++index;
    if (index < source->buffersProcessed) --source->buffersProcessed;
    --source->buffersQueued;
    if (buffer->queuePrevious) buffer->queuePrevious->queueNext = buffer->queueNext;
    else source->queueHead = buffer->queueNext;
    if (buffer->queueNext) buffer->queueNext->queuePrevious = buffer->queuePrevious;
    else source->queueTail = buffer->queuePrevious;
    buffer->queueNext = buffer->queuePrevious = nullptr;
    // A null owner marks the buffer as free to join a queue again; alSourceQueueBuffers tests
    // exactly this.
    buffer->queueOwner = nullptr;
}

// The play position counts frames inside the current buffer, so it means nothing once that buffer
// is gone and is cleared with the pointer. A source on another buffer is left alone.
void DetachFromSource(PLALSource* source, const PLALBuffer* buffer) {
    if (source->currentBuffer != buffer) return;
    source->currentBuffer = nullptr;
    source->playPosition = 0;
    source->positionFraction = 0;
}

void FreeBuffer(PLALBuffer* buffer) {
    // The sample data belongs to the caller unless alBufferOwnData set the flag, so only flagged
    // data is freed with the buffer.
    if (buffer->flags & kPLALBufferOwnsData) MemoryManager_Free(const_cast<void*>(buffer->data));
    MemoryManager_Free(buffer->label);
    delete buffer;
}

} // namespace

// Bytes of one sample of one channel; multiplied by PLAL_FormatChannels it gives the frame size.
// An unknown format gives 0, so a caller must check the format before dividing by that product.
int PLAL_FormatBytesPerSample(ALenum format) {
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: case AL_FORMAT_QUAD8_LOKI:
        return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: case AL_FORMAT_QUAD16_LOKI:
        return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32:
        return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT:
        return 8;
    default:
        return 0;
    }
}

// Must know the same formats as PLAL_FormatBytesPerSample: a format listed in only one of the two
// would get a frame size of 0.
int PLAL_FormatChannels(ALenum format) {
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT:
        return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
        return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI:
        return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
        return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
        return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
        return 8;
    default:
        return 0;
    }
}

// ---- Context ----------------------------------------------------------------------------------

PLALContext* alcCreateContext(ALCdevice_struct* device) {
    // The new context is not current yet; the al functions do not see it until
    // alcMakeContextCurrent is called.
    PLALContext* context = new PLALContext;
    context->device = device;
    return context;
}

// Takes no lock, so no other thread may still be using the context when this is called. It frees
// live sources, deleted sources kept for reuse, and buffers together with the data they own.
void alcDestroyContext(PLALContext* context) {
    if (!context) return;
    PLALContext* expected = context;
    // Clears the current context only if it is this one, so destroying another context does not
    // disturb the one in use. The local copy is needed because a failed exchange overwrites its
    // first argument.
    s_current.compare_exchange_strong(expected, nullptr);
    for (PLALSource* s = context->sourceHead; s;) {
        // The link is read before the node is deleted; the two loops below do the same.
        PLALSource* next = s->next;
        delete s;
        s = next;
    }
    for (PLALSource* s = context->freeSources; s;) {
        PLALSource* next = s->next;
        delete s;
        s = next;
    }
    for (PLALBuffer* b = context->bufferHead; b;) {
        PLALBuffer* next = b->next;
        FreeBuffer(b);
        b = next;
    }
    delete context;
}

// Null is accepted and leaves no current context; the al calls that need one then return without
// doing anything or setting an error.
bool alcMakeContextCurrent(PLALContext* context) {
    s_current.store(context);
    return true;
}

PLALContext* ALCcontext_Get() { return s_current.load(); }

// Reading and clearing are one atomic step, so an error stored by another thread in between cannot
// be lost. The word is shared by all threads, so the answer may stem from a call made on another
// one.
ALenum alGetError() { return s_errorWord.exchange(AL_NO_ERROR, std::memory_order_relaxed); }

// alSourcePlay copies this value into startTime, so sources started between two updates share the
// same start time.
void PLAL_SetAudioTickTime(int64_t microseconds) { s_audioTickTime.store(microseconds, std::memory_order_relaxed); }
int64_t PLAL_AudioTickTime() { return s_audioTickTime.load(std::memory_order_relaxed); }

// ---- Sources ----------------------------------------------------------------------------------

void alGenSources(ALsizei n, ALuint* names) {
    PLALContext* context = s_current.load();
    // The current context is loaded once into a local, so the whole call works on the same context
    // even if another one is made current meanwhile.
    if (!context || n <= 0 || !names) return;
    MutexLock lock(context->lock);
    for (ALsizei i = 0; i < n; ++i) {
        // Deleted sources are reused first, the latest deleted one before the others, and keep
        // their old name. A new name is drawn from the counter only when the free list is empty.
        PLALSource* source = context->freeSources;
        if (source) {
            context->freeSources = source->next;
        } else {
            source = new PLALSource;
            source->name = context->nextSourceName++;
        }
        // This rewrites `next`, so the free list head must already have been moved past the
        // source.
        ListAppend(context->sourceHead, context->sourceTail, source);
        names[i] = source->name;
    }
}

// Walks the live sources and looks each one up in the names, so unknown or repeated names do no
// harm and set no error. The sources are not destroyed but put on the free list for alGenSources.
void alDeleteSources(ALsizei n, const ALuint* names) {
    PLALContext* context = s_current.load();
    if (!context || n <= 0 || !names) return;
    MutexLock lock(context->lock);
    for (PLALSource* s = context->sourceHead; s;) {
        // Saved first, because a deleted source's `next` is turned into its free list link below.
        PLALSource* next = s->next;
        bool listed = false;
        for (ALsizei i = 0; i < n && !listed; ++i) listed = names[i] == s->name;
        if (listed) {
            ListUnlink(context->sourceHead, context->sourceTail, s);
            s->previous = nullptr;
            s->next = context->freeSources;
            context->freeSources = s;
        }
        s = next;
    }
}

void alSourcePlay(ALuint name) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    // Read before the state changes: it decides below whether this is a resume, which keeps the
    // position, or a start from frame 0. Playing a source that is already playing therefore
    // restarts its current buffer.
    const bool wasPaused = source->state == AL_PAUSED;
    source->state = AL_PLAYING;
    // Each play, a resume included, takes the context's mask again. A mask set with
    // alSourceListenerMask therefore lasts only until the next play and must be set after it.
    source->listenerMask = context->playListenerMask.load(std::memory_order_relaxed);
    source->startTime = s_audioTickTime.load(std::memory_order_relaxed);
    source->gainsReset = 1;
    source->firstBlockFrames = 0;
    if (!wasPaused) {
        source->playPosition = 0;
        source->positionFraction = 0;
    }
}

void alSourcePause(ALuint name) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    // Set whatever the state was, so the next alSourcePlay counts as a resume and keeps the
    // position.
    source->state = AL_PAUSED;
}

void alSourceStop(ALuint name) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    source->state = AL_STOPPED;
    // Stopping marks the whole queue as processed, so alSourceUnqueueBuffers can then take every
    // buffer back, including those that never played.
    source->buffersProcessed = source->buffersQueued;
}

// Appends the buffers in the given order. Unknown names, and buffers already queued on this or
// another source, are passed over without an error, so buffersQueued may grow by less than n.
void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    if (n < 0 || (n > 0 && !buffers)) return SetError(context, AL_INVALID_VALUE);
    for (ALsizei i = 0; i < n; ++i) {
        PLALBuffer* buffer = FindBuffer(context, buffers[i]);
        // A buffer has one set of queue links: one already in a queue cannot join another.
        if (!buffer || buffer->queueOwner) continue;
        buffer->queueOwner = source;
        buffer->queueNext = nullptr;
        buffer->queuePrevious = source->queueTail;
        if (source->queueTail) source->queueTail->queueNext = buffer;
        else source->queueHead = buffer;
        source->queueTail = buffer;
        ++source->buffersQueued;
    }
    // Only a source without a current buffer starts at the queue's head; queueing behind a buffer
    // that is in use does not disturb it.
    if (!source->currentBuffer) source->currentBuffer = source->queueHead;
}

void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* buffers) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    // Only processed buffers can be taken back, and a request for too many takes none at all. With
    // 2 queued and 1 processed, n = 1 succeeds and leaves 1 and 0, while n = 2 sets
    // AL_INVALID_VALUE.
    if (n < 0 || n > source->buffersProcessed || (n > 0 && !buffers)) return SetError(context, AL_INVALID_VALUE);
    for (ALsizei i = 0; i < n; ++i) {
        PLALBuffer* buffer = source->queueHead;
        if (!buffer) break; // counts and queue always agree; kept for safety of the loop
        // Names come back oldest first, since the processed buffers are at the head of the queue.
        buffers[i] = buffer->name;
        source->queueHead = buffer->queueNext;
        if (source->queueHead) source->queueHead->queuePrevious = nullptr;
        else source->queueTail = nullptr;
        buffer->queueNext = buffer->queuePrevious = nullptr;
        buffer->queueOwner = nullptr;
        // The pointer must not stay on a buffer the source no longer holds. With it null, the next
        // alSourceQueueBuffers call picks the queue's head again.
        if (source->currentBuffer == buffer) source->currentBuffer = nullptr;
    }
    source->buffersQueued -= n;
    source->buffersProcessed -= n;
}

// Checks the range of each parameter before storing it, so a refused value leaves the source
// unchanged. Unlike play, pause and stop, an unknown source name is ignored here without an error.
void alSourcef(ALuint name, ALenum parameter, ALfloat value) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return;
    switch (parameter) {
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
        if (!InRange(value, 0.0f, 360.0f)) return SetError(context, AL_INVALID_VALUE);
        (parameter == AL_CONE_INNER_ANGLE ? source->coneInnerAngle : source->coneOuterAngle) = value;
        return;
    case AL_PITCH:
        // Written as !(value >= 0.0f) so that NaN is refused as well as negative values; the other
        // lower bounds here use the same form.
        if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
        // A pitch of 0 is accepted but stored as 0.001, so the stored pitch stays above zero.
        source->pitch = value < 0.001f ? 0.001f : value;
        return;
    case AL_GAIN:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
        if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
        if (parameter == AL_GAIN) source->gain = value;
        else if (parameter == AL_REFERENCE_DISTANCE) source->referenceDistance = value;
        else if (parameter == AL_ROLLOFF_FACTOR) source->rolloffFactor = value;
        else source->maxDistance = value;
        return;
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_CONE_OUTER_GAIN:
    case AL_SOURCE_DOPPLER_FACTOR:
        if (!InRange(value, 0.0f, 1.0f)) return SetError(context, AL_INVALID_VALUE);
        if (parameter == AL_MIN_GAIN) source->minGain = value;
        else if (parameter == AL_MAX_GAIN) source->maxGain = value;
        else if (parameter == AL_CONE_OUTER_GAIN) source->coneOuterGain = value;
        else source->dopplerFactor = value;
        return;
    case AL_SEC_OFFSET:
        if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
        // Seconds become frames at the current buffer's rate: 0.5 s at 44,100 Hz gives frame
        // 22,050. Without a current buffer there is no rate to convert with, and the call has no
        // effect.
        if (source->currentBuffer)
            source->playPosition =
                TruncateToUnsigned(static_cast<double>(value * static_cast<float>(source->currentBuffer->frequency)));
        return;
    case AL_SAMPLE_OFFSET:
        if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
        source->playPosition = TruncateToUnsigned(value);
        return;
    case AL_BYTE_OFFSET:
        if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
        return;
    default:
        return SetError(context, AL_INVALID_ENUM);
    }
}

// As in alSourcef, an unknown source name is ignored without an error, while an unknown parameter
// sets AL_INVALID_ENUM.
void alSourcei(ALuint name, ALenum parameter, ALint value) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return;
    switch (parameter) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) return SetError(context, AL_INVALID_VALUE);
        (parameter == AL_LOOPING ? source->looping : source->sourceRelative) = static_cast<uint8_t>(value);
        return;
    case AL_BUFFER:
        // The buffer can be changed only before the first play or after a stop; a playing or
        // paused source refuses it.
        if (source->state != AL_INITIAL && source->state != AL_STOPPED) return SetError(context, AL_INVALID_VALUE);
        // An unknown name gives null, the same as 0, and so leaves the source without a buffer
        // instead of setting an error.
        source->currentBuffer = FindBuffer(context, static_cast<ALuint>(value));
        source->playPosition = 0;
        if (!source->currentBuffer) source->buffersProcessed = 0;
        return;
    case AL_SOURCE_DISTANCE_MODEL:
        source->distanceModel = value;
        return;
    case AL_SOURCE_DIRECT:
        source->direct = value != 0;
        return;
    default:
        return SetError(context, AL_INVALID_ENUM);
    }
}

void alSource3f(ALuint name, ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return;
    // Every case either picks a three-float target or returns, so the pointer is never null at the
    // writes below.
    float* target = nullptr;
    switch (parameter) {
    case AL_POSITION: target = source->position; break;
    case AL_VELOCITY: target = source->velocity; break;
    case AL_DIRECTION: target = source->direction; break;
    default: return SetError(context, AL_INVALID_ENUM);
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

namespace {

// The offsets read back: only while playing or paused.
bool OffsetsReadable(const PLALSource* source) {
    // A stopped source still holds its old playPosition until the next play clears it; this test
    // makes its offset read as 0.
    return source->state == AL_PLAYING || source->state == AL_PAUSED;
}

// The inverse of setting AL_SEC_OFFSET: frame 22,050 at 44,100 Hz gives 0.5. No buffer or a rate
// of 0 or less gives 0 and avoids the division.
float SecondsOffset(const PLALSource* source) {
    if (!OffsetsReadable(source) || !source->currentBuffer || source->currentBuffer->frequency <= 0) return 0.0f;
    return static_cast<float>(source->playPosition) / static_cast<float>(source->currentBuffer->frequency);
}

// The float parameters of a source; false for another parameter.
bool ReadFloatParameter(const PLALSource* source, ALenum parameter, float* value) {
    // Runs with the caller's lock held. For an unknown parameter *value stays untouched, and the
    // caller turns the false into AL_INVALID_ENUM.
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: *value = source->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *value = source->coneOuterAngle; return true;
    case AL_PITCH: *value = source->pitch; return true;
    case AL_GAIN: *value = source->gain; return true;
    case AL_REFERENCE_DISTANCE: *value = source->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *value = source->rolloffFactor; return true;
    case AL_MAX_DISTANCE: *value = source->maxDistance; return true;
    case AL_MIN_GAIN: *value = source->minGain; return true;
    case AL_MAX_GAIN: *value = source->maxGain; return true;
    case AL_CONE_OUTER_GAIN: *value = source->coneOuterGain; return true;
    case AL_SOURCE_DOPPLER_FACTOR: *value = source->dopplerFactor; return true;
    case AL_SEC_OFFSET: *value = SecondsOffset(source); return true;
    case AL_SAMPLE_OFFSET:
        *value = OffsetsReadable(source) ? static_cast<float>(source->playPosition) : 0.0f;
        return true;
    case AL_BYTE_OFFSET: *value = 0.0f; return true;
    default: return false;
    }
}

} // namespace

void alGetSourcef(ALuint name, ALenum parameter, ALfloat* out) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    // Tested only after the lock is taken, because SetError writes to the context.
    if (!out) return SetError(context, AL_INVALID_VALUE);
    const PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    // Read into a local first, so the caller's variable is not changed when the parameter is
    // unknown.
    float value = 0.0f;
    if (!ReadFloatParameter(source, parameter, &value)) return SetError(context, AL_INVALID_ENUM);
    *out = value;
}

void alGetSourcei(ALuint name, ALenum parameter, ALint* out) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    if (!out) return SetError(context, AL_INVALID_VALUE);
    const PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    switch (parameter) {
    case AL_SOURCE_RELATIVE: *out = source->sourceRelative; return;
    case AL_LOOPING: *out = source->looping; return;
    case AL_SOURCE_STATE: *out = source->state; return;
    case AL_BUFFERS_QUEUED: *out = source->buffersQueued; return;
    case AL_BUFFERS_PROCESSED: *out = source->buffersProcessed; return;
    case AL_SOURCE_TYPE: *out = source->sourceType; return;
    case AL_SOURCE_DISTANCE_MODEL: *out = source->distanceModel; return;
    // Answers only whether a current buffer is set, as 1 or 0, not the buffer's name.
    case AL_BUFFER: *out = source->currentBuffer ? 1 : 0; return;
    case AL_SAMPLE_OFFSET:
        *out = OffsetsReadable(source) ? static_cast<ALint>(source->playPosition) : 0;
        return;
    // Whole seconds only: an offset of 1.9 s reads as 1. alGetSourcef gives the fraction.
    case AL_SEC_OFFSET: *out = TruncateToInt(SecondsOffset(source)); return;
    case AL_BYTE_OFFSET: *out = 0; return;
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SOURCE_DOPPLER_FACTOR: {
        float value = 0.0f;
        // The result can be ignored because ReadFloatParameter knows each parameter listed in
        // these cases. The value is cut toward zero, so an angle of 359.9 reads as 359.
        ReadFloatParameter(source, parameter, &value);
        *out = TruncateToInt(value);
        return;
    }
    default:
        return SetError(context, AL_INVALID_ENUM);
    }
}

void alSetPlayListenerMask(ALuint mask) {
    PLALContext* context = s_current.load();
    if (!context) return;
    // Changes only what later plays take over; sources already playing keep their mask. The field
    // is atomic, so no lock is needed.
    context->playListenerMask.store(mask, std::memory_order_relaxed);
}

void alSourceListenerMask(ALuint name, ALuint mask) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALSource* source = FindSource(context, name);
    if (!source) return SetError(context, AL_INVALID_NAME);
    // Changes the mask of a source at once, without restarting it; the next alSourcePlay replaces
    // it with the context's mask.
    source->listenerMask = mask;
}

// ---- Buffers ----------------------------------------------------------------------------------

void alGenBuffers(ALsizei n, ALuint* names) {
    PLALContext* context = s_current.load();
    if (!context || n <= 0 || !names) return;
    MutexLock lock(context->lock);
    for (ALsizei i = 0; i < n; ++i) {
        // Buffers are newly allocated each time and named from a counter; unlike sources, deleted
        // ones are not kept for reuse. A new buffer can be queued or filled by name right away.
        PLALBuffer* buffer = new PLALBuffer;
        buffer->name = context->nextBufferName++;
        ListAppend(context->bufferHead, context->bufferTail, buffer);
        names[i] = buffer->name;
    }
}

void alDeleteBuffers(ALsizei n, const ALuint* names) {
    PLALContext* context = s_current.load();
    if (!context || n <= 0 || !names) return;
    MutexLock lock(context->lock);
    for (ALsizei i = 0; i < n; ++i) {
        PLALBuffer* buffer = FindBuffer(context, names[i]);
        // Unknown names are skipped without an error. A name given twice is skipped the second
        // time, because its buffer has already left the list.
        if (!buffer) continue;
        // All references must go before the buffer is freed: first its queue links, then the
        // current-buffer pointers, then its place in the context's list.
        RemoveFromQueue(buffer);
        for (PLALSource* s = context->sourceHead; s; s = s->next) DetachFromSource(s, buffer);
        // Deleted sources keep their current-buffer pointer on the free list, so they are cleared
        // too; otherwise a reused source could point at freed memory.
        for (PLALSource* s = context->freeSources; s; s = s->next) DetachFromSource(s, buffer);
        ListUnlink(context->bufferHead, context->bufferTail, buffer);
        FreeBuffer(buffer);
    }
}

// Stores the pointer, not a copy of the samples. The data must stay valid for as long as the
// buffer uses it, or be handed over with alBufferOwnData.
void alBufferData(ALuint name, ALenum format, const void* data, ALsizei size, ALsizei frequency) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALBuffer* buffer = FindBuffer(context, name);
    if (!buffer) return SetError(context, AL_INVALID_NAME);
    if (size <= 0 || !data) return SetError(context, AL_INVALID_VALUE);
    // Two ranges of format constants, which relies on their values lying next to each other. The
    // test must come before the frame size is used, since a format unknown to the helpers gives 0
    // and the remainder below would divide by it.
    const bool accepted = (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
                          (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
    if (!accepted) return SetError(context, AL_INVALID_ENUM);
    const uint32_t frameSize =
        static_cast<uint32_t>(PLAL_FormatBytesPerSample(format) * PLAL_FormatChannels(format));
    // Only whole frames are accepted. 16-bit stereo has frames of 2 x 2 = 4 bytes, so 1,000 bytes
    // make a length of 250 frames, while 1,002 bytes are refused.
    if (static_cast<uint32_t>(size) % frameSize != 0) return SetError(context, AL_INVALID_VALUE);
    buffer->data = data;
    buffer->size = static_cast<uint32_t>(size);
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->frameSize = frameSize;
    buffer->length = buffer->size / frameSize;
}

void alBufferOwnData(ALuint name) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALBuffer* buffer = FindBuffer(context, name);
    if (!buffer) return SetError(context, AL_INVALID_NAME);
    // From now on deleting the buffer or the context passes the data pointer to
    // MemoryManager_Free. It must therefore be the start of a block from that allocator, and the
    // caller must not free it too.
    buffer->flags |= kPLALBufferOwnsData;
}

void alBufferName(ALuint name, const char* text) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    PLALBuffer* buffer = FindBuffer(context, name);
    if (!buffer) return SetError(context, AL_INVALID_NAME);
    // The buffer owns its label, so the previous one is released before the copy replaces it.
    MemoryManager_Free(buffer->label);
    buffer->label = String_Duplicate(text);
}

void alGetBufferi(ALuint name, ALenum parameter, ALint* out) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    // The buffer is looked up first but tested second, so a null `out` gives AL_INVALID_VALUE even
    // when the name is also unknown.
    const PLALBuffer* buffer = FindBuffer(context, name);
    if (!out) return SetError(context, AL_INVALID_VALUE);
    if (!buffer) return SetError(context, AL_INVALID_NAME);
    switch (parameter) {
    case AL_FREQUENCY: *out = buffer->frequency; return;
    // Bits per sample of one channel: 2 bytes give 16, whatever the channel count.
    case AL_BITS: *out = PLAL_FormatBytesPerSample(buffer->format) * 8; return;
    case AL_CHANNELS: *out = PLAL_FormatChannels(buffer->format); return;
    case AL_SIZE: *out = static_cast<ALint>(buffer->size); return;
    default: return SetError(context, AL_INVALID_ENUM);
    }
}

ALboolean alIsBuffer(ALuint name) {
    PLALContext* context = s_current.load();
    if (!context || name == 0) return AL_FALSE;
    MutexLock lock(context->lock);
    return FindBuffer(context, name) ? AL_TRUE : AL_FALSE;
}

// ---- Listener ---------------------------------------------------------------------------------

void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    float* target = nullptr;
    switch (parameter) {
    case AL_POSITION: target = context->listener.position; break;
    case AL_VELOCITY: target = context->listener.velocity; break;
    // Orientation needs six values and is set only through alListenerfv.
    default: return SetError(context, AL_INVALID_ENUM);
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerf(ALenum parameter, ALfloat value) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    // Gain is the only single-value listener parameter; it has no upper limit here, but negative
    // values and NaN are refused.
    if (parameter != AL_GAIN) return SetError(context, AL_INVALID_ENUM);
    if (!(value >= 0.0f)) return SetError(context, AL_INVALID_VALUE);
    context->listener.gain = value;
}

void alListenerfv(ALenum parameter, const ALfloat* values) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    if (!values) return SetError(context, AL_INVALID_VALUE);
    switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
        // The lock is still held during this call and the one for gain below, and both take it
        // again, so context->lock must allow the same thread to enter twice.
        return alListener3f(parameter, values[0], values[1], values[2]);
    case AL_GAIN:
        return alListenerf(parameter, values[0]);
    case AL_ORIENTATION:
        // Six values are read: 0 to 2 are the forward direction, 3 to 5 the up direction.
        for (int i = 0; i < 3; ++i) {
            context->listener.at[i] = values[i];
            context->listener.up[i] = values[3 + i];
        }
        return;
    default:
        return SetError(context, AL_INVALID_ENUM);
    }
}

void alDistanceModel(ALenum model) {
    PLALContext* context = s_current.load();
    if (!context) return;
    MutexLock lock(context->lock);
    // AL_NONE lies outside the range and is tested on its own. The range test relies on the
    // distance models having consecutive values.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED))
        return SetError(context, AL_INVALID_VALUE);
    context->distanceModel = model;
}

// ---- WAV and PCM helpers ----------------------------------------------------------------------

ALuint Audio_CreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency) {
    ALenum format = 0;
    if (bits == 16 && channels == 1) format = AL_FORMAT_MONO16;
    else if (bits == 16 && channels == 2) format = AL_FORMAT_STEREO16;
    else if (bits == 8 && channels == 1) format = AL_FORMAT_MONO8;
    else if (bits == 8 && channels == 2) format = AL_FORMAT_STEREO8;
    else return 0;
    // alGenBuffers leaves the name untouched when there is no current context, so starting from 0
    // lets the test below notice it.
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (name == 0 || alGetError() != AL_NO_ERROR) return 0;
    alBufferData(name, format, data, size, TruncateToInt(frequency));
    if (alGetError() != AL_NO_ERROR) {
        // When the data is refused, for instance an odd byte count for 16-bit mono, the empty
        // buffer is deleted so that it does not stay in the context's list.
        alDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

namespace {

// Reads little-endian values from a block of memory. `at` never passes `size`, so Remaining cannot
// wrap around; code that moves `at` directly must check Remaining first. A failed read leaves the
// position where it was.
struct ByteReader {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t at = 0;

    uint32_t Remaining() const { return size - at; }
    bool Skip(uint32_t n) {
        // Compared with what remains instead of adding to `at`, because a huge length from the
        // image could overflow the sum and seem to fit.
        if (n > Remaining()) return false;
        at += n;
        return true;
    }
    // Low byte first: the bytes 0x44 0xAC give 0xAC44, which is 44,100.
    bool U16(uint32_t* out) {
        if (Remaining() < 2) return false;
        *out = static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return true;
    }
    bool U32(uint32_t* out) {
        if (Remaining() < 4) return false;
        *out = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    // Moves on only when the four bytes match.
    bool Tag(const char* expected) {
        if (Remaining() < 4 || std::memcmp(bytes + at, expected, 4) != 0) return false;
        at += 4;
        return true;
    }
};

} // namespace

// Walks the chunks of a PCM WAV image until the first data chunk and makes a buffer from it. The
// samples are not copied: the buffer points into the image, which must outlive it. alBufferOwnData
// does not fit such a buffer, since its data does not begin at the start of an allocation.
ALuint Audio_CreateBufferFromWAV(const void* image, int32_t size) {
    if (!image || size <= 0) return 0;
    ByteReader in{static_cast<const uint8_t*>(image), static_cast<uint32_t>(size)};
    uint32_t riffLength = 0;
    // The RIFF length is read only to step past it; `size` is what bounds the reads.
    if (!in.Tag("RIFF") || !in.U32(&riffLength) || !in.Tag("WAVE")) return 0;
    bool haveFormat = false;
    uint32_t channels = 0, sampleRate = 0, bitsPerSample = 0;
    // A tag needs four bytes, so `at` can be moved by 4 below without another check. Up to three
    // stray bytes at the end are ignored.
    while (in.Remaining() > 3) {
        const uint8_t* tag = in.bytes + in.at;
        in.at += 4;
        uint32_t length = 0;
        if (!in.U32(&length)) return 0;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // The fields read below take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
            if (length < 16) return 0;
            uint32_t formatTag = 0, skipped = 0;
            if (!in.U16(&formatTag) || !in.U16(&channels) || !in.U32(&sampleRate) || !in.U32(&skipped) ||
                !in.U16(&skipped) || !in.U16(&bitsPerSample))
                return 0;
            // Format tag 1 is plain integer PCM; compressed and float files are refused.
            if (formatTag != 1) return 0;
            // Longer format chunks carry extra fields: with a length of 18, the last 2 bytes are
            // skipped.
            if (!in.Skip(length - 16)) return 0;
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so a data chunk that comes
            // before it fails the whole image.
            if (!haveFormat) return 0;
            // A truncated image is refused, not played in part. The test also keeps the length
            // within `size`, so the cast to int32_t below cannot turn negative.
            if (length > in.Remaining()) return 0;
            return Audio_CreateBufferFromPCM(in.bytes + in.at, static_cast<int32_t>(length),
                                             static_cast<int32_t>(channels), static_cast<int32_t>(bitsPerSample),
                                             static_cast<float>(sampleRate));
        } else if (!in.Skip(length)) {
            return 0;
        }
        // Chunks start at even offsets: one of length 5 is followed by a padding byte that its
        // length does not count. If that byte is missing, the image is refused.
        if ((length & 1) && !in.Skip(1)) return 0;
    }
    // The image ended without a data chunk.
    return 0;
}
