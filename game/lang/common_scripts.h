// The game's common scripts (script file script_common): ten small global functions shared by the
// other scripts. Results that are truth values are the reals 1 and 0.
//
//   isDigit(c)            1 when c is a non-empty string of the digits 0-9 only (string_digits(c) == c)
//   isAlpha(c)            1 when c is a non-empty string of ASCII letters only, or exactly "_"
//   create(object)        instance_create_depth(0, 0, 0, object)
//   matrix_start(x, y, xscale, yscale, angle)  world matrix := matrix_build(x, y, 0, 0, 0, angle,
//                                               xscale, yscale, 1)
//   matrix_end()          world matrix := matrix_build_identity()
//   foreach(array, f...)  for each element (length read once), each function in argument order
//   default_argument(v, d)  d when v is undefined, else v
//   singletoid()          destroys the calling instance when its object has 2 or more instances
//   todo()                nothing
//   array_serialize(target, source)  appends every non-array element of source, at any depth, to
//                         target, depth first
//
// create and singletoid call the room and instance built-ins instance_create_depth, instance_number
// and instance_destroy (registered with the game family), and singletoid reads the built-in variable
// object_index (registered with the instance built-in variables). matrix_start and matrix_end call
// matrix_build, matrix_build_identity and matrix_set, which the graphics layer registers with the "3D.."
// family. Every such name is found once (game/lang/builtin_names.h); one that is not
// there raises "<script>: the built-in <name> is not available" ("the built-in variable object_index"
// for the variable).
//
// array_serialize stops at an array that contains itself: an array met again below itself is passed
// over, so a cycle appends nothing more instead of recursing without end.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace lang {

LANG_SCRIPT(twc_Script_isDigit);
LANG_SCRIPT(twc_Script_isAlpha);
LANG_SCRIPT(twc_Script_create);
LANG_SCRIPT(twc_Script_matrix_start);
LANG_SCRIPT(twc_Script_matrix_end);
LANG_SCRIPT(twc_Script_foreach);
LANG_SCRIPT(twc_Script_default_argument);
LANG_SCRIPT(twc_Script_singletoid);
LANG_SCRIPT(twc_Script_todo);
LANG_SCRIPT(twc_Script_array_serialize);
// The file's initialiser (self: the global object): the ten functions as method values bound to self,
// in the order above.
LANG_SCRIPT(twc_GlobalScript_script_common);

// The matrix type of the world matrix (the built-in constant matrix_world).
inline constexpr int kMatrixWorld = 2;

} // namespace lang
