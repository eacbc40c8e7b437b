// The compiler's own records (internal to game/lang/compiler*.cpp): the tokens it reads, the state of
// each function and class being compiled, locals, upvalues and loops. Only the compiler's output
// (function objects, chunks and the global tables) is made of script values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"

namespace lang::compiler {

// A token as the compiler reads it: its type, where its text lies in its list's text, and its line and
// column as the token record holds them (handed to the error list unchanged). 32 bytes: a line and a
// column that are both reals are held here, any others in the list (`odd`).
struct Token {
    double line = 0;   // or, when odd, the place of the line and column among the list's odd ones
    double column = 0;
    size_t lexemeStart = 0;
    uint32_t lexemeLength = 0;
    int16_t type = -1; // -1: the record's type is no whole number in range, and matches no type
    bool odd = false;
};

// The tokens of one compile in order, with their texts one after another in one string. The list
// grows in blocks, never by copying what it holds, so that the memory of a long program's tokens
// stays close to their own size.
class TokenList {
public:
    Token& Add(int64_t type, std::string_view lexeme, const ScriptValue& line, const ScriptValue& column) {
        Token& t = m_tokens.emplace_back();
        t.type = type >= INT16_MIN && type <= INT16_MAX ? static_cast<int16_t>(type) : -1;
        SetLexeme(t, lexeme);
        if (line.Kind() == VALUE_REAL && column.Kind() == VALUE_REAL) {
            t.line = line.Real();
            t.column = column.Real();
        } else {
            t.odd = true;
            t.line = static_cast<double>(m_odd.size());
            m_odd.push_back({line, column});
        }
        return t;
    }
    // Gives a token another text (the old one stays in the list's text, unused).
    void SetLexeme(Token& t, std::string_view lexeme) {
        t.lexemeStart = m_text.size();
        t.lexemeLength = static_cast<uint32_t>(lexeme.size());
        m_text.append(lexeme);
    }
    std::string_view Lexeme(const Token& t) const {
        return std::string_view(m_text).substr(t.lexemeStart, t.lexemeLength);
    }
    ScriptValue Line(const Token& t) const { return t.odd ? m_odd[static_cast<size_t>(t.line)].first : ScriptValue(t.line); }
    ScriptValue Column(const Token& t) const {
        return t.odd ? m_odd[static_cast<size_t>(t.line)].second : ScriptValue(t.column);
    }
    // The line as a number for the chunk's line table (0 when the record's line is no number).
    double LineNumber(const Token& t) const {
        if (!t.odd) return t.line;
        const ScriptValue& line = m_odd[static_cast<size_t>(t.line)].first;
        const uint32_t kind = line.Kind();
        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return 0;
        return line.Real();
    }

    size_t size() const { return m_tokens.size(); }
    bool empty() const { return m_tokens.empty(); }
    Token& operator[](size_t i) { return m_tokens[i]; }
    const Token& operator[](size_t i) const { return m_tokens[i]; }
    Token& back() { return m_tokens.back(); }

private:
    std::deque<Token> m_tokens;
    std::string m_text;
    std::vector<std::pair<ScriptValue, ScriptValue>> m_odd; // lines and columns of the odd tokens
};

// The type a token record's type field gives: a number within 0.00001 of a whole number below 1e15
// in size is that number; anything else matches no type.
inline int64_t TokenTypeOf(const ScriptValue& type) {
    const uint32_t kind = type.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return -1;
    const double number = type.Real();
    const double whole = std::round(number);
    if (std::fabs(number - whole) < 0.00001 && std::fabs(whole) < 1e15) return static_cast<int64_t>(whole);
    return -1;
}

// A function's code as it is emitted: the elements and their lines go straight into the two arrays
// its chunk takes when the function ends, so that a long function's code is held once.
class CodeArrays {
public:
    // Starts on two empty arrays; `holder` is the chunk that holds them.
    void Start(const ScriptValue& code, const ScriptValue& lines, PLObjectBase* holder) {
        m_code = code;
        m_lines = lines;
        m_holder = holder;
    }
    size_t size() const { return static_cast<size_t>(RValue_GetArray(&m_code.Raw())->length); }
    void Append(const ScriptValue& element, double line) {
        const auto at = static_cast<int32_t>(size());
        const ScriptValue lineValue(line);
        Array_SetValue(&m_code.Raw(), &element.Raw(), m_holder, at);
        Array_SetValue(&m_lines.Raw(), &lineValue.Raw(), m_holder, at);
    }
    // Replaces an element (its line stays).
    void Set(size_t position, const ScriptValue& element) {
        Array_SetValue(&m_code.Raw(), &element.Raw(), m_holder, static_cast<int32_t>(position));
    }
    // Drops the elements from `count` on.
    void Truncate(size_t count) {
        RValue_GetArray(&m_code.Raw())->Grow(static_cast<int32_t>(count));
        RValue_GetArray(&m_lines.Raw())->Grow(static_cast<int32_t>(count));
    }
    const ScriptValue& Code() const { return m_code; }
    const ScriptValue& Lines() const { return m_lines; }

private:
    ScriptValue m_code;
    ScriptValue m_lines;
    PLObjectBase* m_holder = nullptr;
};

enum FunctionType { TYPE_FUNCTION = 1, TYPE_INITIALIZER = 2, TYPE_METHOD = 3, TYPE_SCRIPT = 4 };

// A declared local: its slot is its position in FunctionState::locals. depth -1: declared, its initial
// value not compiled yet.
struct Local {
    std::string name;
    int depth = -1;
    bool isCaptured = false;
};

// The declared locals of a function, slot by slot, with what finds one without walking them all: the
// slots of each name, and the initialised slots of each scope depth (both in slot order).
class Locals {
public:
    size_t size() const { return m_locals.size(); }
    bool empty() const { return m_locals.empty(); }
    const Local& operator[](size_t slot) const { return m_locals[slot]; }
    const Local& back() const { return m_locals.back(); }
    void SetCaptured(size_t slot) { m_locals[slot].isCaptured = true; }

