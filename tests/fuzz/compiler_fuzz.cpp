// Fuzz target for the game language's compiler, which compiles the player's program text.
//
// The game's scripts are started as a game starts them. Each input is scanned (as one text, or line by
// line as the code editor scans a page, by the first byte) and compiled once. Checked: a compile gives
// a function exactly when there were tokens and it reported no error; then every function's code is well
// formed (opcodes 0 to 54 as 64-bit integers, each followed by its operands, jumps patched and landing inside
// the chunk, one line per element). Line by line, the lines are also compiled as the runner compiles
// them (Compiler_CompileLines, with no token records): the same functions, element for element, and the
// same error records.
// What compiles then runs on a new virtual machine for a bounded number of instructions, and when it
// defines update and draw one step of each follows: every run ends with 0 or -2 and leaves no frame and
// an empty stack.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "engine/core/script/operator_builtins.h"
#include "game/console/natives.h"
#include "game/game_code.h"
#include "game/lang/vm_common.h"
#include "game/lang/compiler.h"
#include "game/lang/lang_names.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm.h"
#include "tests/fuzz/fuzz_collect.h"
#include "tests/fuzz/fuzz_coverage_pause.h"
#include "tests/fuzz/fuzz_dictionary.h"
#include "tests/fuzz/lang_fuzz_support.h"

