/*
 * Keeps a byte buffer in the global gMEMORY and gives scripts functions to read and write its
 * bytes and half bytes. All four go through Peek and Poke, which fetch gMEMORY anew at each call,
 * so the initialiser must have created the buffer first. A half-byte write is a read, a merge and
 * a write of the whole byte.
 */
#include "game/console/memory.h"

#include <cstdint>

#include "engine/core/code/script_helpers.h"
#include "engine/core/value_conversion.h"
#include "game/console/console_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"

namespace console {

namespace {

constexpr int kUnsigned8 = 1;    // the buffer data type of one unsigned byte
constexpr int kFixedBuffer = 0;  // the buffer type whose size never changes

ScriptValue Peek(const ScriptEntry& s, const char* script, const ScriptValue& address) {
    return lang::Builtin(s, script, lang::b_buffer_peek,
                                 {ScriptEntry::Global(v_gMEMORY), address, ScriptValue(kUnsigned8)});
}

void Poke(const ScriptEntry& s, const char* script, const ScriptValue& address, const ScriptValue& value) {
    lang::Builtin(s, script, lang::b_buffer_poke,
                          {ScriptEntry::Global(v_gMEMORY), address, ScriptValue(kUnsigned8), value});
}

// Raises the error for undefined, which is how the half-byte functions reject an address that Peek
// could not read.
int64_t ToInt64(const ScriptValue& value) { return RValue_ToInt64(&value.Raw()); }

} // namespace

LANG_SCRIPT(twc_Script_POKE) {
    ScriptEntry s("twc_Script_POKE", self, other, result, argc, args);
    Poke(s, "POKE", s.Arg(0), s.Arg(1));
    return s.Return(ScriptValue());
}

LANG_SCRIPT(twc_Script_PEEK) {
    ScriptEntry s("twc_Script_PEEK", self, other, result, argc, args);
    return s.Return(Peek(s, "PEEK", s.Arg(0)));
}

// A byte of 167 (0xA7) gives 10 with a true flag and 7 with a false one. The byte is unsigned, so
// the shift brings in no sign bits.
LANG_SCRIPT(twc_Script_PEEK_HALF) {
    ScriptEntry s("twc_Script_PEEK_HALF", self, other, result, argc, args);
    const int64_t b = ToInt64(Peek(s, "PEEK_HALF", s.Arg(0)));
    const bool high = lang::Truth(s.Arg(1));
    return s.Return(lang::Int64(high ? b >> 4 : b & 15));
}

// With 0xA7 stored and v = 5, a true flag gives 0xA0 | 5 = 0xA5 and a false one 7 | 0x50 = 0x57.
// Both conversions come before Poke, so a failing one leaves the byte as it was.
LANG_SCRIPT(twc_Script_POKE_HALF) {
    ScriptEntry s("twc_Script_POKE_HALF", self, other, result, argc, args);
    const ScriptValue address = s.Arg(0);
    const int64_t b = ToInt64(Peek(s, "POKE_HALF", address));
    const int64_t v = ToInt64(s.Arg(2));
    // Shifting a negative v left is done on its unsigned pattern: the bits are the same.
    const int64_t n = lang::Truth(s.Arg(1))
                          ? (b & ~int64_t{15}) | v
                          : (b & 15) | static_cast<int64_t>(static_cast<uint64_t>(v) << 4);
    // n may be wider than a byte; the buffer keeps its low 8 bits, so 0x257 is stored as 0x57.
    Poke(s, "POKE_HALF", address, lang::Int64(n));
    return s.Return(ScriptValue());
}

LANG_SCRIPT(twc_GlobalScript_script_memory) {
    ScriptEntry s("twc_GlobalScript_script_memory", self, other, result, argc, args);
    const ScriptValue size = lang::Builtin(s, "script_memory", lang::b_power, {ScriptValue(2), ScriptValue(16)});
    // The last argument is the alignment: 1 lets every byte address be used.
    ScriptEntry::SetGlobal(v_gMEMORY, lang::Builtin(s, "script_memory", lang::b_buffer_create,
                                                            {size, ScriptValue(kFixedBuffer), ScriptValue(1)}));
    lang::DefineGlobalFunction(self, v_POKE, twc_Script_POKE);
    lang::DefineGlobalFunction(self, v_PEEK, twc_Script_PEEK);
    lang::DefineGlobalFunction(self, v_PEEK_HALF, twc_Script_PEEK_HALF);
    lang::DefineGlobalFunction(self, v_POKE_HALF, twc_Script_POKE_HALF);
    return s.Return();
}

} // namespace console
