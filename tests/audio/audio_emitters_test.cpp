// Emitters, the listener and the falloff models; what the audio tick does with them.
#include <gtest/gtest.h>

#include <string>

#include "tests/audio/audio_engine_support.h"

namespace {

using EmitterTest = AudioEngineTest;

// A new emitter takes the lowest free id, and the table grows by eight slots only when none is
// free.
TEST_F(EmitterTest, IdsAreReusedAndTheTableGrowsByEight) {
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    EXPECT_EQ(Audio_EmitterSlots(), 8);
    // Changed before the free, so that a reused record which kept its old gain would be noticed.
    Audio_EmitterSetGain(1, 0.5f);
    Audio_EmitterFree(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(1), 1.0f) << "a reused record starts from the defaults";
    for (int32_t expected = 3; expected < 8; ++expected) EXPECT_EQ(Audio_CreateEmitter(), expected);
    EXPECT_EQ(Audio_EmitterSlots(), 8);
    // Ids 0 to 7 fill the first eight slots, so the ninth emitter makes the table grow to 16.
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(Audio_EmitterSlots(), 16);
    EXPECT_EQ(Audio_CountEmitters(), 9);
    EXPECT_TRUE(Audio_EmitterExists(8));
    // Id 9 lies inside the grown table but holds no emitter, while -1 and 16 lie outside it. All
    // three must answer false.
    EXPECT_FALSE(Audio_EmitterExists(9)) << "an empty slot";
    EXPECT_FALSE(Audio_EmitterExists(-1));
    EXPECT_FALSE(Audio_EmitterExists(16));
}

TEST_F(EmitterTest, DefaultsAndGettersOfBadIds) {
    const int32_t e = Audio_CreateEmitter();
    float x, y, z;
    struct Case {
        int32_t id;
        float gain, pitch;
        int32_t mask;
    };
    // Set between the two creations: an emitter takes the listener mask in force when it is
    // created, so the first keeps 1 and the second gets 5.
    Audio_SetListenerMask(5);
    const int32_t masked = Audio_CreateEmitter();
    // Id 3 is an empty slot, and -1 and 99 are out of range. They all answer with gain 0, pitch 1
    // and mask 1, so a bad id differs from a fresh emitter only in its gain.
    const Case cases[] = {{e, 1.0f, 1.0f, 1}, {masked, 1.0f, 1.0f, 5}, {3, 0.0f, 1.0f, 1}, {-1, 0.0f, 1.0f, 1},
                          {99, 0.0f, 1.0f, 1}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Audio_EmitterGetGain(c.id), c.gain) << c.id;
        EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(c.id), c.pitch) << c.id;
        EXPECT_EQ(Audio_EmitterGetListenerMask(c.id), c.mask) << c.id;
    }
    Audio_EmitterSetPosition(e, 1, 2, 3);
    Audio_EmitterSetVelocity(e, 4, 5, 6);
    Audio_EmitterFree(e);
    Audio_EmitterGetPosition(e, &x, &y, &z);
    // Gives each component its own decimal digit, so 1, 2, 3 become 321 and a swapped or missing
    // component changes the sum. The other vector checks use the same method.
    EXPECT_EQ(x + y * 10 + z * 100, 321.0f) << "a freed record is still read";
    Audio_EmitterGetVelocity(e, &x, &y, &z);
    EXPECT_EQ(x + y * 10 + z * 100, 654.0f);
    // With audio disabled even a readable record answers zeros, and no emitter can be created.
    Audio_SetEnabled(false);
    Audio_EmitterGetPosition(e, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
}

// A negative value is dropped and the earlier one stays; it is not clamped to zero.
TEST_F(EmitterTest, NegativeGainAndPitchAreIgnored) {
    const int32_t e = Audio_CreateEmitter();
    Audio_EmitterSetGain(e, 0.25f);
    Audio_EmitterSetGain(e, -1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(e), 0.25f);
    Audio_EmitterSetPitch(e, 2.0f);
    Audio_EmitterSetPitch(e, -1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(e), 2.0f);
}

