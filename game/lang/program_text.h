// The size of a program's text where a program comes into the game from outside: a program file that
// the runner reads (tools/morb_run) and the exchange text that the code editor loads from the system
// clipboard (game/editor/code_exchange.h). A program of the language is small; these bounds keep one
// that is not from costing the game its memory or its frame rate.
//
//   kMaxProgramBytes  the whole text, 1 MiB.
//   kMaxLineBytes     one line of a program file, 4,096 bytes. The editor holds lines of any length,
//                     so the exchange text keeps only the whole text's bound.
//
// Constants only; any thread.
#pragma once

#include <cstddef>

namespace lang {

inline constexpr size_t kMaxProgramBytes = size_t{1} << 20;
inline constexpr size_t kMaxLineBytes = 4096;

} // namespace lang
