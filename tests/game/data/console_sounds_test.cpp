// The console's sounds and music through the audio layer, on M-ORB's data file with SDL's dummy
// output: the natives map their numbers to the fixed assets, sounds play once at gain 0.8 and tracks
// loop at gain 1, numbers outside the sets play nothing, and a full voice table is reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/audio/alc_device.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/method_value.h"
#include "game/console/console_names.h"
#include "game/console/sounds.h"
#include "game/game_start.h"
#include "game/lang/lang_names.h"
#include "tests/support/environment_scope.h"
#include "tests/support/morb_game.h"
#include "tests/support/script_calls.h"

namespace {

// Starts M-ORB with SDL's dummy output for each test, calls the console's sound functions through
// the game's global variables and reads the engine's voice table to see what they started. The
// natives take a position in a fixed list and answer undefined, so the tests find their voices by
// the id due next or by listing what plays. The lower-level play scripts take an asset index and
// answer the voice id. SetUp needs the game loaded before the audio layer is prepared, and
// TearDown stops audio before it frees the groups, the assets and the game.
class ConsoleSounds : public ::testing::Test {
protected:
    void SetUp() override {
        environment.Set("SDL_AUDIODRIVER", "dummy");
        g_Settings.audioOff = false;
        std::string error;
        ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
        ASSERT_TRUE(Audio_Init());
        // Audio_Init can succeed with no output open, so the context is checked separately.
        if (ALCcontext_Get() == nullptr) {
            // The engine opens its output once per process; after an earlier test closed it, open
            // the dummy output again the way start-up does.
            Audio_Shutdown();
            ALCdevice_struct* device = alcOpenDevice_Default();
            ASSERT_NE(device, nullptr);
            PLALContext* opened = alcCreateContext(device);
            ASSERT_NE(opened, nullptr);
            ASSERT_TRUE(alcMakeContextCurrent(opened));
            ASSERT_TRUE(Audio_Init());
        }
        ASSERT_TRUE(Audio_PrepareAll());
        ASSERT_NE(ALCcontext_Get(), nullptr) << "the output opened";
    }

    void TearDown() override {
        Audio_Shutdown();
        AudioGroup_FreeAll();
        Audio_FreeAssets();
        Audio_SetEnabled(false);
        // The output stays open for the next test, as the engine keeps it for the whole run.
        MorbGame_Free();
    }

    // Looks the function up in its global variable and calls it with the global object as self, so
    // a test also covers the binding the game made at start-up.
    static ScriptValue CallGlobal(const NameIdRef& function, std::vector<ScriptValue> args) {
        return scriptcall::Method(Variable_GetGlobalObject(), ScriptEntry::Global(function), args);
    }
    // Calls a built-in by name with one number. An answer that is not a real becomes -12345, which
    // no expected gain or pitch equals, so the comparison fails instead of reading another kind's
    // bits as a number.
    static double Builtin(const char* name, double argument) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue value = RValue_MakeReal(argument);
        RValue* args[] = {&value};
        RValue result;
        Builtin_CallByIndex(nullptr, nullptr, result, 1, id, args);
        const double real = result.Kind() == VALUE_REAL ? result.real : -12345.0;
        result.Free();
        return real;
    }
    // The voices that are playing: (sound, loops) of each.
    static std::vector<std::pair<int32_t, bool>> Playing() {
        std::vector<std::pair<int32_t, bool>> out;
        for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
            const CSoundVoice* voice = Audio_GetVoice(i);
            // A slot counts only if it is marked active and its id can still be looked up.
            if (voice->active && Audio_FindVoice(voice->voiceId)) out.emplace_back(voice->soundId, voice->loop);
        }
        // Sorted by sound and then by loop flag, so expectations do not depend on which slot each
        // voice took.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the console entries that are strings equal to the whole text. If the global holds no
    // array, the pointer is null and the count is 0.
    static int32_t ConsoleLinesSaying(const char* text) {
        const ScriptValue list = ScriptEntry::Global(lang::v_gCONSOLE_PRINTS);
        const RefDynamicArrayOfRValue* a = RValue_GetArray(&list.Raw());
        int32_t n = 0;
        for (int32_t i = 0; a && i < a->length; ++i)
            if (a->items[i].Kind() == VALUE_STRING && std::string(RValue_GetCString(&a->items[i])) == text) ++n;
        return n;
    }

