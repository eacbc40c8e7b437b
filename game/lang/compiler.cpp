#include "game/lang/compiler.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "game/lang/compiler_core.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/lang/token_types.h"

namespace lang {

namespace {

using compiler::Token;

bool IsStruct(const RValue& v) {
    return v.Kind() == VALUE_OBJECT && v.obj && v.obj->objectType == OBJECT_TYPE_PLAIN;
}

bool IsNumber(const ScriptValue& v) {
    const uint32_t kind = v.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

Token ReadToken(const ScriptEntry& s, PLObjectBase* record) {
    Token t;
    const ScriptValue type = ScriptEntry::Get(record, v_type.id);
    if (IsNumber(type)) {
        const double number = type.Real();
        const double whole = std::round(number);
        if (std::fabs(number - whole) < 0.00001 && std::fabs(whole) < 1e15)
            t.type = static_cast<int64_t>(whole);
    }
    const ScriptValue lexeme = ScriptEntry::Get(record, v_lexeme.id);
    const ScriptValue text = lexeme.Kind() == VALUE_STRING ? lexeme : s.Call(f_string, {lexeme});
    t.lexeme = text.Text() ? text.Text() : "";
    t.line = ScriptEntry::Get(record, v_line.id);
    t.column = ScriptEntry::Get(record, v_column.id);
    t.lineNumber = IsNumber(t.line) ? t.line.Real() : 0;
    return t;
}

// The token list flattened depth first (an array met again below itself is passed over). Returns the
// number of elements of the flat list; `tokens` receives the structs among them.
size_t Flatten(const ScriptEntry& s, const ScriptValue& list, std::vector<Token>* tokens) {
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
        const RValue& item = w.array->items[w.next++];
        if (RefDynamicArrayOfRValue* inner = RValue_GetArray(&item)) {
            bool onPath = false;
            for (const Walk& p : path)
                onPath = onPath || p.array == inner;
            if (!onPath) path.push_back({inner, 0});
            continue;
        }
        ++elements;
        if (IsStruct(item)) tokens->push_back(ReadToken(s, item.obj));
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

LANG_SCRIPT(twc_Script_Compiler_Compile) {
    ScriptEntry s("twc_Script_Compiler_Compile", self, other, result, argc, args);
    const ScriptValue list = s.Arg(0);
    if (!RValue_GetArray(&list.Raw())) return s.Return(ScriptValue());
    std::vector<Token> tokens;
    if (Flatten(s, list, &tokens) == 0) return s.Return(ScriptValue());

    // The end of the tokens stands on the line of the last token.
    Token end;
    end.type = TOKEN_EOF;
    end.lexeme = "End of File";
    end.line = tokens.empty() ? ScriptValue(1) : tokens.back().line;
    end.lineNumber = tokens.empty() ? 1 : tokens.back().lineNumber;
    end.column = ScriptValue(1);
    tokens.push_back(std::move(end));

    // The global tables start with the natives.
    ScriptValue globals = s.Call(f_newArray, {});
    ScriptValue names = s.Call(f_newArray, {});
    const ScriptValue table = NewStruct();
    s.SetSelf(v_globals, globals);
    s.SetSelf(v_globalNames, names);
    s.SetSelf(v_globalTable, table);
    s.Call(f_defineNatives, {});
    globals = s.Self(v_globals);
    names = s.Self(v_globalNames);
    compiler::Globals tables;
    if (const RefDynamicArrayOfRValue* a = RValue_GetArray(&names.Raw())) {
        for (int32_t i = 0; i < a->length; ++i) {
            const ScriptValue name = ScriptValue::Copy(a->items[i]);
            tables.names.push_back(name.Text() ? name.Text() : "");
            tables.slots[tables.names.back()] = i;
        }
    }
    tables.fromNatives = tables.names.size();

    compiler::Core core(s, std::move(tokens), tables);
    const ScriptValue function = core.CompileProgram();

    // The program's own globals follow the natives.
    for (size_t i = tables.fromNatives; i < tables.names.size(); ++i) {
        const ScriptValue nil;
        const ScriptValue name = Text(tables.names[i]);
        Array_SetValue(&globals.Raw(), &nil.Raw(), self, static_cast<int32_t>(i));
        Array_SetValue(&names.Raw(), &name.Raw(), self, static_cast<int32_t>(i));
        s.Call(f_variable_struct_set, {s.Self(v_globalTable), name, ScriptValue(static_cast<double>(i))});
    }
    if (core.UpdateFunction().Kind() != VALUE_UNDEFINED) s.SetSelf(v_updateFunction, core.UpdateFunction());
    if (core.DrawFunction().Kind() != VALUE_UNDEFINED) s.SetSelf(v_drawFunction, core.DrawFunction());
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

} // namespace lang
