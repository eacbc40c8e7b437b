/*
 * Applies the line-level editing keys to a page held as an array of row strings, with a parallel
 * array of token lists that must keep the same row count and order. The key functions work through
 * a CodeEdit, which reads and writes the live caret record and changes the arrays in place. The
 * order is text first, then the caret, then Scan and SelectReset, since Scan works on the row the
 * caret stands on at that moment. Caret columns count from 0 but string positions from 1, so the
 * character right of column x is character x + 1.
 */
#include "game/editor/code_editing.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/library/array_builtins.h"
#include "game/editor/code_typing.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

// Passed as the script name with the built-in calls below, whichever key is being handled.
constexpr const char* kScript = "editor_code_move";

ScriptValue Builtin(const ScriptEntry& s, const lang::BuiltinRef& builtin, std::initializer_list<ScriptValue> args) {
    return lang::Builtin(s, kScript, builtin, args);
}

int32_t Index(const ScriptValue& v) { return RValue_ToInt32(&v.Raw()); }

} // namespace

// Keeps a reference to the entry, not a copy, so a CodeEdit must not outlive the script run that
// made it.
CodeEdit::CodeEdit(const ScriptEntry& entry)
    : s(entry), page(entry.Self(v_page)), tokens(entry.Self(lang::v_tokens)), cursor(entry.Self(v_cursor)) {}

ScriptValue CodeEdit::X() const { return ScriptEntry::Field(cursor, v_x); }
ScriptValue CodeEdit::Y() const { return ScriptEntry::Field(cursor, v_y); }
ScriptValue CodeEdit::SX() const { return ScriptEntry::Field(cursor, v_sx); }
ScriptValue CodeEdit::SY() const { return ScriptEntry::Field(cursor, v_sy); }
void CodeEdit::SetX(const ScriptValue& v) const { ScriptEntry::SetField(cursor, v_x, v); }
void CodeEdit::SetY(const ScriptValue& v) const { ScriptEntry::SetField(cursor, v_y, v); }

bool CodeEdit::SelectionEmpty() const { return lang::Equal(X(), SX()) && lang::Equal(Y(), SY()); }

ScriptValue CodeEdit::CursorCall(const NameIdRef& method, std::initializer_list<ScriptValue> args) const {
    return s.CallMethod(cursor, ScriptEntry::Field(cursor, method), args);
}

ScriptValue CodeEdit::RowMax() const { return CursorCall(v_RowMax, {page}); }
ScriptValue CodeEdit::PageEnd() const { return CursorCall(v_PageEnd, {page}); }
void CodeEdit::SelectReset() const { CursorCall(v_SelectReset, {}); }

// Called directly rather than through its global value: the global values are bound to the global
// object, and the rescan must run with the editor as self.
void CodeEdit::Scan() const { lang::CallScript(twc_Script_editor_code_scan, s, {}); }
ScriptValue CodeEdit::Line(const ScriptValue& text) const { return CallGlobalFunction(s, v_Line, {text}); }
ScriptValue CodeEdit::StringArray(const ScriptValue& text) const {
    return CallGlobalFunction(s, v_StringArray, {text});
}

ScriptValue CodeEdit::At(const ScriptValue& array, const ScriptValue& index) {
    const RValue* item = RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), Index(index));
    return item ? ScriptValue::Copy(*item) : ScriptValue();
}

// The write goes through the handle into the array itself, so the key functions store nothing back
// into the editor's page or tokens fields.
void CodeEdit::SetAt(const ScriptValue& array, const ScriptValue& index, const ScriptValue& value) {
    Array_SetIntrinsic(const_cast<RValue*>(&array.Raw()), Index(index), &value.Raw());
}

ScriptValue CodeEdit::StringLength(const ScriptValue& text) const { return s.Call(lang::f_string_length, {text}); }
ScriptValue CodeEdit::StringCopy(const ScriptValue& text, const ScriptValue& index, const ScriptValue& count) const {
    return Builtin(s, lang::b_string_copy, {text, index, count});
}
ScriptValue CodeEdit::StringDelete(const ScriptValue& text, const ScriptValue& index, const ScriptValue& count) const {
    return Builtin(s, lang::b_string_delete, {text, index, count});
}
ScriptValue CodeEdit::StringInsert(const ScriptValue& sub, const ScriptValue& text, const ScriptValue& index) const {
    return Builtin(s, lang::b_string_insert, {sub, text, index});
}
ScriptValue CodeEdit::ArrayLength(const ScriptValue& array) const { return s.Call(lang::f_array_length, {array}); }
void CodeEdit::ArrayInsert(const ScriptValue& array, const ScriptValue& index, const ScriptValue& value) const {
    s.Call(lang::f_array_insert, {array, index, value});
}
void CodeEdit::ArrayDelete(const ScriptValue& array, const ScriptValue& index, const ScriptValue& count) const {
    s.Call(lang::f_array_delete, {array, index, count});
}
ScriptValue CodeEdit::NewArray(std::initializer_list<ScriptValue> items) const { return s.Call(lang::f_newArray, items); }

