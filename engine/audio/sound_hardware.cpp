// Opening the output at start-up: the device, the one context, and the error check after it.
#include "engine/audio/alc_device.h"
#include "engine/audio/pl_openal.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"

namespace {
bool s_mixerOpened = false;
} // namespace

bool Audio_OpenMixer() {
    if (s_mixerOpened) return false;
    s_mixerOpened = true;
    ALCdevice_struct* device = alcOpenDevice_Default();
    PLALContext* context = device ? alcCreateContext(device) : nullptr;
    if (!device || !context || !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        if (device) alcCloseDevice(device);
        return false;
    }
    return true;
}

void SoundHardware::Init() {
    if (g_Settings.audioOff) return;
    Audio_OpenMixer();
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
}
