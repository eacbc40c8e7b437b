/*
 * Turns the console's sound and track numbers into playing voices. A native call is looked up in
 * one of two fixed tables and passed with fixed pitch and gain to play_sound or play_music, which
 * share one helper that starts the voice and then sets its pitch and gain. A single flag, shared
 * by both kinds of play, limits the full-table message to one per run, and the initialiser clears
 * it.
 */
#include "game/console/sounds.h"

#include "engine/audio/audio_voices.h"
#include "engine/audio/sound_assets.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/console/console_names.h"
#include "game/console/natives.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace console {

namespace {

// The position is the console number. An entry left out at the end would become 0, which is itself
// a valid asset.
const int32_t kSounds[kConsoleSoundCount] = {6, 11, 3, 12, 7, 9, 2, 13};
const int32_t kMusics[kConsoleMusicCount] = {0, 4, 5, 8, 1};

// Whether the line about a full voice table was printed in this run of the game.
bool g_noFreeVoiceReported = false;

// A play answered -1 although audio is on: when the voice table is at its limit, no voice was free.
void ReportFullVoiceTable(const ScriptEntry& s, const ScriptValue& voice) {
    if (g_noFreeVoiceReported || voice.Kind() != VALUE_REAL || voice.Real() != -1.0) return;
    // Without an open output there are no voices at all; that is no table filled by the program.
    const int32_t limit = Audio_VoiceLimit();
    // A limit of 0 must leave here too, or a count of 0 would pass as a full table. The flag stays
    // unset on this path, so a later play that does find the table full is still reported.
    if (Audio_NoAudio() || !Audio_IsEnabled() || limit <= 0 || Audio_VoiceCount() < limit) return;
    g_noFreeVoiceReported = true;
    lang::CallScript(lang::twc_Script_console_print, s, {ScriptValue(kNoFreeVoiceLine)});
}

ScriptValue Play(const char* script, const ScriptEntry& s, double loop) {
    const ScriptValue pitch = lang::CallScript(lang::twc_Script_default_argument, s, {s.Arg(1), ScriptValue(1)});
    const ScriptValue gain = lang::CallScript(lang::twc_Script_default_argument, s, {s.Arg(2), ScriptValue(1)});
    const ScriptValue voice =
        lang::Builtin(s, script, lang::b_audio_play_sound, {s.Arg(0), ScriptValue(0), ScriptValue(loop)});
    ReportFullVoiceTable(s, voice);
    // Pitch and gain go to the voice just started, not to the asset, so they can only follow the
    // play. A failed play still comes through here, with -1 as the voice.
    lang::Builtin(s, script, lang::b_audio_sound_pitch, {voice, pitch});
    lang::Builtin(s, script, lang::b_audio_sound_gain, {voice, gain, ScriptValue(0)});
    return voice;
}

// The table entry n equals (the script comparison), or -1.
int32_t Pick(const ScriptValue& n, const int32_t* table, int count) {
    // Comparing instead of converting n to an index means 2.5 matches nothing rather than being
    // cut to 2, and the table is never read out of range.
    for (int c = 0; c < count; ++c)
        if (lang::Equal(n, ScriptValue(c))) return table[c];
    return -1;
}

ScriptValue ArrayOf(const ScriptEntry& s, const int32_t* table, int count) {
    ScriptValue array = s.Call(lang::f_newArray, {});
    for (int i = 0; i < count; ++i) {
        const ScriptValue asset(static_cast<double>(table[i]));
        Array_SetValue(&array.Raw(), &asset.Raw(), s.SelfObject(), i);
    }
    return array;
}

} // namespace

const int32_t* ConsoleSoundAssets() { return kSounds; }
const int32_t* ConsoleMusicAssets() { return kMusics; }

LANG_SCRIPT(twc_Script_play_sound) {
    ScriptEntry s("twc_Script_play_sound", self, other, result, argc, args);
    return s.Return(Play("play_sound", s, 0));
}

LANG_SCRIPT(twc_Script_play_music) {
    ScriptEntry s("twc_Script_play_music", self, other, result, argc, args);
    return s.Return(Play("play_music", s, 1));
}

// PlaySound(3) picks asset 12 and calls play_sound(12, 1, 0.8).
LANG_SCRIPT(twc_Script_PlaySound) {
    ScriptEntry s("twc_Script_PlaySound", self, other, result, argc, args);
    const int32_t asset = Pick(s.Arg(0), kSounds, kConsoleSoundCount);
    if (asset >= 0) lang::CallScript(twc_Script_play_sound, s, {ScriptValue(asset), ScriptValue(1), ScriptValue(0.8)});
    return s.Return(ScriptValue());
}

LANG_SCRIPT(twc_Script_PlayMusic) {
    ScriptEntry s("twc_Script_PlayMusic", self, other, result, argc, args);
    const int32_t asset = Pick(s.Arg(0), kMusics, kConsoleMusicCount);
    // The test must accept 0, because track 0 is asset 0; only -1 means no match.
    if (asset >= 0) lang::CallScript(twc_Script_play_music, s, {ScriptValue(asset), ScriptValue(1), ScriptValue(1)});
    return s.Return(ScriptValue());
}

LANG_SCRIPT(twc_GlobalScript_script_sounds) {
    ScriptEntry s("twc_GlobalScript_script_sounds", self, other, result, argc, args);
    g_noFreeVoiceReported = false;
    // These arrays are copies for scripts to read: the natives look in the constant tables, so
    // changing an array does not change what they play.
    ScriptEntry::SetGlobal(v_gSOUNDS_ARRAY, ArrayOf(s, kSounds, kConsoleSoundCount));
    ScriptEntry::SetGlobal(v_gMUSICS_ARRAY, ArrayOf(s, kMusics, kConsoleMusicCount));
    lang::DefineGlobalFunction(self, v_play_sound, twc_Script_play_sound);
    lang::DefineGlobalFunction(self, v_play_music, twc_Script_play_music);
    return s.Return();
}

} // namespace console
