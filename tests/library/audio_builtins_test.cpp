// The audio built-ins: their registration (names, argument counts and order), -noaudio leaving
// results untouched, the results that do not depend on sounds (maps, MCI_command, the retired music
// functions), and a sound played and controlled through them.
#include "engine/library/audio_builtins.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/alc_device.h"
#include "engine/audio/audio_buffer_sounds.h"
#include "engine/audio/audio_debug_overlay.h"
#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_recording.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/library/ds_map.h"
#include "engine/library/json_values.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Call;
using builtincall::CallArgs;
using builtincall::Real;

// The tests call the audio built-ins by name through the built-in table and check what comes back.
// This list holds each name and argument count in registration order, and it drives both the
// registration test and the -noaudio test. The fixture starts an engine on a hand-made device and
// context, so a call runs from the table into the engine's shared listener, voices and sounds.
// Results are read back through other built-ins, engine getters, JSON copies of maps, or the
// captured console. The set-up order matters: the table is emptied before registration, and the
// context is made current before listener and sources.
const std::vector<std::pair<std::string, int32_t>> kExpectedOrder = {
    {"MCI_command", 1}, {"audio_listener_position", 3}, {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6}, {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4},
    {"audio_system", 0}, {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_play_sound", 3},
    {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9}, {"audio_falloff_set_model", 1},
    {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1}, {"audio_pause_all", 0},
    {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1}, {"audio_exists", 1},
    {"audio_system_is_available", 0}, {"audio_sound_is_playable", 1}, {"audio_master_gain", 1},
    {"audio_emitter_exists", 1}, {"audio_get_type", 1}, {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2},
    {"audio_emitter_falloff", 4}, {"audio_channel_num", 1}, {"audio_play_music", 2}, {"audio_stop_music", 0},
    {"audio_pause_music", 0}, {"audio_resume_music", 0}, {"audio_music_is_playing", 0},
    {"audio_music_gain", 2}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2}, {"audio_stop_all", 0},
    {"audio_sound_length", 1}, {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1},
    {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1},
    {"audio_emitter_get_vx", 1}, {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1},
    {"audio_listener_set_position", 4}, {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1}, {"audio_sound_get_pitch", 1},
    {"audio_get_name", 1}, {"audio_sound_set_track_position", 2}, {"audio_sound_get_track_position", 1},
    {"audio_group_load", 1}, {"audio_group_unload", 1}, {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1}, {"audio_group_name", 1}, {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 3}, {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3}, {"audio_free_play_queue", 1}, {"audio_queue_sound", 4},
    {"audio_start_recording", 1}, {"audio_stop_recording", 1}, {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1}, {"audio_sound_get_listener_mask", 1}, {"audio_sound_set_listener_mask", 2},
    {"audio_emitter_get_listener_mask", 1}, {"audio_emitter_set_listener_mask", 2},
    {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1}, {"audio_get_listener_info", 1},
    {"audio_get_listener_count", 0}, {"audio_create_sync_group", 1}, {"audio_destroy_sync_group", 1},
    {"audio_play_in_sync_group", 2}, {"audio_start_sync_group", 1}, {"audio_pause_sync_group", 1},
    {"audio_resume_sync_group", 1}, {"audio_stop_sync_group", 1}, {"audio_sync_group_get_track_pos", 1},
    {"audio_sync_group_debug", 1}, {"audio_sync_group_is_playing", 1}, {"audio_create_stream", 1},
    {"audio_destroy_stream", 1}, {"audio_debug", 1},
};

// The four that run under -noaudio.
const std::set<std::string> kRunUnderNoAudio = {"audio_sound_is_playable", "audio_system_is_available",
                                                "audio_stop_recording", "MCI_command"};

