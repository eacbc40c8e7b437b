#include "game/editor/code_clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/utf8.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/ref_string.h"
#include "game/editor/code_exchange.h"
#include "game/editor/code_hud.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/error_list.h"
#include "game/lang/program_text.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr const char* kScript = "editor_code_move";

ScriptValue Builtin(const CodeEdit& e, const lang::BuiltinRef& builtin, std::initializer_list<ScriptValue> args) {
    return lang::Builtin(e.s, kScript, builtin, args);
}

// os_type is 0 (os_windows): the system clipboard's commands are offered.
bool ExchangeOffered(const CodeEdit& e) {
    const int32_t id = lang::BuiltinVariableId(kScript, lang::bv_os_type);
    if (id < 0) return false;
    ScriptValue os;
    Variable_BuiltIn_Get(e.s.SelfObject(), id, kNoIndex, &os.Raw());
    return lang::Equal(os, ScriptValue(0));
}

// The text of rows `first` to `last` of the page, from column `from` of the first row up to (not
// including) column `to` of the last, the rows joined with line feeds.
ScriptValue RowsText(const CodeEdit& e, int32_t first, const ScriptValue& from, int32_t last, const ScriptValue& to) {
    const ScriptValue firstRow = CodeEdit::At(e.page, ScriptValue(first));
    ScriptValue text = e.StringCopy(firstRow, Plus(from, 1), e.StringLength(firstRow));
    for (int32_t row = first + 1; row < last; ++row)
        text = lang::Add(lang::Add(text, ScriptValue("\n")), CodeEdit::At(e.page, ScriptValue(row)));
    const ScriptValue lastRow = CodeEdit::At(e.page, ScriptValue(last));
    return lang::Add(lang::Add(text, ScriptValue("\n")), e.StringCopy(lastRow, ScriptValue(1), to));
}

// The first line of the program (pages in order, lines in order) that is not well-formed UTF-8, as
// a verdict (no fault when there is none). Only a line made outside the editor's typing could be one.
ExchangeVerdict NotUtf8Line(const CodeEdit& e, const ScriptValue& source) {
    const int32_t pages = RValue_ToInt32(&e.ArrayLength(source).Raw());
    for (int32_t p = 0; p < pages; ++p) {
        const ScriptValue page = CodeEdit::At(source, ScriptValue(p));
        const int32_t lines = RValue_ToInt32(&e.ArrayLength(page).Raw());
        for (int32_t l = 0; l < lines; ++l) {
            const ScriptValue value = CodeEdit::At(page, ScriptValue(l));
            const RValue& line = value.Raw();
            if (line.Kind() != VALUE_STRING || !line.str || !line.str->text) continue;
            if (!Utf8_IsWellFormed(line.str->text, static_cast<size_t>(line.str->length)))
                return {ExchangeFault::kNotUtf8, p, l};
        }
    }
    return {};
}

// The program stays as it is; the error list holds the one record that says why.
void Refuse(const CodeEdit& e, const ExchangeVerdict& verdict) {
    lang::CallScript(lang::twc_Script_EmptyErrors, e.s, {});
    lang::CallScript(lang::twc_Script_Report, e.s,
                     {ScriptValue(0), ScriptValue(-1), ScriptValue("Editor"),
                      lang::Text(Editor_ExchangeMessage(verdict)), ScriptValue()});
}

} // namespace

void ClipboardCopy(const CodeEdit& e) {
    e.ClearTypedCharacter();
    const ScriptValue x = e.X(), y = e.Y(), sx = e.SX(), sy = e.SY();
    if (e.SelectionEmpty()) {
        ScriptEntry::SetGlobal(v_gCLIPBOARD, lang::Add(e.CaretRow(), ScriptValue("\n")));
        return;
    }
    if (lang::Equal(y, sy)) {
        const bool caretFirst = lang::Less(x, sx);
        const ScriptValue& lo = caretFirst ? x : sx;
        const ScriptValue& hi = caretFirst ? sx : x;
        ScriptEntry::SetGlobal(v_gCLIPBOARD, e.StringCopy(e.CaretRow(), Plus(lo, 1), lang::Sub(hi, lo)));
        return;
    }
    // Over several rows: from the upper end to the lower one (the ends ordered by row alone, as the
    // selection is drawn), the rows joined with line feeds. Rows are kept on the page.
    const bool caretBelow = lang::Less(sy, y);
    const ScriptValue& startX = caretBelow ? sx : x;
    const ScriptValue& endX = caretBelow ? x : sx;
    const int32_t lastRow = RValue_ToInt32(&e.PageEnd().Raw()) - 1;
    const auto onPage = [lastRow](const ScriptValue& row) { return std::clamp(row.Int(), 0, std::max(lastRow, 0)); };
    const int32_t startY = onPage(caretBelow ? sy : y);
    const int32_t endY = onPage(caretBelow ? y : sy);
    ScriptEntry::SetGlobal(v_gCLIPBOARD, RowsText(e, startY, startX, endY, endX));
}

