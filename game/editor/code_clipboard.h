// The Ctrl commands of editor_code_move's command table: copy into the editor's own clipboard
// gCLIPBOARD and paste from it, the swallowed Ctrl+Z and Ctrl+Y, the new empty program, and the
// exchange of the whole program with the system clipboard as JSON text (export and import). Each is
// called only while Ctrl is held, and first clears the typed character so that the typing later in
// the step types nothing.
//
// Import checks the clipboard's text before it replaces anything: text that is no program (see
// Editor_ParseProgram) leaves the program as it was and puts one record, kImportRefusal, into the
// compile-error list in place of what it held.
//
// Main thread only.
#pragma once

#include "game/editor/code_editing.h"

namespace editor {

inline constexpr const char* kImportRefusal = "Clipboard does not hold a program.";

void ClipboardCopy(const CodeEdit& e);
void ClipboardPaste(const CodeEdit& e);
// Ctrl+Z and Ctrl+Y: the letter is swallowed, nothing else happens.
void SwallowLetter(const CodeEdit& e);
void ProgramNew(const CodeEdit& e);
// Export and import act only while os_type is 0.
void ProgramExport(const CodeEdit& e);
void ProgramImport(const CodeEdit& e);

} // namespace editor
