/*
 * Builds and reads the chunk, a script struct that keeps code elements and their source lines in
 * two parallel arrays. Scripts fill it one element at a time through write, while C++ code sets it
 * in one go through Chunk_Assign or Chunk_Adopt. Each of these paths must keep count, code and
 * lines in step, because getLine uses a code position as an index into lines.
 */
#include "game/lang/chunk.h"

#include <cmath>

#include "engine/core/script_array.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

namespace {

void ChunkStatics(PLObjectBase* statics) {
    SetMethod(statics, v_free, twc_Script_Chunk_free);
    SetMethod(statics, v_write, twc_Script_Chunk_write);
    SetMethod(statics, v_getLine, twc_Script_Chunk_getLine);
}

// Makes a separate array for each field and replaces the old ones rather than clearing them, so a
// holder of an old array still sees its contents.
void Empty(const ScriptEntry& s, PLObjectBase* chunk) {
    ScriptEntry::Set(chunk, v_count.id, ScriptValue(0));
    ScriptEntry::Set(chunk, v_lines.id, s.Call(f_newArray, {}));
    ScriptEntry::Set(chunk, v_code.id, s.Call(f_newArray, {}));
}

// Appends a value at the end of an array field of an object.
// A field that holds no array gets a new one first.
void Append(const ScriptEntry& s, PLObjectBase* object, const NameIdRef& field, const ScriptValue& value) {
    ScriptValue array = ScriptEntry::Get(object, field.id);
    if (!RValue_GetArray(&array.Raw())) {
        array = s.Call(f_newArray, {});
        ScriptEntry::Set(object, field.id, array);
    }
    // The current length is the first free index: an array of three elements gets its fourth at
    // index 3.
    Array_SetValue(&array.Raw(), &value.Raw(), object, RValue_GetArray(&array.Raw())->length);
}

} // namespace

LANG_SCRIPT(twc_Script_Chunk) {
    ScriptEntry s("twc_Script_Chunk", self, other, result, argc, args);
    EnsureStatics(self, ChunkStatics);
    Empty(s, self);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Chunk_free) {
    ScriptEntry s("twc_Script_Chunk_free", self, other, result, argc, args);
    Empty(s, self);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Chunk_write) {
    ScriptEntry s("twc_Script_Chunk_write", self, other, result, argc, args);
    Append(s, self, v_code, s.Arg(0));
    // Counts up from the field and does not look at the array, so code changed by any other route
    // must set count too.
    s.SetSelf(v_count, Add(s.Self(v_count), ScriptValue(1)));
    Append(s, self, v_lines, s.Arg(1));
    return s.Return();
}

LANG_SCRIPT(twc_Script_Chunk_getLine) {
    ScriptEntry s("twc_Script_Chunk_getLine", self, other, result, argc, args);
    ScriptValue lines = s.Self(v_lines);
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&lines.Raw());
    if (!a || a->length == 0) return s.Return(ScriptValue(0));
    // Clamps while the position is still a double, so a huge value is never cast to int32_t. With
    // three lines, 1.7 gives entry 1, 5 gives entry 2 and -2 gives entry 0.
    const double position = std::floor(s.Arg(0).Real());
    int32_t index = 0;
    if (position >= a->length)
        index = a->length - 1;
    else if (position > 0)
        index = static_cast<int32_t>(position);
    return s.Return(ScriptValue::Copy(*RValue_ArrayIndex(&lines.Raw(), index)));
}

LANG_SCRIPT(twc_GlobalScript_script_vm_chunk) {
    ScriptEntry s("twc_GlobalScript_script_vm_chunk", self, other, result, argc, args);
    SetMethod(self, v_Chunk, twc_Script_Chunk);
    return s.Return();
}

void Chunk_Assign(const ScriptEntry& s, const ScriptValue& chunk, const std::vector<ScriptValue>& code,
                  const std::vector<double>& lines) {
    ScriptValue codeArray = s.Call(f_newArray, {});
    ScriptValue lineArray = s.Call(f_newArray, {});
    PLObjectBase* holder = chunk.Obj();
    // Runs over `code` and reads lines[i] unchecked, so `lines` must be at least as long. Empty
    // input leaves two empty arrays and count 0.
    for (size_t i = 0; i < code.size(); ++i) {
        Array_SetValue(&codeArray.Raw(), &code[i].Raw(), holder, static_cast<int32_t>(i));
        const ScriptValue line(lines[i]);
        Array_SetValue(&lineArray.Raw(), &line.Raw(), holder, static_cast<int32_t>(i));
    }
    Chunk_Adopt(chunk, codeArray, lineArray);
}

void Chunk_Adopt(const ScriptValue& chunk, const ScriptValue& code, const ScriptValue& lines) {
    // count comes from `code` alone; a value that is no array counts as 0.
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&code.Raw());
    ScriptEntry::SetField(chunk, v_count, ScriptValue(static_cast<double>(a ? a->length : 0)));
    ScriptEntry::SetField(chunk, v_lines, lines);
    ScriptEntry::SetField(chunk, v_code, code);
}

} // namespace lang
