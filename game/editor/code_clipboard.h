// The Ctrl commands of editor_code_move's command table: copy into the editor's own clipboard
// gCLIPBOARD and paste from it, the swallowed Ctrl+Z and Ctrl+Y, the new empty program, and the
// exchange of the whole program with the system clipboard as JSON text (export and import). Each is
// called only while Ctrl is held, and first clears the typed character so that the typing later in
// the step types nothing.
//
// Import checks the clipboard's text before it replaces anything: no text, text that is no program,
// and a program past the editor's limits (see Editor_ParseProgram) leave the program as it was and put
// one record, the message of Editor_ExchangeMessage, into the compile-error list in place of what it
// held. Export refuses the same
// way, leaving the clipboard as it was, a program whose text is larger than an import takes or holds a
// line that is not UTF-8, so what it writes is always JSON text that reads back.
//
// Main thread only.
#pragma once

#include "game/editor/code_editing.h"

namespace editor {

void ClipboardCopy(const CodeEdit& e);
void ClipboardPaste(const CodeEdit& e);
// Ctrl+Z and Ctrl+Y: the letter is swallowed, nothing else happens.
void SwallowLetter(const CodeEdit& e);
void ProgramNew(const CodeEdit& e);
// Export and import act only while os_type is 0.
void ProgramExport(const CodeEdit& e);
void ProgramImport(const CodeEdit& e);

} // namespace editor
