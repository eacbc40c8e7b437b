// The class and object instructions: properties, methods, invocation, super, class, inherit.
// Method lookup is flat: a class holds its own methods and, copied in by inherit, its superclass's.
#include "engine/core/code/global_object.h"
#include "game/lang/script_support.h"
#include "game/lang/vm_common.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

namespace {

// The name goes through StringOf because the code element holding it need not be a string.
std::string UndefinedProperty(const RValue& name) {
    return "Undefined property '" + std::string(StringOf(name).Text()) + "'";
}

} // namespace

// Expects the receiver on top of the stack and replaces it with the bound method. GetProperty
// comes here when no field matches, GetSuper once it has popped the superclass.
bool VmOps::BindMethod(VirtualMachine& vm, PLObjectBase* klass, const RValue& name) {
    PLObjectBase* methods = klass ? FieldObject(klass, v_methods) : nullptr;
    const RValue* method = methods ? MemberOf(methods, vm.NameId(name)) : nullptr;
    if (!method || method->Kind() == VALUE_UNDEFINED) return vm.RuntimeError(UndefinedProperty(name)), false;
    // Made while the receiver is still in its slot, where the collector sees it during the
    // allocation; the pop must come after.
    const ScriptValue bound =
        MakeBoundMethod(vm.m_constructors, ScriptValue::Copy(vm.Peek(0)), ScriptValue::Copy(*method));
    vm.Pop();
    vm.Push(bound);
    return true;
}

// The stack holds the receiver with its arguments above it, and both stay in place for the call.
bool VmOps::InvokeFromClass(VirtualMachine& vm, PLObjectBase* klass, const RValue& name, int argCount) {
    PLObjectBase* methods = klass ? FieldObject(klass, v_methods) : nullptr;
    const RValue* method = methods ? MemberOf(methods, vm.NameId(name)) : nullptr;
    if (!method || method->Kind() == VALUE_UNDEFINED) return vm.RuntimeError(UndefinedProperty(name)), false;
    if (ObjKindOf(*method) != OBJ_CLOSURE) return vm.RuntimeError("Can only call functions and classes."), false;
    return vm.Call(method->obj, argCount);
}

bool VmOps::Invoke(VirtualMachine& vm, const RValue& name, int argCount, int32_t* knownId) {
    // The receiver lies below the arguments: with two of them Peek(0) and Peek(1) are arguments
    // and Peek(2) is the receiver.
    const InstanceInfo* info = vm.InstanceOf(vm.Peek(argCount));
    if (!info) return vm.RuntimeError("Only instances have methods."), false;
    int32_t id;
    if (knownId && *knownId >= 0) {
        id = *knownId;
    } else {
        id = vm.NameId(name);
        if (knownId && name.Kind() == VALUE_STRING) *knownId = id;
    }
    const RValue* field = info->Field(id);
    // A field hides a method of the same name, but one holding undefined does not: the lookup then
    // goes on to the methods. GetProperty differs, returning such a field as it is.
    if (field && field->Kind() != VALUE_UNDEFINED) {
        // Copied first, because the next line overwrites the receiver's slot, perhaps the last
        // hold on the instance the field lives in.
        const ScriptValue value = ScriptValue::Copy(*field);
        // The callee takes the receiver's place, the layout OP_CALL uses: with the top at 5 and
        // two arguments this is slot 2.
        vm.m_stack[vm.m_stackTop - argCount - 1].Assign(value.Raw());
        return vm.CallValue(value.Raw(), argCount);
    }
    if (PLObjectBase* closure = vm.KnownMethod(info->methods, id)) return vm.Call(closure, argCount);
    // The entry is filled only after both checks below pass, so a failed lookup is not remembered.
    VirtualMachine::MethodEntry& known = vm.MethodEntryOf(info->methods, id);
    const RValue* method = info->methods ? MemberOf(info->methods, id) : nullptr;
    if (!method || method->Kind() == VALUE_UNDEFINED) return vm.RuntimeError(UndefinedProperty(name)), false;
    if (ObjKindOf(*method) != OBJ_CLOSURE) return vm.RuntimeError("Can only call functions and classes."), false;
    known.methods = info->methods;
    known.closure = method->obj;
    known.id = id;
    // Ties the entry to the current state of the classes; Inherit and Method raise this counter
    // whenever they run.
    known.run = vm.m_instanceRun;
    return vm.Call(method->obj, argCount);
}

