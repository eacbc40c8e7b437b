// The compiler's own records (internal to game/lang/compiler*.cpp): the tokens it reads, the state of
// each function and class being compiled, locals, upvalues and loops. Only the compiler's output
// (function objects, chunks and the global tables) is made of script values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/code/script_helpers.h"

namespace lang::compiler {

// A token as the compiler reads it: its type, its text, and its line and column as the token record
// holds them (handed to the error list unchanged). `lineNumber` is the line as a number for the
// chunk's line table (0 when the record's line is no number).
struct Token {
    int64_t type = -1; // -1: the record's type is no whole number, and matches no type
    std::string lexeme;
    ScriptValue line;
    ScriptValue column;
    double lineNumber = 0;
};

enum FunctionType { TYPE_FUNCTION = 1, TYPE_INITIALIZER = 2, TYPE_METHOD = 3, TYPE_SCRIPT = 4 };

// A declared local: its slot is its position in FunctionState::locals. depth -1: declared, its initial
// value not compiled yet.
struct Local {
    std::string name;
    int depth = -1;
    bool isCaptured = false;
};

// A variable the function captures: a local slot of the directly enclosing function (isLocal) or one
// of its upvalues.
struct Upvalue {
    int index = 0;
    bool isLocal = false;
};

// A loop being compiled in a function: where continue goes, the scope depth at its start, the switch
// subjects lying on the stack between the loop and the statement being compiled, and its breaks.
struct Loop {
    size_t start = 0;
    int scopeDepth = 0;
    int openSwitches = 0;
    std::vector<size_t> breakJumps;
};

// One function being compiled. Its code is built here and handed to its function object's chunk when
// the function ends.
struct FunctionState {
    FunctionState* enclosing = nullptr;
    ScriptValue function; // the ObjFunction being built
    FunctionType type = TYPE_SCRIPT;
    std::vector<Local> locals;
    std::vector<Upvalue> upvalues;
    int scopeDepth = 0;
    int arity = 0;
    std::vector<ScriptValue> code;
    std::vector<double> lines;
    size_t lastJumpTarget = 0; // the latest position a forward jump was patched to land on
    std::vector<Loop> loops;   // innermost last; loops never reach into a nested function
};

struct ClassState {
    ClassState* enclosing = nullptr;
    std::string name;
    bool hasSuperclass = false;
};

// The operand that ended the code emitted so far, when it was a plain read of a variable or a
// property: ++ and -- act on it.
struct Place {
    enum Kind { NONE, VARIABLE, PROPERTY } kind = NONE;
    const FunctionState* function = nullptr;
    int64_t getOp = 0;
    int64_t setOp = 0;
    double operand = 0;
    std::string name; // the property's name
    size_t start = 0; // code positions of the read instruction
    size_t end = 0;
};

// The global tables of one compile: the natives' names first, then every global name of the program in
// the order the compiler first needs its slot.
struct Globals {
    std::vector<std::string> names;
    std::unordered_map<std::string, int> slots;
    size_t fromNatives = 0; // names taken over from the natives table

    int Slot(const std::string& name) {
        const auto found = slots.find(name);
        if (found != slots.end()) return found->second;
        const int slot = static_cast<int>(names.size());
        names.push_back(name);
        slots[name] = slot;
        return slot;
    }
};

} // namespace lang::compiler
