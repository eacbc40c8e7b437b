// A small assembler for the bytecode interpreter's tests and benchmarks: writes instruction words
// (engine/core/code/vm_format.h) with their operands, resolves branch labels, records source lines,
// makes code records and scripts that run the result, and writes a game data code chunk with the
// reference chains of its named references (CodeChunk), which the game-data loader reads.
//
//   bc::Assembler a;
//   auto done = a.NewLabel();
//   a.PushI(1).PushI(2).Op(vm::kOpAdd, vm::kTypeInt32, vm::kTypeInt32).Ret(vm::kTypeInt32);
//   bc::Code code("sum", a);                   // a code record owning a VMBuffer of the words
//   RValue result = bc::Run(code);
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_format.h"
#include "engine/core/rvalue.h"

namespace bc {

using namespace vm;

// Variable reference words (the operand of variable pushes and pops).
inline uint32_t Ref(int32_t id, bool scopeImmediate = true, bool whole = true, bool create = false) {
    uint32_t ref = static_cast<uint32_t>(id) & kRefIdMask;
    if (scopeImmediate) ref |= kRefScopeImmediateBit;
    if (whole) ref |= kRefWholeBit;
    if (create) ref |= kRefCreateBit;
    return ref;
}

class Assembler {
public:
    struct Label {
        int32_t id;
    };

    Label NewLabel() {
        m_labels.push_back(-1);
        return Label{static_cast<int32_t>(m_labels.size()) - 1};
    }
    Assembler& Bind(Label label) {
        m_labels[static_cast<size_t>(label.id)] = Offset();
        return *this;
    }
    // The source line of the instructions that follow (lines count from 0).
    Assembler& Line(int32_t line) {
        m_lineOffsets.push_back(Offset());
        m_lines.push_back(line);
        return *this;
    }

    // A raw instruction word and raw operand bytes.
    Assembler& Word(uint32_t word) {
        Put32(word);
        return *this;
    }
    Assembler& Operand32(uint32_t value) {
        Put32(value);
        return *this;
    }
    Assembler& Operand64(uint64_t value) {
        Put32(static_cast<uint32_t>(value));
        Put32(static_cast<uint32_t>(value >> 32));
        return *this;
    }

    // An instruction word from its fields.
    static uint32_t Make(uint32_t opcode, uint32_t first, uint32_t second, uint32_t low16, bool operand) {
        return (StoredOpcodeByte(opcode, operand) << 24) | (operand ? kOperandFlag : 0u) | ((second & 15u) << 20) |
               ((first & 15u) << 16) | (low16 & 0xFFFFu);
    }

    // push of a constant of each type; push.e and push.i of a 16-bit immediate.
    Assembler& PushD(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return Word(Make(kOpPush, kTypeDouble, 0, 0, true)).Operand64(bits);
    }
    Assembler& PushF(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Word(Make(kOpPush, kTypeFloat, 0, 0, true)).Operand32(bits);
    }
    Assembler& PushInt(int32_t n) { return Word(Make(kOpPush, kTypeInt32, 0, 0, true)).Operand32(static_cast<uint32_t>(n)); }
    Assembler& PushL(int64_t n) { return Word(Make(kOpPush, kTypeInt64, 0, 0, true)).Operand64(static_cast<uint64_t>(n)); }
    Assembler& PushB(int32_t b) { return Word(Make(kOpPush, kTypeBool, 0, 0, true)).Operand32(static_cast<uint32_t>(b)); }
    Assembler& PushS(int32_t stringIndex) {
        return Word(Make(kOpPush, kTypeString, 0, 0, true)).Operand32(static_cast<uint32_t>(stringIndex));
    }
    Assembler& PushE(int16_t n) { return Word(Make(kOpPush, kTypeImmediate, 0, static_cast<uint16_t>(n), false)); }
    Assembler& PushI(int16_t n) { return Word(Make(kOpPushI, kTypeInt32, 0, static_cast<uint16_t>(n), false)); }

