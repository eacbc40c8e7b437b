// The names through which the language scripts (scanner, error list, console list, printing, the
// common scripts, the object kinds, chunks and the compiler) reach variables, built-ins and scripts. The loader writes each reference's id while
// the game data loads (engine/core/code/game_code_link.h); the scripts then name everything by id.
//
// Built-ins of the engine that a start without every family lacks (rooms and instances, matrices,
// drawing, input) are not referenced here, where a missing one would stop the game from loading: the
// scripts name them in game/lang/builtin_names.h, found on first use.
#pragma once

#include "engine/core/code/scripts.h"

namespace lang {

// Variables: struct members, scanner fields and globals. All are instance slots of the compiled game
// (slot k = id 100000 + k), in the order of VariableRefs().
extern NameIdRef v_type, v_lexeme, v_literal, v_line, v_column, v_width, v_toString;
extern NameIdRef v_start, v_current, v_source, v_size, v_count, v_tokens, v_comments;
extern NameIdRef v_Scan, v_scanTokens, v_addToken, v_scanToken, v_advance, v_isAtEnd, v_match, v_subString,
    v_peekChar, v_peekNext, v_literalString, v_literalNumeric, v_literalComment, v_identifier, v_forbiddenModify,
    v_isAlphaNumeric, v_error;
extern NameIdRef v_message, v_short;
extern NameIdRef v_Token, v_Scanner;
extern NameIdRef v_CODE_ERROR_ARRAY_LIST, v_EmptyErrors, v_Report;
extern NameIdRef v_isDigit, v_isAlpha, v_create, v_matrix_start, v_matrix_end, v_foreach, v_default_argument,
    v_singletoid, v_todo, v_array_serialize;
extern NameIdRef v_KEYWORDS, v_structCopy, v_printMessage, v_printObject, v_printFunction;
extern NameIdRef v_gCONSOLE_PRINTS, v_console_print;
extern NameIdRef v_name, v_funktion, v_methodi, v_klass;
// The language's object kinds and chunks (game/lang/vm_objects.h, game/lang/chunk.h).
extern NameIdRef v_chunk, v_arity, v_upvalueCount, v_upvalues, v_value, v_next, v_methods, v_fields, v_receiver,
    v_code, v_lines, v_free, v_write, v_getLine;
extern NameIdRef v_objectName, v_Obj, v_ObjFunction, v_ObjNative, v_ObjClosure, v_ObjUpvalue, v_ObjClass,
    v_ObjInstance, v_ObjBoundMethod, v_Chunk;
// The compiler object (game/lang/compiler.h).
extern NameIdRef v_Compiler, v_Compile, v_Clear, v_globals, v_globalNames, v_globalTable, v_updateFunction,
    v_drawFunction;

// The machine's script front and the program front (game/lang/vm_front.h).
extern NameIdRef v_ip, v_frame, v_frames, v_frameCount, v_stack, v_stackTop, v_openUpvalues, v_object, v_slots,
    v_Init, v_resetStack, v_runtimeError, v_push, v_pop, v_peek, v_call, v_callValue, v_invokeFromClass,
    v_invoke, v_bindMethod, v_captureUpvalue, v_defineMethod, v_isFalsey, v_run, v_interpret, v_execute,
    v_VirtualMachine, v_vesk_byte_CallFrame, v_mainFunction, v_scanner, v_compiler, v_vm, v_Run, v_ByteCode;

// Built-ins and scripts called by id.
extern NameIdRef f_new, f_newArray, f_string, f_string_length, f_string_digits, f_string_letters, f_is_undefined,
    f_is_array, f_array_push, f_array_delete, f_array_insert, f_array_pop, f_array_length, f_variable_struct_get,
    f_variable_struct_set, f_variable_struct_get_names, f_variable_struct_names_count, f_Token, f_Scanner, f_ObjFunction, f_ObjNative, f_ObjClosure,
    f_ObjUpvalue, f_ObjClass, f_ObjInstance, f_ObjBoundMethod, f_Chunk, f_Compiler, f_defineNatives,
    f_VirtualMachine, f_CallFrame, f_ByteCode;

// Null-terminated lists of the references above.
NameIdRef** VariableRefs();
NameIdRef** FunctionRefs();

} // namespace lang
