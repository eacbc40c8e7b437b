// The signature of a compiled script function: self, other, the result value, the argument count and
// the array of pointers to the arguments. The game's scripts, event handlers and native property
// getters and setters all have it.
#pragma once

struct RValue;
class PLObjectBase;

using CompiledScriptFunction = RValue& (*)(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc,
                                           RValue** args);