bool VmOps::SuperInvoke(VirtualMachine& vm, const RValue& name, int argCount) {
    // The superclass lies above the arguments, so the pop puts the receiver back at depth
    // argCount. The local keeps the class held during the call.
    const ScriptValue superclass = vm.Pop();
    return InvokeFromClass(vm, superclass.Obj(), name, argCount);
}

bool VmOps::GetProperty(VirtualMachine& vm, const RValue& name) {
    const InstanceInfo* info = vm.InstanceOf(vm.Peek(0));
    if (!info) return vm.RuntimeError("Only instances have properties."), false;
    const RValue* field = info->Field(vm.NameId(name));
    if (field) {
        // The instance on top becomes the field's value.
        vm.m_stack[vm.m_stackTop - 1].Assign(*field);
        return true;
    }
    // The instance is still on top, where BindMethod looks for the receiver.
    return BindMethod(vm, info->klass, name);
}

bool VmOps::SetProperty(VirtualMachine& vm, const RValue& name) {
    const InstanceInfo* info = vm.InstanceOf(vm.Peek(1));
    if (!info) return vm.RuntimeError("Only instances have fields."), false;
    PLObjectBase* fields = info->fields;
    if (fields && fields == info->instance) {
        // An instance keeping its fields in itself: its fields struct first (vm_instances.h).
        vm.NoteWideClass(info->klass);
        fields = MakeInstanceFields(fields);
    }
    // Without a fields struct nothing is stored, yet the value still becomes the result below.
    if (fields) SetMemberOf(fields, vm.NameId(name), vm.Peek(0));
    // The value moves down over the instance.
    const int32_t top = vm.m_stackTop - 1;
    // The instance is released before its slot is overwritten. The value then moves as raw bits
    // with no new hold, so its old slot must be cleared without a release, or one hold would be
    // given up twice. [instance, 5] becomes [5].
    RValue_FreeToUndefined(&vm.m_stack[top - 1]);
    vm.m_stack[top - 1] = vm.m_stack[top];
    RValue_SetUndefinedRaw(&vm.m_stack[top]);
    vm.m_stackTop = top;
    return true;
}

bool VmOps::GetSuper(VirtualMachine& vm, const RValue& name) {
    const ScriptValue superclass = vm.Pop();
    return BindMethod(vm, superclass.Obj(), name);
}

void VmOps::Class(VirtualMachine& vm, const RValue& name) {
    // The new class stays on the stack, where Inherit and Method find it.
    vm.Push(MakeObject(f_ObjClass, twc_Script_ObjClass, {ScriptValue::Copy(name)}));
}

bool VmOps::Inherit(VirtualMachine& vm) {
    const RValue& superclass = vm.Peek(1);
    if (ObjKindOf(superclass) != OBJ_CLASS) return vm.RuntimeError("Superclass must be a class."), false;
    PLObjectBase* from = FieldObject(superclass.obj, v_methods);
    // The subclass is on top with its superclass below. If the top is not a class the copy is
    // skipped, but the pop still happens.
    PLObjectBase* to = ObjKindOf(vm.Peek(0)) == OBJ_CLASS ? FieldObject(vm.Peek(0).obj, v_methods) : nullptr;
    if (from && to) {
        PLObjectBase* global = Variable_GetGlobalObject();
        RValue ignored = RValue_MakeUndefined();
        {
            ScriptEntry s("twc_Script_VirtualMachine_inherit", global, global, ignored);
            // The copy is taken once, so methods the superclass gains later do not reach this
            // class. It must run before the class's own Method instructions, whose entries then
            // replace inherited ones of the same name.
            CallScript(twc_Script_structCopy, s, {ScriptValue::Object(from), ScriptValue::Object(to)});
        }
        RValue_FreeToUndefined(&ignored);
    }
    // Takes off the subclass and leaves the superclass on the stack.
    vm.Pop();
    ++vm.m_instanceRun; // the methods a class holds changed
    return true;
}

void VmOps::Method(VirtualMachine& vm, const RValue& name) {
    const RValue& klass = vm.Peek(1);
    PLObjectBase* methods = ObjKindOf(klass) == OBJ_CLASS ? FieldObject(klass.obj, v_methods) : nullptr;
    // Stored while the method is still on the stack; the pop afterwards leaves the class on top
    // for the next Method.
    if (methods) SetMemberOf(methods, vm.NameId(name), vm.Peek(0));
    ++vm.m_instanceRun; // the methods a class holds changed
    vm.Pop();
}

} // namespace lang