// A registered table and a running audio engine on a plain device: eight sources, audio enabled,
// the listener made.
class AudioBuiltinsTest : public ::testing::Test {
protected:
    // The order matters here: the table is emptied first so that the audio built-ins start at
    // index 0, which the registration test relies on. The listener and the sources come last, once
    // there is a current context and audio is enabled.
    void SetUp() override {
        Code_Function_FreeAll();
        Audio_RegisterFunctions();
        // The sample format is set before the device is handed to the speaker set-up and to the
        // context.
        device.format = AL_FORMAT_STEREO_FLOAT32;
        Mixer_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        // Reading the OpenAL error also clears it, so an error left by an earlier step is not
        // taken for one raised by the steps that follow.
        alGetError();
        g_Settings.audioOff = false;
        g_Settings.overlayFlags = 0;
        Audio_SetEnabled(true);
        Audio_SetListenerMask(1);
        Audio_InstallRuntimeSoundHooks();
        Audio_CreateListener();
        Audio_CreateSources(8);
    }
    // Engine objects go first, while the context is still current, and the context is destroyed
    // after them. The sounds made from buffers are freed before the buffers themselves. The
    // settings are put back because they are global and would otherwise carry over into the next
    // test.
    void TearDown() override {
        Audio_FreeRuntimeSounds();
        Audio_FreeRecordings();
        Audio_FreeSources();
        Audio_FreeEmitters();
        Audio_FreeListener();
        Audio_SetEnabled(false);
        g_Settings.audioOff = false;
        g_Settings.overlayFlags = 0;
        Buffer_FreeAll();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
        Code_Function_FreeAll();
    }

    // A map's number under a key (NaN when missing or not a number) and text under a key.
    static json_object* MapNode(int32_t map) { return Json_EncodeDsMapNode(map); }
    // NaN is equal to nothing, so an EXPECT_EQ on a missing key fails even when the expected
    // number is 0. The value found is borrowed from the node, so it needs no release of its own.
    static double Number(json_object* node, const char* key) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(node, key, &value)) return std::nan("");
        return json_object_get_double(value);
    }
    // The text is copied into a std::string, so it stays valid after the node is released. A
    // missing key gives a marker that shows up plainly in the failure message.
    static std::string String(json_object* node, const char* key) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(node, key, &value)) return "<missing>";
        return json_object_get_string(value);
    }

    // A piece must match in full, the closing newline included; a longer message that merely
    // contains the text does not count.
    bool Logged(const std::string& text) const {
        for (const std::string& piece : console.pieces)
            if (piece == text) return true;
        return false;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it also captures
    // whatever the engine logs while starting.
    CapturingConsole console;
    ALCdevice_struct device;
    // Created in SetUp and destroyed in TearDown, after it has stopped being the current context.
    PLALContext* context = nullptr;
};

// The size is asserted first, so a list of the wrong length stops the test before the long
// comparison. The comparison covers name, argument count and position at once: two swapped entries
// fail just as a wrong count does.
TEST_F(AudioBuiltinsTest, NinetySixBuiltinsInTheirOrder) {
    ASSERT_EQ(kExpectedOrder.size(), 96u);
    EXPECT_EQ(builtincall::EntriesFrom(0), kExpectedOrder);
}

// Every built-in but four returns at once under -noaudio: the result stays undefined, nothing is read,
// even arguments of the wrong kind.
TEST_F(AudioBuiltinsTest, NoAudioLeavesResultsUntouched) {
    // Set only after SetUp has started the engine, so this flag alone, and not a missing device,
    // is what makes the calls return early.
    g_Settings.audioOff = true;
    for (const auto& [name, count] : kExpectedOrder) {
        if (kRunUnderNoAudio.count(name) != 0) continue;
        std::vector<const RValue*> values;
        std::vector<builtincall::Owned> owned;
        // Text goes in even where a built-in expects a number, so a built-in that read its
        // arguments would meet the wrong kind.
        for (int32_t i = 0; i < count; ++i) owned.push_back(valuetext::Str("not a number"));
        // The pointers are collected in a second loop, after the last push_back: a growing vector
        // moves its elements, and pointers taken earlier would dangle.
        for (const builtincall::Owned& o : owned) values.push_back(o.get());
        builtincall::Owned result = builtincall::CallValues(name.c_str(), values);
        EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED) << name;
    }
    // The console has been capturing since before SetUp, so this also requires the start-up to
    // have logged nothing.
    EXPECT_TRUE(console.pieces.empty()) << "nothing logged, not even the retired music functions";

    // The four exceptions give real answers: the system still counts as available, no sound is
    // playable, stopping a recording fails with -1, and the MCI reply is an empty string rather
    // than undefined.
    EXPECT_EQ(Real("audio_system_is_available", {}), 1.0);
    EXPECT_EQ(Real("audio_sound_is_playable", {0}), 0.0);
    EXPECT_EQ(Real("audio_stop_recording", {0}), -1.0);
    builtincall::Owned reply = CallArgs("MCI_command", {"status cdaudio mode"});
    EXPECT_STREQ(RValue_GetCString(reply.get()), "");
}