void CodeEdit::ClearTypedCharacter() const {
    const int32_t id = lang::BuiltinVariableId(kScript, lang::bv_keyboard_lastchar);
    // With a negative id there is no variable to write, and the typed character is left as it is.
    if (id < 0) return;
    const ScriptValue empty("");
    Variable_BuiltIn_Set(s.SelfObject(), id, kNoIndex, &empty.Raw());
}

ScriptValue Plus(const ScriptValue& v, double n) { return lang::Add(v, ScriptValue(n)); }
ScriptValue Minus(const ScriptValue& v, double n) { return lang::Sub(v, ScriptValue(n)); }

// ---- The editing keys ----

void EditBackspace(const CodeEdit& e) {
    const ScriptValue x = e.X();
    const ScriptValue y = e.Y();
    // Above column 0 there is a character to the left on the same row; at column 0 only a row
    // above gives something to join. At the very start of the page the text stays as it is, but
    // the scan and the reset still run.
    if (lang::Less(ScriptValue(0), x)) {
        // With "abc" and x = 2, character 2 is the b left of the caret: the row becomes "ac" and
        // the caret goes to column 1.
        e.SetCaretRow(e.StringDelete(e.CaretRow(), x, 1));
        e.SetX(Minus(x, 1));
    } else if (lang::Less(ScriptValue(0), y)) {
        // The caret's line goes onto the end of the line above, where the caret then stands.
        const ScriptValue above = Minus(y, 1);
        // Measured before the join, because the next step lengthens the row above: "ab" and "cd"
        // give column 2, the seam in "abcd".
        const ScriptValue joinAt = e.StringLength(CodeEdit::At(e.page, above));
        CodeEdit::SetAt(e.page, above, lang::Add(CodeEdit::At(e.page, above), CodeEdit::At(e.page, y)));
        e.ArrayDelete(e.page, y, 1);
        // The token lists lose the same row, or the rows below would be paired with their
        // neighbours' tokens.
        e.ArrayDelete(e.tokens, y, 1);
        e.SetX(joinAt);
        // Must come before the scan, so that the joined row is the one rescanned.
        e.SetY(above);
    }
    e.Scan();
    e.SelectReset();
}

void EditDelete(const CodeEdit& e) {
    if (!e.SelectionEmpty()) return;
    const ScriptValue x = e.X();
    const ScriptValue y = e.Y();
    if (lang::Less(x, Minus(e.RowMax(), 1))) {
        // Takes the character right of the caret, so the caret stays put: x = 1 in "abc" removes
        // character 2 and leaves "ac".
        e.SetCaretRow(e.StringDelete(e.CaretRow(), Plus(x, 1), 1));
    } else if (lang::Less(y, Minus(e.PageEnd(), 1))) {
        // The next line comes up onto the end of the caret's line.
        const ScriptValue below = Plus(y, 1);
        // The row below is read here, before it is deleted. The caret does not move, so the scan
        // that follows covers the joined row.
        e.SetCaretRow(lang::Add(e.CaretRow(), CodeEdit::At(e.page, below)));
        e.ArrayDelete(e.page, below, 1);
        e.ArrayDelete(e.tokens, below, 1);
    }
    e.Scan();
    e.SelectReset();
}

void EditEnter(const CodeEdit& e) {
    ScriptValue carried("");
    const ScriptValue rowMax = e.RowMax();
    const ScriptValue x = e.X();
    if (lang::Less(x, Minus(rowMax, 1))) {
        // The tail has to be copied before the row is cut. With "abcd" and x = 1, the text from
        // character 2 on, "bcd", is carried down and "a" stays; rowMax serves as a count that
        // reaches the row's end.
        carried = e.StringCopy(e.CaretRow(), Plus(x, 1), rowMax);
        e.SetCaretRow(e.StringDelete(e.CaretRow(), Plus(x, 1), rowMax));
    }
    // Scans the shortened upper row while the caret is still on it; the second scan, after the
    // caret has moved down, covers the new row.
    e.Scan();
    const ScriptValue below = Plus(e.Y(), 1);
    e.ArrayInsert(e.page, below, e.Line(carried));
    // An empty list holds the new row's place, keeping tokens in step with page until the second
    // scan.
    e.ArrayInsert(e.tokens, below, e.NewArray());
    e.SetX(ScriptValue(0));
    e.SetY(Plus(e.Y(), 1));
    e.Scan();
    e.SelectReset();
}

} // namespace editor
