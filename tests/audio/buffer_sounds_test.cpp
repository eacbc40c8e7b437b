// Buffer sounds: their lengths and formats, the argument checks, the table's slots, and the copy of
// the samples that keeps the mixer off the script's byte buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/audio/audio_buffer_sounds.h"
#include "engine/core/runtime_error.h"
#include "tests/audio/runtime_sound_fixture.h"

namespace {

using runtime_sound::RuntimeSoundTest;

class BufferSoundTest : public RuntimeSoundTest {};

// One row of the table: a label, six inputs, then four expected results. In these rows dataType 1
// is unsigned 8-bit and 4 is signed 16-bit; channels 0 is mono, 1 stereo and 2 is 3D. The seconds
// are soundBytes / (bytes per frame x mixerRate), so 8000 bytes of 16-bit stereo are 2000 frames,
// or 0.25 s at 8000 Hz.
struct LengthCase {
    const char* what;
    int32_t used;
    int32_t dataType;
    int32_t channels;
    int32_t rate;
    int32_t offset;
    int32_t length;
    ALenum format;
    int32_t soundBytes;
    int32_t mixerRate;
    float seconds;
};

TEST_F(BufferSoundTest, LengthFormatAndBytesFollowTheArguments) {
    // The duration follows the clamped rate, not the one asked for: 8000 bytes at 500 Hz play at
    // 1000 Hz and last 8 s. Offset 100 with length 0 leaves 1000 - 100 = 900 bytes, or 0.9 s.
    const LengthCase cases[] = {
        {"u8 mono", 8000, 1, 0, 8000, 0, 0, AL_FORMAT_MONO8, 8000, 8000, 1.0f},
        {"s16 mono", 8000, 4, 0, 8000, 0, 0, AL_FORMAT_MONO16, 8000, 8000, 0.5f},
        {"3D plays as mono", 8000, 1, 2, 8000, 0, 0, AL_FORMAT_MONO8, 8000, 8000, 1.0f},
        {"u8 stereo: two bytes a frame", 8000, 1, 1, 8000, 0, 0, AL_FORMAT_STEREO8, 8000, 8000, 0.5f},
        {"s16 stereo: four bytes a frame", 8000, 4, 1, 8000, 0, 0, AL_FORMAT_STEREO16, 8000, 8000, 0.25f},
        {"rate below 1000 is 1000", 8000, 1, 0, 500, 0, 0, AL_FORMAT_MONO8, 8000, 1000, 8.0f},
        {"rate above 48000 is 48000", 48000, 1, 0, 96000, 0, 0, AL_FORMAT_MONO8, 48000, 48000, 1.0f},
        {"offset with length 0 takes the rest", 1000, 1, 0, 1000, 100, 0, AL_FORMAT_MONO8, 900, 1000, 0.9f},
        {"offset and length", 1000, 1, 0, 1000, 100, 500, AL_FORMAT_MONO8, 500, 1000, 0.5f},
        {"a negative offset is 0", 1000, 1, 0, 1000, -5, 0, AL_FORMAT_MONO8, 1000, 1000, 1.0f},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t buffer = MakeBuffer(c.used);
        const int32_t id = Audio_CreateBufferSound(buffer, c.dataType, c.rate, c.offset, c.length, c.channels);
        ASSERT_GE(id, kSoundIdBufferSounds);
        CSoundAsset* sound = Audio_FindSound(id);
        ASSERT_NE(sound, nullptr);
        EXPECT_FLOAT_EQ(sound->length, c.seconds);
        EXPECT_FLOAT_EQ(Audio_GetLength(id), c.seconds);
        EXPECT_EQ(sound->channels, c.format == AL_FORMAT_STEREO8 || c.format == AL_FORMAT_STEREO16 ? 2 : 1);
        EXPECT_EQ(sound->bufferIndex, buffer);
        PLALBuffer* mixer = MixerBuffer(sound->mixerBuffer);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->format, c.format);
        EXPECT_EQ(mixer->size, static_cast<uint32_t>(c.soundBytes));
        EXPECT_EQ(mixer->frequency, c.mixerRate);
        // The test buffer holds each byte's own index, so the first byte of the copy tells where
        // copying began: 100 for an offset of 100, and 0 for the offset of -5.
        const int32_t first = std::max(c.offset, 0);
        EXPECT_EQ(static_cast<const uint8_t*>(mixer->data)[0], static_cast<uint8_t>(first));
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
}

TEST_F(BufferSoundTest, BadArgumentsAreLoggedOrRaised) {
    const int32_t full = MakeBuffer(1000);
    const int32_t empty = MakeBuffer(0, 64);
    struct Case {
        int32_t buffer, dataType, offset, length, channels;
        const char* message;
    };
    // Offset 600 plus length 500 needs 1100 of 1000 bytes, and offset 1001 lies outside even with
    // length 0. For 16-bit data 999 bytes do not divide into whole frames, and a negative length
    // is refused with the same message.
    const Case logged[] = {
        {77, 1, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
        {empty, 1, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n"},
        {full, 1, 600, 500, 0, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 600 length 500"},
        {full, 1, 1001, 0, 0, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 1001 length 0"},
        {full, 4, 0, 999, 0, "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"},
        {full, 1, 0, -4, 0, "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"},
    };
    // The expected text in the table names buffer 1, so the empty buffer must really have that id.
    ASSERT_EQ(empty, 1);
    for (const Case& c : logged) {
        SCOPED_TRACE(c.message);
        // Two rows expect the same text, so the old output is dropped first; otherwise the earlier
        // row's message would satisfy the later one.
        console.pieces.clear();
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.dataType, 8000, c.offset, c.length, c.channels), -1);
        EXPECT_TRUE(Logged(c.message));
    }
    EXPECT_EQ(Buffer_Get(full)->referenceCount, 0) << "failures keep no hold on the buffer";

    // An unsupported data type or channel value raises a script error instead of being logged.
    // Channels 3 and -1 lie just outside the valid range of 0 to 2.
    const struct {
        int32_t dataType, channels;
        const char* error;
    } raised[] = {
        {2, 0, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {1, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {4, -1, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
    };
    for (const auto& r : raised) {
        try {
            Audio_CreateBufferSound(full, r.dataType, 8000, 0, 0, r.channels);
            ADD_FAILURE() << "no error for " << r.error;
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
        // With errors suppressed the same call returns -1 instead of throwing. The scope ends with
        // each pass of the loop, so the next row throws again.
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Audio_CreateBufferSound(full, r.dataType, 8000, 0, 0, r.channels), -1);
    }
}

// The id is the slot index plus 100000, so the ids returned show directly which slot was used and
// when the table had to grow.
TEST_F(BufferSoundTest, SlotsAreReusedAndTheTableGrowsBySixteen) {
    const int32_t buffer = MakeBuffer(100);
    const int32_t first = Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0);
    const int32_t second = Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0);
    EXPECT_EQ(first, 100000);
    EXPECT_EQ(second, 100001);
    EXPECT_EQ(Audio_SoundTables().bufferSounds.size(), 16u);
    EXPECT_EQ(Buffer_Get(buffer)->referenceCount, 2);

    EXPECT_EQ(Audio_FreeBufferSound(first), 1);
    EXPECT_EQ(Audio_FreeBufferSound(first), 0) << "freed twice";
    EXPECT_EQ(Audio_FreeBufferSound(99999), 0);
    // The table has 16 slots at this point, so this id is the first one past its end.
    EXPECT_EQ(Audio_FreeBufferSound(100000 + 16), 0);
    EXPECT_EQ(Buffer_Get(buffer)->referenceCount, 1);
    EXPECT_EQ(Audio_FindSound(first), nullptr);
    EXPECT_EQ(Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0), first) << "the empty slot comes first";

    // Slots 0 and 1 are taken, and these fourteen sounds fill 2 to 15. The next one finds no empty
    // slot, so the table grows to 32 and slot 16 is used.
    for (int i = 2; i < 16; ++i) Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0);
    EXPECT_EQ(Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0), 100016);
    EXPECT_EQ(Audio_SoundTables().bufferSounds.size(), 32u);
}

// The mixer plays a copy: the script may resize, rewrite or delete its buffer while the sound lives.
TEST_F(BufferSoundTest, TheMixerNeverReadsTheScriptsBuffer) {
    const int32_t buffer = MakeBuffer(4000);
    const int32_t id = Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0);
    PLALBuffer* mixer = MixerBuffer(Audio_FindSound(id)->mixerBuffer);
    ASSERT_NE(mixer, nullptr);
    IBuffer* bytes = Buffer_Get(buffer);
    EXPECT_NE(mixer->data, bytes->data);
    EXPECT_EQ(std::memcmp(mixer->data, bytes->data, 4000), 0);
    EXPECT_TRUE(mixer->flags & kPLALBufferOwnsData) << "the mixer buffer frees its copy";

