#include "game/editor/code_source.h"

#include <string>
#include <string_view>

#include "engine/core/argument_readers.h"
#include "engine/core/code/script_helpers.h"
#include "engine/library/array_builtins.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

// The program the game starts with: three pages of lines.
constexpr const char* kPageInitialization[] = {"// Initialization", "print \"Hello world!\";", "", ""};
constexpr const char* kPageUpdating[] = {"// Updating the game", "fn update() {", " ", "}", "", ""};
constexpr const char* kPageDrawing[] = {"// Drawing the game", "fn draw() {", " ", "}", "", ""};

template <size_t N>
ScriptValue NewPage(const ScriptEntry& s, const char* const (&lines)[N]) {
    const ScriptValue page = s.Call(lang::f_newArray, {});
    for (size_t i = 0; i < N; ++i) s.Call(lang::f_array_push, {page, ScriptValue(lines[i])});
    return page;
}

// The text of a string argument as the string built-ins read it (numbers in their text form).
std::string TextArgument(const ScriptValue& value) { return Arg_GetString(&value.Raw(), 0); }

// The text with the first occurrence of `what` (one byte), and only the first, replaced by `with`.
void ReplaceFirst(std::string& text, char what, std::string_view with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, 1, with);
}

// One line made fit for a page: its first tab a space, its first carriage return gone.
std::string NormaliseLine(std::string text) {
    ReplaceFirst(text, '\t', " ");
    ReplaceFirst(text, '\r', "");
    return text;
}

// Element i of an array value, read as compiled code reads it (a bad index or a value that is no
// array raises the runtime's index errors; undefined while errors are suppressed).
ScriptValue Element(ScriptValue& array, int32_t i) {
    const RValue* item = RValue_ArrayIndex(&array.Raw(), i);
    return item ? ScriptValue::Copy(*item) : ScriptValue();
}

void Push(const ScriptEntry& s, const ScriptValue& target, std::string_view text) {
    s.Call(lang::f_array_push, {target, lang::Text(text)});
}

} // namespace

LANG_SCRIPT(twc_GlobalScript_script_code) {
    ScriptEntry s("twc_GlobalScript_script_code", self, other, result, argc, args);
    ResolveBuiltinNames();
    const ScriptValue pages = s.Call(lang::f_newArray, {NewPage(s, kPageInitialization), NewPage(s, kPageUpdating),
                                                       NewPage(s, kPageDrawing)});
    ScriptEntry::SetGlobal(v_gSOURCE_TEXT_ARRAY, pages);
    // One empty token list per page; the editor's creation scans every line into them.
    const ScriptValue tokens =
        s.Call(lang::f_newArray, {s.Call(lang::f_newArray, {s.Call(lang::f_newArray, {})}),
                                  s.Call(lang::f_newArray, {s.Call(lang::f_newArray, {})}),
                                  s.Call(lang::f_newArray, {s.Call(lang::f_newArray, {})})});
    ScriptEntry::SetGlobal(v_gSOURCE_TOKENS_ARRAY, tokens);
    ScriptEntry::SetGlobal(v_gCLIPBOARD, "");
    return s.Return();
}

// Scans every line of every page with the calling editor's scanner (comments kept) into the token
// lists, storing into the per-page arrays so that whoever holds a page's list sees the new scans.
LANG_SCRIPT(twc_Script_PageUpdateTokens) {
    ScriptEntry s("twc_Script_PageUpdateTokens", self, other, result, argc, args);
    const ScriptValue scanner = s.Self(lang::v_scanner);
    const ScriptValue scan = ScriptEntry::Field(scanner, lang::v_Scan);
    ScriptValue text = ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY);
    const int32_t pages = s.Call(lang::f_array_length, {text}).Int();
    for (int32_t p = 0; p < pages; ++p) {
        ScriptValue page = Element(text, p);
        const int32_t lines = s.Call(lang::f_array_length, {page}).Int();
        for (int32_t l = 0; l < lines; ++l) {
            const ScriptValue scanned = s.CallMethod(scanner, scan, {Element(page, l), ScriptValue(1), ScriptValue(l)});
            ScriptValue all = ScriptEntry::Global(v_gSOURCE_TOKENS_ARRAY);
            ScriptValue pageTokens = Element(all, p);
            Array_SetIntrinsic(&pageTokens.Raw(), l, &scanned.Raw());
        }
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_Line) {
    ScriptEntry s("twc_Script_Line", self, other, result, argc, args);
    return s.Return(lang::Text(NormaliseLine(TextArgument(s.Arg(0)))));
}

// Appends the text's lines to the target: each piece before a line feed, normalised as Line does.
// Characters after the last line feed are dropped; a text without one is one line.
LANG_SCRIPT(twc_Script_Pagify) {
    ScriptEntry s("twc_Script_Pagify", self, other, result, argc, args);
    const ScriptValue target = s.Arg(0);
    const std::string text = TextArgument(s.Arg(1));
    size_t start = 0;
    size_t feed = text.find('\n');
    if (feed == std::string::npos) {
        Push(s, target, NormaliseLine(text));
        return s.Return();
    }
    while (feed != std::string::npos) {
        Push(s, target, NormaliseLine(text.substr(start, feed - start)));
        start = feed + 1;
        feed = text.find('\n', start);
    }
    return s.Return();
}

// A new array of the text's lines, split at line feeds, the piece after the last one included. Only
// the first tab and the first carriage return of the whole text are mended.
LANG_SCRIPT(twc_Script_StringArray) {
    ScriptEntry s("twc_Script_StringArray", self, other, result, argc, args);
    std::string text = TextArgument(s.Arg(0));
    ReplaceFirst(text, '\t', " ");
    ReplaceFirst(text, '\r', "");
    const ScriptValue lines = s.Call(lang::f_newArray, {});
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', start)) {
        Push(s, lines, std::string_view(text).substr(start, feed - start));
        start = feed + 1;
    }
    Push(s, lines, std::string_view(text).substr(start));
    return s.Return(lines);
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_source) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_source", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_PageUpdateTokens, twc_Script_PageUpdateTokens);
    lang::DefineGlobalFunction(self, v_Line, twc_Script_Line);
    lang::DefineGlobalFunction(self, v_Pagify, twc_Script_Pagify);
    lang::DefineGlobalFunction(self, v_StringArray, twc_Script_StringArray);
    return s.Return();
}

} // namespace editor
