/*
 * Supplies the language's shared globals: a keyword table kept as a C++ array and mirrored into a
 * script struct, and script functions for copying structs and printing values. The initialiser
 * must run before scripts can reach any of them by global name. Printed text takes one path:
 * printObject picks a form by type, function-like objects pass through printFunction, and the
 * resulting pieces go to printMessage, which joins them and hands one line to the console.
 */
#include "game/lang/vm_common.h"

#include <iterator>

#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"
#include "game/lang/token_types.h"

namespace lang {

namespace {

// Both the accessors and the initialiser read these rows, so a new word needs only a row here.
// Keep words unique: the rows are set into a struct one after another, so a repeated word would
// keep only its last type. Spellings that share a type, such as fn and func, can't be told apart
// by type afterwards.
const Keyword kKeywords[] = {
    {"and", TOKEN_AND},         {"else", TOKEN_ELSE},      {"false", TOKEN_FALSE},     {"fn", TOKEN_FUNCTION},
    {"fun", TOKEN_FUNCTION},    {"func", TOKEN_FUNCTION},  {"function", TOKEN_FUNCTION}, {"if", TOKEN_IF},
    {"nil", TOKEN_NIL},         {"null", TOKEN_NIL},       {"undefined", TOKEN_NIL},   {"or", TOKEN_OR},
    {"print", TOKEN_PRINT},     {"return", TOKEN_RETURN},  {"super", TOKEN_SUPER},     {"this", TOKEN_THIS},
    {"self", TOKEN_THIS},       {"true", TOKEN_TRUE},      {"var", TOKEN_VAR},         {"while", TOKEN_WHILE},
    {"mod", TOKEN_PERCENT},     {"div", TOKEN_DIV},        {"break", TOKEN_BREAK},     {"continue", TOKEN_CONTINUE},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},      {"default", TOKEN_DEFAULT}, {"class", TOKEN_CLASS},
    {"for", TOKEN_FOR},
};

// Calls printMessage with the pieces, as the printing functions do.
void Print(const ScriptEntry& s, std::initializer_list<ScriptValue> pieces) {
    CallScript(twc_Script_printMessage, s, pieces);
}

} // namespace

// The rows have no end marker, so a walk over them must be bounded by KeywordCount.
const Keyword* Keywords() { return kKeywords; }
int KeywordCount() { return static_cast<int>(std::size(kKeywords)); }

LANG_SCRIPT(twc_Script_structCopy) {
    ScriptEntry s("twc_Script_structCopy", self, other, result, argc, args);
    const ScriptValue source = s.Arg(0), target = s.Arg(1);
    const ScriptValue names = s.Call(f_variable_struct_get_names, {source});
    // Names and count are both taken before the first write, so the loop's bounds stay fixed even
    // when source and target are the same struct. Variables found only in target are left alone.
    const ScriptValue count = s.Call(f_variable_struct_names_count, {source});
    for (int32_t i = 0; Less(ScriptValue(i), count); ++i) {
        const ScriptValue name = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&names.Raw()), i));
        s.Call(f_variable_struct_set, {target, name, s.Call(f_variable_struct_get, {source, name})});
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_printMessage) {
    ScriptEntry s("twc_Script_printMessage", self, other, result, argc, args);
    ScriptValue line("");
    for (int i = 0; i < argc; ++i) {
        const ScriptValue piece = s.Arg(i);
        // The space follows each piece, the last one included: "a" and "b" give "a b ", and a call
        // without pieces prints an empty line.
        line = Add(Add(line, PrintTextOf(piece.Raw())), ScriptValue(" "));
    }
    CallScript(twc_Script_console_print, s, {line});
    return s.Return();
}

LANG_SCRIPT(twc_Script_printFunction) {
    ScriptEntry s("twc_Script_printFunction", self, other, result, argc, args);
    const ScriptValue name = ScriptEntry::Field(s.Arg(0), v_name);
    if (Equal(name, ScriptValue()))
        Print(s, {ScriptValue("<script>")});
    else
        Print(s, {ScriptValue("<fn"), name, ScriptValue(">")});
    return s.Return();
}

LANG_SCRIPT(twc_Script_printObject) {
    ScriptEntry s("twc_Script_printObject", self, other, result, argc, args);
    const ScriptValue object = s.Arg(0);
    const ScriptValue type = ScriptEntry::Field(object, v_type);
    auto is = [&type](int kind) { return Equal(type, ScriptValue(kind)); };
    if (is(0)) {
        // Two steps lead from a bound method to its function, through the closure in methodi and
        // then that closure's funktion. The receiver is not printed, so the output matches that of
        // the bare closure.
        const ScriptValue closure = ScriptEntry::Field(object, v_methodi);
        CallScript(twc_Script_printFunction, s, {ScriptEntry::Field(closure, v_funktion)});
    } else if (is(1)) {
        Print(s, {ScriptValue("<class"), ScriptEntry::Field(object, v_name), ScriptValue(">")});
    } else if (is(2)) {
        CallScript(twc_Script_printFunction, s, {ScriptEntry::Field(object, v_funktion)});
    } else if (is(3)) {
        CallScript(twc_Script_printFunction, s, {object});
    } else if (is(4)) {
        const ScriptValue klass = ScriptEntry::Field(object, v_klass);
        Print(s, {ScriptValue("<instance"), ScriptEntry::Field(klass, v_name), ScriptValue(">")});
    } else if (is(5)) {
        Print(s, {ScriptValue("<native fn>")});
    } else if (is(6)) {
        Print(s, {ScriptValue("<upvalue>")});
    }
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_common) {
    ScriptEntry s("twc_GlobalScript_script_vm_common", self, other, result, argc, args);
    ScriptValue keywords;
    RValue_NewStruct(&keywords.Raw());
    // The global and the local refer to the same struct, so the words set below also appear in the
    // global.
    ScriptEntry::SetGlobal(v_KEYWORDS, keywords);
    for (const Keyword& k : kKeywords) s.Call(f_variable_struct_set, {keywords, ScriptValue(k.word), Int64(k.type)});
    DefineGlobalFunction(self, v_structCopy, twc_Script_structCopy);
    DefineGlobalFunction(self, v_printMessage, twc_Script_printMessage);
    DefineGlobalFunction(self, v_printObject, twc_Script_printObject);
    DefineGlobalFunction(self, v_printFunction, twc_Script_printFunction);
    return s.Return();
}

} // namespace lang
