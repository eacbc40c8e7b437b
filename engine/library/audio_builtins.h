// The audio built-ins: the script face of the audio engine (engine/audio), 95 functions named audio_*
// and MCI_command. Each reads its arguments (int: Arg_GetInt32, real: Arg_GetReal, float:
// Arg_GetFloat, text: Arg_GetString), calls one operation of the audio engine and stores its answer as
// a real (texts where noted); the ones that answer nothing leave the result as it was.
//
// Under -noaudio every built-in returns at once without touching its result, except
// audio_sound_is_playable, audio_system_is_available (always 1), audio_stop_recording and
// MCI_command, which run as usual. MCI_command sends its text nowhere and answers "".
//
// The retired music built-ins (audio_play_music, audio_stop_music, audio_pause_music,
// audio_resume_music, audio_music_gain, audio_music_is_playing) only log "<name> :: deprecated
// function\n"; audio_music_is_playing answers 0.
//
// Main thread only.
#pragma once

#include <cstdint>

// Registers the 96 built-ins in their fixed order (the ids scripts reach them by).
void Audio_RegisterFunctions();
// Runs right after the registration; nothing to do.
void Audio_InitHook();

// New ds_maps describing the listener and a recorder; -1 when there is none.
//   Audio_ListenerGetData (0): "x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z",
//       "up_x", "up_y", "up_z"
//   Audio_GetListenerInfo (0): {"name": "default", "mask": 1, "index": 0}
//   Audio_GetRecorderInfo (i): {"name", "index", "data_format": 4, "sample_rate": 16000, "channels": 0}
int32_t Audio_ListenerGetData(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetRecorderInfo(int32_t index);