// Any command string is answered with an empty string. An undefined argument is still rejected,
// and the error text counts arguments from 1.
TEST_F(AudioBuiltinsTest, MciCommandSendsNothingAndAnswersEmpty) {
    builtincall::Owned result = CallArgs("MCI_command", {"play cdaudio"});
    ASSERT_EQ(result.v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(result.get()), "");
    EXPECT_EQ(builtincall::ErrorOfArgs("MCI_command", {builtincall::Owned()}),
              "MCI_command argument 1 incorrect type (undefined) expecting a String (PLGS)");
}

TEST_F(AudioBuiltinsTest, RetiredMusicFunctionsOnlyLog) {
    const struct {
        const char* name;
        std::initializer_list<double> args;
    } cases[] = {
        {"audio_play_music", {1, 0}}, {"audio_stop_music", {}},    {"audio_pause_music", {}},
        {"audio_resume_music", {}},   {"audio_music_gain", {1, 0}},
    };
    for (const auto& c : cases) {
        // Cleared on every round, so a matching message can only come from the call under test and
        // not from the case before it.
        console.pieces.clear();
        EXPECT_EQ(Call(c.name, c.args).v.Kind(), VALUE_UNDEFINED) << c.name;
        EXPECT_TRUE(Logged(std::string(c.name) + " :: deprecated function\n")) << c.name;
    }
    console.pieces.clear();
    // Checked apart from the loop because this one returns the number 0, while the five above
    // leave the result undefined.
    EXPECT_EQ(Real("audio_music_is_playing", {}), 0.0);
    EXPECT_TRUE(Logged("audio_music_is_playing :: deprecated function\n"));
}

// Positions go in through both setters and come out through the map and through the engine's
// listener. The older setter takes only coordinates; the newer one takes a listener index first
// and does nothing for an index other than 0.
TEST_F(AudioBuiltinsTest, ListenerMapsAndTheListenerPositionPair) {
    Call("audio_listener_position", {1, 2, 3});
    // A map index travels as a real, so it is cast back. The map belongs to the caller, which is
    // why the test destroys it at the end.
    const int32_t data = static_cast<int32_t>(Real("audio_listener_get_data", {0}));
    json_object* node = MapNode(data);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Number(node, "x"), 1.0);
    EXPECT_EQ(Number(node, "y"), 2.0);
    EXPECT_EQ(Number(node, "z"), 3.0);
    // Nothing in the test sets an orientation, so these two are the starting values: looking along
    // positive z, with y up.
    EXPECT_EQ(Number(node, "lookat_z"), 1.0);
    EXPECT_EQ(Number(node, "up_y"), 1.0);
    EXPECT_EQ(Number(node, "vx"), 0.0);
    // Position, velocity, look-at and up with three numbers each: 4 x 3 = 12 keys.
    EXPECT_EQ(json_object_object_length(node), 12);
    // This releases only the JSON copy; the map lives on until it is destroyed by index.
    json_object_put(node);

    Call("audio_listener_set_position", {0, 4, 5, 6});
    Call("audio_listener_set_position", {1, 7, 8, 9}); // only listener 0 exists
    // Still 4 and 6, not 7 and 9: the call for listener 1 changed nothing.
    EXPECT_EQ(Audio_GetListener()->x, 4.0f);
    EXPECT_EQ(Audio_GetListener()->z, 6.0f);
    EXPECT_EQ(Real("audio_listener_get_data", {1}), -1.0);

    const int32_t info = static_cast<int32_t>(Real("audio_get_listener_info", {0}));
    node = MapNode(info);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(String(node, "name"), "default");
    EXPECT_EQ(Number(node, "mask"), 1.0);
    EXPECT_EQ(Number(node, "index"), 0.0);
    json_object_put(node);
    // With a count of 1, index 0 is the only valid one, and index 1 gives -1 in place of a map.
    EXPECT_EQ(Real("audio_get_listener_info", {1}), -1.0);
    EXPECT_EQ(Real("audio_get_listener_count", {}), 1.0);
    DsMap_DestroyIndex(data);
    DsMap_DestroyIndex(info);
}

