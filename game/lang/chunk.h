// The chunk of the game language (script file script_vm_chunk): the compiled code of one function, a
// struct made by the constructor Chunk (script twc_Script_Chunk, used with new).
//
// Fields, in the order the constructor sets them:
//   count  real 0; the number of code elements written, always the length of `code`
//   lines  new empty array; entry i is the source line of code element i (a real), so the table
//          gives the right line for every element in whatever order lines come (they go down at a
//          top level's implicit return and where a program's pages restart their numbering)
//   code   new empty array; the code elements as the compiler emits them (game/lang/compiler.h)
//
// Statics, stored on the constructor's shared object by the first construction, in this order, as
// unbound method values:
//   free()             code and lines become new empty arrays, count 0
//   write(element, line)  appends the element to code, count + 1, and the line to lines
//   getLine(position)  the line of code element `position`; a position past the end gives the last
//                      element's line, one before the start the first's; 0 for a chunk without code
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"

namespace lang {

LANG_SCRIPT(twc_Script_Chunk);
LANG_SCRIPT(twc_Script_Chunk_free);
LANG_SCRIPT(twc_Script_Chunk_write);
LANG_SCRIPT(twc_Script_Chunk_getLine);
// The file's initialiser (self: the global object): the global Chunk, the constructor as an unbound
// method value.
LANG_SCRIPT(twc_GlobalScript_script_vm_chunk);

// Sets a chunk's code and lines at once, as that many writes would leave them. `lines` has one entry
// per element of `code`.
void Chunk_Assign(const ScriptEntry& s, const ScriptValue& chunk, const std::vector<ScriptValue>& code,
                  const std::vector<double>& lines);

// Sets a chunk's code and lines at once to two arrays filled elsewhere, as that many writes would
// leave the chunk (the compiler fills each function's arrays as it emits its code). `lines` has one
// entry per element of `code`.
void Chunk_Adopt(const ScriptValue& chunk, const ScriptValue& code, const ScriptValue& lines);

} // namespace lang