    void Push(const std::string& name, int depth) {
        m_locals.push_back({name, -1, false});
        m_byName[name].push_back(static_cast<int>(m_locals.size()) - 1);
        if (depth != -1) SetLastDepth(depth);
    }
    void Pop() {
        const Local& last = m_locals.back();
        if (last.depth != -1) m_byDepth[static_cast<size_t>(last.depth)].pop_back();
        const auto named = m_byName.find(last.name);
        named->second.pop_back();
        if (named->second.empty()) m_byName.erase(named);
        m_locals.pop_back();
    }
    // Sets the depth of the last slot (-1: not initialised).
    void SetLastDepth(int depth) {
        Local& last = m_locals.back();
        if (last.depth != -1) m_byDepth[static_cast<size_t>(last.depth)].pop_back();
        last.depth = depth;
        if (depth == -1) return;
        if (m_byDepth.size() <= static_cast<size_t>(depth)) m_byDepth.resize(static_cast<size_t>(depth) + 1);
        m_byDepth[static_cast<size_t>(depth)].push_back(static_cast<int>(m_locals.size()) - 1);
    }
    // The last slot of a name, or -1.
    int Latest(const std::string& name) const {
        const auto named = m_byName.find(name);
        return named == m_byName.end() ? -1 : named->second.back();
    }
    // The last initialised slot of a depth below `depth`, or -1.
    int LastInitializedBelow(int depth) const {
        int last = -1;
        for (size_t d = 0; d < m_byDepth.size() && static_cast<int>(d) < depth; ++d)
            if (!m_byDepth[d].empty()) last = std::max(last, m_byDepth[d].back());
        return last;
    }

private:
    std::vector<Local> m_locals;
    std::unordered_map<std::string, std::vector<int>> m_byName;
    std::vector<std::vector<int>> m_byDepth;
};

// A variable the function captures: a local slot of the directly enclosing function (isLocal) or one
// of its upvalues.
struct Upvalue {
    int index = 0;
    bool isLocal = false;
};

// A loop being compiled in a function: where continue goes, how many locals lay on the stack when it
// began (a break or continue drops those above), and its breaks.
struct Loop {
    size_t start = 0;
    size_t stackLocals = 0;
    std::vector<size_t> breakJumps;
};

// One function being compiled. Its code is built here and handed to its function object's chunk when
// the function ends.
struct FunctionState {
    FunctionState* enclosing = nullptr;
    ScriptValue function; // the ObjFunction being built
    FunctionType type = TYPE_SCRIPT;
    Locals locals;
    std::vector<Upvalue> upvalues;
    std::unordered_map<int64_t, int> upvalueSlots; // (index, isLocal) of each upvalue, to its slot
    int scopeDepth = 0;
    int arity = 0;
    CodeArrays code;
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
