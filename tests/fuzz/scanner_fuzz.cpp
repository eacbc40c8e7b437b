// Fuzz target for the game language's scanner, which reads the player's program text.
//
// The game's language scripts are started as a game starts them (game data built for the compiled
// game, initialisers run). Each input is scanned as one source text, with comments kept when its first
// byte is odd, and the result is checked: the token count matches the array, every token has a
// non-empty lexeme, a type the scanner makes, a width that follows from its lexeme and a position on
// a line the text has; the scanner's character table agrees with the string built-ins' count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/library/math_builtins.h"
#include "engine/base/utf8.h"
#include "engine/library/variable_builtins.h"
#include "engine/core/script/operator_builtins.h"
#include "game/game_code.h"
#include "game/lang/lang_names.h"
#include "game/lang/scan_text.h"
#include "tests/fuzz/lang_fuzz_support.h"

namespace {

using namespace lang;
using langfuzz::Call;


void Check(bool condition, const char* what, const std::string& detail) {
    if (condition) return;
    std::fprintf(stderr, "scanner check failed: %s (%s)\n", what, detail.c_str());
    std::abort();
}

void ScanOne(const std::string& text, bool comments) {
    PLObjectBase* global = Variable_GetGlobalObject();
    Call(global, ScriptEntry::Global(v_EmptyErrors), {});

    ScriptValue scanner;
    {
        const ScriptValue id(f_Scanner.id);
        RValue* args[] = {const_cast<RValue*>(&id.Raw())};
        Builtin_CallByIndex(global, global, scanner.Raw(), 1, f_new.id, args);
    }
    const ScriptValue tokens = Call(scanner.Obj(), ScriptEntry::Field(scanner, v_Scan),
                                    {ScriptValue(text.c_str()), ScriptValue(comments ? 1 : 0), ScriptValue(0)});

    ScanText table;
    table.Assign(text.c_str());
    Check(table.Length() == Utf8_Length(text.c_str()), "length", text);

    int64_t lines = 1;
    for (char c : text) lines += c == '\n';

    const RefDynamicArrayOfRValue* array = RValue_GetArray(&tokens.Raw());
    Check(array != nullptr, "token array", text);
    Check(ScriptEntry::Field(scanner, v_count).Real() == array->length, "count", text);
    for (int32_t i = 0; i < array->length; ++i) {
        const ScriptValue token = ScriptValue::Copy(array->items[i]);
        const ScriptValue type = ScriptEntry::Field(token, v_type);
        const ScriptValue lexeme = ScriptEntry::Field(token, v_lexeme);
        Check(type.Kind() == VALUE_INT64, "type kind", text);
        const int64_t t = type.Raw().i64;
        Check(t >= 0 && t <= 79 && t != 47 && t != 63 && t != 67 && (t < 74 || t > 77), "type", text);
        Check(t != 79 || comments, "comment kept", text);
        Check(lexeme.Text() && *lexeme.Text(), "lexeme", text);
        const int64_t length = Utf8_Length(lexeme.Text());
        const double width = ScriptEntry::Field(token, v_width).Real();
        Check(width == ((t == 49 || t == 79) ? length - 1 : length), "width", text);
        const double line = ScriptEntry::Field(token, v_line).Real();
        const double column = ScriptEntry::Field(token, v_column).Real();
        Check(line >= 1 && line <= lines && column >= 1, "position", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (langfuzz::StartGame(), true);
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size); // a string value ends at a zero byte
    ScanOne(text.c_str(), size > 0 && (data[0] & 1));
    // Tokens made from the input are freed by the collector: collecting after every input keeps
    // allocations and frees balanced, so that the fuzzer's per-input leak check sees real leaks only.
    GC_CollectAll();
    return 0;
}
