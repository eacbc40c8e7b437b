#include "engine/platform/crash_handler.h"

void Crash_InstallHandlers() {}