namespace {

using namespace lang;
using langfuzz::Call;


void Check(bool condition, const char* what, const std::string& detail) {
    if (condition) return;
    std::fprintf(stderr, "compiler check failed: %s (%s)\n", what, detail.c_str());
    std::abort();
}

ScriptValue New(const NameIdRef& constructor, const ScriptValue& argument = ScriptValue()) {
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue out;
    const ScriptValue id(constructor.id);
    RValue* args[] = {const_cast<RValue*>(&id.Raw()), const_cast<RValue*>(&argument.Raw())};
    Builtin_CallByIndex(global, global, out.Raw(), argument.Kind() == VALUE_UNDEFINED ? 1 : 2, f_new.id, args);
    return out;
}

ScriptValue NewArray() {
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue out;
    Builtin_CallByIndex(global, global, out.Raw(), 0, f_newArray.id, nullptr);
    return out;
}

ScriptValue Scan(const std::string& text, int line) {
    const ScriptValue scanner = New(f_Scanner);
    return Call(scanner.Obj(), ScriptEntry::Field(scanner, v_Scan),
                {ScriptValue(text.c_str()), ScriptValue(1), ScriptValue(line)});
}

ScriptValue Element(const ScriptValue& array, int32_t i) {
    return ScriptValue::Copy(RValue_GetArray(&array.Raw())->items[i]);
}

void CheckFunction(const ScriptValue& function, const std::string& text, int depth) {
    Check(depth < 1000, "function nesting", text);
    const ScriptValue chunk = ScriptEntry::Field(function, v_chunk);
    const ScriptValue code = ScriptEntry::Field(chunk, v_code);
    const ScriptValue lines = ScriptEntry::Field(chunk, v_lines);
    const int32_t n = RValue_GetArray(&code.Raw())->length;
    Check(RValue_GetArray(&lines.Raw())->length == n, "one line per element", text);
    Check(ScriptEntry::Field(chunk, v_count).Real() == n, "count", text);
    for (int32_t i = 0; i < n;) {
        const ScriptValue op = Element(code, i);
        Check(op.Kind() == VALUE_INT64 && op.Raw().i64 >= 0 && op.Raw().i64 < kOpCodeCount, "opcode", text);
        const int64_t opcode = op.Raw().i64;
        Check(opcode != OP_CONSTANT && opcode != OP_POWER, "opcode never emitted", text);
        ++i;
        int operands = OperandCount(opcode);
        if (opcode == OP_CLOSURE) {
            Check(i < n, "closure operand", text);
            const ScriptValue nested = Element(code, i++);
            Check(nested.Kind() == VALUE_OBJECT, "closure function", text);
            CheckFunction(nested, text, depth + 1);
            operands = 2 * ScriptEntry::Field(nested, v_upvalueCount).Int();
        }
        Check(i + operands <= n, "operands inside the chunk", text);
        if (opcode == OP_JUMP || opcode == OP_JUMP_IF_FALSE) {
            const ScriptValue distance = Element(code, i);
            Check(distance.Kind() == VALUE_REAL, "jump patched", text);
            Check(i + 1 + distance.Real() <= n, "jump inside the chunk", text);
        }
        if (opcode == OP_LOOP) Check(i + 1 - Element(code, i).Real() >= 0, "loop inside the chunk", text);
        i += operands;
    }
}

// Runs a compiled program for at most about 100,000 instructions.
void RunOne(const ScriptValue& compiler, const ScriptValue& function, const std::string& text) {
    VirtualMachine vm;
    vm.SetStepLimit(100000);
    vm.Init(ScriptEntry::Field(compiler, v_globals), ScriptEntry::Field(compiler, v_globalNames));
    int64_t result = vm.Execute(function);
    Check(result == kRunOk || result == kRunRuntimeError, "a run ends with 0 or -2", text);
    Check(vm.FrameCount() == 0 && vm.StackTop() == 0, "a run leaves no frame and an empty stack", text);
    if (result != kRunOk) return;
    // A program that defines update and draw: one step of each, as the game runs them.
    const ScriptValue update = ScriptEntry::Field(compiler, v_updateFunction);
    const ScriptValue draw = ScriptEntry::Field(compiler, v_drawFunction);
    if (update.Kind() != VALUE_OBJECT || draw.Kind() != VALUE_OBJECT) return;
    for (const ScriptValue& step : {update, draw}) {
        const ScriptValue closure = New(f_ObjClosure, step);
        vm.Push(closure);
        result = vm.CallValue(closure.Raw(), 0) ? vm.Run() : kRunRuntimeError;
        Check(result == kRunOk || result == kRunRuntimeError, "a step ends with 0 or -2", text);
        Check(vm.FrameCount() == 0 && vm.StackTop() == 0, "a step leaves no frame and an empty stack", text);
        if (result != kRunOk) return;
    }
}

// The same value: kind and exact value, and for functions the same code and lines throughout.
bool Same(const ScriptValue& a, const ScriptValue& b, int depth = 0) {
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind()) {
    case VALUE_REAL: {
        const double x = a.Real(), y = b.Real();
        return x == y || (x != x && y != y);
    }
    case VALUE_INT64:
        return a.Raw().i64 == b.Raw().i64;
    case VALUE_STRING:
        return std::string(a.Text() ? a.Text() : "") == (b.Text() ? b.Text() : "");
    case VALUE_UNDEFINED:
        return true;
    case VALUE_OBJECT: {
        if (depth > 1000) return false;
        for (const NameIdRef* field : {&v_name, &v_arity, &v_upvalueCount})
            if (!Same(ScriptEntry::Field(a, *field), ScriptEntry::Field(b, *field), depth + 1)) return false;
        const ScriptValue ca = ScriptEntry::Field(a, v_chunk), cb = ScriptEntry::Field(b, v_chunk);
        for (const NameIdRef* field : {&v_code, &v_lines}) {
            const ScriptValue x = ScriptEntry::Field(ca, *field), y = ScriptEntry::Field(cb, *field);
            const int32_t n = RValue_GetArray(&x.Raw())->length;
            if (RValue_GetArray(&y.Raw())->length != n) return false;
            for (int32_t i = 0; i < n; ++i)
                if (!Same(Element(x, i), Element(y, i), depth + 1)) return false;
        }
        return true;
    }
    default:
        return false;
    }
}

std::vector<std::string> ErrorMessages() {
    std::vector<std::string> out;
    const ScriptValue errors = ScriptEntry::Global(v_CODE_ERROR_ARRAY_LIST);
    for (int32_t i = 0; i < RValue_GetArray(&errors.Raw())->length; ++i) {
        const ScriptValue record = Element(errors, i);
        std::string line = ScriptEntry::Field(record, v_message).Text();
        for (const NameIdRef* field : {&v_line, &v_column, &v_width}) {
            const ScriptValue v = ScriptEntry::Field(record, *field);
            line += " " + std::to_string(v.Kind()) + ":" + std::to_string(v.Kind() == VALUE_UNDEFINED ? 0 : v.Real());
        }
        out.push_back(line);
    }
    return out;
}

