// The compiler of the game language (script file script_vm_compiler): a struct made by the constructor
// Compiler (script twc_Script_Compiler, used with new) that compiles a program's tokens
// (game/lang/token.h) into bytecode functions (game/lang/vm_objects.h, game/lang/chunk.h,
// game/lang/opcodes.h) in one pass.
//
// Fields, in the order the constructor sets them, all undefined: globals, globalNames, globalTable,
// updateFunction, drawFunction. Every compiler's prototype is the constructor's shared object, which
// holds the methods Compile and Clear (stored by the first construction).
//
//   Compile(tokens)  compiles a token array, or an array of such arrays nested to any depth (a
//                    program's pages and lines), flattened depth first; elements that are no structs
//                    are passed over. Returns the top-level function (an ObjFunction without name), or
//                    undefined when the argument is no array, holds nothing, or a compile error was
//                    reported. A compile that starts (the flat list is not empty):
//                      - makes globals and globalNames new arrays and globalTable a new struct, and
//                        calls defineNatives with this compiler as self (game/console/natives.h), so
//                        the 39 natives hold global slots 0 to 38; every other global name of the
//                        program gets the next slot when the compiler first needs it. Compiling the
//                        same program again gives the same slots;
//                      - sets updateFunction and drawFunction to the function objects of the
//                        functions named update and draw declared at the top level of the program
//                        (never to a method or a nested function), also when the compile fails; a
//                        compile that declares none leaves the field as it was.
//   Clear()          globals, globalNames and globalTable become undefined; updateFunction and
//                    drawFunction stay.
//
// Errors. Each is reported to the compile-error list (game/lang/error_list.h) with the source
// "Compiler", the text "Error" + place + ": " + message + a line feed, the token's line and column and
// the width of its text, where place is " at '<lexeme>'", " at End" for the end of the tokens (which
// stands on the line of the last token, column 1, text "End of File"), or nothing for an error token
// (whose message is its own text). After the first error of a declaration the compiler reports
// nothing more until it has skipped to the next statement boundary.
//
// The language, as compiled here, beyond the plain reading of its grammar:
//   - compound assignments (+= -= *= /= %= &= |= ^= <<= >>=) store `x op e`;
//   - ++ and -- act on the variable or the property that ends their operand (a.b++ changes the
//     property b of a); the prefix forms give the new value, the postfix forms the old one; any other
//     operand is "Invalid assignment target.". A postfix form on a property keeps the old value in
//     the global "@postfix" (a name no program can write), which then has a slot like any global;
//   - break and continue drop the values of the loop's body and of any switch between them and the
//     loop; they belong to the innermost loop of their own function ("Cannot use 'break' outside of a
//     loop." in a function with no loop of its own, even when it is declared inside one);
//   - `self` reads the receiver like `this`; there is no conditional operator (`?` ends an expression);
//   - nesting of expressions, statements and functions deeper than 200 levels is the error
//     "Can't nest deeper than 200 levels.";
//   - a class instruction carries the class's name as text (so the class prints with its name); the
//     name still gets its global slot when the declaration begins.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"

namespace lang {

LANG_SCRIPT(twc_Script_Compiler);
LANG_SCRIPT(twc_Script_Compiler_Compile);
LANG_SCRIPT(twc_Script_Compiler_Clear);
// The file's initialiser (self: the global object): the global Compiler, the constructor as an
// unbound method value.
LANG_SCRIPT(twc_GlobalScript_script_vm_compiler);

// Compiles a program's lines as one page, with `compiler` (a Compiler struct) as self: each line
// scanned on its own as Scan(line, 1, its index) of a scanner scans it, then all compiled as Compile
// of the array of the lines' token arrays compiles them, with the same result, reports and fields set;
// but no scanner object, token record or token array is made, so the memory a compile needs stays a
// small multiple of the program's size.
ScriptValue Compiler_CompileLines(const ScriptValue& compiler, const std::vector<std::string>& lines);

// Test hook: the code limit of every later compile (game/lang/compiler_core.h); 0 restores it.
void Compiler_SetCodeLimitForTests(size_t limit);

} // namespace lang
