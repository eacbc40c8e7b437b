/*
 * Fills one stretch of the built-in table, partly by adding names directly and partly by calling
 * the registrars of other groups, which add theirs at that point of the sequence. The game header
 * is consulted while this runs, so its Steam flag and version-2 mode must be settled beforehand.
 * Separately, a static initialiser hands the JSON object's set-up function to the object runtime,
 * without any call from the registration.
 */
#include "engine/library/misc_registration.h"

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/library/date_builtins.h"
#include "engine/library/debug_callstack.h"
#include "engine/library/debug_event.h"
#include "engine/library/debug_output.h"
#include "engine/library/event_builtins.h"
#include "engine/library/external_builtins.h"
#include "engine/library/gc_builtins.h"
#include "engine/library/gif_recording.h"
#include "engine/library/json_runtime_object.h"
#include "engine/library/variable_builtins.h"
#include "engine/library/window_builtins.h"

namespace {

// The object runtime's last set-up step, the JSON object, lives with the JSON reader and writer.
[[maybe_unused]] const bool s_jsonObjectInstalled = (JS_SetJsonObjectSetup(JS_InitJSONObject), true);

} // namespace

void Misc_RegisterFunctions() {
    Misc_RegisterEventFunctions(); // event_inherited, event_perform, event_user, event_perform_object
    // A skipped block leaves no placeholder: with Steam enabled, window_handle directly follows
    // the event built-ins, three places earlier than otherwise.
    if (!GameHeader_IsSteamEnabled()) {
        Code_Function_Add("external_define", F_ExternalDefine, -1);
        Code_Function_Add("external_call", F_ExternalCall, -1);
        Code_Function_Add("external_free", F_ExternalFree, 1);
    }
    Code_Function_Add("window_handle", F_WindowHandle, 0);
    Code_Function_Add("window_device", F_WindowDevice, 0);
    Code_Function_Add("show_debug_message", F_ShowDebugMessage, 1);
    Misc_RegisterDebugOverlayFunction();
    Misc_RegisterDebugEventFunction();
    Code_Function_Add("debug_get_callstack", F_DebugGetCallstack, 0);
    if (GameHeader_IsVersionTwoMode()) {
        Code_Function_Add("gif_add_surface", F_GifAddSurface, 3);
        Code_Function_Add("gif_save", F_GifSave, 2);
        Code_Function_Add("gif_save_buffer", F_GifSaveBuffer, 1);
        Code_Function_Add("gif_open", F_GifOpen, -1);
    }
    Misc_RegisterAlarmFunctions();
    Variable_RegisterFunctions();
    // The mode is tested a second time, not merged with the gif block, because the collector's
    // names come after the alarms and the variables in the sequence.
    if (GameHeader_IsVersionTwoMode()) GC_RegisterFunctions();
    Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    Date_RegisterFunctions();
    Misc_RegisterGameSpeedFunctions();
    Code_Function_Add("extension_get_string", F_ExtensionGetString, 2);
}