// The source of a voice on an emitter: the emitter's values at the play, and the products of gains and
// pitches as the emitter, the sound and the voice change.
TEST_F(EmitterTest, GainAndPitchProducts) {
    // The sound's own gain is 0.5 and its pitch 1.5. At 48,000 frames it is long enough to stay
    // alive through the steps below.
    const int32_t sound = AddSound(0.5f, 1.5f, 0, 48000);
    const int32_t e = Audio_CreateEmitter();
    Audio_EmitterSetGain(e, 0.5f);
    Audio_EmitterSetPitch(e, 2.0f);
    Audio_EmitterSetPosition(e, 10, 20, 30);
    Audio_EmitterSetFalloff(e, 50, 500, 2);
    const int32_t id = Audio_PlaySoundOnEmitter(e, sound, 0, 1.0f);
    CSoundVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->emitter, Audio_GetEmitter(e));
    // Emitter gain 0.5 x sound gain 0.5, and below it emitter pitch 2 x sound pitch 1.5.
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.25f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), 3.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_REFERENCE_DISTANCE), 50.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_MAX_DISTANCE), 500.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_ROLLOFF_FACTOR), 2.0f);
    EXPECT_EQ(SourceInt(voice, AL_SOURCE_RELATIVE), 0);
    EXPECT_FLOAT_EQ(SourceRecord(Audio_SourceId(voice->sourceIndex))->position[2], 30.0f);

    // The steps build on each other, so each row expects the result of all changes so far. The
    // pitch goes 3 x 1.5 = 4.5, then 3 x 2 = 6. A pitch set on the voice replaces the product
    // instead of joining it, so the last row gives 0.5 and not 3.
    const struct {
        const char* change;
        // The lambdas capture nothing, so they convert to this plain function pointer; the ids are
        // passed in instead.
        void (*apply)(int32_t sound, int32_t emitter, int32_t voice);
        float pitch, gainAfterTick;
    } steps[] = {
        {"emitter pitch 3", [](int32_t, int32_t em, int32_t) { Audio_EmitterSetPitch(em, 3.0f); }, 4.5f, 0.25f},
        {"sound pitch 2", [](int32_t s, int32_t, int32_t) { Audio_SetPitch(s, 2.0f); }, 6.0f, 0.25f},
        {"emitter gain 1", [](int32_t, int32_t em, int32_t) { Audio_EmitterSetGain(em, 1.0f); }, 6.0f, 0.5f},
        {"voice gain 0.5", [](int32_t, int32_t, int32_t v) { Audio_SetGain(v, 0.5f, 0); }, 6.0f, 0.25f},
        {"voice pitch 0.5", [](int32_t, int32_t, int32_t v) { Audio_SetPitch(v, 0.5f); }, 0.5f, 0.25f},
    };
    for (const auto& step : steps) {
        step.apply(sound, e, id);
        // The pitch is read before the tick because its setters reach the source at once. The gain
        // is read after it, since a gain change is only promised once the tick has run.
        EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), step.pitch) << step.change;
        Audio_Tick();
        EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), step.gainAfterTick) << step.change;
    }
    // Falloff values also go to the playing source at once, with no tick in between.
    Audio_EmitterSetFalloff(e, 1, 2, 3);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_REFERENCE_DISTANCE), 1.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_MAX_DISTANCE), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_ROLLOFF_FACTOR), 3.0f);
}

TEST_F(EmitterTest, TheTickMovesVoicesWithTheirEmitter) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t e = Audio_CreateEmitter();
    // Played looping, so the voice is still there when the tick copies the emitter's position and
    // velocity to its source.
    const int32_t id = Audio_PlaySoundOnEmitter(e, sound, 1, 1.0f);
    const PLALSource* source = SourceRecord(Audio_SourceId(Audio_FindVoice(id)->sourceIndex));
    Audio_EmitterSetPosition(e, 1, 2, 3);
    Audio_EmitterSetVelocity(e, 4, 5, 6);
    EXPECT_EQ(source->position[0], 0.0f) << "the setters only store";
    Audio_Tick();
    EXPECT_EQ(source->position[0] + source->position[1] * 10 + source->position[2] * 100, 321.0f);
    EXPECT_EQ(source->velocity[0] + source->velocity[1] * 10 + source->velocity[2] * 100, 654.0f);
}

