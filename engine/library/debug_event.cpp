#include "engine/library/debug_event.h"

bool g_DebugBreakOnError = false;
