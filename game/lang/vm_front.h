// The script fronts of the virtual machine (script file script_vm_virtualmachine) and of the whole
// language (script file script_vm_main): structs that other scripts read by field name and call by
// method, each a thin layer over the C++ machine of game/lang/vm.h, which stays the engine of record.
// The run loop never looks at a front: a front copies the machine's state into its fields when one of
// its methods returns.
//
// vesk_byte_CallFrame(object, code, ip, slots): one call frame's record, the four fields in that order:
// the closure it runs, that closure's code array, the index of its next code element and the stack
// index of its slot 0.
//
// VirtualMachine(): a machine. Each front owns one C++ machine, made with it and deleted once the
// collector has freed the front (found at the next front's construction). Fields, in order:
//   chunk          undefined (the running code is reached through the frames)
//   ip             0
//   frame          the record of the innermost live frame, kept after that frame returns; undefined
//                  after Init and Clear
//   frames         64 entries of real 0 at first; entries 0 to frameCount - 1 are the live frames'
//                  records
//   frameCount     number of live frames
//   stack          128 entries of real 0 at first; entries 0 to stackTop - 1 are the live values,
//                  entries above may hold stale ones
//   stackTop       number of live values
//   globals, globalNames   the machine's global tables (the arrays it writes)
//   openUpvalues   undefined (the machine keeps no list of open upvalues)
// Because the live values sit in `stack`, what a script pushes stays reachable while the front is.
//
// Methods (unbound, shared through the constructor's prototype), in order:
//   Init(globals, globalNames)   takes the compiler's tables; empty stack and frames
//   resetStack()                 empties the stack and the frames
//   Clear()                      every field back to its first value, globals empty
//   runtimeError(message)        reports the message with the frames' trace; stack and frames empty
//   push(value), pop(), peek(distance)
//   call(closure, argCount)      opens a frame for the closure, whose argCount arguments are on top of
//                                the stack above it: real 1, or real 0 after a reported runtime error
//   callValue(callee, argCount)  as call for any callee (closure, bound method, class, native)
//   invokeFromClass(klass, name, argCount), invoke(name, argCount)   method calls: real 1 or 0
//   bindMethod(klass, name)      replaces the receiver on top by the bound method: real 1 or 0
//   captureUpvalue(slot)         a new upvalue holding the value at that stack index
//   defineMethod(name)           stores the closure on top as a method of the class below it; pops it
//   isFalsey(value)              real 1 when the language counts the value as false, else real 0
//   run()                        runs the open frames: int64 0, or int64 -2 after a runtime error
//   interpret(source)            compiles and runs program text: int64 -1 on compile errors, else as
//                                run
//   execute(function)            runs a compiled function as a program, as run
// An argument count or a stack index outside the live stack raises a runtime error naming the
// method; nothing reads outside the stack.
//
// ByteCode(): the program front. Fields, in order: mainFunction (undefined), scanner, compiler, vm (a
// new Scanner, Compiler and VirtualMachine). Methods:
//   Compile(source)  clears vm, scans (comments off, lines from 0) and compiles: the main function,
//                    kept in mainFunction, or int64 -1 on compile errors (mainFunction unchanged)
//   Run()            vm takes the compiler's globals, the closure of mainFunction is pushed and
//                    called; when mainFunction is an ObjFunction the machine runs it, else the error
//                    list gets "Acceptable main function doesn't exist." (line -1, source "Run").
//                    Undefined. Run before any Compile raises the runtime error of making a closure
//                    of undefined.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace lang {

class VirtualMachine;

LANG_SCRIPT(twc_Script_vesk_byte_CallFrame);
LANG_SCRIPT(twc_Script_VirtualMachine);
LANG_SCRIPT(twc_Script_VirtualMachine_Init);
LANG_SCRIPT(twc_Script_VirtualMachine_resetStack);
LANG_SCRIPT(twc_Script_VirtualMachine_Clear);
LANG_SCRIPT(twc_Script_VirtualMachine_runtimeError);
LANG_SCRIPT(twc_Script_VirtualMachine_push);
LANG_SCRIPT(twc_Script_VirtualMachine_pop);
LANG_SCRIPT(twc_Script_VirtualMachine_peek);
LANG_SCRIPT(twc_Script_VirtualMachine_call);
LANG_SCRIPT(twc_Script_VirtualMachine_callValue);
LANG_SCRIPT(twc_Script_VirtualMachine_invokeFromClass);
LANG_SCRIPT(twc_Script_VirtualMachine_invoke);
LANG_SCRIPT(twc_Script_VirtualMachine_bindMethod);
LANG_SCRIPT(twc_Script_VirtualMachine_captureUpvalue);
LANG_SCRIPT(twc_Script_VirtualMachine_defineMethod);
LANG_SCRIPT(twc_Script_VirtualMachine_isFalsey);
LANG_SCRIPT(twc_Script_VirtualMachine_run);
LANG_SCRIPT(twc_Script_VirtualMachine_interpret);
LANG_SCRIPT(twc_Script_VirtualMachine_execute);
// The file's initialiser (self: the global object): the globals vesk_byte_CallFrame and
// VirtualMachine, the constructors as unbound method values.
LANG_SCRIPT(twc_GlobalScript_script_vm_virtualmachine);

LANG_SCRIPT(twc_Script_ByteCode);
LANG_SCRIPT(twc_Script_ByteCode_Compile);
LANG_SCRIPT(twc_Script_ByteCode_Run);
// The file's initialiser: the global ByteCode, the constructor as an unbound method value.
LANG_SCRIPT(twc_GlobalScript_script_vm_main);

// The C++ machine of a VirtualMachine front; null for anything else.
VirtualMachine* MachineOfFront(PLObjectBase* front);

} // namespace lang