    // push of a variable: the scope as immediate (or taken from the stack when the reference says so).
    Assembler& PushVar(int16_t scope, uint32_t ref) {
        return Word(Make(kOpPush, kTypeValue, 0, static_cast<uint16_t>(scope), true)).Operand32(ref);
    }
    Assembler& PushVar(int16_t scope, int32_t id) { return PushVar(scope, Ref(id)); }
    // push of the element of a container (below the key... the container on top) by key.
    Assembler& PushContainer() { return Word(Make(kOpPush, kTypeValue, 0, static_cast<uint16_t>(kScopeContainer), false)); }
    Assembler& PushLocal(int32_t id) { return Word(Make(kOpPushLocal, kTypeValue, 0, 0, true)).Operand32(Ref(id)); }
    Assembler& PushGlobal(int32_t id) { return Word(Make(kOpPushGlobal, kTypeValue, 0, 0, true)).Operand32(Ref(id)); }
    Assembler& PushBuiltin(int32_t index) {
        return Word(Make(kOpPushBuiltin, kTypeValue, 0, 0, true)).Operand32(Ref(index));
    }

    // pop into a variable: form 5 (value below the reference's operands) or form 2 (value on top).
    Assembler& PopVar(int16_t scope, uint32_t ref, uint32_t valueType = kTypeValue, uint32_t form = kTypeValue) {
        return Word(Make(kOpPop, form, valueType, static_cast<uint16_t>(scope), true)).Operand32(ref);
    }
    Assembler& PopVar(int16_t scope, int32_t id, uint32_t valueType = kTypeValue) {
        return PopVar(scope, Ref(id), valueType);
    }
    Assembler& PopLocal(int32_t id, uint32_t valueType = kTypeValue) { return PopVar(kScopeLocal, Ref(id), valueType); }
    // pop.e: moves the top item d items deeper.
    Assembler& Rotate(uint32_t type, int8_t d) {
        return Word(Make(kOpPop, kTypeImmediate, type, static_cast<uint8_t>(d), false));
    }

    Assembler& Dup(uint32_t type, int32_t extra = 0) {
        return Word((StoredOpcodeByte(kOpDup, false) << 24) | ((type & 0xFFu) << 16) | (static_cast<uint32_t>(extra) & 0x7FFF));
    }
    Assembler& Swap(uint32_t type, int32_t g, int32_t e) {
        return Word((StoredOpcodeByte(kOpDup, false) << 24) | ((type & 0xFFu) << 16) | kDupSwapBit |
                    ((static_cast<uint32_t>(e) & 15u) << 11) | (static_cast<uint32_t>(g) & 0x7FFu));
    }

    // Binary operator: the right operand's type (top) and the left operand's.
    Assembler& Op(uint32_t opcode, uint32_t right, uint32_t left, uint32_t mode = 0, uint32_t extra = 0) {
        return Word(Make(opcode, right, left, ((mode & 15u) << 8) | extra, false));
    }
    Assembler& Set(uint32_t kind, uint32_t right, uint32_t left) { return Op(kOpSet, right, left, kind); }
    Assembler& Conv(uint32_t from, uint32_t to) { return Word(Make(kOpConv, from, to, 0, false)); }
    Assembler& Neg(uint32_t type) { return Word(Make(kOpNeg, type, 0, 0, false)); }
    Assembler& Not(uint32_t type) { return Word(Make(kOpNot, type, 0, 0, false)); }

    Assembler& B(Label l) { return Branch(kOpB, l, 0); }
    Assembler& BT(Label l) { return Branch(kOpBT, l, 0); }
    Assembler& BF(Label l) { return Branch(kOpBF, l, 0); }
    // pushenv jumps to its popenv (to skip the body); popenv jumps back to the body.
    Assembler& PushEnv(Label popenv, bool objectForm = false) {
        return Branch(kOpPushEnv, popenv, objectForm ? kPushEnvObjectBit : 0u);
    }
    Assembler& PopEnv(Label body) { return Branch(kOpPopEnv, body, 0); }
    Assembler& PopEnvLeave() { return Word((StoredOpcodeByte(kOpPopEnv, false) << 24) | (kPopEnvLeaveTypeByte << 16)); }

    // References by name, which the game-data loader resolves (CodeChunk below): a call of the function
    // of that name, and a push or pop of the variable of that name.
    Assembler& CallNamed(const std::string& function, uint16_t argc) {
        m_functionRefs.push_back({function, Offset() + 4});
        return Call(0, argc);
    }
    Assembler& PushVarNamed(int16_t scope, const std::string& variable) {
        m_variableRefs.push_back({variable, Offset()});
        return PushVar(scope, Ref(0));
    }
    Assembler& PopVarNamed(int16_t scope, const std::string& variable, uint32_t valueType = kTypeValue) {
        m_variableRefs.push_back({variable, Offset()});
        return PopVar(scope, Ref(0), valueType);
    }
    struct NamedRef {
        std::string name;
        int32_t offset; // functions: the operand; variables: the instruction word
    };
    const std::vector<NamedRef>& FunctionRefs() const { return m_functionRefs; }
    const std::vector<NamedRef>& VariableRefs() const { return m_variableRefs; }