TEST_F(EmitterTest, AVoiceThatEndedOnAnEmitterIsFreedByTheNextTick) {
    // Only 48 frames, so that both voices run out when the mixer is driven to the end.
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48);
    const int32_t e = Audio_CreateEmitter();
    const int32_t onEmitter = Audio_PlaySoundOnEmitter(e, sound, 0, 1.0f);
    // Plays the same sound without an emitter, to show that the tick cleans up only voices that
    // belong to one.
    const int32_t plain = Audio_PlaySimple(sound, 1.0f, 0);
    // The record is looked up while the voice still plays, because the checks below read it after
    // the voice has been freed.
    CSoundVoice* voice = Audio_FindVoice(onEmitter);
    MixToTheEnd();
    Audio_Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
    // The voice's place in the emitter's list is set to null and not removed.
    for (CSoundVoice* v : Audio_GetEmitter(e)->voices) EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(VoiceRecord(plain)->active) << "a plain voice stays marked until its record is reused";
    // The freed slot of the list takes the next voice.
    const int32_t next = Audio_PlaySoundOnEmitter(e, sound, 0, 1.0f);
    // Still one entry: the empty place was filled again, so repeated plays do not make the list
    // grow.
    EXPECT_EQ(Audio_GetEmitter(e)->voices.size(), 1u);
    EXPECT_EQ(Audio_GetEmitter(e)->voices[0], Audio_FindVoice(next));
}

TEST_F(EmitterTest, FreeingAnEmitterStopsItsVoicesDeferred) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t e = Audio_CreateEmitter();
    // A looping voice never ends by itself, so only freeing the emitter can stop it.
    const int32_t id = Audio_PlaySoundOnEmitter(e, sound, 1, 1.0f);
    CSoundVoice* voice = Audio_FindVoice(id);
    Audio_EmitterFree(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    // The voice is silenced at once but its record stays in use while the countdown runs. Two
    // ticks later it is inactive and no longer points at the freed emitter.
    EXPECT_EQ(voice->stopCountdown, 1);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.0f);
    Audio_Tick();
    Audio_Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
}

TEST_F(EmitterTest, ListenerMaskIsTakenAtThePlay) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t e = Audio_CreateEmitter();
    // The play copies the mask to the voice and its source. Changing the emitter to 4 afterwards
    // affects later plays only, so the first voice keeps 2.
    Audio_EmitterSetListenerMask(e, 2);
    const int32_t before = Audio_PlaySoundOnEmitter(e, sound, 1, 1.0f);
    Audio_EmitterSetListenerMask(e, 4);
    const int32_t after = Audio_PlaySoundOnEmitter(e, sound, 1, 1.0f);
    EXPECT_EQ(Audio_GetVoiceListenerMask(before), 2);
    EXPECT_EQ(Audio_GetVoiceListenerMask(after), 4);
    EXPECT_EQ(SourceRecord(Audio_SourceId(Audio_FindVoice(before)->sourceIndex))->listenerMask, 2u);
}

