/*
 * Takes a run from the command line to an exit status: Main parses the options, reads the file and
 * starts the game, then RunProgram compiles the lines and drives the machine. Results come back
 * through two script globals. The error list is read from the count already reported, so a record
 * is written once, while the console list is replaced before a run and written after it. The
 * helpers that call built-ins need the game started first.
 */
#include "tools/morb_run/runner.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script_array.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "game/game_code.h"
#include "game/game_start.h"
#include "game/lang/compiler.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm.h"
#include "tools/morb_run/program_file.h"

namespace morbrun {

namespace {

using namespace lang;

// Lives as long as the process, because StartGame leaves its address in the engine's console
// pointers.
DummyConsole g_silent;

struct Options {
    std::string path;
    // With 0 the top level runs alone.
    long steps = 0;
    bool errorsJson = false;
};

void Usage(std::FILE* to) {
    std::fputs("usage: morb-run [--steps N] [--errors-json] program.morb\n"
               "  Runs a game-language program headless: its top level once, then N steps of\n"
               "  update() and draw() when it defines both (default 0).\n"
               "  Exit status: 0 ran, 1 compile errors, 2 runtime error, 3 bad input.\n",
               to);
}

// False with a message for a bad command line; `help` when the usage was asked for.
bool ParseArguments(int argc, char** argv, Options* options, bool* help, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Help returns at once: the arguments after it are not looked at, and no program file is
        // needed.
        if (a == "-h" || a == "--help") {
            *help = true;
            return true;
        }
        if (a == "--errors-json") {
            options->errorsJson = true;
        } else if (a == "--steps" || a.rfind("--steps=", 0) == 0) {
            std::string value;
            if (a == "--steps") {
                if (i + 1 >= argc) {
                    *error = "--steps needs a number";
                    return false;
                }
                // Takes the next argument whatever it looks like, so "--steps -5" reads -5 as the
                // value and the range test refuses it.
                value = argv[++i];
            } else {
                value = a.substr(8);
            }
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "12x" leaves `end` on the x.
            // An empty value leaves it on the terminator and needs its own test. Overflow shows
            // only in errno, which is why that is zeroed first.
            if (value.empty() || *end != '\0' || errno != 0 || n < 0 || n > 100000000) {
                *error = "--steps takes a whole number from 0 to 100000000, not '" + value + "'";
                return false;
            }
            options->steps = n;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            *error = "unknown option '" + a + "'";
            return false;
        } else if (options->path.empty()) {
            options->path = a;
        } else {
            *error = "only one program file can be run";
            return false;
        }
    }
    if (options->path.empty()) {
        *error = "no program file given";
        return false;
    }
    return true;
}

bool StartGame(std::string* error) {
    // Both consoles are set before the game starts, so that they are in place during the start
    // too.
    DebugConsole = &g_silent;
    ErrorConsole = &g_silent;
    // The runner plays no sound and enters no room: the sounds' data, most of the file, stays on disk,
    // and the rooms' layers are not read.
    if (!Game_StartFileForPrograms(MORB_DATA_FILE, error)) return false;
    // A headless start leaves automatic collection off; the runner's long runs collect by volume.
    GCEnabled = true;
    return true;
}

// Calls a method value with `self` as both self and other. The pointers lead into the initializer
// list, whose values outlive the call; an empty list is passed as a null pointer.
ScriptValue Call(PLObjectBase* self, const ScriptValue& function, std::initializer_list<ScriptValue> args) {
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Method_Call(self, self, out.Raw(), static_cast<int>(pointers.size()), &function.Raw(),
                pointers.empty() ? nullptr : pointers.data());
    return out;
}

// The built-in takes the constructor's index as its first argument, so New(f_ObjClosure, {update})
// passes two values. `all` must be complete before addresses are taken from it, since growing it
// would move the values.
ScriptValue New(const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    std::vector<ScriptValue> all{ScriptValue(constructor.id)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : all) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue out;
    Builtin_CallByIndex(global, global, out.Raw(), static_cast<int>(pointers.size()), f_new.id, pointers.data());
    return out;
}

ScriptValue NewArray() {
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue out;
    Builtin_CallByIndex(global, global, out.Raw(), 0, f_newArray.id, nullptr);
    return out;
}

// A value that holds no array counts as empty, so the loops over it do nothing.
int32_t LengthOf(const ScriptValue& array) {
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
    return a ? a->length : 0;
}

// Needs an array and an index from 0 to its length less one; neither is tested here, and the loops
// that call it keep to that range.
ScriptValue At(const ScriptValue& array, int32_t i) {
    return ScriptValue::Copy(RValue_GetArray(&array.Raw())->items[i]);
}

// Strings are taken as they are, other kinds go through the string built-in. A null text becomes
// "", because a std::string cannot be made from a null pointer.
std::string TextOf(const ScriptValue& value) {
    if (value.Kind() == VALUE_STRING) return value.Text() ? value.Text() : "";
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue* args[] = {const_cast<RValue*>(&value.Raw())};
    ScriptValue text;
    Builtin_CallByIndex(global, global, text.Raw(), 1, f_string.id, args);
    return text.Text() ? text.Text() : "";
}

// One line of output: line feeds inside become spaces, trailing ones are dropped.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Each remaining character is replaced by itself, so "a\r\nb\n" becomes "a", two spaces and
    // "b".
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Gives null for a value that is not a number, and for infinities and NaN, which JSON cannot
// express.
std::string JsonNumber(const ScriptValue& value) {
    const uint32_t kind = value.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return "null";
    const double d = value.Real();
    if (!std::isfinite(d)) return "null";
    char buffer[64];
    // Whole values below 1e15 are written without an exponent, as 12. Others get 17 significant
    // digits, enough to read the same double back.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

// Writes the error list's records from `from` on, then returns the list's length.
int32_t WriteErrors(int32_t from, bool json) {
    const ScriptValue list = ScriptEntry::Global(v_CODE_ERROR_ARRAY_LIST);
    const int32_t n = LengthOf(list);
    for (int32_t i = from; i < n; ++i) {
        const ScriptValue record = At(list, i);
        const std::string message = TextOf(ScriptEntry::Field(record, v_message));
        if (json) {
            const std::string line = "{\"line\":" + JsonNumber(ScriptEntry::Field(record, v_line)) +
                                     ",\"column\":" + JsonNumber(ScriptEntry::Field(record, v_column)) +
                                     ",\"width\":" + JsonNumber(ScriptEntry::Field(record, v_width)) +
                                     ",\"message\":" + JsonString(message) + ",\"short\":" +
                                     JsonString(TextOf(ScriptEntry::Field(record, v_short))) + "}";
            std::fprintf(stderr, "%s\n", line.c_str());
        } else {
            // The JSON form needs no OneLine, since JsonString escapes line feeds.
            std::fprintf(stderr, "%s\n", OneLine(message).c_str());
        }
    }
    return n;
}

// Empties the console before a run, so that what the run prints can be told apart.
void EmptyConsole() { ScriptEntry::SetGlobal(v_gCONSOLE_PRINTS, NewArray()); }

// Writes what the run printed, oldest first.
void WriteConsole() {
    const ScriptValue list = ScriptEntry::Global(v_gCONSOLE_PRINTS);
    const int32_t n = LengthOf(list);
    if (n >= kConsoleLineLimit)
        std::fprintf(stderr, "morb-run: note: the console keeps its last %d lines; earlier lines of this run "
                             "are not shown\n",
                     kConsoleLineLimit);
    // The newest line is at index 0, so the oldest comes first by walking down from the end.
    for (int32_t i = n - 1; i >= 0; --i) {
        const std::string line = TextOf(At(list, i));
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    // Flushed here because WriteErrors follows: on a shared terminal a run's output then comes
    // before its errors.
    std::fflush(stdout);
}

int RunProgram(const Options& options, const std::vector<std::string>& lines) {
    PLObjectBase* global = Variable_GetGlobalObject();
    // Must come before the compile, as WriteErrors(0) below takes each record in the list for one
    // of this program's.
    Call(global, ScriptEntry::Global(v_EmptyErrors), {});

    // Each line scanned alone with its line number, as the editor scans them, then compiled as a page.
    const ScriptValue compiler = New(f_Compiler, {});
    const ScriptValue function = Compiler_CompileLines(compiler, lines);
    // Runs collect what they drop as they go; what the runner holds here stays reachable.
    HeldValues held({&compiler, &function});
    // The count is carried from call to call: if 1 record was reported and a run adds 2, the next
    // call starts at index 1 and writes those 2.
    int32_t reported = WriteErrors(0, options.errorsJson);
    // The kind of the result decides whether there is something to run, not the number of errors.
    // A program without errors that yields no function also ends with the compile status.
    if (function.Kind() != VALUE_OBJECT) {
        if (reported == 0) std::fprintf(stderr, "morb-run: the program holds nothing to run\n");
        return kExitCompileError;
    }

    VirtualMachine vm;
    // The machine gets its globals and their names from the compiler, so this follows the compile
    // and comes before the first Execute.
    vm.Init(ScriptEntry::Field(compiler, v_globals), ScriptEntry::Field(compiler, v_globalNames));
    EmptyConsole();
    const int64_t top = vm.Execute(function);
    WriteConsole();
    reported = WriteErrors(reported, options.errorsJson);
    // Tested after the console and the errors are written, so a failed run still shows what it
    // printed.
    if (top != kRunOk) return kExitRuntimeError;

    const ScriptValue update = ScriptEntry::Field(compiler, v_updateFunction);
    const ScriptValue draw = ScriptEntry::Field(compiler, v_drawFunction);
    // A program that lacks either function has run in full by now, so it ends with success even
    // when steps were asked for.
    if (options.steps == 0 || update.Kind() != VALUE_OBJECT || draw.Kind() != VALUE_OBJECT) return kExitRan;
    const ScriptValue updateClosure = New(f_ObjClosure, {update});
    // Held before the next closure is made, because that allocation may start a collection.
    held.Add(&updateClosure);
    const ScriptValue drawClosure = New(f_ObjClosure, {draw});
    held.Add(&drawClosure);
    for (long step = 0; step < options.steps; ++step) {
        for (const ScriptValue* closure : {&updateClosure, &drawClosure}) {
            // Emptied for each of the two calls, so update's lines are not written again after
            // draw, and the console's line limit applies to each call by itself.
            EmptyConsole();
            // The closure goes on the machine's stack before CallValue, which is told of 0
            // arguments. If the call cannot be set up, Run is skipped and the step counts as a
            // runtime error.
            vm.Push(*closure);
            const int64_t result = vm.CallValue(closure->Raw(), 0) ? vm.Run() : kRunRuntimeError;
            WriteConsole();
            reported = WriteErrors(reported, options.errorsJson);
            if (result != kRunOk) return kExitRuntimeError;
        }
        // A step ends as the game's frame ends: with a step of the collector, so that what a step drops
        // is collected as the game would collect it.
        GC_CollectGenerations(-1);
    }
    return kExitRan;
}

} // namespace

int Main(int argc, char** argv) {
    Options options;
    bool help = false;
    std::string error;
    if (!ParseArguments(argc, argv, &options, &help, &error)) {
        std::fprintf(stderr, "morb-run: %s\n", error.c_str());
        Usage(stderr);
        return kExitBadInput;
    }
    if (help) {
        Usage(stdout);
        return kExitRan;
    }
    std::vector<std::string> lines;
    // The file is checked before the game starts, so a bad path is reported without loading the
    // game's data.
    if (!ReadProgramFile(options.path, &lines, &error)) {
        std::fprintf(stderr, "morb-run: %s\n", error.c_str());
        return kExitBadInput;
    }
    // Covers the start as well as the run, so a script error thrown outside the machine also ends
    // with a message and a status.
    try {
        if (!StartGame(&error)) {
            std::fprintf(stderr, "morb-run: the game did not start: %s\n", error.c_str());
            return kExitBadInput;
        }
        return RunProgram(options, lines);
    } catch (const ScriptRuntimeError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "morb-run: error: %s\n", e.what());
        return kExitRuntimeError;
    }
}

} // namespace morbrun