// Scans the text (line by line as the code editor scans a page, or as one text) and compiles its
// tokens once; line by line, the lines are compiled once more as the runner compiles them, which must
// give the same functions and reports. What compiles runs.
void CompileOne(const std::string& text, bool byLines) {
    PLObjectBase* global = Variable_GetGlobalObject();
    Call(global, ScriptEntry::Global(v_EmptyErrors), {});
    ScriptValue tokens;
    bool anyToken = false;
    std::vector<std::string> lineTexts;
    if (byLines) {
        tokens = NewArray();
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lineTexts.push_back(text.substr(start, end - start));
            const ScriptValue line = Scan(lineTexts.back(), static_cast<int>(lineTexts.size()) - 1);
            anyToken = anyToken || RValue_GetArray(&line.Raw())->length > 0;
            Array_SetValue(&tokens.Raw(), &line.Raw(), global, static_cast<int32_t>(lineTexts.size()) - 1);
            start = end + 1;
        }
    } else {
        tokens = Scan(text, 0);
        anyToken = RValue_GetArray(&tokens.Raw())->length > 0;
    }

    const ScriptValue compiler = New(f_Compiler);
    const ScriptValue result = Call(compiler.Obj(), ScriptEntry::Field(compiler, v_Compile), {tokens});
    const std::vector<std::string> reported = ErrorMessages();
    bool compilerError = false;
    for (const std::string& message : reported)
        compilerError = compilerError || message.find("Error at Compiler") != std::string::npos;
    // No tokens at all: nothing compiles and nothing is reported.
    Check((result.Kind() == VALUE_OBJECT) == (anyToken && !compilerError), "a function exactly without errors",
          text);
    if (result.Kind() == VALUE_OBJECT) CheckFunction(result, text, 0);

    if (byLines) {
        Call(global, ScriptEntry::Global(v_EmptyErrors), {});
        const HeldValues held({&tokens, &compiler, &result});
        const ScriptValue linesCompiler = New(f_Compiler);
        const ScriptValue fromLines = Compiler_CompileLines(linesCompiler, lineTexts);
        Check(Same(fromLines, result), "compiling the lines gives the functions the token records give", text);
        Check(ErrorMessages() == reported, "compiling the lines reports what the token records report", text);
    }
    if (result.Kind() == VALUE_OBJECT) {
        const HeldValues held({&tokens, &compiler, &result});
        RunOne(compiler, result, text);
    }
}

// The dictionary: the language's keywords, the natives' names and the operators and punctuation the
// scanner knows.
void FillDictionary(fuzzdict::Dictionary& dictionary) {
    for (int i = 0; i < KeywordCount(); ++i) dictionary.Add(Keywords()[i].word);
    for (int i = 0; i < console::kNativeCount; ++i) dictionary.Add(console::Natives()[i].name);
    for (const char* punctuation :
         {"(", ")", "[", "]", "{", "}", ",", ".", ":", ";", "?", "!", "!=", "%", "%=", "+", "+=", "++", "-", "-=",
          "--", "*", "*=", "/", "/=", "=", "==", ">", ">=", "<", "<=", "&&", "&=", "||", "|=", "^^", "^=", "~", "~=",
          "<<", "<<=", ">>", ">>=", "&", "|", "^", "//", "\"", "'", "0x", "1e3", ".5", "\n", "function update() {",
          "function draw() {", "class ", " < ", "super.", "this.", "init(", "return;"})
        dictionary.Add(punctuation);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdict::WriteIfAsked(FillDictionary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (langfuzz::StartGame(), FuzzCollect_AgeEverything(), true);
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size); // a string value ends at a zero byte
    CompileOne(text.c_str(), size > 0 && (data[0] & 1));
    // The error list and the console log (which the compile's reports reach too) as they started, so
    // that nothing of the input's outlives the collection. This reset counts no coverage.
    FuzzCoveragePause uncounted;
    PLObjectBase* global = Variable_GetGlobalObject();
    langfuzz::Call(global, ScriptEntry::Global(v_EmptyErrors), {});
    {
        ScriptValue console = NewArray();
        const ScriptValue empty("");
        Array_SetValue(&console.Raw(), &empty.Raw(), global, 0);
        ScriptEntry::SetGlobal(v_gCONSOLE_PRINTS, console);
    }
    FuzzCollect_AfterAging();
    return 0;
}
