// The external-call built-ins: external_define, external_call and external_free over the external
// calls (external_calls.h), and extension_get_string, which reads an extension's option from the
// options file (options.ini beside the game data file, kept by start-up through
// ExtensionOptions_Set).
//
// external_call gives the real 0 without calling when the argument count differs from the
// definition (as for an unknown id or a freed library); it refuses an argument whose kind differs from
// the definition's with a runtime error naming the function and the argument.
//
// Main thread only.
#pragma once

class IniFile;
class PLObjectBase;
struct RValue;

void F_ExternalDefine(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ExtensionGetString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The options file's sections as start-up read them (replacing what was kept before).
void ExtensionOptions_Set(const IniFile& options);
