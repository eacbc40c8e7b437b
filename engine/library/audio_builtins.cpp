/*
 * Gives game scripts their audio functions: thin handlers turn script arguments into C++ numbers
 * or strings, call the engine's audio code, and put what comes back into the result value.
 * Audio_RegisterFunctions binds script names to the handlers, which have internal linkage and so
 * are reached from outside only through the pointers it hands over. Three queries about the
 * listener and the recorders build a ds_map instead, and the script receives its index, or -1 when
 * there is nothing to describe. The handlers keep no state of their own; what lasts between calls
 * lives in the audio modules and in those maps.
 */
#include "engine/library/audio_builtins.h"

#include "engine/audio/audio_buffer_sounds.h"
#include "engine/audio/audio_debug_overlay.h"
#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_recording.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_map.h"

namespace {

// All handlers share this signature because one registration call takes them all. The argument
// count is unnamed and so cannot be checked in a body: a handler indexes args on trust, and the
// count given at registration has to cover the highest index it reads. The maybe_unused marks
// serve handlers that read no argument or set no result.
#define AUDIO_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, \
              [[maybe_unused]] RValue* args)

// Every built-in but four returns at once under -noaudio, leaving its result as it was.
#define RETURN_UNDER_NOAUDIO() \
    if (Audio_NoAudio()) return

// The three readers take the argument array and a zero-based position, so a script's first
// argument is position 0. Int is for indices, counts, flags and masks, which are therefore limited
// to 32 bits.
int32_t Int(RValue* args, int i) { return Arg_GetInt32(args, i); }
// Reads the full double first and then narrows it, so precision is lost here: whole numbers are
// exact only up to 16777216, and 16777217 arrives as 16777216. Float, below, leaves the conversion
// to the argument reader.
float Real(RValue* args, int i) { return static_cast<float>(Arg_GetReal(args, i)); }
float Float(RValue* args, int i) { return Arg_GetFloat(args, i); }

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }
// Script truth values are plain numbers here, so true is stored as 1.0 and false as 0.0 through
// the same call as any other number.
void SetBool(RValue& result, bool value) { RValue_SetReal(&result, value ? 1.0 : 0.0); }

// ---- Playback and control ---------------------------------------------------------------------------

AUDIO_BUILTIN(F_MCI_command) {
    // The multimedia command interface is not reached: the command is read and nothing is sent.
    Arg_GetString(args, 0);
    // The result is given a string type even though no command runs, so a script that treats the
    // reply as text does not meet a number.
    RValue_SetString(&result, "");
}

AUDIO_BUILTIN(F_AudioPlaySound) {
    RETURN_UNDER_NOAUDIO();
    // The second argument is the fractional one and the third a whole number. The number the
    // engine returns goes to the script unchanged, with no test for failure here, so any failure
    // value of the engine reaches the game as it is.
    SetReal(result, Audio_PlaySimple(Int(args, 0), Real(args, 1), Int(args, 2)));
}

AUDIO_BUILTIN(F_AudioPlaySoundAt) {
    RETURN_UNDER_NOAUDIO();
    // Nine arguments pass through in script order: a whole number, six floats, a whole number and
    // a last float. C++ does not fix the order in which the readers run within one call, so none
    // of them may depend on another having run first.
    SetReal(result, Audio_PlaySoundAt(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                      Real(args, 5), Real(args, 6), Int(args, 7), Real(args, 8)));
}

AUDIO_BUILTIN(F_AudioPlaySoundOn) {
    RETURN_UNDER_NOAUDIO();
    // The float comes last here, while audio_play_sound takes it second, so an argument list
    // cannot be moved from one function to the other without reordering.
    SetReal(result, Audio_PlaySoundOnEmitter(Int(args, 0), Int(args, 1), Int(args, 2), Real(args, 3)));
}