// Each falloff model selects its mixer distance model, which positional plays give their source.
TEST_F(EmitterTest, FalloffModels) {
    // An unknown model makes the setter print a message, and from then on the getter answers -1.
    // The last two rows cover values above and below the range.
    const struct {
        int32_t model;
        ALenum mixer;
        const char* setMessage;
    } cases[] = {
        {0, AL_NONE, ""},
        {1, AL_INVERSE_DISTANCE, ""},
        {2, AL_INVERSE_DISTANCE_CLAMPED, ""},
        {3, AL_LINEAR_DISTANCE, ""},
        {4, AL_LINEAR_DISTANCE_CLAMPED, ""},
        {5, AL_EXPONENT_DISTANCE, ""},
        {6, AL_EXPONENT_DISTANCE_CLAMPED, ""},
        {9, -1, "Attempting to set audio falloff to unknown model\n"},
        {-1, -1, "Attempting to set audio falloff to unknown model\n"},
    };
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t e = Audio_CreateEmitter();
    for (const auto& c : cases) {
        {
            // Captured in its own scope, so the setter's message is compared alone and does not
            // mix with what the getter and the plays print afterwards.
            ConsoleCapture console;
            Audio_SetFalloffModel(c.model);
            EXPECT_EQ(console.Text(), c.setMessage) << c.model;
        }
        // The context's own distance model is checked for known models only; for unknown ones the
        // test looks at the getter and the sources.
        if (c.model >= 0 && c.model <= 6) {
            EXPECT_EQ(context->distanceModel, c.mixer) << c.model;
        }
        ConsoleCapture console;
        EXPECT_EQ(Audio_GetFalloffModel(), c.mixer) << c.model;
        const int32_t at = Audio_PlaySoundAt(sound, 1, 2, 3, 10, 100, 1, 0, 1.0f);
        const int32_t on = Audio_PlaySoundOnEmitter(e, sound, 0, 1.0f);
        EXPECT_EQ(SourceRecord(Audio_SourceId(Audio_FindVoice(at)->sourceIndex))->distanceModel, c.mixer) << c.model;
        EXPECT_EQ(SourceRecord(Audio_SourceId(Audio_FindVoice(on)->sourceIndex))->distanceModel, c.mixer) << c.model;
        if (c.mixer == -1) {
            // Searched for and not compared whole, because the getter and the two plays share this
            // capture and the message may appear more than once.
            EXPECT_NE(console.Text().find("Audio falloff is an unknown model\n"), std::string::npos) << c.model;
        }
        // Ends both voices before the next model, so that no voices pile up over the rows.
        Audio_StopAll(true);
    }
}

TEST_F(EmitterTest, PlayAtAPositionSetsUpItsSource) {
    const int32_t sound = AddSound(0.5f, 2.0f, 0, 48000);
    // After the position come the reference distance 10, the maximum distance 100, the rolloff
    // factor 0.5 and the loop flag.
    const int32_t id = Audio_PlaySoundAt(sound, 1, 2, 3, 10, 100, 0.5f, 1, 1.0f);
    CSoundVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    // A sound placed at a position has no emitter, so gain and pitch are simply the sound's own
    // 0.5 and 2.
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_TRUE(voice->loop);
    EXPECT_EQ(SourceInt(voice, AL_SOURCE_RELATIVE), 0);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_REFERENCE_DISTANCE), 10.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_MAX_DISTANCE), 100.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_ROLLOFF_FACTOR), 0.5f);
    const PLALSource* source = SourceRecord(Audio_SourceId(voice->sourceIndex));
    EXPECT_EQ(source->position[0] + source->position[1] * 10 + source->position[2] * 100, 321.0f);
}

TEST_F(EmitterTest, ListenerSettersOnlyForIndexZeroAndTheTickAppliesThem) {
    Audio_ListenerSetPosition(0, 1, 2, 3);
    // Any index but 0 is ignored. The nines would show up in the sums below if this call were
    // stored.
    Audio_ListenerSetPosition(1, 9, 9, 9);
    Audio_ListenerSetVelocity(0, 4, 5, 6);
    Audio_ListenerSetOrientation(0, 1, 0, 0, 0, 0, 1);
    Audio_ListenerSetOrientation(1, 9, 9, 9, 9, 9, 9);
    const CAudioListener* listener = Audio_GetListener();
    EXPECT_EQ(listener->x + listener->y * 10 + listener->z * 100, 321.0f);
    EXPECT_EQ(context->listener.position[0], 0.0f) << "the setters only store";
    Audio_Tick();
    // A reference to the live listener, so the gain check further down sees changes made after
    // this line.
    const PLALListener& mixer = context->listener;
    EXPECT_EQ(mixer.position[0] + mixer.position[1] * 10 + mixer.position[2] * 100, 321.0f);
    EXPECT_EQ(mixer.velocity[0] + mixer.velocity[1] * 10 + mixer.velocity[2] * 100, 654.0f);
    EXPECT_EQ(mixer.at[0], 1.0f);
    EXPECT_EQ(mixer.up[2], 1.0f);

    Audio_SetMasterGain(0, 0.5f);
    Audio_SetMasterGain(1, 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
    // Unlike position and orientation, the master gain reaches the mixer without a tick.
    EXPECT_FLOAT_EQ(mixer.gain, 0.5f);
    // A negative master gain ends up as 0, whereas an emitter would have kept its earlier gain.
    Audio_SetMasterGain(0, -1.0f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
}

} // namespace
