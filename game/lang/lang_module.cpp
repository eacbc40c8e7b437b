/*
 * Builds one constant table of the language scripts' compiled functions and hands it out with its
 * length. A row joins a function's name and pointer to three marks that tell how the function may
 * be used: named by a script record, usable with new, or run once at start-up. Nothing is
 * registered or run here; whoever calls ModuleScripts walks the rows and acts on the marks. The
 * order of the rows matters, because the initialisers are found in start-up order by reading the
 * table from top to bottom.
 */
#include "game/lang/lang_module.h"

#include <iterator>

#include "game/lang/chunk.h"
#include "game/lang/common_scripts.h"
#include "game/lang/compiler.h"
#include "game/lang/console_list.h"
#include "game/lang/error_list.h"
#include "game/lang/scanner.h"
#include "game/lang/token.h"
#include "game/lang/vm_common.h"
#include "game/lang/vm_front.h"
#include "game/lang/vm_objects.h"

namespace lang {

namespace {

// The # operator turns the function's own spelling into its name, so
// LANG_FUNCTION(twc_Script_Report) gives {{"twc_Script_Report", twc_Script_Report, nullptr}, true,
// false, false}. Renaming a function therefore renames its entry too, while the f_ references in
// lang_names.cpp spell such names out by hand and have to be kept equal.
#define LANG_ENTRY(fn, script, constructor, initialiser) {{#fn, fn, nullptr}, script, constructor, initialiser}
// For a plain script function, which a script record names but which new cannot use. Constructors
// need both of the first two marks and so are written with LANG_ENTRY.
#define LANG_FUNCTION(fn) LANG_ENTRY(fn, true, false, false)
// All three marks are false: the row supplies just a name and a pointer, for functions that belong
// to a constructor's objects.
#define LANG_METHOD(fn) LANG_ENTRY(fn, false, false, false)

// Rows are grouped by script file, and each group ends with that file's initialiser, so moving a
// group also moves its place at start-up. As it stands, the error list is created before the
// compiler's and virtual machine's initialisers run. An initialiser row has the other two marks
// false, and a constructor row is also marked as a script.
const ModuleScript kScripts[] = {
    // script_vm_scanner
    LANG_ENTRY(twc_Script_Token, true, true, false),
    LANG_METHOD(twc_Script_Token_toString),
    LANG_ENTRY(twc_Script_Scanner, true, true, false),
    LANG_METHOD(twc_Script_Scanner_Scan),
    LANG_METHOD(twc_Script_Scanner_scanTokens),
    LANG_METHOD(twc_Script_Scanner_addToken),
    LANG_METHOD(twc_Script_Scanner_scanToken),
    LANG_METHOD(twc_Script_Scanner_advance),
    LANG_METHOD(twc_Script_Scanner_isAtEnd),
    LANG_METHOD(twc_Script_Scanner_match),
    LANG_METHOD(twc_Script_Scanner_subString),
    LANG_METHOD(twc_Script_Scanner_peekChar),
    LANG_METHOD(twc_Script_Scanner_peekNext),
    LANG_METHOD(twc_Script_Scanner_literalString),
    LANG_METHOD(twc_Script_Scanner_literalNumeric),
    LANG_METHOD(twc_Script_Scanner_literalComment),
    LANG_METHOD(twc_Script_Scanner_identifier),
    LANG_METHOD(twc_Script_Scanner_forbiddenModify),
    LANG_METHOD(twc_Script_Scanner_isAlphaNumeric),
    LANG_METHOD(twc_Script_Scanner_error),
    LANG_ENTRY(twc_GlobalScript_script_vm_scanner, false, false, true),
    // script_vm_errors
    LANG_FUNCTION(twc_Script_EmptyErrors),
    LANG_FUNCTION(twc_Script_Report),
    LANG_ENTRY(twc_GlobalScript_script_vm_errors, false, false, true),
    // script_vm_common
    LANG_FUNCTION(twc_Script_structCopy),
    LANG_FUNCTION(twc_Script_printMessage),
    LANG_FUNCTION(twc_Script_printObject),
    LANG_FUNCTION(twc_Script_printFunction),
    LANG_ENTRY(twc_GlobalScript_script_vm_common, false, false, true),
    // script_common
    LANG_FUNCTION(twc_Script_isDigit),
    LANG_FUNCTION(twc_Script_isAlpha),
    LANG_FUNCTION(twc_Script_create),
    LANG_FUNCTION(twc_Script_matrix_start),
    LANG_FUNCTION(twc_Script_matrix_end),
    LANG_FUNCTION(twc_Script_foreach),
    LANG_FUNCTION(twc_Script_default_argument),
    LANG_FUNCTION(twc_Script_singletoid),
    LANG_FUNCTION(twc_Script_todo),
    LANG_FUNCTION(twc_Script_array_serialize),
    LANG_ENTRY(twc_GlobalScript_script_common, false, false, true),
    // script_console
    LANG_FUNCTION(twc_Script_console_print),
    LANG_ENTRY(twc_GlobalScript_script_console, false, false, true),
    // script_vm_object
    LANG_FUNCTION(twc_Script_objectName),
    LANG_ENTRY(twc_Script_Obj, true, true, false),
    LANG_ENTRY(twc_Script_ObjFunction, true, true, false),
    LANG_ENTRY(twc_Script_ObjNative, true, true, false),
    LANG_ENTRY(twc_Script_ObjClosure, true, true, false),
    LANG_ENTRY(twc_Script_ObjUpvalue, true, true, false),
    LANG_ENTRY(twc_Script_ObjClass, true, true, false),
    LANG_ENTRY(twc_Script_ObjInstance, true, true, false),
    LANG_ENTRY(twc_Script_ObjBoundMethod, true, true, false),
    LANG_ENTRY(twc_GlobalScript_script_vm_object, false, false, true),
    // script_vm_chunk
    LANG_ENTRY(twc_Script_Chunk, true, true, false),
    LANG_METHOD(twc_Script_Chunk_free),
    LANG_METHOD(twc_Script_Chunk_write),
    LANG_METHOD(twc_Script_Chunk_getLine),
    LANG_ENTRY(twc_GlobalScript_script_vm_chunk, false, false, true),
    // script_vm_compiler
    LANG_ENTRY(twc_Script_Compiler, true, true, false),
    LANG_METHOD(twc_Script_Compiler_Compile),
    LANG_METHOD(twc_Script_Compiler_Clear),
    LANG_ENTRY(twc_GlobalScript_script_vm_compiler, false, false, true),
    // script_vm_virtualmachine
    LANG_ENTRY(twc_Script_vesk_byte_CallFrame, true, true, false),
    LANG_ENTRY(twc_Script_VirtualMachine, true, true, false),
    LANG_METHOD(twc_Script_VirtualMachine_Init),
    LANG_METHOD(twc_Script_VirtualMachine_resetStack),
    LANG_METHOD(twc_Script_VirtualMachine_Clear),
    LANG_METHOD(twc_Script_VirtualMachine_runtimeError),
    LANG_METHOD(twc_Script_VirtualMachine_push),
    LANG_METHOD(twc_Script_VirtualMachine_pop),
    LANG_METHOD(twc_Script_VirtualMachine_peek),
    LANG_METHOD(twc_Script_VirtualMachine_call),
    LANG_METHOD(twc_Script_VirtualMachine_callValue),
    LANG_METHOD(twc_Script_VirtualMachine_invokeFromClass),
    LANG_METHOD(twc_Script_VirtualMachine_invoke),
    LANG_METHOD(twc_Script_VirtualMachine_bindMethod),
    LANG_METHOD(twc_Script_VirtualMachine_captureUpvalue),
    LANG_METHOD(twc_Script_VirtualMachine_defineMethod),
    LANG_METHOD(twc_Script_VirtualMachine_isFalsey),
    LANG_METHOD(twc_Script_VirtualMachine_run),
    LANG_METHOD(twc_Script_VirtualMachine_interpret),
    LANG_METHOD(twc_Script_VirtualMachine_execute),
    LANG_ENTRY(twc_GlobalScript_script_vm_virtualmachine, false, false, true),
    // script_vm_main
    LANG_ENTRY(twc_Script_ByteCode, true, true, false),
    LANG_METHOD(twc_Script_ByteCode_Compile),
    LANG_METHOD(twc_Script_ByteCode_Run),
    LANG_ENTRY(twc_GlobalScript_script_vm_main, false, false, true),
};

#undef LANG_METHOD
#undef LANG_FUNCTION
#undef LANG_ENTRY

} // namespace

// A null count is allowed and just leaves the number unreported. The table has no end marker, so a
// caller that walks it needs the count. The rows are static and stay valid for the whole run; the
// caller must not free them.
const ModuleScript* ModuleScripts(int32_t* count) {
    // Taken from the array itself, so a new row needs no number changed elsewhere.
    if (count) *count = static_cast<int32_t>(std::size(kScripts));
    return kScripts;
}

} // namespace lang