    EnvironmentScope environment;
};

TEST_F(ConsoleSounds, TheTablesAreTheFixedSets) {
    // An asset's position is the number a program passes: PlaySound(7) gives asset 13 and
    // PlayMusic(1) gives asset 4. The two lists share no asset, so a voice's sound id also tells
    // which list it came from.
    const struct {
        const NameIdRef& array;
        std::vector<double> assets;
    } tables[] = {{console::v_gSOUNDS_ARRAY, {6, 11, 3, 12, 7, 9, 2, 13}}, {console::v_gMUSICS_ARRAY, {0, 4, 5, 8, 1}}};
    for (const auto& t : tables) {
        const ScriptValue array = ScriptEntry::Global(t.array);
        const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
        ASSERT_NE(a, nullptr) << t.array.name;
        std::vector<double> got;
        for (int32_t i = 0; i < a->length; ++i) got.push_back(RValue_ToReal(&a->items[i]));
        EXPECT_EQ(got, t.assets) << t.array.name;
    }
}

TEST_F(ConsoleSounds, EachNumberPlaysItsAssetOnceOrLooping) {
    struct Row {
        const NameIdRef& native;
        ScriptValue number;
        int32_t asset;
        bool loops;
        double gain;
    };
    // 2.000001 counts as 2 and gives asset 3, the third in the sound list; the next test shows
    // that 2.5 is refused.
    const Row rows[] = {
        {console::v_PlaySound, ScriptValue(0), 6, false, 0.8},  {console::v_PlaySound, ScriptValue(7), 13, false, 0.8},
        {console::v_PlaySound, ScriptValue(2.000001), 3, false, 0.8},
        {console::v_PlayMusic, ScriptValue(1), 4, true, 1.0},   {console::v_PlayMusic, ScriptValue(0), 0, true, 1.0},
        {console::v_PlayMusic, ScriptValue(4), 1, true, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.native.name << " " << r.number.Real());
        // The native does not hand back its voice, so the id is read before the call and looked up
        // after it.
        const int32_t id = Audio_NextVoiceId();
        EXPECT_EQ(CallGlobal(r.native, {r.number}).Kind(), VALUE_UNDEFINED) << "the native answers nothing";
        const CSoundVoice* voice = Audio_FindVoice(id);
        ASSERT_NE(voice, nullptr) << "a voice started";
        EXPECT_EQ(voice->soundId, r.asset);
        EXPECT_EQ(voice->loop, r.loops);
        // 0.8 has no exact binary form, so both sides are narrowed to float before they are
        // compared.
        EXPECT_FLOAT_EQ(static_cast<float>(Builtin("audio_sound_get_gain", id)), static_cast<float>(r.gain));
        EXPECT_FLOAT_EQ(static_cast<float>(Builtin("audio_sound_get_pitch", id)), 1.0f);
        // Music loops until it is stopped, so each row clears its voice before the next one
        // starts.
        Audio_StopAll(true);
    }
}

TEST_F(ConsoleSounds, NumbersOutsideTheSetsPlayNothing) {
    const ScriptValue none;
    // 8 and 5 are the first numbers past the ends of the lists of eight sounds and five tracks. A
    // missing argument and an explicit undefined are separate rows.
    const std::vector<std::pair<const NameIdRef*, std::vector<ScriptValue>>> calls = {
        {&console::v_PlaySound, {ScriptValue(8)}},   {&console::v_PlaySound, {ScriptValue(-1)}},
        {&console::v_PlaySound, {}},                 {&console::v_PlaySound, {none}},
        {&console::v_PlaySound, {ScriptValue(2.5)}}, {&console::v_PlayMusic, {ScriptValue(5)}},
        {&console::v_PlayMusic, {}},                 {&console::v_PlayMusic, {ScriptValue(-1)}},
    };
    for (const auto& [native, args] : calls) {
        SCOPED_TRACE(native->name);
        const int32_t id = Audio_NextVoiceId();
        EXPECT_EQ(CallGlobal(*native, args).Kind(), VALUE_UNDEFINED);
        // An unchanged next id shows that no voice was started at all, not even one that ended at
        // once.
        EXPECT_EQ(Audio_NextVoiceId(), id) << "nothing was played";
    }
    EXPECT_TRUE(Playing().empty());
}