    const int32_t voice = Audio_PlaySimple(id, 1.0f, 1);
    ASSERT_GE(voice, kFirstVoiceId);
    // Growing the buffer to 1 MiB may move its block, so data is read again from the IBuffer
    // before the overwrite. The looping voice has to go on playing the old samples all the while.
    ASSERT_TRUE(bytes->Resize(1 << 20));
    std::memset(bytes->data, 0xEE, 4000);
    Mix(2048); // reads only the copy (ASan would catch a read of the old block)
    EXPECT_EQ(static_cast<const uint8_t*>(mixer->data)[10], 10);

    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "freeing stops its voices at once";
    EXPECT_EQ(Buffer_Get(buffer)->referenceCount, 0);
    // Mixing once more after the free would show a source that still refers to the deleted mixer
    // buffer.
    Mix(256);
}

TEST_F(BufferSoundTest, LengthOfOtherSounds) {
    const int32_t buffer = MakeBuffer(4000);
    // 4000 bytes of 16-bit stereo are 1000 frames, which last 0.1 s at 10000 Hz.
    const int32_t id = Audio_CreateBufferSound(buffer, 4, 10000, 0, 0, 1);
    CSoundAsset* sound = Audio_FindSound(id);
    sound->length = 0.0f; // not known yet: read back from the mixer buffer
    EXPECT_FLOAT_EQ(Audio_GetLength(id), 0.1f);
    const int32_t voice = Audio_PlaySimple(id, 1.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetLength(voice), 0.1f) << "a voice id measures its sound";

    EXPECT_FLOAT_EQ(Audio_GetLength(123), -1.0f);
    EXPECT_FLOAT_EQ(Audio_GetLength(kFirstVoiceId + 999), -1.0f);
    // The sound still exists and has a known length, so the -1 comes from the switch alone. Each
    // switch is tested by itself and then put back.
    g_Settings.audioOff = true;
    EXPECT_FLOAT_EQ(Audio_GetLength(id), -1.0f);
    g_Settings.audioOff = false;
    Audio_SetEnabled(false);
    EXPECT_FLOAT_EQ(Audio_GetLength(id), -1.0f);
    Audio_SetEnabled(true);
}

} // namespace
