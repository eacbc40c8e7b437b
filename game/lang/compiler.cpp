/*
 * Turns tokens, or source lines, into one top-level function and keeps the compiler struct's
 * fields in step with it. Compile flattens its nested arrays into a TokenList, while
 * Compiler_CompileLines scans lines straight into one; both then hand it to CompileTokens. That
 * step rebuilds the global tables, lets defineNatives fill them, runs compiler::Core over the
 * tokens and writes the newly met global names back. The order matters, because the slot numbers
 * emitted into the code are indexes into those tables.
 */
#include "game/lang/compiler.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "game/lang/compiler_core.h"
#include "game/lang/lang_names.h"
#include "game/lang/scanner.h"
#include "game/lang/script_support.h"
#include "game/lang/token_types.h"

namespace lang {

namespace {

bool IsStruct(const RValue& v) {
    return v.Kind() == VALUE_OBJECT && v.obj && v.obj->objectType == OBJECT_TYPE_PLAIN;
}

// A lexeme that is no string goes through the string built-in first, and one without text is
// stored as the empty string, so the list is not handed a null pointer.
void ReadToken(const ScriptEntry& s, PLObjectBase* record, compiler::TokenList* tokens) {
    const int64_t type = compiler::TokenTypeOf(ScriptEntry::Get(record, v_type.id));
    const ScriptValue lexeme = ScriptEntry::Get(record, v_lexeme.id);
    const ScriptValue text = lexeme.Kind() == VALUE_STRING ? lexeme : s.Call(f_string, {lexeme});
    tokens->Add(type, text.Text() ? text.Text() : "", ScriptEntry::Get(record, v_line.id),
                ScriptEntry::Get(record, v_column.id));
}

// The token list flattened depth first (an array met again below itself is passed over). Returns the
// number of elements of the flat list; `tokens` receives the structs among them.
size_t Flatten(const ScriptEntry& s, const ScriptValue& list, compiler::TokenList* tokens) {
    // One open array and the index of its next element. Keeping these in a vector instead of
    // recursing means that deep nesting costs heap, not call stack.
    struct Walk {
        RefDynamicArrayOfRValue* array;
        int32_t next;
    };
    size_t elements = 0;
    std::vector<Walk> path{{RValue_GetArray(&list.Raw()), 0}};
    while (!path.empty()) {
        Walk& w = path.back();
        if (w.next >= w.array->length) {
            path.pop_back();
            continue;
        }
        // The index moves on before anything is pushed: push_back below may relocate the Walk that
        // w refers to, and the outer array must resume after this element.
        const RValue& item = w.array->items[w.next++];
        if (RefDynamicArrayOfRValue* inner = RValue_GetArray(&item)) {
            // Compared with the open arrays alone, so an array listed twice side by side is read
            // twice: [a, a] with a holding one token gives two tokens.
            bool onPath = false;
            for (const Walk& p : path)
                onPath = onPath || p.array == inner;
            if (!onPath) path.push_back({inner, 0});
            continue;
        }
        // Elements that are no structs count too: [5] gives 1 element and no tokens, so Compile
        // still goes ahead, with just the end token to compile.
        ++elements;
        if (IsStruct(item)) ReadToken(s, item.obj, tokens);
    }
    return elements;
}

void CompilerStatics(PLObjectBase* statics) {
    SetMethod(statics, v_Compile, twc_Script_Compiler_Compile);
    SetMethod(statics, v_Clear, twc_Script_Compiler_Clear);
}

ScriptValue NewStruct() {
    ScriptValue out;
    RValue_NewStruct(&out.Raw());
    return out;
}

} // namespace

LANG_SCRIPT(twc_Script_Compiler) {
    ScriptEntry s("twc_Script_Compiler", self, other, result, argc, args);
    EnsureStatics(self, CompilerStatics);
    s.SetSelf(v_globals, ScriptValue());
    s.SetSelf(v_globalNames, ScriptValue());
    s.SetSelf(v_globalTable, ScriptValue());
    s.SetSelf(v_updateFunction, ScriptValue());
    s.SetSelf(v_drawFunction, ScriptValue());
    return s.Return();
}

namespace {

// Compile's work once the token list is flat and known to hold something: `s` runs with the compiler as
// self, `tokens` are the flat list's token records.
ScriptValue CompileTokens(const ScriptEntry& s, compiler::TokenList tokens, ErrorBatch& errors) {
    PLObjectBase* self = s.SelfObject();
    // The end of the tokens stands on the line of the last token.
    const ScriptValue endLine = tokens.empty() ? ScriptValue(1) : tokens.Line(tokens.back());
    // Core::Advance stays on the last token once it gets there, so the list has to end with this
    // one.
    tokens.Add(TOKEN_EOF, "End of File", endLine, ScriptValue(1));

    // The global tables start with the natives.
    ScriptValue globals = s.Call(f_newArray, {});
    ScriptValue names = s.Call(f_newArray, {});
    const ScriptValue table = NewStruct();
    // The fields must be in place before defineNatives runs, since it works with this compiler as
    // self. They are read back afterwards, so the arrays used below are the ones it left there.
    s.SetSelf(v_globals, globals);
    s.SetSelf(v_globalNames, names);
    s.SetSelf(v_globalTable, table);
    s.Call(f_defineNatives, {});
    globals = s.Self(v_globals);
    names = s.Self(v_globalNames);
    compiler::Globals tables;
    // A name's position in globalNames is its slot; if a name occurs twice, the later index wins.
    if (const RefDynamicArrayOfRValue* a = RValue_GetArray(&names.Raw())) {
        for (int32_t i = 0; i < a->length; ++i) {
            const ScriptValue name = ScriptValue::Copy(a->items[i]);
            tables.names.push_back(name.Text() ? name.Text() : "");
            tables.slots[tables.names.back()] = i;
        }
    }
    // Names from this index on are the program's own: with 39 natives, the first of them has slot
    // 39.
    tables.fromNatives = tables.names.size();

    compiler::Core core(s, std::move(tokens), tables, errors);
    const ScriptValue function = core.CompileProgram();

    // The program's own globals follow the natives.
    for (size_t i = tables.fromNatives; i < tables.names.size(); ++i) {
        // This runs after a failed compile as well. The code addresses a global by i, so the
        // undefined starting value, the name and the table entry must agree on that index.
        const ScriptValue nil;
        const ScriptValue name = Text(tables.names[i]);
        Array_SetValue(&globals.Raw(), &nil.Raw(), self, static_cast<int32_t>(i));
        Array_SetValue(&names.Raw(), &name.Raw(), self, static_cast<int32_t>(i));
        s.Call(f_variable_struct_set, {s.Self(v_globalTable), name, ScriptValue(static_cast<double>(i))});
    }
    if (core.UpdateFunction().Kind() != VALUE_UNDEFINED) s.SetSelf(v_updateFunction, core.UpdateFunction());
    if (core.DrawFunction().Kind() != VALUE_UNDEFINED) s.SetSelf(v_drawFunction, core.DrawFunction());
    return function;
}

} // namespace

LANG_SCRIPT(twc_Script_Compiler_Compile) {
    ScriptEntry s("twc_Script_Compiler_Compile", self, other, result, argc, args);
    const ScriptValue list = s.Arg(0);
    // Both early returns come before CompileTokens, so an unusable or empty argument leaves the
    // fields of the last compile untouched.
    if (!RValue_GetArray(&list.Raw())) return s.Return(ScriptValue());
    compiler::TokenList tokens;
    if (Flatten(s, list, &tokens) == 0) return s.Return(ScriptValue());
    ErrorBatch errors(s);
    const ScriptValue function = CompileTokens(s, std::move(tokens), errors);
    errors.Finish();
    return s.Return(function);
}

LANG_SCRIPT(twc_Script_Compiler_Clear) {
    ScriptEntry s("twc_Script_Compiler_Clear", self, other, result, argc, args);
    s.SetSelf(v_globals, ScriptValue());
    s.SetSelf(v_globalNames, ScriptValue());
    s.SetSelf(v_globalTable, ScriptValue());
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_compiler) {
    ScriptEntry s("twc_GlobalScript_script_vm_compiler", self, other, result, argc, args);
    SetMethod(self, v_Compiler, twc_Script_Compiler);
    return s.Return();
}

void Compiler_SetCodeLimitForTests(size_t limit) { compiler::SetCodeLimit(limit); }

ScriptValue Compiler_CompileLines(const ScriptValue& compiler, const std::vector<std::string>& lines) {
    RValue result = RValue_MakeUndefined();
    ScriptValue function;
    {
        // The entry is given a reference to result, so this block ends it before result is freed;
        // function is declared outside to outlive it.
        ScriptEntry s("twc_Script_Compiler_Compile", compiler.Obj(), compiler.Obj(), result);
        compiler::TokenList tokens;
        ErrorBatch errors(s);
        for (size_t l = 0; l < lines.size(); ++l)
            Scanner_ScanForCompiler(s, lines[l].c_str(), true, static_cast<double>(l), &tokens, &errors);
        // Lines that give no tokens leave the compiler's fields alone and the result undefined,
        // but errors from scanning still reach Finish.
        if (!tokens.empty()) function = CompileTokens(s, std::move(tokens), errors);
        errors.Finish();
    }
    RValue_FreeToUndefined(&result);
    return function;
}

} // namespace lang
