// The signature every compiled script of the game has (engine/core/code/compiled_script.h), as a macro for
// declaring and defining them.
#pragma once

#include "engine/core/code/compiled_script.h"

#define LANG_SCRIPT(name) RValue& name(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args)