AUDIO_BUILTIN(F_AudioStopSound) {
    RETURN_UNDER_NOAUDIO();
    Audio_StopSound(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioStopAll) {
    RETURN_UNDER_NOAUDIO();
    // The flag is fixed at false, and a script has no way to ask for the other behaviour. As with
    // the other control calls around it, no result is set, so the script sees whatever the caller
    // put there beforehand.
    Audio_StopAll(false);
}

AUDIO_BUILTIN(F_AudioPauseSound) {
    RETURN_UNDER_NOAUDIO();
    Audio_PauseSound(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioResumeSound) {
    RETURN_UNDER_NOAUDIO();
    Audio_ResumeSound(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioPauseAll) {
    RETURN_UNDER_NOAUDIO();
    Audio_PauseAll();
}

AUDIO_BUILTIN(F_AudioResumeAll) {
    RETURN_UNDER_NOAUDIO();
    Audio_ResumeAll();
}

AUDIO_BUILTIN(F_AudioIsPlaying) {
    // Under -noaudio this leaves before storing a truth value. The answer is then the result's
    // earlier content and not a definite 0, so the code that calls handlers decides what a script
    // sees in that mode.
    RETURN_UNDER_NOAUDIO();
    SetBool(result, Audio_IsPlaying(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioIsPaused) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, Audio_IsPaused(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioExists) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, Audio_Exists(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundIsPlayable) {
    // Asks the same question as audio_exists but without the -noaudio exit, so a result is stored
    // in both modes. The two functions can differ only when audio is turned off.
    SetBool(result, Audio_Exists(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGetType) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetType(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGetName) {
    RETURN_UNDER_NOAUDIO();
    // The string is stored only when audio is on; under -noaudio the result keeps the type it came
    // with, which need not be a string.
    RValue_SetString(&result, Audio_GetName(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundGain) {
    RETURN_UNDER_NOAUDIO();
    // The third argument is a whole number passed along with the new gain, so the value is read as
    // three separate parts and nothing is clamped here. Range limits on gain, pitch and track
    // position are left to the engine functions.
    Audio_SetGain(Int(args, 0), Float(args, 1), Int(args, 2));
}

AUDIO_BUILTIN(F_AudioSoundGetGain) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetGain(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundPitch) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetPitch(Int(args, 0), Float(args, 1));
}

AUDIO_BUILTIN(F_AudioSoundGetPitch) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetPitch(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundLength) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetLength(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundGetTrackPosition) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetTrackPos(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundSetTrackPosition) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetTrackPos(Int(args, 0), Float(args, 1));
}

AUDIO_BUILTIN(F_AudioSoundGetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetVoiceListenerMask(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSoundSetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetVoiceListenerMask(Int(args, 0), Int(args, 1));
}

AUDIO_BUILTIN(F_AudioChannelNum) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetChannelCount(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioFalloffSetModel) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetFalloffModel(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioSystem) {
    RETURN_UNDER_NOAUDIO();
    // Stored as a number and not through SetBool, so a value other than 0 or 1 would reach the
    // script unchanged.
    SetReal(result, Audio_IsEnabled());
}

AUDIO_BUILTIN(F_AudioSystemIsAvailable) {
    // A constant, given even under -noaudio. A script that needs the current condition has to ask
    // audio_system, which calls the engine.
    SetReal(result, 1.0);
}

AUDIO_BUILTIN(F_AudioDebug) {
    RETURN_UNDER_NOAUDIO();
    // Only values above zero turn debugging on: 1 and 5 both give true, while 0 and -1 give false.
    // The engine call yields nothing for the script, so a plain 0 is stored after it.
    Audio_SetDebug(Int(args, 0) > 0);
    SetReal(result, 0.0);
}

// ---- Emitters and listener ----------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioEmitterCreate) {
    RETURN_UNDER_NOAUDIO();
    // The number stored here is the handle that the other emitter functions take as their first
    // argument. The handlers do not check it themselves; a script can test one with
    // audio_emitter_exists.
    SetReal(result, Audio_CreateEmitter());
}

AUDIO_BUILTIN(F_AudioEmitterFree) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterFree(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioEmitterExists) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, Audio_EmitterExists(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioEmitterPosition) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}

AUDIO_BUILTIN(F_AudioEmitterVelocity) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}

AUDIO_BUILTIN(F_AudioEmitterGain) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetGain(Int(args, 0), Real(args, 1));
}

AUDIO_BUILTIN(F_AudioEmitterPitch) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetPitch(Int(args, 0), Real(args, 1));
}

AUDIO_BUILTIN(F_AudioEmitterFalloff) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetFalloff(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}

AUDIO_BUILTIN(F_AudioEmitterGetGain) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_EmitterGetGain(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioEmitterGetPitch) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_EmitterGetPitch(Int(args, 0)));
}

// One coordinate (0 x, 1 y, 2 z) of an emitter's position or velocity.
void EmitterCoordinate(RValue& result, RValue* args, bool velocity, int which) {
    // The getters write all three coordinates through pointers, so the whole vector is fetched to
    // return one number. Starting from zero means that a coordinate the getter leaves unwritten
    // reads as 0 and not as an indeterminate value.
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (velocity) Audio_EmitterGetVelocity(Int(args, 0), &v[0], &v[1], &v[2]);
    else Audio_EmitterGetPosition(Int(args, 0), &v[0], &v[1], &v[2]);
    // The index must be 0 to 2, which holds because the six callers pass constants. The float is
    // widened to a double without rounding, so a stored coordinate of 0.1 reaches the script as
    // about 0.10000000149, and an exact comparison with 0.1 fails.
    SetReal(result, v[which]);
}

AUDIO_BUILTIN(F_AudioEmitterGetX) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, false, 0);
}

