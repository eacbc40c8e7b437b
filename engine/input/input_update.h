// Start-up, shutdown and the per-frame step of keyboard and mouse input, with recording and playback.
//
// Every frame IO_Update clears the frame's edges, then either moves the window messages into the frame
// state, reads the gamepads (engine/input/gamepad.h) and adds what the virtual keys report
// (engine/input/virtual_keys.h) or, in playback, reads the frame state from the playback file; when
// recording, it writes the frame state to the record file. A record file is a plain run of frames of
// kInputRecordFrameSize bytes, little-endian, with no header. A playback file that ends inside a frame
// ends playback with a warning; the partial frame is not used.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/input/input_state.h"

inline constexpr size_t kInputRecordFrameSize = 5086;

// The command line's -record and -playback: the named file; the later switch's name wins, and playback
// wins over recording. Read by IO_Init.
void IO_SetRecordFile(const char* path);
void IO_SetPlaybackFile(const char* path);
bool IO_IsRecording();
bool IO_IsPlayingBack();

// Clears the input state and the key map, opens the record or playback file and makes the virtual-key
// table. A file that cannot be
// opened is reported; the run goes on without it (in playback the game then gets no input).
void IO_Init();
// The frame's input step.
void IO_Update();
// Frees the gamepads, closes the record or playback file and frees the virtual-key table.
void IO_Shutdown();
// Back to no recording and no playback, with no file (tests).
void IO_ResetRecording();

// One frame of the record file from and into a frame state. Decoding keeps the text 0-terminated.
void IO_EncodeFrame(const InputFrameState& state, uint8_t out[kInputRecordFrameSize]);
void IO_DecodeFrame(const uint8_t in[kInputRecordFrameSize], InputFrameState& state);

// Plays back from an open stream instead of a named file (taken over: IO_Shutdown closes it).
void IO_PlaybackStream(FILE* file);
