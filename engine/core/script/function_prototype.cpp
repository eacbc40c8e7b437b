/*
 * Gives function objects their shared methods and publishes the "Function" constructor. apply and
 * call choose the object to run on with ChooseSelf and then run the function through
 * Method_Invoke; they differ in taking the arguments from an array-like object or from the rest of
 * the argument list. bind runs nothing: it builds a new method object with the target's own
 * properties and stores the chosen self and the leading arguments on it. A primitive self gets a
 * wrapper object, held by a local value that each method must free on its way out.
 */
#include "engine/core/script/function_prototype.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/value_conversion.h"

namespace {

// Leaves the result exactly as the caller set it up.
void Nothing(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

void ReturnUndefined(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_FreeToUndefined(&result); }

// Accepts null. The object type is what makes the cast to CScriptRef valid, so this test comes
// before any such cast.
bool IsMethod(PLObjectBase* self) { return self && self->objectType == OBJECT_TYPE_METHOD; }

// The object a call runs on, chosen from argument 0: an object; a primitive's wrapper; else (and for
// undefined and null) the global-scope object. The wrapper, when one is made, is kept alive by holder.
PLObjectBase* ChooseSelf(int argc, RValue* args, RValue* holder) {
    // A self of 5 runs on a wrapper object for 5, and a self of null runs on the global object.
    // The returned pointer is borrowed, so the caller must keep holder until it is done with it.
    if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj) return args[0].obj;
    // A failed conversion is not reported; the call then falls back to the global object.
    if (argc > 0 && JS_IsPrimitive(&args[0]) && F_JS_ToObject(holder, &args[0]) == kJSConvertOk &&
        holder->Kind() == VALUE_OBJECT)
        return holder->obj;
    return Variable_GetGlobalObject();
}

} // namespace

void JS_FunctionToString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!JS_IsClass(self, "Function")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // The fixed text around the name takes 14 characters and the terminator one, so a name of up
    // to 1009 bytes fits whole and a longer one is cut.
    char text[1024];
    // The class test above does not prove the object type, so an object that is not a method
    // object prints a null address.
    const CScriptRef* function = IsMethod(self) ? static_cast<const CScriptRef*>(self) : nullptr;
    if (function && (function->vmScript || function->compiledFn))
        std::snprintf(text, sizeof text, "function %s() {}", function->functionName ? function->functionName : "");
    else
        std::snprintf(text, sizeof text, "function %p() {}",
                      function ? reinterpret_cast<void*>(function->builtinFn) : nullptr);
    RValue_SetString(&result, text);
}

void JS_FunctionApply(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!IsMethod(self)) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* callSelf = ChooseSelf(argc, args, &holder);
    // Script code run by the call may start a collection while only holder refers to the wrapper,
    // hence the root. Without a wrapper it is given null.
    GCRootScope keep(holder.Kind() == VALUE_OBJECT ? holder.obj : nullptr);
    // A missing second argument counts as undefined, so the function runs without arguments.
    const uint32_t kind = argc > 1 ? args[1].Kind() : VALUE_UNDEFINED;
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
        Method_Invoke(callSelf, callSelf, &result, self, 0, nullptr);
    } else if (kind == VALUE_OBJECT && args[1].obj) {
        RValue length = RValue_MakeUndefined();
        JS_GetPropertyValue(args[1].obj, &length, "length");
        // The length is cut to a whole count below: 2.7 gives 2, while 0.5, a negative number, NaN
        // or 2000000 gives 0.
        const double n = length.Kind() == VALUE_UNSET ? 0.0 : RValue_ToReal(&length);
        RValue_FreeToUndefined(&length);
        // A length beyond what any array-like can hold is taken as none.
        const int count = n >= 1 && n <= 1e6 ? static_cast<int>(n) : 0;
        std::vector<RValue> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The count is at most 1000000, so the longest index is "999999" and fits with room to
            // spare.
            char name[16];
            std::snprintf(name, sizeof name, "%d", i);
            JS_GetPropertyValue(args[1].obj, &values[static_cast<size_t>(i)], name);
        }
        // Script exceptions travel as C++ exceptions, and the vector does not release what its
        // values refer to, so both ways out free each value by hand.
        try {
            Method_Invoke(callSelf, callSelf, &result, self, count, values.data());
        } catch (...) {
            for (RValue& v : values) RValue_FreeToUndefined(&v);
            RValue_FreeToUndefined(&holder);
            throw;
        }
        for (RValue& v : values) RValue_FreeToUndefined(&v);
    } else {
        // Freed before the throw, because JS_ThrowTypeError does not return while the object
        // runtime is on.
        RValue_FreeToUndefined(&holder);
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    RValue_FreeToUndefined(&holder);
}

