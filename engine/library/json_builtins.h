// The JSON built-ins of the File family: json_encode (ds_map -> text), json_decode (text -> new ds_map,
// any text that is no object or array wrapped as the member "default"), json_stringify (value -> text)
// and json_parse (text -> value). Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_JSON_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
DOREVU_JSON_BUILTIN(F_JsonEncode);
DOREVU_JSON_BUILTIN(F_JsonDecode);
DOREVU_JSON_BUILTIN(F_JsonStringify);
DOREVU_JSON_BUILTIN(F_JsonParse);
#undef DOREVU_JSON_BUILTIN
