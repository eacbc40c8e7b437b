// The open and save file-name dialogs of the file-dialog built-ins.
//
// This platform has no file dialog of its own: with a display (and no -headless), zenity or else
// kdialog is run as a child process (never through a shell). The filter is pairs separated by '|':
// a description, then its patterns separated by ';' ("Text|*.txt;*.log|All|*.*"); a description
// without patterns is left out. The dialog starts at the folder joined with the default name (either
// may be empty) and shows the caption as its title when one is given.
//
// The save dialog asks before replacing an existing file (the helper's own question). Its default
// extension is the first pattern's: the text after the first '.' after the first '|' of the filter, up
// to the next '|' or ';' ("Text files|*.txt|All|*.*" gives "txt"; a wildcard extension such as "*"
// gives none). A picked name without an extension gets it appended; when that name exists already, the
// user is asked through InputQuery_ShowQuestion, and No shows the dialog again (a question that cannot
// be shown counts as No: nothing is replaced unasked).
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
