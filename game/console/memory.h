// The console's byte memory (script file script_memory): gMEMORY, a fixed buffer of 65,536 bytes
// (buffer_create(power(2, 16), 0, 1), every byte 0), read and written by bytes and half bytes. Nothing
// else in the game reads or writes it.
//
//   POKE(address, value)         buffer_poke(gMEMORY, address, 1, value): the low 8 bits of value (300 is
//                                stored as 44, -1 as 255); an address outside 0..65535 changes nothing
//                                (the address is tested before the value is read)
//   PEEK(address)                buffer_peek(gMEMORY, address, 1): the byte as a 32-bit integer value,
//                                undefined outside 0..65535
//   PEEK_HALF(address, flag)     b = PEEK(address) as a 64-bit integer; flag true: b >> 4 (the high
//                                nibble), else b & 15; the result a 64-bit integer value
//   POKE_HALF(address, flag, v)  b = PEEK(address), v as 64-bit integers; flag true: (b & ~15) | v (the
//                                low nibble), else (b & 15) | (v << 4); then POKE(address, that)
// The flag has opposite senses in the two: true reads the high nibble but writes the low one. v is not
// masked: with a true flag its bits above bit 3 reach the high nibble, with a false flag they fall off
// above bit 7. The flag is the value as a condition (a number is true above 0.5; undefined is false).
// An address outside 0..65535, or a missing v, makes the half-byte functions raise "I64 argument is
// undefined" before anything is written; the buffer built-ins raise their own argument errors.
//
// The file's initialiser (self: the global object) creates the buffer, then binds the four functions
// as method values.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace console {

inline constexpr int kMemorySize = 65536;

LANG_SCRIPT(twc_Script_POKE);
LANG_SCRIPT(twc_Script_PEEK);
LANG_SCRIPT(twc_Script_PEEK_HALF);
LANG_SCRIPT(twc_Script_POKE_HALF);
LANG_SCRIPT(twc_GlobalScript_script_memory);

} // namespace console
