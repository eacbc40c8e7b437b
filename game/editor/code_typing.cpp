/*
 * Turns a typed character into an edit of the caret's row and keeps that row's tokens in step with
 * its text. The write handler changes the text and then calls the scan handler, which replaces one
 * entry of the token array. The syntax handler counts steps and compiles the whole token array
 * when the count reaches the wait. The handlers share the editor instance's fields. syntaxCheck
 * links them: a scan sets it to zero and so puts the next compile off.
 */
#include "game/editor/code_typing.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "engine/library/array_builtins.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

// Keys read live (virtual-key codes), and the any-key code of the key tests.
constexpr int kKeyLeftControl = 162, kKeyRightControl = 163, kKeyRightAlt = 165;
constexpr int kAnyKey = 1;
// The character codes that typing takes, from the first up to but not including the limit.
constexpr double kFirstTypedCode = 32, kTypedCodeLimit = 128;

using lang::Builtin;

bool KeyDirect(const ScriptEntry& s, const char* script, int key) {
    return lang::Truth(Builtin(s, script, lang::b_keyboard_check_direct, {key}));
}

// The built-in variable keyboard_lastchar's index; -1 (with the error raised) when it is not there.
int32_t LastCharIndex(const char* script) { return lang::BuiltinVariableId(script, lang::bv_keyboard_lastchar); }

ScriptValue LastChar(PLObjectBase* self, int32_t index) {
    ScriptValue out;
    Variable_BuiltIn_Get(self, index, kNoIndex, &out.Raw());
    return out;
}

void SetLastChar(PLObjectBase* self, int32_t index, const ScriptValue& value) {
    Variable_BuiltIn_Set(self, index, kNoIndex, &value.Raw());
}

// Calls a method of a record the editor holds (cursor, scanner, compiler) with the record as self.
ScriptValue CallRecord(const ScriptEntry& s, const ScriptValue& record, const NameIdRef& method,
                       std::initializer_list<ScriptValue> args) {
    return s.CallMethod(record, ScriptEntry::Field(record, method), args);
}

// The element write of compiled code: in place, into the array the value holds.
void SetElement(const ScriptValue& array, const ScriptValue& index, const ScriptValue& value) {
    Array_SetIntrinsic(const_cast<RValue*>(&array.Raw()), index.Int(), &value.Raw());
}

// The element's address is dereferenced without a test, so the index must lie within the array.
ScriptValue Element(const ScriptValue& array, const ScriptValue& index) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), index.Int()));
}

} // namespace

LANG_SCRIPT(twc_Script_editor_code_write) {
    static const char* const kName = "twc_Script_editor_code_write";
    ScriptEntry s(kName, self, other, result, argc, args);
    // The typer paces a held key: a step without press takes no character. Leaving here does not
    // clear keyboard_lastchar, so a waiting character can still be taken on a later step.
    if (!lang::Truth(ScriptEntry::Field(s.Self(v_typer), v_press))) return s.Return();
    // Control with right Alt (AltGr) types: only Control alone holds typing back.
    const bool control = (KeyDirect(s, kName, kKeyLeftControl) || KeyDirect(s, kName, kKeyRightControl)) &&
                         !KeyDirect(s, kName, kKeyRightAlt);
    if (control) return s.Return();
    const int32_t lastChar = LastCharIndex(kName);
    // LastCharIndex has already raised the error, so the script leaves before it touches the page.
    if (lastChar < 0) return s.Return();
    const ScriptValue typed = LastChar(self, lastChar);
    // The empty string is the mark left by the clearing at the end of this script: the last
    // character has been dealt with and no new one has come.
    if (lang::Equal(typed, ScriptValue(""))) return s.Return();
    const double code = Builtin(s, kName, lang::b_ord, {typed}).Real();
    // Code 65 ("A") is typed. Codes 13 and 233 fall outside the range, yet still reach the
    // clearing below.
    if (code >= kFirstTypedCode && code < kTypedCodeLimit) {
        const ScriptValue page = s.Self(v_page);
        const ScriptValue cursor = s.Self(v_cursor);
        const ScriptValue row = ScriptEntry::Field(cursor, v_y);
        const ScriptValue column = ScriptEntry::Field(cursor, v_x);
        // string_insert counts positions from 1 and the caret counts columns from 0, hence the +
        // 1. With the caret at column 2 of "abcd", typing "X" inserts at position 3 and gives
        // "abXcd".
        SetElement(page, row,
                   Builtin(s, kName, lang::b_string_insert, {typed, Element(page, row), lang::Add(column, 1)}));
        // The row is already longer here, so a caret that stood at its end can move one further
        // before the scan clamps it against the page.
        ScriptEntry::SetField(cursor, v_x, lang::Add(column, 1));
        lang::CallScript(twc_Script_editor_code_scan, s, {});
        // Comes last so that the selection closes on the caret's final place, after both the move
        // and the clamp.
        CallRecord(s, cursor, v_SelectReset, {});
    }
    // Without this the same character would be inserted again on the next step on which press is
    // set.
    SetLastChar(self, lastChar, ScriptValue(""));
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_scan) {
    ScriptEntry s("twc_Script_editor_code_scan", self, other, result, argc, args);
    lang::CallScript(lang::twc_Script_EmptyErrors, s, {});
    const ScriptValue page = s.Self(v_page);
    const ScriptValue cursor = s.Self(v_cursor);
    CallRecord(s, cursor, v_Clamp, {page});
    // Read only after the clamp, which may move the caret; the row indexes both page and tokens
    // below.
    const ScriptValue row = ScriptEntry::Field(cursor, v_y);
    const ScriptValue rowTokens = CallRecord(s, s.Self(lang::v_scanner), lang::v_Scan, {Element(page, row), 1, row});
    // Entry n of tokens belongs to row n of page, so both arrays take the same index.
    SetElement(s.Self(lang::v_tokens), row, rowTokens);
    s.SetSelf(v_syntaxCheck, 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_syntax) {
    static const char* const kName = "twc_Script_editor_code_syntax";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Counting comes before the key test, so a key press ends with the zero set by the scan and
    // not with one. With a wait of 60, the 60th step after that scan is the one that compiles.
    s.SetSelf(v_syntaxCheck, lang::Add(s.Self(v_syntaxCheck), 1));
    if (lang::Truth(Builtin(s, kName, lang::b_keyboard_check_pressed, {kAnyKey})))
        lang::CallScript(twc_Script_editor_code_scan, s, {});
    // Testing for equality, not for "at least", gives one compile per count, because the next step
    // is already past the wait. If a key is held on that very step the compile is passed over
    // until a scan starts the count again.
    if (lang::Equal(s.Self(v_syntaxCheck), s.Self(v_syntaxCheckWait)) &&
        !lang::Truth(Builtin(s, kName, lang::b_keyboard_check, {kAnyKey}))) {
        const ScriptValue compiler = s.Self(lang::v_compiler);
        CallRecord(s, compiler, lang::v_Compile, {s.Self(lang::v_tokens)});
        CallRecord(s, compiler, lang::v_Clear, {});
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_other) {
    ScriptEntry s("twc_Script_editor_code_other", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
