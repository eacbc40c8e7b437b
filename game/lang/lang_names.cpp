/*
 * Defines the references through which the language scripts reach variables, fields and functions
 * by id instead of by text. A reference pairs a name with an id that starts at -1, and two
 * null-terminated lists give out the references' addresses, so that an id written through a list
 * is the one the scripts then read. The ids have to be in place before any script runs: AddRecord
 * in error_list.cpp stores its fields under v_message.id and the like, and with ids still at -1
 * all five fields would share one key. A new reference needs both a definition and an entry in its
 * list.
 */
#include "game/lang/lang_names.h"

namespace lang {

// A name is defined once and shared by whatever objects have such a field: v_line, v_column and
// v_width serve the error records in error_list.cpp as well, next to v_message and v_short.
NameIdRef v_type{"type", -1}, v_lexeme{"lexeme", -1}, v_literal{"literal", -1}, v_line{"line", -1},
    v_column{"column", -1}, v_width{"width", -1}, v_toString{"toString", -1};
NameIdRef v_start{"start", -1}, v_current{"current", -1}, v_source{"source", -1}, v_size{"size", -1},
    v_count{"count", -1}, v_tokens{"tokens", -1}, v_comments{"comments", -1};
// These strings equal the endings of the twc_Script_Scanner_ functions in lang_module.cpp, as
// "peekNext" does for twc_Script_Scanner_peekNext. They are the short names under which a method
// is reached as a field, not the code names.
NameIdRef v_Scan{"Scan", -1}, v_scanTokens{"scanTokens", -1}, v_addToken{"addToken", -1},
    v_scanToken{"scanToken", -1}, v_advance{"advance", -1}, v_isAtEnd{"isAtEnd", -1}, v_match{"match", -1},
    v_subString{"subString", -1}, v_peekChar{"peekChar", -1}, v_peekNext{"peekNext", -1},
    v_literalString{"literalString", -1}, v_literalNumeric{"literalNumeric", -1},
    v_literalComment{"literalComment", -1}, v_identifier{"identifier", -1}, v_forbiddenModify{"forbiddenModify", -1},
    v_isAlphaNumeric{"isAlphaNumeric", -1}, v_error{"error", -1};
NameIdRef v_message{"message", -1}, v_short{"short", -1};
// A constructor has two references: v_Token holds the variable name "Token", while f_Token below
// holds the code name "twc_Script_Token". Their ids come from different lists and must not be
// swapped.
NameIdRef v_Token{"Token", -1}, v_Scanner{"Scanner", -1};
// The initialiser in error_list.cpp gives all three their values, the first a new array and the
// others functions bound to the global object.
NameIdRef v_CODE_ERROR_ARRAY_LIST{"CODE_ERROR_ARRAY_LIST", -1}, v_EmptyErrors{"EmptyErrors", -1},
    v_Report{"Report", -1};
NameIdRef v_isDigit{"isDigit", -1}, v_isAlpha{"isAlpha", -1}, v_create{"create", -1},
    v_matrix_start{"matrix_start", -1}, v_matrix_end{"matrix_end", -1}, v_foreach{"foreach", -1},
    v_default_argument{"default_argument", -1}, v_singletoid{"singletoid", -1}, v_todo{"todo", -1},
    v_array_serialize{"array_serialize", -1};
// v_KEYWORDS is the one variable reference whose string differs from its identifier without the
// v_, so a search for the script's own name leads only here.
NameIdRef v_KEYWORDS{"___gKEYWORDS_STRUCT", -1}, v_structCopy{"structCopy", -1},
    v_printMessage{"printMessage", -1}, v_printObject{"printObject", -1}, v_printFunction{"printFunction", -1};
NameIdRef v_gCONSOLE_PRINTS{"gCONSOLE_PRINTS", -1}, v_console_print{"console_print", -1};
// The string is what identifies the variable, so these spellings have to stay exactly as they are;
// a corrected one would refer to a different name.
NameIdRef v_name{"name", -1}, v_funktion{"funktion", -1}, v_methodi{"methodi", -1}, v_klass{"klass", -1};
NameIdRef v_chunk{"chunk", -1}, v_arity{"arity", -1}, v_upvalueCount{"upvalueCount", -1}, v_upvalues{"upvalues", -1},
    v_value{"value", -1}, v_next{"next", -1}, v_methods{"methods", -1}, v_fields{"fields", -1},
    v_receiver{"receiver", -1}, v_code{"code", -1}, v_lines{"lines", -1}, v_free{"free", -1}, v_write{"write", -1},
    v_getLine{"getLine", -1};
NameIdRef v_objectName{"objectName", -1}, v_Obj{"Obj", -1}, v_ObjFunction{"ObjFunction", -1},
    v_ObjNative{"ObjNative", -1}, v_ObjClosure{"ObjClosure", -1}, v_ObjUpvalue{"ObjUpvalue", -1},
    v_ObjClass{"ObjClass", -1}, v_ObjInstance{"ObjInstance", -1}, v_ObjBoundMethod{"ObjBoundMethod", -1},
    v_Chunk{"Chunk", -1};
NameIdRef v_Compiler{"Compiler", -1}, v_Compile{"Compile", -1}, v_Clear{"Clear", -1}, v_globals{"globals", -1},
    v_globalNames{"globalNames", -1}, v_globalTable{"globalTable", -1}, v_updateFunction{"updateFunction", -1},
    v_drawFunction{"drawFunction", -1};

// Case tells several names apart: "run" and "Run" are separate variables, as are "scanner" and
// "Scanner", or "compiler" and "Compiler".
NameIdRef v_ip{"ip", -1}, v_frame{"frame", -1}, v_frames{"frames", -1}, v_frameCount{"frameCount", -1},
    v_stack{"stack", -1}, v_stackTop{"stackTop", -1}, v_openUpvalues{"openUpvalues", -1}, v_object{"object",
    -1}, v_slots{"slots", -1}, v_Init{"Init", -1}, v_resetStack{"resetStack", -1},
    v_runtimeError{"runtimeError", -1}, v_push{"push", -1}, v_pop{"pop", -1}, v_peek{"peek", -1},
    v_call{"call", -1}, v_callValue{"callValue", -1}, v_invokeFromClass{"invokeFromClass", -1},
    v_invoke{"invoke", -1}, v_bindMethod{"bindMethod", -1}, v_captureUpvalue{"captureUpvalue", -1},
    v_defineMethod{"defineMethod", -1}, v_isFalsey{"isFalsey", -1}, v_run{"run", -1}, v_interpret{"interpret",
    -1}, v_execute{"execute", -1}, v_VirtualMachine{"VirtualMachine", -1},
    v_vesk_byte_CallFrame{"vesk_byte_CallFrame", -1}, v_mainFunction{"mainFunction", -1}, v_scanner{"scanner",
    -1}, v_compiler{"compiler", -1}, v_vm{"vm", -1}, v_Run{"Run", -1}, v_ByteCode{"ByteCode", -1};

// Function names stand here in full, runtime functions first and then the scripts with their
// twc_Script_ prefix. f_newArray takes the first elements as its arguments: error_list.cpp passes
// none for an empty list, console_list.cpp passes one empty string for a list of length 1.
NameIdRef f_new{"@@NewTWCObject@@", -1}, f_newArray{"@@NewTWCArray@@", -1}, f_string{"string", -1},
    f_string_length{"string_length", -1}, f_string_digits{"string_digits", -1},
    f_string_letters{"string_letters", -1}, f_is_undefined{"is_undefined", -1}, f_is_array{"is_array", -1},
    f_array_push{"array_push", -1}, f_array_delete{"array_delete", -1}, f_array_insert{"array_insert", -1},
    f_array_pop{"array_pop", -1}, f_array_length{"array_length", -1},
    f_variable_struct_get{"variable_struct_get", -1}, f_variable_struct_set{"variable_struct_set", -1},
    f_variable_struct_get_names{"variable_struct_get_names", -1},
    f_variable_struct_names_count{"variable_struct_names_count", -1}, f_Token{"twc_Script_Token", -1},
    f_Scanner{"twc_Script_Scanner", -1}, f_ObjFunction{"twc_Script_ObjFunction", -1},
    f_ObjNative{"twc_Script_ObjNative", -1}, f_ObjClosure{"twc_Script_ObjClosure", -1},
    f_ObjUpvalue{"twc_Script_ObjUpvalue", -1}, f_ObjClass{"twc_Script_ObjClass", -1},
    f_ObjInstance{"twc_Script_ObjInstance", -1}, f_ObjBoundMethod{"twc_Script_ObjBoundMethod", -1},
    f_Chunk{"twc_Script_Chunk", -1}, f_Compiler{"twc_Script_Compiler", -1},
    f_defineNatives{"twc_Script_defineNatives", -1}, f_VirtualMachine{"twc_Script_VirtualMachine", -1},
    f_CallFrame{"twc_Script_vesk_byte_CallFrame", -1}, f_ByteCode{"twc_Script_ByteCode", -1};

namespace {

// Holds addresses, not copies, in the order of the definitions above, which makes the two easy to
// compare. The closing null is the only sign of the end, so new entries go before it; one placed
// after it would never be reached.
NameIdRef* g_variables[] = {
    &v_type, &v_lexeme, &v_literal, &v_line, &v_column, &v_width, &v_toString,
    &v_start, &v_current, &v_source, &v_size, &v_count, &v_tokens, &v_comments,
    &v_Scan, &v_scanTokens, &v_addToken, &v_scanToken, &v_advance, &v_isAtEnd, &v_match, &v_subString,
    &v_peekChar, &v_peekNext, &v_literalString, &v_literalNumeric, &v_literalComment, &v_identifier,
    &v_forbiddenModify, &v_isAlphaNumeric, &v_error,
    &v_message, &v_short,
    &v_Token, &v_Scanner,
    &v_CODE_ERROR_ARRAY_LIST, &v_EmptyErrors, &v_Report,
    &v_isDigit, &v_isAlpha, &v_create, &v_matrix_start, &v_matrix_end, &v_foreach, &v_default_argument,
    &v_singletoid, &v_todo, &v_array_serialize,
    &v_KEYWORDS, &v_structCopy, &v_printMessage, &v_printObject, &v_printFunction,
    &v_gCONSOLE_PRINTS, &v_console_print,
    &v_name, &v_funktion, &v_methodi, &v_klass,
    &v_chunk, &v_arity, &v_upvalueCount, &v_upvalues, &v_value, &v_next, &v_methods, &v_fields, &v_receiver,
    &v_code, &v_lines, &v_free, &v_write, &v_getLine,
    &v_objectName, &v_Obj, &v_ObjFunction, &v_ObjNative, &v_ObjClosure, &v_ObjUpvalue, &v_ObjClass,
    &v_ObjInstance, &v_ObjBoundMethod, &v_Chunk,
    &v_Compiler, &v_Compile, &v_Clear, &v_globals, &v_globalNames, &v_globalTable, &v_updateFunction,
    &v_drawFunction,
    &v_ip, &v_frame, &v_frames, &v_frameCount, &v_stack, &v_stackTop, &v_openUpvalues, &v_object, &v_slots,
    &v_Init, &v_resetStack, &v_runtimeError, &v_push, &v_pop, &v_peek, &v_call, &v_callValue,
    &v_invokeFromClass, &v_invoke, &v_bindMethod, &v_captureUpvalue, &v_defineMethod, &v_isFalsey, &v_run,
    &v_interpret, &v_execute, &v_VirtualMachine, &v_vesk_byte_CallFrame, &v_mainFunction, &v_scanner,
    &v_compiler, &v_vm, &v_Run, &v_ByteCode,
    nullptr,
};

// Ends with a null for the same reason as the variables' list.
NameIdRef* g_functions[] = {
    &f_new, &f_newArray, &f_string, &f_string_length, &f_string_digits, &f_string_letters, &f_is_undefined,
    &f_is_array, &f_array_push, &f_array_delete, &f_array_insert, &f_array_pop, &f_array_length,
    &f_variable_struct_get, &f_variable_struct_set, &f_variable_struct_get_names, &f_variable_struct_names_count,
    &f_Token, &f_Scanner, &f_ObjFunction, &f_ObjNative, &f_ObjClosure, &f_ObjUpvalue, &f_ObjClass, &f_ObjInstance,
    &f_ObjBoundMethod, &f_Chunk, &f_Compiler, &f_defineNatives, &f_VirtualMachine, &f_CallFrame, &f_ByteCode,
    nullptr,
};

} // namespace

// No count is returned: walk the entries until the null. The references are not const, so their
// ids can be set through the pointers.
NameIdRef** VariableRefs() { return g_variables; }
NameIdRef** FunctionRefs() { return g_functions; }

} // namespace lang
