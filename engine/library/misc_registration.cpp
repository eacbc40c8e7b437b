#include "engine/library/misc_registration.h"

#include "engine/core/code/game_header.h"
#include "engine/library/date_builtins.h"
#include "engine/library/debug_event.h"
#include "engine/library/event_builtins.h"
#include "engine/library/gc_builtins.h"
#include "engine/library/variable_builtins.h"
#include "engine/library/window_builtins.h"

void Misc_RegisterFunctions() {
    Misc_RegisterEventFunctions();
    Misc_RegisterDebugOverlayFunction();
    Misc_RegisterDebugEventFunction();
    Misc_RegisterAlarmFunctions();
    Variable_RegisterFunctions();
    if (GameHeader_IsVersionTwoMode()) GC_RegisterFunctions();
    Date_RegisterFunctions();
    Misc_RegisterGameSpeedFunctions();
    Misc_RegisterWindowFunctions(); // clipboard_get_text ... window_handle
}
