/*
 * Exercises the al* calls on a mixing context that the fixture supplies, and checks both what the
 * getters answer and what the source, buffer and listener records hold. Two tables feed single
 * calls to a fresh source or buffer and compare the error code; the longer tests build sources and
 * buffers, change their state and follow the queue links, positions and names. Errors go into one
 * shared slot that reading empties, so a check made after several calls sees only the latest
 * failure. Where playback has to move, the test mixes a block and then advances the sources
 * itself. One test runs with no current context.
 */
#include <cmath>
#include <functional>

#include "engine/base/memory_manager.h"
#include "tests/audio/audio_test_support.h"

namespace {

// Eight mono 16-bit frames, 16 bytes, so the buffer given to the error rows is a valid, filled
// one.
const int16_t kSilence16[8] = {};

// ---- Error rules --------------------------------------------------------------------------------

struct SourcefCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters and digits.
    const char* label;
    ALenum parameter;
    float value;
    ALenum error;
    // For a refused value this is what a fresh source already holds; for an accepted one it may
    // differ from the value passed, as pitch 0 is kept as 0.001.
    float stored; // read back afterwards
};

class SourcefRules : public AudioTest, public ::testing::WithParamInterface<SourcefCase> {};

// Writes one property, takes the error, then reads the property back. Each row gets its own
// source, so no row can depend on what another one stored.
TEST_P(SourcefRules, StoresOrRefusesAndAFailingCallChangesNothing) {
    const SourcefCase& c = GetParam();
    const ALuint source = NewSource();
    alSourcef(source, c.parameter, c.value);
    // Reading the error also clears it, so the second error check below speaks for the getter
    // alone.
    EXPECT_EQ(alGetError(), c.error);
    // No row expects -1, so a getter that wrote nothing would fail the comparison.
    float stored = -1.0f;
    alGetSourcef(source, c.parameter, &stored);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(stored, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SourcefRules,
    ::testing::Values(SourcefCase{"PitchZeroStoresFloor", AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
                      SourcefCase{"PitchNegative", AL_PITCH, -1.0f, AL_INVALID_VALUE, 1.0f},
                      SourcefCase{"PitchNaN", AL_PITCH, NAN, AL_INVALID_VALUE, 1.0f},
                      SourcefCase{"GainAboveOneAccepted", AL_GAIN, 2.5f, AL_NO_ERROR, 2.5f},
                      SourcefCase{"GainNegative", AL_GAIN, -0.1f, AL_INVALID_VALUE, 1.0f},
                      SourcefCase{"MinGainAboveOne", AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
                      SourcefCase{"MaxGainInside", AL_MAX_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
                      SourcefCase{"ConeOuterGainAboveOne", AL_CONE_OUTER_GAIN, 1.01f, AL_INVALID_VALUE, 0.0f},
                      SourcefCase{"ConeAngleFullCircle", AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f},
                      SourcefCase{"ConeAngleBeyondCircle", AL_CONE_OUTER_ANGLE, 360.5f, AL_INVALID_VALUE, 360.0f},
                      SourcefCase{"ReferenceDistanceNegative", AL_REFERENCE_DISTANCE, -1.0f, AL_INVALID_VALUE, 1.0f},
                      SourcefCase{"RolloffStored", AL_ROLLOFF_FACTOR, 3.0f, AL_NO_ERROR, 3.0f},
                      SourcefCase{"SourceDopplerInside", AL_SOURCE_DOPPLER_FACTOR, 0.25f, AL_NO_ERROR, 0.25f},
                      SourcefCase{"SourceDopplerAboveOne", AL_SOURCE_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
                      SourcefCase{"ByteOffsetAcceptedWithoutEffect", AL_BYTE_OFFSET, 12.0f, AL_NO_ERROR, 0.0f}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrorCase {
    const char* label;
    // Given a fresh source and a filled 16-bit mono buffer; makes one call.
    std::function<void(ALuint source, ALuint buffer)> call;
    // AL_NO_ERROR marks rows whose call is accepted or silently ignored.
    ALenum error;
};

class ErrorRules : public AudioTest, public ::testing::WithParamInterface<ErrorCase> {};

// The source and buffer are made before the call and the error is read only after it, so an error
// left by the setup would show up in the rows that expect none.
TEST_P(ErrorRules, RecordsTheCode) {
    const ALuint source = NewSource();
    const ALuint buffer = NewBuffer(AL_FORMAT_MONO16, kSilence16, sizeof kSilence16, 48000);
    GetParam().call(source, buffer);
    EXPECT_EQ(alGetError(), GetParam().error);
    // The context keeps the code in lastError even after alGetError has handed it out, so this
    // field alone does not tell whether an error is still waiting to be read.
    EXPECT_EQ(context->lastError, GetParam().error == AL_NO_ERROR ? 0 : GetParam().error);
}

// Four mono 16-bit frames, 8 bytes. A length of 3 cuts the second frame in half, which is why the
// part-frame row is refused.
const int16_t kData[4] = {1, 2, 3, 4};

// Setters and getters treat unknown names differently: setting pitch on source 999 passes
// silently, even with a value that a real source would refuse, while reading from 999 gives
// AL_INVALID_NAME. A parameter that exists but belongs to another call or object, such as AL_GAIN
// in alSourcei, gives AL_INVALID_ENUM.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorRules,
    ::testing::Values(
        ErrorCase{"SourcefUnknownParameter", [](ALuint s, ALuint) { alSourcef(s, AL_LOOPING, 1.0f); }, AL_INVALID_ENUM},
        ErrorCase{"SourcefUnknownNameIgnored", [](ALuint, ALuint) { alSourcef(999, AL_PITCH, -1.0f); }, AL_NO_ERROR},
        ErrorCase{"SourceiLoopingTwo", [](ALuint s, ALuint) { alSourcei(s, AL_LOOPING, 2); }, AL_INVALID_VALUE},
        ErrorCase{"SourceiUnknownParameter", [](ALuint s, ALuint) { alSourcei(s, AL_GAIN, 1); }, AL_INVALID_ENUM},
        ErrorCase{"SourceiBufferWhilePlaying",
                  [](ALuint s, ALuint b) {
                      // The source must be playing for the refusal; the same attach on a stopped
                      // source succeeds, as a later test shows.
                      alSourcePlay(s);
                      alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
                  },
                  AL_INVALID_VALUE},
        ErrorCase{"SourceiModelUnchecked", [](ALuint s, ALuint) { alSourcei(s, AL_SOURCE_DISTANCE_MODEL, 77); },
                  AL_NO_ERROR},
        ErrorCase{"Source3fUnknownParameter", [](ALuint s, ALuint) { alSource3f(s, AL_GAIN, 0, 0, 0); },
                  AL_INVALID_ENUM},
        ErrorCase{"GetSourceiNullOut", [](ALuint s, ALuint) { alGetSourcei(s, AL_LOOPING, nullptr); }, AL_INVALID_VALUE},
        ErrorCase{"GetSourceiNoSource",
                  [](ALuint, ALuint) {
                      ALint v;
                      // Only the error matters here, so v is not looked at after the call.
                      alGetSourcei(999, AL_LOOPING, &v);
                  },
                  AL_INVALID_NAME},
        ErrorCase{"GetSourcefUnknownParameter",
                  [](ALuint s, ALuint) {
                      float v;
                      alGetSourcef(s, AL_LOOPING, &v);
                  },
                  AL_INVALID_ENUM},
        ErrorCase{"BufferDataQuadRefused",
                  [](ALuint, ALuint b) { alBufferData(b, AL_FORMAT_QUAD16, kData, sizeof kData, 48000); },
                  AL_INVALID_ENUM},
        ErrorCase{"BufferDataPartFrame", [](ALuint, ALuint b) { alBufferData(b, AL_FORMAT_MONO16, kData, 3, 48000); },
                  AL_INVALID_VALUE},
        ErrorCase{"BufferDataEmpty", [](ALuint, ALuint b) { alBufferData(b, AL_FORMAT_MONO16, kData, 0, 48000); },
                  AL_INVALID_VALUE},
        ErrorCase{"BufferDataDoubleAccepted",
                  [](ALuint, ALuint b) { alBufferData(b, AL_FORMAT_STEREO_DOUBLE_EXT, kData, 16, 48000); },
                  AL_NO_ERROR},
        ErrorCase{"GetBufferiNullOut", [](ALuint, ALuint b) { alGetBufferi(b, AL_SIZE, nullptr); }, AL_INVALID_VALUE},
        ErrorCase{"GetBufferiNameZero",
                  [](ALuint, ALuint) {
                      ALint v;
                      // Name 0 stands for no buffer and cannot be queried.
                      alGetBufferi(0, AL_SIZE, &v);
                  },
                  AL_INVALID_NAME},
        ErrorCase{"GetBufferiUnknownParameter",
                  [](ALuint, ALuint b) {
                      ALint v;
                      // Gain belongs to sources and the listener, so a valid buffer name does not
                      // help.
                      alGetBufferi(b, AL_GAIN, &v);
                  },
                  AL_INVALID_ENUM},
        ErrorCase{"ListenerGainNegative", [](ALuint, ALuint) { alListenerf(AL_GAIN, -1.0f); }, AL_INVALID_VALUE},
        ErrorCase{"ListenerfOtherParameter", [](ALuint, ALuint) { alListenerf(AL_PITCH, 1.0f); }, AL_INVALID_ENUM},
        ErrorCase{"Listener3fDirectionRefused", [](ALuint, ALuint) { alListener3f(AL_DIRECTION, 0, 0, 0); },
                  AL_INVALID_ENUM},
        ErrorCase{"DistanceModelOutOfRange", [](ALuint, ALuint) { alDistanceModel(0xD007); }, AL_INVALID_VALUE},
        ErrorCase{"DistanceModelNone", [](ALuint, ALuint) { alDistanceModel(AL_NONE); }, AL_NO_ERROR},
        ErrorCase{"UnqueueMoreThanProcessed",
                  [](ALuint s, ALuint b) {
                      // The source has not been played or stopped, so its one queued buffer counts
                      // as not processed, and asking for 1 back exceeds the 0 available.
                      alSourceQueueBuffers(s, 1, &b);
                      ALuint out[2];
                      alSourceUnqueueBuffers(s, 1, out);
                  },
                  AL_INVALID_VALUE}),
    [](const auto& info) { return std::string(info.param.label); });

// There is one slot and a later error overwrites an earlier unread one. OpenAL's own rule is the
// reverse, keeping the first error until it is read, so code that relies on that would be misled
// here.
TEST_F(AudioTest, GetErrorAnswersTheLastErrorOnceThenNoError) {
    const ALuint source = NewSource();
    alSourcef(source, AL_GAIN, -1.0f);     // invalid value
    alSourcef(source, AL_LOOPING, 1.0f);   // then invalid enum: the last one wins
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// ---- Sources ------------------------------------------------------------------------------------

TEST_F(AudioTest, DeletedSourceComesBackWithItsNameStateAndProperties) {
    // In the fixture's new context names are handed out from 1 upwards, which makes the exact
    // numbers below predictable.
    ALuint names[3];
    alGenSources(3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[2], 3u);
    // Gives the source a gain, a loop flag and a state that differ from those of a new one, so it
    // can be seen whether they survive deletion.
    alSourcef(names[1], AL_GAIN, 0.25f);
    alSourcei(names[1], AL_LOOPING, 1);
    alSourcePlay(names[1]);
    // 77 was never generated. Its presence in the batch does not keep names[1] from being deleted.
    const ALuint unknown[2] = {names[1], 77};
    alDeleteSources(2, unknown);
    EXPECT_EQ(SourceRecord(names[1]), nullptr);

    // A deleted source is kept on a free list and handed out again as it was. Nothing resets it,
    // so a caller that generates a source must set every property it depends on and cannot assume
    // it is silent or stopped.
    const ALuint reused = NewSource();
    EXPECT_EQ(reused, names[1]);
    float gain = 0;
    ALint looping = 0, state = 0;
    alGetSourcef(reused, AL_GAIN, &gain);
    alGetSourcei(reused, AL_LOOPING, &looping);
    alGetSourcei(reused, AL_SOURCE_STATE, &state);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_EQ(looping, 1);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(context->sourceTail->name, reused); // appended at the tail
    EXPECT_EQ(NewSource(), 4u);                   // the free list is empty again
}

// Follows a queue through its life: three buffers wait unprocessed, an early unqueue is refused,
// the stop makes all three available, and the unqueue returns them first in, first out and leaves
// the source without a buffer.
TEST_F(AudioTest, StopMakesEveryQueuedBufferProcessedAndUnqueueGivesThemInOrder) {
    const ALuint source = NewSource();
    ALuint buffers[3];
    for (ALuint& b : buffers) b = NewBuffer(AL_FORMAT_MONO16, kData, sizeof kData, 22050);
    alSourceQueueBuffers(source, 3, buffers);
    // The starting values differ from the results expected first, so a getter that leaves its
    // output alone is noticed.
    ALint queued = 0, processed = -1, attached = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(source, AL_BUFFER, &attached);
    EXPECT_EQ(queued, 3);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(attached, 1); // the queue head became the current buffer

    ALuint out[3] = {};
    // Nothing is processed yet, so 1 is more than the 0 available. The refusal is complete: the
    // queue still holds three and out keeps its zeros.
    alSourceUnqueueBuffers(source, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3);
    EXPECT_EQ(out[0], 0u);

    alSourceStop(source);
    // Out must have room for as many names as are asked for, here 3.
    alSourceUnqueueBuffers(source, 3, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    EXPECT_EQ(out[2], buffers[2]);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Taking the last buffer off the queue also clears the current buffer, which had been the
    // queue's head.
    alGetSourcei(source, AL_BUFFER, &attached);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(attached, 0);
}

// Unusable names are passed over one by one and do not end the batch: 0 and 555 come first, yet
// the real buffer behind them is still queued, giving a count of 1.
TEST_F(AudioTest, QueueSkipsZeroUnknownNamesAndBuffersQueuedElsewhere) {
    const ALuint first = NewSource(), second = NewSource();
    const ALuint buffer = NewBuffer(AL_FORMAT_MONO16, kData, sizeof kData, 22050);
    const ALuint names[3] = {0, 555, buffer};
    alSourceQueueBuffers(first, 3, names);
    // The links are stored in the buffer itself, so a buffer can stand in one queue at a time.
    alSourceQueueBuffers(second, 1, &buffer); // its queue links already belong to the first source
    ALint queued = -1;
    alGetSourcei(first, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 1);
    alGetSourcei(second, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
}

// The current buffer and the queue are separate things. Attaching a buffer changes the first and
// rewinds the position, while the queue's head and count stay as they were.
TEST_F(AudioTest, BufferOnAStoppedSourceReplacesTheCurrentBufferWithoutTouchingTheQueue) {
    const ALuint source = NewSource();
    const ALuint queuedBuffer = NewBuffer(AL_FORMAT_MONO16, kData, sizeof kData, 22050);
    const ALuint other = NewBuffer(AL_FORMAT_MONO16, kData, sizeof kData, 44100);
    alSourceQueueBuffers(source, 1, &queuedBuffer);
    // Asks for frame 3 of the buffer's 4, whereas the position after the attach must be 0.
    alSourcef(source, AL_SAMPLE_OFFSET, 3.0f);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(other));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    const PLALSource* record = SourceRecord(source);
    EXPECT_EQ(record->currentBuffer->name, other);
    EXPECT_EQ(record->playPosition, 0u);
    EXPECT_EQ(record->queueHead->name, queuedBuffer);
    EXPECT_EQ(record->buffersQueued, 1);

    // Buffer 0 detaches. With no current buffer the processed count reads 0, although the source
    // was stopped with a buffer in its queue.
    alSourcei(source, AL_BUFFER, 0);
    ALint attached = 1, processed = -1;
    alGetSourcei(source, AL_BUFFER, &attached);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(attached, 0);
    EXPECT_EQ(processed, 0);
}

// Nothing is mixed in this test, so the position changes only through the calls made here.
TEST_F(AudioTest, PlayPauseAndStopFollowTheStateRules) {
    const ALuint source = NewSource();
    // 1000 frames at 1000 Hz last one second, so an offset of 0.5 seconds is frame 500.
    const int16_t data[1000] = {};
    const ALuint buffer = NewBuffer(AL_FORMAT_MONO16, data, sizeof data, 1000);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // The mask and the tick time are set before the play because the play copies them into the
    // source's record.
    alSetPlayListenerMask(6);
    PLAL_SetAudioTickTime(1234);
    alSourcePlay(source);
    const PLALSource* record = SourceRecord(source);
    EXPECT_EQ(record->listenerMask, 6u);
    EXPECT_EQ(record->startTime, 1234);
    EXPECT_EQ(record->gainsReset, 1);

    alSourcef(source, AL_SEC_OFFSET, 0.5f);
    float seconds = 0;
    ALint samples = 0;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &samples);
    EXPECT_FLOAT_EQ(seconds, 0.5f);
    EXPECT_EQ(samples, 500);

    alSourcePause(source);
    alSourcePlay(source); // resumes at the kept position
    alGetSourcei(source, AL_SAMPLE_OFFSET, &samples);
    EXPECT_EQ(samples, 500);

    // Stopping hides the position from the getter but leaves 500 in the record; it is the next
    // play that rewinds it. Code reading the record directly must therefore check the state too.
    alSourceStop(source);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &samples);
    EXPECT_EQ(samples, 0); // offsets read 0 unless playing or paused
    EXPECT_EQ(record->playPosition, 500u);
    alSourcePlay(source); // a restart from stopped begins at 0
    EXPECT_EQ(record->playPosition, 0u);
}

// Float properties read through the integer getter are cut towards zero, 2.75 to 2, and limited to
// the integer range. The limit matters for the default maximum distance, which no 32-bit integer
// can hold.
TEST_F(AudioTest, IntegerReadsTruncateAndSaturate) {
    const ALuint source = NewSource();
    alSourcef(source, AL_REFERENCE_DISTANCE, 2.75f);
    ALint value = 0;
    alGetSourcei(source, AL_REFERENCE_DISTANCE, &value);
    EXPECT_EQ(value, 2);
    alGetSourcei(source, AL_MAX_DISTANCE, &value); // the largest float
    EXPECT_EQ(value, INT32_MAX);
    // A source that never had a buffer has no type yet.
    alGetSourcei(source, AL_SOURCE_TYPE, &value);
    EXPECT_EQ(value, AL_UNDETERMINED);
    alGetSourcei(source, AL_SOURCE_DISTANCE_MODEL, &value);
    EXPECT_EQ(value, AL_INVERSE_DISTANCE_CLAMPED);
}

// ---- Buffers ------------------------------------------------------------------------------------

TEST_F(AudioTest, BufferQueriesAndNames) {
    // Six 16-bit values in stereo make 12 bytes but 3 frames: AL_SIZE answers bytes, while the
    // record's length counts frames.
    const int16_t data[6] = {};
    const ALuint buffer = NewBuffer(AL_FORMAT_STEREO16, data, sizeof data, 22050);
    struct Query {
        ALenum parameter;
        ALint expected;
    };
    for (const Query& q : {Query{AL_FREQUENCY, 22050}, Query{AL_BITS, 16}, Query{AL_CHANNELS, 2}, Query{AL_SIZE, 12}}) {
        ALint value = -1;
        alGetBufferi(buffer, q.parameter, &value);
        EXPECT_EQ(value, q.expected) << q.parameter;
    }
    EXPECT_EQ(SourceRecord(0), nullptr);
    EXPECT_TRUE(alIsBuffer(buffer));
    EXPECT_FALSE(alIsBuffer(0));
    EXPECT_EQ(context->bufferHead->length, 3u);
    alBufferName(buffer, "shot");
    EXPECT_STREQ(context->bufferHead->label, "shot");
    alDeleteBuffers(1, &buffer);
    EXPECT_FALSE(alIsBuffer(buffer));
    // Deleted source names come back, but buffer names only go up, so an old buffer name cannot
    // come to mean a newer buffer.
    ALuint next = 0;
    alGenBuffers(1, &next);
    EXPECT_EQ(next, buffer + 1); // buffer names are never reused
}

TEST_F(AudioTest, OwnedDataIsFreedWithTheBuffer) {
    // Without the free, the leak checker of the sanitizer build reports this block.
    void* data = MemoryManager_Alloc(64, __FILE__, __LINE__, true);
    const ALuint buffer = NewBuffer(AL_FORMAT_MONO8, data, 64, 8000);
    // From here the block belongs to the buffer, and the test must not free it as well.
    alBufferOwnData(buffer);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The shared buffer is held in three ways: as a current buffer, in the middle of a queue, and by a
// source on the free list. Deleting it while two of these sources play is allowed, and each holder
// has to let go.
TEST_F(AudioTest, DeletingAHeldBufferDetachesItFromEverySource) {
    std::vector<int16_t> data(480, 1000);
    const ALuint attachedTo = NewSource(), queuedOn = NewSource(), freed = NewSource();
    const ALuint shared = NewBuffer(AL_FORMAT_MONO16, data.data(), 960, 48000);
    const ALuint head = NewBuffer(AL_FORMAT_MONO16, data.data(), 960, 48000);
    const ALuint tail = NewBuffer(AL_FORMAT_MONO16, data.data(), 960, 48000);
    // Attaching does not use the buffer's queue links, so one buffer can be current on several
    // sources and still stand in a queue.
    alSourcei(attachedTo, AL_BUFFER, static_cast<ALint>(shared));
    alSourcei(freed, AL_BUFFER, static_cast<ALint>(shared));
    alDeleteSources(1, &freed); // on the free list, still holding the buffer
    // The shared buffer sits between two others, so its removal has to join both neighbours,
    // forwards and backwards.
    const ALuint queue[3] = {head, shared, tail};
    alSourceQueueBuffers(queuedOn, 3, queue);
    alSourcePlay(attachedTo);
    alSourcePlay(queuedOn);
    alDeleteBuffers(1, &shared);

    ALint attached = 1, queued = 0;
    alGetSourcei(attachedTo, AL_BUFFER, &attached);
    alGetSourcei(queuedOn, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(attached, 0);
    EXPECT_EQ(queued, 2);
    const PLALSource* record = SourceRecord(queuedOn);
    EXPECT_EQ(record->queueHead->name, head);
    EXPECT_EQ(record->queueHead->queueNext->name, tail);
    EXPECT_EQ(record->queueTail->queuePrevious->name, head);
    // Because a reused source keeps its old properties, the delete has to clear sources on the
    // free list too; otherwise this one would come back pointing at a freed buffer.
    EXPECT_EQ(NewSource(), freed);
    alGetSourcei(freed, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);

    // The mixer runs through the queue without reaching the freed record.
    for (int block = 0; block < 4; ++block) {
        // Four blocks make 1600 output frames, against 2 x 480 = 960 frames left in the queue, so
        // the source runs out and stops within the loop.
        MixFloat(400);
        // Advances by the same count that was just mixed, keeping positions in step with the
        // output.
        Mixer_AdvanceSources(&device, 400);
    }
    ALint state = 0;
    alGetSourcei(queuedOn, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

// Only running out of data ends playback. A source that has none stays in the playing state until
// something stops it.
TEST_F(AudioTest, APlayingSourceWithoutDataStaysPlaying) {
    const ALuint source = NewSource();
    alSourcePlay(source);
    MixFloat(64);
    Mixer_AdvanceSources(&device, 64);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

// ---- Listener -----------------------------------------------------------------------------------

TEST_F(AudioTest, ListenerVectorTakesOrientationAtFirst) {
    // Six floats: the first three are the forward direction, the last three the up direction, so
    // up[2] is the sixth value.
    const float orientation[6] = {1, 0, 0, 0, 0, 1};
    alListenerfv(AL_ORIENTATION, orientation);
    const float gain = 0.5f;
    alListenerfv(AL_GAIN, &gain);
    const float position[3] = {1, 2, 3};
    alListenerfv(AL_POSITION, position);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(context->listener.at[0], 1.0f);
    EXPECT_FLOAT_EQ(context->listener.up[2], 1.0f);
    EXPECT_FLOAT_EQ(context->listener.gain, 0.5f);
    EXPECT_FLOAT_EQ(context->listener.position[2], 3.0f);
}

TEST(PLOpenALNoContext, CallsWithoutAContextDoNothing) {
    // This test has no fixture, so it clears the current context itself.
    alcMakeContextCurrent(nullptr);
    ALuint name = 0;
    alGenSources(1, &name);
    // Without a context no name is written, and the caller's 0 remains.
    EXPECT_EQ(name, 0u);
    EXPECT_FALSE(alIsBuffer(1));
    alSetPlayListenerMask(3);
    float out[4] = {};
    ALCdevice_struct device;
    Mixer_MixSources(&device, out, 2);
    Mixer_AdvanceSources(&device, 2);
    // The calls above are ignored without recording an error, so alGetError cannot reveal a
    // missing context.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Bytes per sample times channels gives the size of a frame, for example 2 x 7 = 14 bytes for
// AL_FORMAT_61CHN16. An unknown format such as 0x1207 gives 0 for both, so code that divides by
// the frame size has to rule out 0 first.
TEST(PLOpenALFormats, FormatTable) {
    struct Row {
        ALenum format;
        int bytes, channels;
    };
    const Row rows[] = {{AL_FORMAT_MONO8, 1, 1},          {AL_FORMAT_STEREO16, 2, 2},
                        {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_QUAD16_LOKI, 2, 4},
                        {AL_FORMAT_51CHN8, 1, 6},         {AL_FORMAT_61CHN16, 2, 7},
                        {AL_FORMAT_71CHN32, 4, 8},        {AL_FORMAT_MONO_FLOAT32, 4, 1},
                        {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2}, {0x1207, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(PLAL_FormatBytesPerSample(r.format), r.bytes) << std::hex << r.format;
        EXPECT_EQ(PLAL_FormatChannels(r.format), r.channels) << std::hex << r.format;
    }
}

} // namespace
