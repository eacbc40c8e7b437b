// The open and save file-name dialogs of the file-dialog built-ins.
//
// This platform has no file dialog of its own: with a display (and no -headless), zenity or else
// kdialog is run as a child process (never through a shell). The filter is pairs separated by '|':
// a description, then its patterns separated by ';' ("Text|*.txt;*.log|All|*.*"); a description
// without patterns is left out. The dialog starts at the folder joined with the default name (either
// may be empty) and shows the caption as its title when one is given.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

// The chosen path, or nothing when the user cancelled, when neither helper can be run (a line on the
// debug console says so) and always without a display.
std::optional<std::string> File_GetOpenFilename(const char* filter, const char* name, const char* folder,
                                                const char* caption);
std::optional<std::string> File_GetSaveFilename(const char* filter, const char* name, const char* folder,
                                                const char* caption);
