// The opcode bodies of the machine's run loop that are more than a few lines, grouped by family
// (game/lang/vm_ops_numbers.cpp, game/lang/vm_ops_objects.cpp). Each answers false after it has
// reported a runtime error (the run then ends with kRunRuntimeError).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "game/lang/vm.h"

namespace lang {

struct VmOps {
    // Operators 21 to 44 on the top of the stack (two operands, or one for 34, 35 and 39): checks the
    // operands, pops them and pushes the result.
    static bool Operator(VirtualMachine& vm, int64_t op);
    // The two strings on top become their join; a join longer than the string limit is a runtime
    // error.
    static bool JoinStrings(VirtualMachine& vm);
    // The string value a becomes its text joined with right's (a string value with flags 0, as the
    // engine's addition of two strings gives). The caller has checked the join against the string
    // limit (JoinFits, game/lang/text_limits.h).
    static void AppendString(RValue& a, const RefString* right);
    // The string value a's text extended where it is by `rightLength` bytes at `right` (not inside a's
    // own text), when a's record holds a text that only a holds; false, a unchanged, otherwise. Counts
    // no work.
    static bool ExtendString(RValue& a, const char* right, int32_t rightLength);
    // print (6): pops the value and prints it.
    static void Print(VirtualMachine& vm);

    // The class and object instructions.
    static bool GetProperty(VirtualMachine& vm, const RValue& name);
    static bool SetProperty(VirtualMachine& vm, const RValue& name);
    static bool GetSuper(VirtualMachine& vm, const RValue& name);
    // knownId: where a call site keeps the name's variable id (-1 until known; kept for a string
    // name only), or null.
    static bool Invoke(VirtualMachine& vm, const RValue& name, int argCount, int32_t* knownId = nullptr);
    static bool SuperInvoke(VirtualMachine& vm, const RValue& name, int argCount);
    static void Class(VirtualMachine& vm, const RValue& name);
    static bool Inherit(VirtualMachine& vm);
    static void Method(VirtualMachine& vm, const RValue& name);

    static bool InvokeFromClass(VirtualMachine& vm, PLObjectBase* klass, const RValue& name, int argCount);
    static bool BindMethod(VirtualMachine& vm, PLObjectBase* klass, const RValue& name);
};

} // namespace lang
