/*
 * Copies start-up options from a parsed ini file into g_Settings and g_OrientationFlags. FindValue
 * gives null for a key that is absent or empty, and the setting then keeps its earlier value. The
 * command line must be handled first, because the Windows keys test whether a switch has already
 * given a value.
 */
#include "engine/app/options_ini.h"

#include <cstring>
#include <strings.h>

#include "engine/app/program_parameters.h"
#include "engine/base/settings.h"
#include "engine/services/os_services.h"
#include "engine/storage/ini_file.h"
#include "engine/physics/physics_checks.h"

namespace {

// The value of a key (ASCII case ignored in section and key names), or null when absent or empty.
const char* FindValue(const IniFile& ini, const char* section, const char* key) {
    for (const IniSection& s : ini.Sections()) {
        if (strcasecmp(s.name.c_str(), section) != 0) continue;
        for (const IniKey& k : s.keys) {
            // An empty value ends the search as absent. The pointer leads into the key's own
            // string, so use it while the parsed file exists.
            if (strcasecmp(k.name.c_str(), key) == 0) return k.value.empty() ? nullptr : k.value.c_str();
        }
    }
    return nullptr;
}

int32_t IntValue(const char* text) {
    return CommandLine_IntValue(text);
}

// "True" 1, "False" 0 (case-sensitive), anything else its integer value != 0.
int32_t OrientationFlag(const char* text) {
    if (std::strcmp(text, "True") == 0) return 1;
    if (std::strcmp(text, "False") == 0) return 0;
    return IntValue(text) != 0 ? 1 : 0;
}

} // namespace

void Options_ReadWindowsIni(const IniFile& ini) {
    StartupSettings& s = g_Settings;
    // Read for their presence only: nothing on this platform uses them.
    if (!s.multiVertexBuffers && !s.noVertexBuffers) (void)FindValue(ini, "Windows", "VertexBufferMethod");
    if (!s.manualVsync) (void)FindValue(ini, "Windows", "AlternateSyncMethod");
    if (!s.sleepMarginGiven) {
        if (const char* v = FindValue(ini, "Windows", "SleepMargin")) {
            const int32_t margin = IntValue(v);
            StartupSettings_SetSleepMargin(margin < 0 ? 0 : margin);
        }
    }
}

void Options_ReadIni(const IniFile& ini) {
    Options_ReadWindowsIni(ini);
    StartupSettings& s = g_Settings;
    OrientationFlags& o = g_OrientationFlags;
    const struct {
        const char* key;
        int32_t* flag;
    } orientations[] = {
        {"OrientLandscape", &o.landscape},
        {"OrientLandscapeFlipped", &o.landscapeFlipped},
        {"OrientPortrait", &o.portrait},
        {"OrientPortraitFlipped", &o.portraitFlipped},
    };
    for (const auto& e : orientations) {
        // A missing key leaves its flag alone, so the lock below also works from values set
        // earlier.
        if (const char* v = FindValue(ini, "DEFAULT", e.key)) *e.flag = OrientationFlag(v);
    }
    // Runs even when no key was found. The order here is landscape, portrait, then the flipped
    // pair, which differs from the table above.
    OS_LockOrientation(o.landscape != 0, o.portrait != 0, o.landscapeFlipped != 0, o.portraitFlipped != 0);
    if (const char* v = FindValue(ini, "DEFAULT", "Debug")) {
        s.debugMode = IntValue(v) != 0;
        // Turning debug on replaces the overlay flags outright; a value of 0 clears debugMode but
        // leaves them as they were.
        if (s.debugMode) {
            s.overlayFlags = 2;
            Physics_InstallAssertHandler();
        }
    }
    if (const char* v = FindValue(ini, "DEFAULT", "Trace")) s.trace = IntValue(v) != 0;
}