    Assembler& Call(int32_t id, uint16_t argc) {
        return Word(Make(kOpCall, kTypeInt32, 0, argc, true)).Operand32(static_cast<uint32_t>(id));
    }
    // call of a value: the callee on top, the self value below it, then the arguments.
    Assembler& CallValue(uint16_t argc) { return Word(Make(kOpCall, kTypeValue, 0, argc, false)); }
    Assembler& Ret(uint32_t type) { return Word((StoredOpcodeByte(kOpRet, false) << 24) | ((type & 0xFFu) << 16)); }
    Assembler& Exit() { return Word(StoredOpcodeByte(kOpExit, false) << 24); }
    Assembler& PopZ(uint32_t type) { return Word(Make(kOpPopZ, type, 0, 0, false)); }
    // The break instruction of that kind (the array and static operations, vm_format.h's BreakKind).
    Assembler& Break(int16_t kind) { return Word(0xFF0F0000u | static_cast<uint16_t>(kind)); }

    int32_t Offset() const { return static_cast<int32_t>(m_bytes.size()); }

    // The code with every label resolved.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes = m_bytes;
        for (const Fixup& f : m_fixups) {
            const int32_t target = m_labels[static_cast<size_t>(f.label)];
            const int32_t words = (target - f.offset) / 4;
            uint32_t word;
            std::memcpy(&word, bytes.data() + f.offset, 4);
            word = (word & ~0x7FFFFFu) | (static_cast<uint32_t>(words) & 0x7FFFFFu);
            std::memcpy(bytes.data() + f.offset, &word, 4);
        }
        return bytes;
    }
    const std::vector<int32_t>& LineOffsets() const { return m_lineOffsets; }
    const std::vector<int32_t>& Lines() const { return m_lines; }

private:
    struct Fixup {
        int32_t offset;
        int32_t label;
    };

    Assembler& Branch(uint32_t opcode, Label l, uint32_t extra) {
        m_fixups.push_back({Offset(), l.id});
        return Word((StoredOpcodeByte(opcode, false) << 24) | extra);
    }
    void Put32(uint32_t value) {
        for (int k = 0; k < 4; ++k) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }

    std::vector<uint8_t> m_bytes;
    std::vector<int32_t> m_labels;
    std::vector<Fixup> m_fixups;
    std::vector<int32_t> m_lineOffsets;
    std::vector<int32_t> m_lines;
    std::vector<NamedRef> m_functionRefs;
    std::vector<NamedRef> m_variableRefs;
};

// An instruction word in the older format's numbering (code chunks of format versions below 15), which
// the loader renumbers back. The older format has no push.l, push.g, push.b, push.i or popz; a set
// keeps only its comparison kind in bits 8-15.
inline uint32_t OlderWord(uint32_t word) {
    const uint32_t op = Opcode(word);
    uint32_t older;
    if (op == 0 || op == kOpBreak) older = op;
    else if (op >= kOpPop && op <= kOpShr) older = op - 4;
    else if (op == kOpSet && Mode(word) >= kCmpLess && Mode(word) <= kCmpGreater && ((word >> 12) & 15u) == 0)
        older = 16 + Mode(word);
    else if (op >= kOpB && op <= kOpExit) older = op + 1;
    else throw std::invalid_argument("the older format has no form of opcode " + std::to_string(op));
    return (word & ~(31u << 24)) | (older << 24);
}

// A game data code chunk ("CODE") of assembled code entries, with the reference chains of their named
// references for the function and variable chunks: each chain's first reference is a file offset. In
// the relative-offset layout a function reference's operand holds the step to the next one and the
// chain names operands; a variable reference's operand keeps its flags in the top five bits and the
// step in the low 28. In the older layout (`older`) the bytecode lies inside each entry, numbered the
// older way, both chains name instructions (the step is in the operand after each), and a variable
// reference's step takes the low 29 bits.
class CodeChunk {
public:
    struct Entry {
        std::string name;
        Assembler code;
        uint16_t locals = 0;
        uint16_t arguments = 0;
    };
    struct Chain {
        uint32_t references = 0;
        uint32_t first = 0;
    };