void ClipboardPaste(const CodeEdit& e) {
    e.ClearTypedCharacter();
    const ScriptValue pieces = e.StringArray(ScriptEntry::Global(v_gCLIPBOARD));
    const int32_t count = RValue_ToInt32(&e.ArrayLength(pieces).Raw());
    const ScriptValue first = CodeEdit::At(pieces, ScriptValue(0));
    if (count == 1) {
        e.SetCaretRow(e.StringInsert(first, e.CaretRow(), Plus(e.X(), 1)));
        e.SetX(lang::Add(e.X(), e.StringLength(first)));
    } else if (count > 1) {
        const ScriptValue rowMax = e.RowMax();
        const ScriptValue rest = e.StringCopy(e.CaretRow(), Plus(e.X(), 1), rowMax);
        e.SetCaretRow(e.StringDelete(e.CaretRow(), Plus(e.X(), 1), rowMax));
        e.SetCaretRow(e.StringInsert(first, e.CaretRow(), Plus(e.X(), 1)));
        e.Scan();
        for (int32_t i = 1; i < count; ++i) {
            e.SetY(Plus(e.Y(), 1));
            e.ArrayInsert(e.page, e.Y(), e.Line(CodeEdit::At(pieces, ScriptValue(i))));
            e.ArrayInsert(e.tokens, e.Y(), e.NewArray());
            e.Scan();
        }
        e.SetX(Minus(e.RowMax(), 1));
        e.SetCaretRow(lang::Add(e.CaretRow(), rest));
        e.Scan();
    }
    e.Scan();
    e.SelectReset();
}

void SwallowLetter(const CodeEdit& e) { e.ClearTypedCharacter(); }

void ProgramNew(const CodeEdit& e) {
    e.ClearTypedCharacter();
    ScriptEntry::SetGlobal(v_gSOURCE_TEXT_ARRAY, e.NewArray({e.NewArray({ScriptValue("")})}));
    ScriptEntry::SetGlobal(v_gSOURCE_TOKENS_ARRAY, e.NewArray({e.NewArray({e.NewArray()})}));
}

void ProgramExport(const CodeEdit& e) {
    if (!ExchangeOffered(e)) return;
    e.ClearTypedCharacter();
    const ScriptValue source = ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY);
    ExchangeVerdict verdict = NotUtf8Line(e, source);
    ScriptValue text;
    if (verdict.ok()) {
        text = Builtin(e, lang::b_json_stringify, {source});
        const char* written = text.Text();
        if (written && std::strlen(written) > lang::kMaxProgramBytes) verdict.fault = ExchangeFault::kTooLarge;
    }
    if (!verdict.ok()) {
        Refuse(e, verdict);
        return;
    }
    Builtin(e, lang::b_clipboard_set_text, {text});
}

void ProgramImport(const CodeEdit& e) {
    if (!ExchangeOffered(e)) return;
    e.ClearTypedCharacter();
    const ScriptValue clip = Builtin(e, lang::b_clipboard_get_text, {});
    const char* text = clip.Text();
    ProgramPages pages;
    const ExchangeVerdict verdict = Editor_ParseProgram(text ? text : "", &pages);
    if (!verdict.ok()) {
        Refuse(e, verdict);
        return;
    }
    // The new text, and a token list for every line of it (filled by the page switch's rescan).
    const ScriptValue source = e.NewArray();
    const ScriptValue tokens = e.NewArray();
    for (size_t p = 0; p < pages.size(); ++p) {
        const ScriptValue page = e.NewArray();
        const ScriptValue pageTokens = e.NewArray();
        for (size_t l = 0; l < pages[p].size(); ++l) {
            CodeEdit::SetAt(page, ScriptValue(static_cast<double>(l)), lang::Text(pages[p][l]));
            CodeEdit::SetAt(pageTokens, ScriptValue(static_cast<double>(l)), e.NewArray());
        }
        CodeEdit::SetAt(source, ScriptValue(static_cast<double>(p)), page);
        CodeEdit::SetAt(tokens, ScriptValue(static_cast<double>(p)), pageTokens);
    }
    ScriptEntry::SetGlobal(v_gSOURCE_TEXT_ARRAY, source);
    ScriptEntry::SetGlobal(v_gSOURCE_TOKENS_ARRAY, tokens);
    // Directly, as the page switch must run with the editor as self (the global value is bound to the
    // global object).
    lang::CallScript(twc_Script_Tab, e.s, {ScriptValue(0)});
}

} // namespace editor