AUDIO_BUILTIN(F_AudioEmitterGetY) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, false, 1);
}

AUDIO_BUILTIN(F_AudioEmitterGetZ) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, false, 2);
}

AUDIO_BUILTIN(F_AudioEmitterGetVX) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, true, 0);
}

AUDIO_BUILTIN(F_AudioEmitterGetVY) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, true, 1);
}

AUDIO_BUILTIN(F_AudioEmitterGetVZ) {
    RETURN_UNDER_NOAUDIO();
    EmitterCoordinate(result, args, true, 2);
}

AUDIO_BUILTIN(F_AudioEmitterGetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_EmitterGetListenerMask(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioEmitterSetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    Audio_EmitterSetListenerMask(Int(args, 0), Int(args, 1));
}

AUDIO_BUILTIN(F_AudioListenerPosition) {
    RETURN_UNDER_NOAUDIO();
    // The short listener functions have no index argument and always act on listener 0, so their
    // values start at position 0. The matching "set" forms take the index first and everything
    // moves up by one: (10, 20, 0) here equals (0, 10, 20, 0) there.
    Audio_ListenerSetPosition(0, Real(args, 0), Real(args, 1), Real(args, 2));
}

AUDIO_BUILTIN(F_AudioListenerSetPosition) {
    RETURN_UNDER_NOAUDIO();
    Audio_ListenerSetPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}

AUDIO_BUILTIN(F_AudioListenerVelocity) {
    RETURN_UNDER_NOAUDIO();
    Audio_ListenerSetVelocity(0, Real(args, 0), Real(args, 1), Real(args, 2));
}

AUDIO_BUILTIN(F_AudioListenerSetVelocity) {
    RETURN_UNDER_NOAUDIO();
    Audio_ListenerSetVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}

AUDIO_BUILTIN(F_AudioListenerOrientation) {
    RETURN_UNDER_NOAUDIO();
    // Six floats for listener 0: by the map that audio_listener_get_data builds, an orientation is
    // a look-at vector and an up vector of three coordinates each. The indexed form below needs
    // seven arguments for the same data.
    Audio_ListenerSetOrientation(0, Real(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5));
}

AUDIO_BUILTIN(F_AudioListenerSetOrientation) {
    RETURN_UNDER_NOAUDIO();
    Audio_ListenerSetOrientation(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5), Real(args, 6));
}

AUDIO_BUILTIN(F_AudioListenerGetData) {
    RETURN_UNDER_NOAUDIO();
    // The result is either a map index or -1, both stored as ordinary numbers, so a script must
    // test for -1 before it uses the value as a map. Each successful call creates another map, and
    // nothing in this code destroys it.
    SetReal(result, Audio_ListenerGetData(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGetListenerInfo) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetListenerInfo(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGetListenerCount) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetListenerCount());
}

AUDIO_BUILTIN(F_AudioGetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetListenerMask());
}

AUDIO_BUILTIN(F_AudioSetListenerMask) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetListenerMask(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioMasterGain) {
    RETURN_UNDER_NOAUDIO();
    // Fixed to listener 0, like the short position and velocity functions; audio_set_master_gain
    // takes the index as its first argument.
    Audio_SetMasterGain(0, Real(args, 0));
}