void JS_FunctionCall(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!IsMethod(self)) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* callSelf = ChooseSelf(argc, args, &holder);
    GCRootScope keep(holder.Kind() == VALUE_OBJECT ? holder.obj : nullptr);
    try {
        // Argument 0 is the self, so the function's own arguments start at args + 1: an argc of 3
        // passes two. The max keeps the count at 0 when there are no arguments at all.
        Method_Invoke(callSelf, callSelf, &result, self, std::max(0, argc - 1), argc > 1 ? args + 1 : nullptr);
    } catch (...) {
        RValue_FreeToUndefined(&holder);
        throw;
    }
    RValue_FreeToUndefined(&holder);
}

void JS_FunctionBind(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!IsMethod(self)) {
        JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
        return;
    }
    RValue made;
    CScriptRef* bound = RValue_NewMethodRef(&made);
    if (!bound) return;
    // Until the end only the local value made refers to the new function, and the steps below
    // allocate, so it is rooted here.
    GCRootScope root(bound);
    // Its properties are read through the default operations, as those of every function object.
    JS_SetDefaultPropertyOperations(bound);
    // Every own property of the target, with its attribute bits.
    PropertyIterator names(self, 0);
    // Has to be set before the first Next, so that members hidden from enumeration are copied too.
    names.withHidden = true;
    for (RValue name; names.Next(&name);) {
        RValue value = RValue_MakeUndefined();
        JS_GetOwnProperty(self, &value, RValue_GetCString(&name));
        bound->AddValue(RValue_GetCString(&name), &value, value.flags);
        RValue_FreeToUndefined(&name);
    }
    bound->AddObject("caller", Accessor_CreateNative(JS_ThrowerAccessor, JS_ThrowerAccessor), 0);
    bound->AddObject("arguments", Accessor_CreateNative(JS_ThrowerAccessor, JS_ThrowerAccessor), 0);
    if (RValue* length = bound->FindSlotByName("length"); length && length->Kind() != VALUE_UNSET) {
        // The attribute bits are kept aside and put back after the number is replaced, so the
        // property keeps the target's bits.
        const uint32_t flags = length->flags;
        const int32_t declared = RValue_ToInt32(length);
        // Each argument bound ahead lowers the length by one, but not below 0: a target of length
        // 3 bound with a self and one argument gets 2, with a self and four arguments 0.
        RValue_SetReal(length, std::max(0.0, static_cast<double>(declared) - (argc - 1)));
        length->flags = flags;
    }
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* boundSelf = ChooseSelf(argc, args, &holder);
    bound->boundSelf.Free();
    // The self is stored on the bound function before holder is freed; from then on the bound
    // function is what keeps a wrapper reachable, and the write barrier tells the collector of the
    // new reference.
    bound->boundSelf = RValue_MakeObject(boundSelf);
    if (boundSelf) GC_WriteBarrier(bound, boundSelf);
    RValue_FreeToUndefined(&holder);
    RValue boundArgs = RValue_MakeUndefined();
    JS_ArrayConstruct(boundArgs, nullptr, nullptr, std::max(0, argc - 1), argc > 1 ? args + 1 : nullptr);
    bound->AddValue("[[BoundArgs]]", &boundArgs, 0);
    RValue_FreeToUndefined(&boundArgs);
    // The result is replaced only once the bound function is complete. The reference in made
    // passes to it, so made is not freed.
    result.Free();
    result = made;
}

void JS_InitFunctionPrototype() {
    CScriptRef* prototype = Function_CreateNative(ReturnUndefined, 0, false);
    if (!prototype) return;
    prototype->className = "[[Function]]";
    // Registered before the methods are defined, so a look-up of the Function prototype while
    // their function objects are made finds this one.
    JS_SetStandardPrototype(StandardPrototype::Function, prototype);
    Function_DefineMethod(prototype, "toString", JS_FunctionToString, 0);
    Function_DefineMethod(prototype, "apply", JS_FunctionApply, 1);
    Function_DefineMethod(prototype, "call", JS_FunctionCall, 1);
    Function_DefineMethod(prototype, "bind", JS_FunctionBind, 1);
    // Both operations are Nothing, so no code is compiled from the arguments given to "Function".
    CScriptRef* constructor = Function_CreateConstructor(Nothing, Nothing, 0, prototype, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Function", constructor, 0);
}
