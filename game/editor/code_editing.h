// The editing side of editor_code_move. CodeEdit is what one run of the script works on: its script
// entry (self is the code editor instance) and the editor's page, token lists and caret record, read
// once at the start of the run, with the small operations the command keys share: the caret's fields
// and methods, the page's rows, the string and array built-ins, the rescan of the caret's row and the
// clearing of the typed character.
//
// The editing keys of the command table: Backspace deletes backwards and joins a line onto the one
// above at a line start, Delete deletes forwards and joins the next line at a line end (only while
// nothing is selected), Enter splits the line at the caret. Each keeps the page's token lists one per
// line, rescans the rows it changed and collapses the selection.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/code/script_helpers.h"

namespace editor {

class CodeEdit {
public:
    // Reads the editor's page, tokens and cursor from the script's self.
    explicit CodeEdit(const ScriptEntry& s);
    CodeEdit(const CodeEdit&) = delete;
    CodeEdit& operator=(const CodeEdit&) = delete;

    const ScriptEntry& s;
    ScriptValue page, tokens, cursor;

    // cursor.x, cursor.y, cursor.sx, cursor.sy.
    ScriptValue X() const;
    ScriptValue Y() const;
    ScriptValue SX() const;
    ScriptValue SY() const;
    void SetX(const ScriptValue& v) const;
    void SetY(const ScriptValue& v) const;
    // True while the anchor lies on the caret (cursor.x == cursor.sx and cursor.y == cursor.sy).
    bool SelectionEmpty() const;

    // Calls a method of the caret record with these arguments.
    ScriptValue CursorCall(const NameIdRef& method, std::initializer_list<ScriptValue> args) const;
    // cursor.RowMax(page), cursor.PageEnd(page), cursor.SelectReset().
    ScriptValue RowMax() const;
    ScriptValue PageEnd() const;
    void SelectReset() const;

    // editor_code_scan(): rescans the caret's row.
    void Scan() const;
    // Line(text) and StringArray(text) of the source scripts.
    ScriptValue Line(const ScriptValue& text) const;
    ScriptValue StringArray(const ScriptValue& text) const;

    // array[index], read as compiled code reads an element (errors for a bad index).
    static ScriptValue At(const ScriptValue& array, const ScriptValue& index);
    // array[index] = value, written in place into the array that the value refers to.
    static void SetAt(const ScriptValue& array, const ScriptValue& index, const ScriptValue& value);
    // page[cursor.y] and page[cursor.y] = text.
    ScriptValue CaretRow() const { return At(page, Y()); }
    void SetCaretRow(const ScriptValue& text) const { SetAt(page, Y(), text); }

    // The built-ins the commands use.
    ScriptValue StringLength(const ScriptValue& text) const;
    ScriptValue StringCopy(const ScriptValue& text, const ScriptValue& index, const ScriptValue& count) const;
    ScriptValue StringDelete(const ScriptValue& text, const ScriptValue& index, const ScriptValue& count) const;
    ScriptValue StringInsert(const ScriptValue& sub, const ScriptValue& text, const ScriptValue& index) const;
    ScriptValue ArrayLength(const ScriptValue& array) const;
    void ArrayInsert(const ScriptValue& array, const ScriptValue& index, const ScriptValue& value) const;
    void ArrayDelete(const ScriptValue& array, const ScriptValue& index, const ScriptValue& count) const;
    // A new array holding the values (the array literal).
    ScriptValue NewArray(std::initializer_list<ScriptValue> items = {}) const;

    // keyboard_lastchar = "": the typing later in the step finds no character.
    void ClearTypedCharacter() const;
};

// v + n and v - n as compiled code adds and subtracts.
ScriptValue Plus(const ScriptValue& v, double n);
ScriptValue Minus(const ScriptValue& v, double n);

void EditBackspace(const CodeEdit& e);
void EditDelete(const CodeEdit& e);
void EditEnter(const CodeEdit& e);

} // namespace editor