TEST_F(AudioBuiltinsTest, RecorderInfoMapOnTheDummyDriver) {
    EnvironmentScope environment;
    // SDL's dummy driver stands in for real hardware, so the test does not depend on a microphone.
    // It is chosen before the first recorder call.
    environment.Set("SDL_AUDIODRIVER", "dummy");
    const double count = Real("audio_get_recorder_count", {});
    // An assertion, because everything below uses recorder 0.
    ASSERT_GE(count, 1.0);
    const int32_t map = static_cast<int32_t>(Real("audio_get_recorder_info", {0}));
    json_object* node = MapNode(map);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(String(node, "name"), Audio_RecorderInfoName(0));
    EXPECT_EQ(Number(node, "index"), 0.0);
    EXPECT_EQ(Number(node, "data_format"), 4.0);
    EXPECT_EQ(Number(node, "sample_rate"), 16000.0);
    EXPECT_EQ(Number(node, "channels"), 0.0);
    json_object_put(node);
    DsMap_DestroyIndex(map);
    // The count is one past the last index, so it is the smallest index that must fail: with one
    // recorder, index 1 gives -1.
    EXPECT_EQ(Real("audio_get_recorder_info", {count}), -1.0);

    // Starting returns the slot of the recording, and stopping takes that slot rather than the
    // recorder's index. Both are 0 here, since this is the first recording.
    const double slot = Real("audio_start_recording", {0});
    EXPECT_EQ(slot, 0.0);
    EXPECT_EQ(Real("audio_stop_recording", {slot}), 0.0);
}

TEST_F(AudioBuiltinsTest, DebugSwitchSetsTheWholeOverlayWord) {
    // Starts from another value, so the checks below cover the replacement of the whole word, and
    // then its clearing to 0.
    g_Settings.overlayFlags = 2;
    EXPECT_EQ(Real("audio_debug", {1}), 0.0);
    EXPECT_EQ(g_Settings.overlayFlags, kOverlayAudio);
    EXPECT_EQ(Real("audio_debug", {0}), 0.0);
    EXPECT_EQ(g_Settings.overlayFlags, 0u);
}

// A buffer sound played and controlled through the built-ins; the failure values of a play.
TEST_F(AudioBuiltinsTest, ABufferSoundPlaysThroughTheBuiltins) {
    const int32_t bytes = Buffer_Create(800, 0, 1);
    // A new buffer counts no bytes as used, whatever its size. The used size is raised by hand so
    // that all 800 bytes count as content.
    Buffer_Get(bytes)->usedSize = 800;
    // Format 1 at 8000 samples a second, with the last three arguments left at 0. The sound still
    // covers the whole buffer: 800 one-byte samples / 8000 = 0.1 seconds, the length checked
    // below.
    const double sound = Real("audio_create_buffer_sound", {static_cast<double>(bytes), 1, 8000, 0, 0, 0});
    // The first sound made at run time gets id 100000.
    EXPECT_EQ(sound, 100000.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Real("audio_sound_length", {sound})), 0.1f);
    EXPECT_EQ(builtincall::Error("audio_create_buffer_sound", {static_cast<double>(bytes), 2, 8000, 0, 0, 0}),
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");

    const double voice = Real("audio_play_sound", {sound, 1, 1});
    // The counter holds the next id to hand out, so the voice just started has the one before it.
    EXPECT_EQ(voice, Audio_NextVoiceId() - 1.0);
    EXPECT_EQ(Real("audio_is_playing", {voice}), 1.0);
    Call("audio_pause_sound", {voice});
    EXPECT_EQ(Real("audio_is_paused", {voice}), 1.0);
    Call("audio_resume_sound", {voice});
    // A time of 0 applies the gain at once, so the next read already gives 0.5.
    Call("audio_sound_gain", {voice, 0.5, 0});
    EXPECT_FLOAT_EQ(static_cast<float>(Real("audio_sound_get_gain", {voice})), 0.5f);
    Call("audio_stop_sound", {voice});
    EXPECT_EQ(Real("audio_is_playing", {voice}), 0.0);
    EXPECT_EQ(Real("audio_free_buffer_sound", {sound}), 1.0);
    // The first free succeeded and the id is now dead, so a second one reports 0 and does no harm.
    EXPECT_EQ(Real("audio_free_buffer_sound", {sound}), 0.0);

    // While audio is enabled, a play that finds no sound returns 0. Once audio is disabled the
    // same call returns -1, so a caller has to treat both values as failure.
    EXPECT_EQ(Real("audio_play_sound", {5000, 1, 0}), 0.0) << "no such sound";
    EXPECT_EQ(Real("audio_play_sound_at", {5000, 0, 0, 0, 1, 100, 1, 0, 1}), 0.0);
    // Left to the end, because every check above needs audio enabled.
    Audio_SetEnabled(false);
    EXPECT_EQ(Real("audio_play_sound", {5000, 1, 0}), -1.0) << "audio off";
    EXPECT_EQ(Real("audio_system", {}), 0.0);
}

} // namespace
