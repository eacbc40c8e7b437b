// The token record of the game's language: a struct made by the constructor Token (script
// twc_Script_Token, used with new), with the fields, in the order they are set:
//   type     the token type (game/lang/token_types.h), as given
//   lexeme   the source text, as given
//   literal  as given (undefined, the text of a string or comment, the number of a number)
//   line     argument 3 + 1
//   column   (argument 4 + 1) - argument 5
//   width    argument 5
// The scanner passes its line counter, its column after the token's last character and the token's
// character count, so line and column come out 1-based and point at the token's first character.
//
// Every token's prototype is the constructor's shared object, which holds the one toString method
// value (stored by the first construction): string(type) + " " + string(lexeme) + " " + string(literal).
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace lang {

LANG_SCRIPT(twc_Script_Token);
LANG_SCRIPT(twc_Script_Token_toString);

} // namespace lang
