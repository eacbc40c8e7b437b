#include "engine/library/misc_registration.h"

#include "engine/library/window_builtins.h"

void Misc_RegisterFunctions() {
    Misc_RegisterWindowFunctions(); // clipboard_get_text ... window_handle
}
