// The body of a built-in whose subsystem does not exist yet: it raises "<name> is not available yet"
// with the name of the built-in being called, so one body serves every name it is registered under.
#pragma once

struct RValue;
class PLObjectBase;

void Builtin_NotAvailableYet(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
