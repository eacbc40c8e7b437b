// The device base: start values and the thread object.
#include "engine/audio/alc_device.h"

#include "engine/base/thread.h"

ALCdevice_struct::ALCdevice_struct() : thread(new Thread) {}

ALCdevice_struct::~ALCdevice_struct() { delete thread; }
