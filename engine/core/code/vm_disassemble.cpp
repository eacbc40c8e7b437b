/*
 * Turns stored bytecode into readable text. VM_Disassemble walks a block from offset 0, and each
 * call of VM_DisassembleInstruction appends one line and hands back the offset to go on from. An
 * instruction that does not fit hands back the block's length, which ends the walk without a line
 * for it. Names of functions, variables and strings are looked up while the text is made, so the
 * same bytes can read differently once those tables change.
 */
#include "engine/core/code/vm_disassemble.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_watch.h"

namespace {

uint32_t WordAt(const uint8_t* code, int32_t offset) {
    // Copies the four bytes in the machine's own byte order and needs no alignment. The caller
    // must have checked that they lie inside the block.
    uint32_t w;
    std::memcpy(&w, code + offset, 4);
    return w;
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
    // One call adds at most 4095 characters; vsnprintf cuts what is longer.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *out += text;
}

// The stored byte is the word's top byte, operand bit included: call is 0x99, and with bit 30 set
// it is stored as 0xD9.
constexpr uint32_t kCallStoredByte = 0xD9;
constexpr uint32_t kPushIStoredByte = 0x84;
constexpr int32_t kFirstUserVariable = 100000;

const char* BuiltinName(int32_t index) {
    const BuiltinFunction* entry = Code_Function_GetEntry(index);
    return entry && entry->name[0] ? entry->name : "<unknown built-in>";
}

} // namespace

const char* VM_OpcodeName(uint32_t b, uint32_t word) {
    switch (b) {
    case 0x05: return "popv";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0a: return "rem";
    case 0x0b: return "mod";
    case 0x0c: return "add";
    case 0x0d: return "sub";
    case 0x0e: return "and";
    case 0x0f: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0x45: return "pop";
    case 0x80: return "pushv";
    case 0x84: return "push.i";
    case 0x86: return "dup";
    case 0x99:
    case 0xd9: return "call";
    case 0x9c: return "ret";
    case 0x9d: return "exit";
    case 0x9e: return "popz";
    case 0xb6: return "b";
    case 0xb7: return "bt";
    case 0xb8: return "bf";
    case 0xba: return "pushenv";
    case 0xbb: return "popenv";
    case 0xc0: return "push";
    case 0xc1: return "push.l";
    case 0xc2: return "push.g";
    case 0xc3: return "push.b";
    case 0xff:
        // The low 16 bits are read as a signed number, so 0xFFFF is -1 and gives "chkindex".
        switch (static_cast<int16_t>(word & 0xFFFF)) {
        case -9: return "restorearef";
        case -8: return "savearef";
        case -7: return "setstatic";
        case -6: return "isstaticok";
        case -5: return "setowner";
        case -4: return "pushac";
        case -3: return "popaf";
        case -2: return "pushaf";
        case -1: return "chkindex";
        default: return "break";
        }
    default: return "unknown";
    }
}

const char* VM_TypeSuffix(uint32_t type) {
    switch (type) {
    case 0: return ".d";
    case 1: return ".f";
    case 2: return ".i";
    case 3: return ".l";
    case 4: return ".b";
    case 5: return ".v";
    case 6: return ".s";
    case 7: return ".ds";
    case 8: return ".~";
    case 9: return ".u";
    case 15: return ".e";
    default: return "";
    }
}

uint32_t VM_DisassemblyOperandSize(uint32_t type) {
    switch (type) {
    case 0:
    case 3: return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6: return 4;
    default: return 0;
    }
}