TEST_F(ConsoleSounds, TracksPlayOnTopOfEachOther) {
    CallGlobal(console::v_PlayMusic, {ScriptValue(1)});
    CallGlobal(console::v_PlayMusic, {ScriptValue(2)});
    CallGlobal(console::v_PlaySound, {ScriptValue(5)});
    // Tracks 1 and 2 are assets 4 and 5, and sound 5 is asset 9. The second track neither replaces
    // the first nor stops for the sound.
    EXPECT_EQ(Playing(), (std::vector<std::pair<int32_t, bool>>{{4, true}, {5, true}, {9, false}}));
}

TEST_F(ConsoleSounds, PlayScriptsDefaultPitchAndGainAndAnswerTheVoice) {
    const ScriptValue none;
    // The arguments are asset, pitch and gain. The second row leaves the pitch undefined but gives
    // a gain, so each default is applied on its own. Here 3 is the asset itself, whereas
    // PlaySound(3) would play asset 12.
    const struct {
        std::vector<ScriptValue> args;
        double pitch, gain;
    } rows[] = {
        {{ScriptValue(3)}, 1, 1},
        {{ScriptValue(3), none, ScriptValue(0.5)}, 1, 0.5},
        {{ScriptValue(3), ScriptValue(2), ScriptValue(0.25)}, 2, 0.25},
    };
    for (const NameIdRef* script : {&console::v_play_sound, &console::v_play_music}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << script->name << " gain " << r.gain);
            const ScriptValue voice = CallGlobal(*script, r.args);
            // A lower answer is not a voice id, so the row stops before looking it up.
            ASSERT_GE(voice.Real(), kFirstVoiceId);
            const CSoundVoice* v = Audio_FindVoice(voice.Int());
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->soundId, 3);
            EXPECT_EQ(v->loop, script == &console::v_play_music);
            EXPECT_FLOAT_EQ(static_cast<float>(Builtin("audio_sound_get_pitch", voice.Real())),
                            static_cast<float>(r.pitch));
            EXPECT_FLOAT_EQ(static_cast<float>(Builtin("audio_sound_get_gain", voice.Real())),
                            static_cast<float>(r.gain));
        }
    }
}

TEST_F(ConsoleSounds, AFullVoiceTableIsReportedOnce) {
    // A program that starts a track every step fills the table with loops of the same priority.
    const int32_t limit = Audio_VoiceLimit();
    ASSERT_GT(limit, 0);
    // Fills the table exactly, as each looping track keeps its slot.
    for (int32_t i = 0; i < limit; ++i) CallGlobal(console::v_PlayMusic, {ScriptValue(1)});
    EXPECT_EQ(ConsoleLinesSaying(console::kNoFreeVoiceLine), 0) << "every play so far found a voice";
    // Six more plays, from both natives, all find the table full, yet only one line may be added.
    for (int i = 0; i < 3; ++i) {
        CallGlobal(console::v_PlayMusic, {ScriptValue(2)});
        CallGlobal(console::v_PlaySound, {ScriptValue(0)});
    }
    EXPECT_EQ(ConsoleLinesSaying(console::kNoFreeVoiceLine), 1);
    const std::vector<std::pair<int32_t, bool>> playing = Playing();
    EXPECT_EQ(static_cast<int32_t>(playing.size()), limit);
    // A stolen slot would show asset 5 from the track or asset 6 from the sound, so all voices
    // still being asset 4 proves that none was replaced.
    EXPECT_TRUE(std::all_of(playing.begin(), playing.end(), [](const auto& p) { return p.first == 4; }))
        << "nothing was stolen";
}

} // namespace