    explicit CodeChunk(std::vector<Entry> entries, bool older = false) : m_entries(std::move(entries)), m_older(older) {}

    // The body for a chunk whose body starts at file offset `at`; fills the chains by name.
    std::vector<uint8_t> Body(uint32_t at) {
        m_functions.clear();
        m_variables.clear();
        std::vector<uint8_t> body;
        auto put = [&body](uint32_t v) {
            for (int k = 0; k < 4; ++k) body.push_back(static_cast<uint8_t>(v >> (8 * k)));
        };
        const uint32_t n = static_cast<uint32_t>(m_entries.size());
        const uint32_t entriesAt = 4 + 4 * n;
        std::vector<std::vector<uint8_t>> blocks;
        for (const Entry& e : m_entries) blocks.push_back(m_older ? OlderBytes(e.code) : e.code.Bytes());
        // Where each entry and its bytecode lie: older entries hold their bytecode, newer ones point at it.
        std::vector<uint32_t> entryAt, blockAt;
        uint32_t next = entriesAt;
        for (uint32_t i = 0; i < n; ++i) {
            entryAt.push_back(next);
            next += m_older ? 8 + static_cast<uint32_t>(blocks[i].size()) : 20;
            if (m_older) blockAt.push_back(entryAt[i] + 8);
        }
        for (uint32_t i = 0; !m_older && i < n; ++i) {
            blockAt.push_back(next);
            next += static_cast<uint32_t>(blocks[i].size());
        }
        uint32_t nameAt = next;
        put(n);
        for (uint32_t i = 0; i < n; ++i) put(at + entryAt[i]);
        for (uint32_t i = 0; i < n; ++i) {
            put(at + nameAt);
            nameAt += static_cast<uint32_t>(m_entries[i].name.size()) + 1;
            put(static_cast<uint32_t>(blocks[i].size()));
            if (m_older) {
                body.insert(body.end(), blocks[i].begin(), blocks[i].end());
                continue;
            }
            put(m_entries[i].locals | (static_cast<uint32_t>(m_entries[i].arguments) << 16));
            put(blockAt[i] - (entryAt[i] + 12)); // relative to the field
            put(0);
        }
        for (uint32_t i = 0; !m_older && i < n; ++i) body.insert(body.end(), blocks[i].begin(), blocks[i].end());
        for (const Entry& e : m_entries) body.insert(body.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
        // Chains by name over every entry, in file order. Positions are what the chain names; the step
        // lives in the word `operand` bytes further on.
        const uint32_t functionBack = m_older ? 4 : 0;
        std::map<std::string, std::vector<uint32_t>> functions, variables;
        for (uint32_t i = 0; i < n; ++i) {
            for (const Assembler::NamedRef& r : m_entries[i].code.FunctionRefs())
                functions[r.name].push_back(blockAt[i] + static_cast<uint32_t>(r.offset) - functionBack);
            for (const Assembler::NamedRef& r : m_entries[i].code.VariableRefs())
                variables[r.name].push_back(blockAt[i] + static_cast<uint32_t>(r.offset));
        }
        const uint32_t variableStepMask = m_older ? 0x1FFFFFFFu : 0x0FFFFFFFu;
        auto link = [&](std::map<std::string, std::vector<uint32_t>>& refs, std::map<std::string, Chain>& chains, bool function) {
            for (auto& [name, positions] : refs) {
                for (size_t k = 0; k < positions.size(); ++k) {
                    const uint32_t step = k + 1 < positions.size() ? positions[k + 1] - positions[k] : 0;
                    const uint32_t word = function ? positions[k] + functionBack : positions[k] + 4;
                    uint32_t value;
                    std::memcpy(&value, body.data() + word, 4);
                    value = function ? step : (value & ~variableStepMask) | (step & variableStepMask);
                    std::memcpy(body.data() + word, &value, 4);
                }
                chains[name] = Chain{static_cast<uint32_t>(positions.size()), at + positions[0]};
            }
        };
        link(functions, m_functions, true);
        link(variables, m_variables, false);
        return body;
    }
    const std::map<std::string, Chain>& Functions() const { return m_functions; }
    const std::map<std::string, Chain>& Variables() const { return m_variables; }

private:
    static std::vector<uint8_t> OlderBytes(const Assembler& a) {
        std::vector<uint8_t> bytes = a.Bytes();
        for (size_t at = 0; at + 4 <= bytes.size();) {
            uint32_t word;
            std::memcpy(&word, bytes.data() + at, 4);
            const uint32_t older = OlderWord(word);
            std::memcpy(bytes.data() + at, &older, 4);
            at += InstructionSize(word);
        }
        return bytes;
    }

    std::vector<Entry> m_entries;
    bool m_older;
    std::map<std::string, Chain> m_functions;
    std::map<std::string, Chain> m_variables;
};

// A VMBuffer of the assembled code, with its lines.
inline VMBuffer* MakeBuffer(const Assembler& a) {
    const std::vector<uint8_t> bytes = a.Bytes();
    auto* buffer = new VMBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    buffer->lineOffsets = a.LineOffsets();
    buffer->lines = a.Lines();
    return buffer;
}

// Fills a code record with the assembled code (the record owns the buffer).
inline CCode* FillCode(CCode* code, const char* name, const Assembler& a, int32_t locals = 0, int32_t arguments = 0,
                       uint32_t flags = 0) {
    code->vmBuffer = MakeBuffer(a);
    code->name = name;
    code->localCount = locals;
    code->argumentCount = arguments;
    code->flags |= flags;
    return code;
}

// A code record of its own (not in the room code table).
class Code {
public:
    Code(const char* name, const Assembler& a, int32_t locals = 0, int32_t arguments = 0, uint32_t flags = 0)
        : m_name(name), m_code(std::make_unique<CCode>(-1, 0)) {
        FillCode(m_code.get(), m_name.c_str(), a, locals, arguments, flags);
    }
    CCode* get() const { return m_code.get(); }
    CCode* operator->() const { return m_code.get(); }

private:
    std::string m_name;
    std::unique_ptr<CCode> m_code;
};

// Adds a script whose code is the assembled code and returns its function id (100000 + index). The
// script table owns the code (Script_Init or Script_Free drops it).
inline int32_t AddScript(const char* name, const Assembler& a, int32_t locals = 0, int32_t arguments = 0,
                         uint32_t flags = 0) {
    const int32_t index = Script_AddName(name);
    CScript* script = Script_Data(index);
    // The script table's own name moves when the table grows: the code keeps a copy that stays.
    static std::deque<std::string> names;
    script->code = FillCode(new CCode(-1, 0), names.emplace_back(name).c_str(), a, locals, arguments, flags);
    return 100000 + index;
}

// Adds fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2) as a script without a locals object, reading its
// argument by id (the first global built-in variable + 2), and returns its function id.
inline int32_t AddFib() {
    const int32_t id = 100000 + Script_GetCount();
    const int32_t n = BuiltinVariable_FirstGlobal() + 2;
    Assembler f;
    auto recurse = f.NewLabel();
    f.PushVar(kScopeArgumentById, n).PushI(2).Set(kCmpGreaterEqual, kTypeInt32, kTypeValue).BT(recurse);
    f.PushVar(kScopeArgumentById, n).Ret(kTypeValue);
    f.Bind(recurse);
    f.PushVar(kScopeArgumentById, n).PushI(1).Op(kOpSub, kTypeInt32, kTypeValue).Call(id, 1);
    f.PushVar(kScopeArgumentById, n).PushI(2).Op(kOpSub, kTypeInt32, kTypeValue).Call(id, 1);
    f.Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
    return AddScript("fib", f, 0, 1, kCodeFlagNoLocals);
}

// Runs a code with self and other null and the given arguments; returns what the run leaves (undefined
// when nothing). Errors leave as exceptions.
inline RValue Run(CCode* code, std::vector<RValue> arguments = {}, PLObjectBase* self = nullptr,
                  PLObjectBase* other = nullptr) {
    RValue result = RValue_MakeUndefined();
    VM_ExecCode(code, self, other, &result, nullptr, static_cast<int32_t>(arguments.size()),
                arguments.empty() ? nullptr : arguments.data());
    for (RValue& v : arguments) RValue_FreeToUndefined(&v);
    return result;
}

} // namespace bc