int32_t VM_DisassembleInstruction(const uint8_t* code, int32_t length, int32_t offset, uint64_t base, std::string* out) {
    // Fewer than four bytes left cannot hold a word, so the walk ends here.
    if (offset < 0 || length - offset < 4) return length;
    const uint32_t w = WordAt(code, offset);
    const uint32_t b = w >> 24;
    const uint32_t t1 = (w >> 16) & 15u;
    const uint32_t t2 = (w >> 20) & 15u;
    const bool operand = (w & (1u << 30)) != 0;
    // Bit 30 says that operand bytes follow the word. With it set, type 0 makes 12 bytes and type
    // 2 makes 8; with it clear the length is 4.
    const int32_t n = 4 + static_cast<int32_t>(operand ? VM_DisassemblyOperandSize(t1) : 0);
    // This keeps the operand reads of the sized types below inside the block.
    if (n > length - offset) return length;
    const uint8_t* op = code + offset + 4;

    Append(out, "[%08x] %08x : ", static_cast<uint32_t>(base + static_cast<uint64_t>(offset)), static_cast<uint32_t>(offset));
    for (int32_t k = 0; k < n; ++k) Append(out, "%02x", code[offset + k]);
    // Bytes and padding together fill 25 columns: 8 digits and 17 spaces for a 4-byte instruction,
    // 24 digits and 1 space for a 12-byte one.
    if (n <= 12) out->append(static_cast<size_t>(25 - 2 * n), ' ');
    const char* name = VM_OpcodeName(b, w);
    *out += name;
    int32_t width = static_cast<int32_t>(std::strlen(name));
    // Two bits of the opcode byte choose the suffixes. 0xc0 gives 0x80 and shows one type, 0x07
    // gives 0 and shows two, and 0xb6 gives 0xa0 and shows none.
    if ((b & 0xa0) == 0x80) {
        *out += VM_TypeSuffix(t1);
        width += 2;
    } else if ((b & 0xa0) == 0) {
        *out += VM_TypeSuffix(t1);
        *out += VM_TypeSuffix(t2);
        width += 4;
    }
    if (width < 10) out->append(static_cast<size_t>(10 - width), ' ');

    const int32_t low16 = static_cast<int16_t>(w & 0xFFFF);
    // This push carries its value in the low 16 bits of the word, sign-extended, and has no
    // operand bytes.
    if (b == kPushIStoredByte) {
        Append(out, "%d", low16);
    } else if (operand) {
        // Types with no operand bytes (debugger strings among them) may end the code: nothing is read then.
        int32_t i32 = 0;
        if (length - offset >= 8) std::memcpy(&i32, op, 4);
        switch (t1) {
        case 0: {
            double d;
            std::memcpy(&d, op, 8);
            Append(out, "%f", d);
            break;
        }
        case 1: {
            float f;
            std::memcpy(&f, op, 4);
            Append(out, "%f", static_cast<double>(f));
            break;
        }
        case 2:
            // Ids below 100000 are looked up in the built-in function table; higher ones are
            // printed as numbers.
            if (b == kCallStoredByte && i32 < kFirstUserVariable) Append(out, "%s", BuiltinName(i32));
            else Append(out, "%d", i32);
            break;
        case 3: {
            int64_t l;
            std::memcpy(&l, op, 8);
            Append(out, "%" PRId64, l);
            break;
        }
        case 4: *out += i32 == 1 ? "true" : "false"; break;
        case 5: {
            const uint32_t r = static_cast<uint32_t>(i32);
            // Bit 30 moves the scope (the instruction's low 16 bits) past 100000; the id is the low 27 bits.
            if (r & (1u << 29)) {
                Append(out, "$%s$", Code_Variable_GetName(static_cast<int32_t>(r & 0x7ffffffu)));
            } else {
                *out += "$unknown$";
            }
            break;
        }
        case 6: {
            const char* text = i32 >= 0 && i32 < VM_StringCount() ? VM_String(i32) : nullptr;
            Append(out, "\"%s\"", text ? text : "");
            break;
        }
        case 7: {
            // A debugger string: its index follows the word, though the line counts no operand bytes.
            const char* text = length - offset >= 8 ? VMWatch_String(i32) : nullptr;
            Append(out, "\"%s\"", text ? text : "");
            break;
        }
        // Type 15 counts no operand bytes; its value sits in the word itself.
        case 15: Append(out, "%d", low16); break;
        default: break;
        }
    } else if (b & 0x20) {
        // The distance is the low 23 bits, sign-extended, in words from this instruction's own
        // offset. With 0x7ffffe (-2) at offset 0x20 the target is 0x20 - 8 = 0x18.
        const int32_t words = static_cast<int32_t>(w << 9) >> 9;
        Append(out, "0x%08x", static_cast<uint32_t>(offset + words * 4));
    }
    *out += "\n";
    return offset + n;
}

std::string VM_Disassemble(const uint8_t* code, int32_t length, uint64_t base) {
    std::string out;
    // The loop ends because each step returns either the length or an offset at least four bytes
    // further on.
    int32_t offset = 0;
    while (offset < length) offset = VM_DisassembleInstruction(code, length, offset, base, &out);
    return out;
}