AUDIO_BUILTIN(F_AudioSetMasterGain) {
    RETURN_UNDER_NOAUDIO();
    Audio_SetMasterGain(Int(args, 0), Real(args, 1));
}

AUDIO_BUILTIN(F_AudioGetMasterGain) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetMasterGain(Int(args, 0)));
}

// ---- Groups, buffer sounds, queues, streams, recording and sync groups ----------------------------------

AUDIO_BUILTIN(F_AudioGroupLoad) {
    RETURN_UNDER_NOAUDIO();
    // This 1 or 0 is the answer of the load call itself. Scripts ask about the state and the
    // progress of a group through the separate functions below.
    SetBool(result, CAudioGroup_LoadFile(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGroupUnload) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, AudioGroup_Unload(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGroupIsLoaded) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, AudioGroup_IsLoaded(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGroupLoadProgress) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, AudioGroup_GetProgress(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGroupName) {
    RETURN_UNDER_NOAUDIO();
    RValue_SetString(&result, AudioGroup_GetName(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGroupStopAll) {
    RETURN_UNDER_NOAUDIO();
    Audio_StopGroup(Int(args, 0));
}

AUDIO_BUILTIN(F_AudioGroupSetGain) {
    RETURN_UNDER_NOAUDIO();
    Audio_GroupSetGain(Int(args, 0), Float(args, 1), Int(args, 2));
}

AUDIO_BUILTIN(F_AudioCreateBufferSound) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_CreateBufferSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4),
                                            Int(args, 5)));
}

AUDIO_BUILTIN(F_AudioFreeBufferSound) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_FreeBufferSound(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioCreatePlayQueue) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_CreatePlayQueue(Int(args, 0), Int(args, 1), Int(args, 2)));
}

AUDIO_BUILTIN(F_AudioQueueSound) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_QueueSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)));
}

AUDIO_BUILTIN(F_AudioFreePlayQueue) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_FreePlayQueue(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioCreateStream) {
    RETURN_UNDER_NOAUDIO();
    // The one function of this section that takes text instead of an index. The number it returns
    // is what audio_destroy_stream expects.
    SetReal(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

AUDIO_BUILTIN(F_AudioDestroyStream) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_DestroyStream(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioGetRecorderCount) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetRecorderCount());
}

