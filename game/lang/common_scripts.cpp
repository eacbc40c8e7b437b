/*
 * Holds small helper scripts that the game's other scripts call as global functions: character
 * tests, instance creation, the world matrix, and walks over arrays. Most wrap one or two engine
 * built-ins or script functions. The initialiser at the end puts them on the global object under
 * their script names, so it has to run before a script looks one of them up there.
 */
#include "game/lang/common_scripts.h"

#include <algorithm>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

// A string passes if keeping only its digits leaves it unchanged: "7" and "12" give 1, while "1a"
// shrinks to "1" and gives 0. The empty string is also unchanged, hence the second test.
LANG_SCRIPT(twc_Script_isDigit) {
    ScriptEntry s("twc_Script_isDigit", self, other, result, argc, args);
    const ScriptValue c = s.Arg(0);
    const bool digits = Equal(c, s.Call(f_string_digits, {c})) && !Equal(c, ScriptValue(""));
    return s.Return(digits ? 1 : 0);
}

// Works as isDigit does, with letters. The underscore is no letter and is let through only when it
// is the whole string, so "_" gives 1 but "a_" gives 0.
LANG_SCRIPT(twc_Script_isAlpha) {
    ScriptEntry s("twc_Script_isAlpha", self, other, result, argc, args);
    const ScriptValue c = s.Arg(0);
    if (!Equal(c, s.Call(f_string_letters, {c})) && !Equal(c, ScriptValue("_"))) return s.Return(0);
    return s.Return(Equal(c, ScriptValue("")) ? 0 : 1);
}

LANG_SCRIPT(twc_Script_create) {
    ScriptEntry s("twc_Script_create", self, other, result, argc, args);
    return s.Return(Builtin(s, "create", lang::b_instance_create_depth, {0, 0, 0, s.Arg(0)}));
}

// The caller's order is x, y, x scale, y scale, angle. matrix_build wants the rotations before the
// scales, so argument 4 moves ahead of 2 and 3; z stays 0 and the z scale 1.
LANG_SCRIPT(twc_Script_matrix_start) {
    ScriptEntry s("twc_Script_matrix_start", self, other, result, argc, args);
    const ScriptValue matrix = Builtin(s, "matrix_start", lang::b_matrix_build,
                                               {s.Arg(0), s.Arg(1), 0, 0, 0, s.Arg(4), s.Arg(2), s.Arg(3), 1});
    Builtin(s, "matrix_start", lang::b_matrix_set, {kMatrixWorld, matrix});
    return s.Return();
}

// Sets the identity, not the matrix that was in force before matrix_start, so an inner pair also
// ends the effect of an outer one.
LANG_SCRIPT(twc_Script_matrix_end) {
    ScriptEntry s("twc_Script_matrix_end", self, other, result, argc, args);
    const ScriptValue identity = Builtin(s, "matrix_end", lang::b_matrix_build_identity, {});
    Builtin(s, "matrix_end", lang::b_matrix_set, {kMatrixWorld, identity});
    return s.Return();
}

// Each argument after the array is a method, and an element goes to all of them before the next
// element is taken. With an array and two methods argc is 3, so p runs over 1 and 2. The length is
// read once, so elements that a method appends are not visited.
LANG_SCRIPT(twc_Script_foreach) {
    ScriptEntry s("twc_Script_foreach", self, other, result, argc, args);
    const ScriptValue array = s.Arg(0);
    const ScriptValue length = s.Call(f_array_length, {array});
    const int last = std::max(argc - 1, 1);
    for (int32_t i = 0; Less(ScriptValue(i), length); ++i) {
        const ScriptValue element = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), i));
        for (int p = 1; p <= last; ++p) s.CallMethod(ScriptValue(), s.Arg(p), {element});
    }
    return s.Return();
}

// Only undefined is replaced; 0 and the empty string count as given values.
LANG_SCRIPT(twc_Script_default_argument) {
    ScriptEntry s("twc_Script_default_argument", self, other, result, argc, args);
    const ScriptValue value = s.Arg(0);
    return s.Return(Truth(s.Call(f_is_undefined, {value})) ? s.Arg(1) : value);
}

LANG_SCRIPT(twc_Script_singletoid) {
    ScriptEntry s("twc_Script_singletoid", self, other, result, argc, args);
    const int32_t objectIndexId = BuiltinVariableId("singletoid", bv_object_index);
    // Without an id for object_index there is nothing to count, so the instance is left alone.
    if (objectIndexId < 0) return s.Return();
    const int32_t object = ScriptEntry::Get(self, objectIndexId).Int();
    const ScriptValue count = Builtin(s, "singletoid", lang::b_instance_number, {object});
    // The count includes the calling instance, so 2 means that another one exists, and the caller
    // is the one destroyed.
    if (count.Real() >= 2) Builtin(s, "singletoid", lang::b_instance_destroy, {});
    return s.Return();
}

LANG_SCRIPT(twc_Script_todo) {
    ScriptEntry s("twc_Script_todo", self, other, result, argc, args);
    return s.Return();
}

namespace {

// Appends the non-array elements of source to target, depth first. `path` holds the arrays being
// walked; one met again below itself is passed over.
void Serialize(const ScriptEntry& s, const ScriptValue& target, const ScriptValue& source,
               std::vector<const RefDynamicArrayOfRValue*>& path) {
    const RefDynamicArrayOfRValue* array = RValue_GetArray(&source.Raw());
    if (array) {
        // Ends the walk of an array that contains itself. Only arrays on the current path are
        // tested, so one that appears twice side by side is written out twice.
        if (std::find(path.begin(), path.end(), array) != path.end()) return;
        path.push_back(array);
    }
    // Read before the loop, so elements pushed to a target that is also the source do not lengthen
    // the walk.
    const ScriptValue length = s.Call(f_array_length, {source});
    for (int32_t i = 0; Less(ScriptValue(i), length); ++i) {
        const ScriptValue element = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&source.Raw()), i));
        if (Truth(s.Call(f_is_array, {element})))
            Serialize(s, target, element, path);
        else
            s.Call(f_array_push, {target, element});
    }
    if (array) path.pop_back();
}

} // namespace

// Flattens argument 1 onto the end of argument 0: a source of [1, [2, 3], 4] appends 1, 2, 3, 4.
// The result is in the target array; the script itself returns no value.
LANG_SCRIPT(twc_Script_array_serialize) {
    ScriptEntry s("twc_Script_array_serialize", self, other, result, argc, args);
    std::vector<const RefDynamicArrayOfRValue*> path;
    Serialize(s, s.Arg(0), s.Arg(1), path);
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_common) {
    ScriptEntry s("twc_GlobalScript_script_common", self, other, result, argc, args);
    DefineGlobalFunction(self, v_isDigit, twc_Script_isDigit);
    DefineGlobalFunction(self, v_isAlpha, twc_Script_isAlpha);
    DefineGlobalFunction(self, v_create, twc_Script_create);
    DefineGlobalFunction(self, v_matrix_start, twc_Script_matrix_start);
    DefineGlobalFunction(self, v_matrix_end, twc_Script_matrix_end);
    DefineGlobalFunction(self, v_foreach, twc_Script_foreach);
    DefineGlobalFunction(self, v_default_argument, twc_Script_default_argument);
    DefineGlobalFunction(self, v_singletoid, twc_Script_singletoid);
    DefineGlobalFunction(self, v_todo, twc_Script_todo);
    DefineGlobalFunction(self, v_array_serialize, twc_Script_array_serialize);
    return s.Return();
}

} // namespace lang
