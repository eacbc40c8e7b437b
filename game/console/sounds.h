// The console's sound and music (script file script_sounds): the fixed set of 8 sounds and 5 music
// tracks, each number standing for one sound asset of the game data.
//
//   gSOUNDS_ARRAY = [6, 11, 3, 12, 7, 9, 2, 13]   sound n plays asset gSOUNDS_ARRAY[n]
//   gMUSICS_ARRAY = [0, 4, 5, 8, 1]               track n plays asset gMUSICS_ARRAY[n]
//
//   play_sound(asset, pitch, gain)  pitch and gain default to 1 (default_argument); the voice of
//                                   audio_play_sound(asset, 0, 0) gets audio_sound_pitch(voice, pitch)
//                                   and audio_sound_gain(voice, gain, 0); returns the voice id
//   play_music(asset, pitch, gain)  the same with a looping voice (audio_play_sound(asset, 0, 1))
// Neither stops any voice: a second play_music plays on top of the first. The first time in a run of
// the game that a play fails because every voice is taken (a program that starts a track every step
// fills the voice table with loops), one line is printed on the game's console so the player sees why
// sound stopped.
//
// The natives (functions of the natives script, game/console/natives.h):
//   sound(n) (PlaySound)  n equal (the script comparison, epsilon 0.00001) to 0..7: play_sound(asset, 1,
//                         0.8); anything else (8, -1, undefined) plays nothing. Returns undefined.
//   music(n) (PlayMusic)  n equal to 0..4: play_music(asset, 1, 1); stops nothing. Returns undefined.
//
// The file's initialiser (self: the global object) sets the two arrays, then binds play_sound and
// play_music as method values.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/lang/lang_script.h"

namespace console {

inline constexpr int kConsoleSoundCount = 8;
inline constexpr int kConsoleMusicCount = 5;
// The sound asset of each console sound and of each music track.
const int32_t* ConsoleSoundAssets();
const int32_t* ConsoleMusicAssets();

// The line printed the first time a play finds no free voice.
inline constexpr const char* kNoFreeVoiceLine = "Sound: every voice is taken, sounds and music stop here";

LANG_SCRIPT(twc_Script_play_sound);
LANG_SCRIPT(twc_Script_play_music);
LANG_SCRIPT(twc_GlobalScript_script_sounds);

} // namespace console