AUDIO_BUILTIN(F_AudioGetRecorderInfo) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_GetRecorderInfo(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioStartRecording) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_StartRecording(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioStopRecording) {
    // Runs without the -noaudio exit, unlike audio_start_recording, so the engine is called and
    // its answer stored in either mode.
    SetReal(result, Audio_StopRecording(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioCreateSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    // Reduces the argument to exactly 1 or 0 before the engine sees it: 5 becomes 1, and 0 and -1
    // become 0. The returned number identifies the group in the other sync-group functions.
    SetReal(result, Audio_CreateSyncGroup(Int(args, 0) > 0 ? 1 : 0));
}

AUDIO_BUILTIN(F_AudioDestroySyncGroup) {
    RETURN_UNDER_NOAUDIO();
    Audio_DestroySyncGroup(Int(args, 0));
    SetReal(result, 0.0);
}

AUDIO_BUILTIN(F_AudioPlayInSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    // The group comes first and the sound second; both are whole numbers, so swapping them would
    // compile and fail only at run time.
    SetReal(result, Audio_PlaySoundInSyncGroup(Int(args, 0), Int(args, 1)));
}

AUDIO_BUILTIN(F_AudioStartSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    // The engine's start, pause, resume, stop, destroy and debug calls report nothing here, so
    // their handlers store 0 afterwards. That 0 is no sign of success: an unknown group gives the
    // same result.
    Audio_StartSyncGroup(Int(args, 0));
    SetReal(result, 0.0);
}

AUDIO_BUILTIN(F_AudioPauseSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    Audio_PauseSyncGroup(Int(args, 0));
    SetReal(result, 0.0);
}

AUDIO_BUILTIN(F_AudioResumeSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    Audio_ResumeSyncGroup(Int(args, 0));
    SetReal(result, 0.0);
}

AUDIO_BUILTIN(F_AudioStopSyncGroup) {
    RETURN_UNDER_NOAUDIO();
    Audio_StopSyncGroup(Int(args, 0));
    SetReal(result, 0.0);
}

AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    RETURN_UNDER_NOAUDIO();
    SetReal(result, Audio_SyncGroupGetTrackPos(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying) {
    RETURN_UNDER_NOAUDIO();
    SetBool(result, Audio_SyncGroupIsPlaying(Int(args, 0)));
}

AUDIO_BUILTIN(F_AudioSyncGroupDebug) {
    RETURN_UNDER_NOAUDIO();
    Audio_SyncGroupDebug(Int(args, 0));
    SetReal(result, 0.0);
}

// ---- Retired music functions ----------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioPlayMusic) {
    RETURN_UNDER_NOAUDIO();
    // The six music functions stay registered so that scripts naming them still resolve. Each
    // prints one console line and reads none of its arguments.
    DebugConsole->Output("audio_play_music :: deprecated function\n");
}

AUDIO_BUILTIN(F_AudioStopMusic) {
    RETURN_UNDER_NOAUDIO();
    DebugConsole->Output("audio_stop_music :: deprecated function\n");
}

AUDIO_BUILTIN(F_AudioPauseMusic) {
    RETURN_UNDER_NOAUDIO();
    DebugConsole->Output("audio_pause_music :: deprecated function\n");
}

AUDIO_BUILTIN(F_AudioResumeMusic) {
    RETURN_UNDER_NOAUDIO();
    DebugConsole->Output("audio_resume_music :: deprecated function\n");
}

AUDIO_BUILTIN(F_AudioMusicGain) {
    RETURN_UNDER_NOAUDIO();
    DebugConsole->Output("audio_music_gain :: deprecated function\n");
}

AUDIO_BUILTIN(F_AudioMusicIsPlaying) {
    RETURN_UNDER_NOAUDIO();
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    // The only music function that asks a question, so it also answers: 0, meaning that nothing is
    // playing.
    SetReal(result, 0.0);
}

} // namespace

int32_t Audio_ListenerGetData(int32_t index) {
    // Only index 0 is looked up; 1 or -1 gives a null listener without calling the engine. Both an
    // index out of range and a listener that does not exist therefore end in the same -1.
    const CAudioListener* listener = index == 0 ? Audio_GetListener() : nullptr;
    if (listener == nullptr) return -1;
    // Each entry is a key, a number and a text pointer, with the pointer null for numeric entries.
    // The keys are what scripts look up, so renaming one breaks the games that read it.
    const DsMapPair pairs[] = {
        {"x", listener->x, nullptr},
        {"y", listener->y, nullptr},
        {"z", listener->z, nullptr},
        {"vx", listener->vx, nullptr},
        {"vy", listener->vy, nullptr},
        {"vz", listener->vz, nullptr},
        {"lookat_x", listener->lookAtX, nullptr},
        {"lookat_y", listener->lookAtY, nullptr},
        {"lookat_z", listener->lookAtZ, nullptr},
        {"up_x", listener->upX, nullptr},
        {"up_y", listener->upY, nullptr},
        {"up_z", listener->upZ, nullptr},
    };
    // The count is written by hand and must equal the number of entries above: too large would
    // read past the array, too small would drop the last keys.
    return DsMap_CreateFromPairs(12, pairs);
}

int32_t Audio_GetListenerInfo(int32_t index) {
    // Unlike Audio_ListenerGetData, this does not ask whether the listener exists, so index 0
    // always goes on to build a map. The check also keeps the shift below in range: with index 0
    // the mask is 1 << 0, which is 1.
    if (index != 0) return -1;
    const DsMapPair pairs[] = {
        {"name", 0.0, "default"},
        {"mask", static_cast<double>(1 << index), nullptr},
        {"index", static_cast<double>(index), nullptr},
    };
    return DsMap_CreateFromPairs(3, pairs);
}

int32_t Audio_GetRecorderInfo(int32_t index) {
    // The name lookup doubles as the index check: a null name means there is no such recorder, and
    // no map is created.
    const char* name = Audio_RecorderInfoName(index);
    if (name == nullptr) return -1;
    // Only the name and the index depend on the recorder asked for; the remaining three values are
    // constants, the same for each recorder. The name pointer has to stay valid until the map has
    // been built.
    const DsMapPair pairs[] = {
        {"name", 0.0, name},
        {"index", static_cast<double>(index), nullptr},
        {"data_format", 4.0, nullptr},
        {"sample_rate", 16000.0, nullptr},
        {"channels", 0.0, nullptr},
    };
    return DsMap_CreateFromPairs(5, pairs);
}

void Audio_InitHook() {}

// Each line ties a script name to its handler and gives the argument count. When a handler starts
// to read a further argument, its count must rise too: audio_play_sound_at reads positions 0 to 8
// and so is registered with 9. A handler that is not listed here cannot be called from a script.
void Audio_RegisterFunctions() {
    Code_Function_Add("MCI_command", F_MCI_command, 1);
    Code_Function_Add("audio_listener_position", F_AudioListenerPosition, 3);
    Code_Function_Add("audio_listener_velocity", F_AudioListenerVelocity, 3);
    Code_Function_Add("audio_listener_orientation", F_AudioListenerOrientation, 6);
    Code_Function_Add("audio_emitter_position", F_AudioEmitterPosition, 4);
    Code_Function_Add("audio_emitter_velocity", F_AudioEmitterVelocity, 4);
    Code_Function_Add("audio_system", F_AudioSystem, 0);
    Code_Function_Add("audio_emitter_create", F_AudioEmitterCreate, 0);
    Code_Function_Add("audio_emitter_free", F_AudioEmitterFree, 1);
    Code_Function_Add("audio_play_sound", F_AudioPlaySound, 3);
    Code_Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, 4);
    Code_Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, 9);
    Code_Function_Add("audio_falloff_set_model", F_AudioFalloffSetModel, 1);
    Code_Function_Add("audio_stop_sound", F_AudioStopSound, 1);
    Code_Function_Add("audio_pause_sound", F_AudioPauseSound, 1);
    Code_Function_Add("audio_resume_sound", F_AudioResumeSound, 1);
    Code_Function_Add("audio_pause_all", F_AudioPauseAll, 0);
    Code_Function_Add("audio_resume_all", F_AudioResumeAll, 0);
    Code_Function_Add("audio_is_playing", F_AudioIsPlaying, 1);
    Code_Function_Add("audio_is_paused", F_AudioIsPaused, 1);
    Code_Function_Add("audio_exists", F_AudioExists, 1);
    Code_Function_Add("audio_system_is_available", F_AudioSystemIsAvailable, 0);
    Code_Function_Add("audio_sound_is_playable", F_AudioSoundIsPlayable, 1);
    Code_Function_Add("audio_master_gain", F_AudioMasterGain, 1);
    Code_Function_Add("audio_emitter_exists", F_AudioEmitterExists, 1);
    Code_Function_Add("audio_get_type", F_AudioGetType, 1);
    Code_Function_Add("audio_emitter_gain", F_AudioEmitterGain, 2);
    Code_Function_Add("audio_emitter_pitch", F_AudioEmitterPitch, 2);
    Code_Function_Add("audio_emitter_falloff", F_AudioEmitterFalloff, 4);
    Code_Function_Add("audio_channel_num", F_AudioChannelNum, 1);
    Code_Function_Add("audio_play_music", F_AudioPlayMusic, 2);
    Code_Function_Add("audio_stop_music", F_AudioStopMusic, 0);
    Code_Function_Add("audio_pause_music", F_AudioPauseMusic, 0);
    Code_Function_Add("audio_resume_music", F_AudioResumeMusic, 0);
    Code_Function_Add("audio_music_is_playing", F_AudioMusicIsPlaying, 0);
    Code_Function_Add("audio_music_gain", F_AudioMusicGain, 2);
    Code_Function_Add("audio_sound_gain", F_AudioSoundGain, 3);
    Code_Function_Add("audio_sound_pitch", F_AudioSoundPitch, 2);
    Code_Function_Add("audio_stop_all", F_AudioStopAll, 0);
    Code_Function_Add("audio_sound_length", F_AudioSoundLength, 1);
    Code_Function_Add("audio_emitter_get_gain", F_AudioEmitterGetGain, 1);
    Code_Function_Add("audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1);
    Code_Function_Add("audio_emitter_get_x", F_AudioEmitterGetX, 1);
    Code_Function_Add("audio_emitter_get_y", F_AudioEmitterGetY, 1);
    Code_Function_Add("audio_emitter_get_z", F_AudioEmitterGetZ, 1);
    Code_Function_Add("audio_emitter_get_vx", F_AudioEmitterGetVX, 1);
    Code_Function_Add("audio_emitter_get_vy", F_AudioEmitterGetVY, 1);
    Code_Function_Add("audio_emitter_get_vz", F_AudioEmitterGetVZ, 1);
    Code_Function_Add("audio_listener_set_position", F_AudioListenerSetPosition, 4);
    Code_Function_Add("audio_listener_set_velocity", F_AudioListenerSetVelocity, 4);
    Code_Function_Add("audio_listener_set_orientation", F_AudioListenerSetOrientation, 7);
    Code_Function_Add("audio_listener_get_data", F_AudioListenerGetData, 1);
    Code_Function_Add("audio_set_master_gain", F_AudioSetMasterGain, 2);
    Code_Function_Add("audio_get_master_gain", F_AudioGetMasterGain, 1);
    Code_Function_Add("audio_sound_get_gain", F_AudioSoundGetGain, 1);
    Code_Function_Add("audio_sound_get_pitch", F_AudioSoundGetPitch, 1);
    Code_Function_Add("audio_get_name", F_AudioGetName, 1);
    Code_Function_Add("audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2);
    Code_Function_Add("audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1);
    Code_Function_Add("audio_group_load", F_AudioGroupLoad, 1);
    Code_Function_Add("audio_group_unload", F_AudioGroupUnload, 1);
    Code_Function_Add("audio_group_is_loaded", F_AudioGroupIsLoaded, 1);
    Code_Function_Add("audio_group_load_progress", F_AudioGroupLoadProgress, 1);
    Code_Function_Add("audio_group_name", F_AudioGroupName, 1);
    Code_Function_Add("audio_group_stop_all", F_AudioGroupStopAll, 1);
    Code_Function_Add("audio_group_set_gain", F_AudioGroupSetGain, 3);
    Code_Function_Add("audio_create_buffer_sound", F_AudioCreateBufferSound, 6);
    Code_Function_Add("audio_free_buffer_sound", F_AudioFreeBufferSound, 1);
    Code_Function_Add("audio_create_play_queue", F_AudioCreatePlayQueue, 3);
    Code_Function_Add("audio_free_play_queue", F_AudioFreePlayQueue, 1);
    Code_Function_Add("audio_queue_sound", F_AudioQueueSound, 4);
    Code_Function_Add("audio_start_recording", F_AudioStartRecording, 1);
    Code_Function_Add("audio_stop_recording", F_AudioStopRecording, 1);
    Code_Function_Add("audio_get_recorder_count", F_AudioGetRecorderCount, 0);
    Code_Function_Add("audio_get_recorder_info", F_AudioGetRecorderInfo, 1);
    Code_Function_Add("audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1);
    Code_Function_Add("audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2);
    Code_Function_Add("audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1);
    Code_Function_Add("audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2);
    Code_Function_Add("audio_get_listener_mask", F_AudioGetListenerMask, 0);
    Code_Function_Add("audio_set_listener_mask", F_AudioSetListenerMask, 1);
    Code_Function_Add("audio_get_listener_info", F_AudioGetListenerInfo, 1);
    Code_Function_Add("audio_get_listener_count", F_AudioGetListenerCount, 0);
    Code_Function_Add("audio_create_sync_group", F_AudioCreateSyncGroup, 1);
    Code_Function_Add("audio_destroy_sync_group", F_AudioDestroySyncGroup, 1);
    Code_Function_Add("audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2);
    Code_Function_Add("audio_start_sync_group", F_AudioStartSyncGroup, 1);
    Code_Function_Add("audio_pause_sync_group", F_AudioPauseSyncGroup, 1);
    Code_Function_Add("audio_resume_sync_group", F_AudioResumeSyncGroup, 1);
    Code_Function_Add("audio_stop_sync_group", F_AudioStopSyncGroup, 1);
    Code_Function_Add("audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1);
    Code_Function_Add("audio_sync_group_debug", F_AudioSyncGroupDebug, 1);
    Code_Function_Add("audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1);
    Code_Function_Add("audio_create_stream", F_AudioCreateStream, 1);
    Code_Function_Add("audio_destroy_stream", F_AudioDestroyStream, 1);
    Code_Function_Add("audio_debug", F_AudioDebug, 1);
}
