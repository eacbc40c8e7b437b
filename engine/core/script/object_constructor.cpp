/*
 * Implements the script Object constructor, its static functions and the methods of the Object
 * prototype, and installs them at start-up. The static functions that inspect or change an object
 * take it from argument 0, collect its property names as strings, and read or redefine the
 * properties one by one. Attributes travel in the flags of the property values, while
 * extensibility is a flag on the object itself. Failures raise a TypeError and return, so each
 * helper tells its caller through a null or false to stop as well.
 */
#include "engine/core/script/object_constructor.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"

namespace {

constexpr const char kNoMessage[] = "NoMessage";

void SetObject(RValue& result, PLObjectBase* object) {
    result.Free();
    result = RValue_MakeObject(object);
}

// Argument 0 as the object operated on; null (with the TypeError raised) when there is none.
PLObjectBase* TargetOf(int argc, RValue* args) {
    // Primitives are not converted: Object.keys(5) raises the TypeError rather than wrapping the
    // number.
    if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj) return args[0].obj;
    JS_ThrowTypeError(kNoMessage);
    return nullptr;
}

// The names of an own property walk (enumerable only, or all), hidden names left out.
std::vector<std::string> OwnNames(PLObjectBase* object, bool enumerableOnly) {
    // The names are copied into strings before anything is done with them, so callers can redefine
    // properties of the same object while going through the list.
    std::vector<std::string> names;
    PropertyIterator walk(object, enumerableOnly ? kValueFlagEnumerable : 0);
    for (RValue name; walk.Next(&name);) {
        const char* text = RValue_GetCString(&name);
        names.emplace_back(text ? text : "");
        RValue_FreeToUndefined(&name);
    }
    return names;
}

// The own property through the chain's get-own operation, bit for bit (unset when absent).
RValue OwnProperty(PLObjectBase* object, const char* name) {
    // The returned value shares its contents with the property and holds no reference of its own.
    // Callers must not free it, and must copy it before handing it to something that may replace
    // the property.
    RValue value = RValue_MakeUndefined();
    JS_GetOwnProperty(object, &value, name);
    return value;
}

// An array of the names (attribute bits 7), in walk order.
void NamesArray(RValue& result, const std::vector<std::string>& names) {
    RValue made = RValue_MakeUndefined();
    // The array is created at its final length, and the loop then fills element i from name i.
    PLObjectBase* array = JS_CreateArrayObject(made, static_cast<int32_t>(names.size()));
    PLObjectBase* store = JS_ArrayStore(array);
    // Creating the strings may start a collection while only this function knows the array.
    GCRootScope root(array);
    for (size_t i = 0; store && i < names.size(); ++i) {
        RValue text;
        RValue_InitString(&text, names[i].c_str());
        text.flags = 0;
        JS_ArraySetElement(store, static_cast<uint32_t>(i), &text);
        // The attributes are set on the stored slot after the element is written, since the text
        // itself goes in with flags 0.
        store->Slots()[i].flags = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
        RValue_FreeToUndefined(&text);
    }
    result.Free();
    result = made;
}

// The name argument as text; false (with the error raised or an exception under way) otherwise.
bool NameText(const RValue* value, std::string* text, const char* failure) {
    // The conversion can succeed, fail, or stop for an exception that is already under way. Only a
    // plain failure raises `failure` here, so a pending exception is not replaced by a second one.
    // `text` is written only on success.
    RValue converted = RValue_MakeUndefined();
    const int code = JS_ToString(&converted, value);
    if (code == kJSConvertOk) {
        const char* t = RValue_GetCString(&converted);
        *text = t ? t : "";
    }
    RValue_FreeToUndefined(&converted);
    if (code == kJSConvertFailed) JS_ThrowTypeError(failure);
    return code == kJSConvertOk;
}

// defineProperties on o from the enumerable own properties of `properties`; false when it raised.
bool DefineFrom(PLObjectBase* o, const RValue* properties) {
    // Works in two passes. All descriptors are read and converted first, and only then is o
    // changed, so with {a: valid, b: invalid} neither property is defined. A rejection in the
    // second pass is different: the properties defined before it stay.
    RValue source = RValue_MakeUndefined();
    if (JS_RequireObject(&source, properties) != kJSConvertOk) {
        RValue_FreeToUndefined(&source);
        JS_ThrowTypeError(kNoMessage);
        return false;
    }
    std::vector<std::pair<std::string, RValue>> list;
    // Every exit after this point must call this once, because the list owns the converted
    // descriptors and `source` may own a converted object.
    auto release = [&list, &source] {
        for (auto& entry : list) RValue_FreeToUndefined(&entry.second);
        RValue_FreeToUndefined(&source);
    };
    for (const std::string& name : OwnNames(source.obj, true)) {
        RValue value = RValue_MakeUndefined();
        JS_GetPropertyValue(source.obj, &value, name.c_str());
        // A name from the walk may no longer have a property by the time it is read, and such
        // names are passed over.
        if (value.Kind() == VALUE_UNSET) continue;
        RValue descriptor = RValue_MakeUndefined();
        const int code = JS_ToPropertyDescriptor(&descriptor, &value);
        RValue_FreeToUndefined(&value);
        if (code != 0) {
            RValue_FreeToUndefined(&descriptor);
            release();
            JS_ThrowTypeError(kNoMessage);
            return false;
        }
        // The descriptor's bits move into the list, which now owns them, so the local one is not
        // freed.
        list.emplace_back(name, descriptor);
    }
    for (auto& [name, descriptor] : list) {
        // Only kPutRejectedThrow counts as a failure; other codes let the loop go on.
        if (JS_DefineOwnPropertyByName(o, name.c_str(), &descriptor, true) == kPutRejectedThrow) {
            release();
            JS_ThrowTypeError(kNoMessage);
            return false;
        }
    }
    release();
    return true;
}

// seal and freeze: every own property redefined without the cleared bits, then not extensible.
void Restrict(RValue& result, int argc, RValue* args, uint32_t cleared) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    // Takes in the names that are not enumerable too, as those also have to lose their bits.
    for (const std::string& name : OwnNames(o, false)) {
        RValue value = OwnProperty(o, name.c_str());
        const bool accessor = JS_IsAccessorValue(&value);
        // The writable bit has no meaning for a getter and setter pair, so accessors keep it as it
        // was. Freezing a data property that has all three attributes leaves it only enumerable,
        // while sealing takes away just configurable.
        value.flags &= ~(accessor ? (cleared & ~kValueFlagWritable) : cleared);
        RValue copy;
        // `value` still shares its contents with the property being redefined, so the define works
        // from a copy of its own. The flags are assigned again so that the copy is sure to carry
        // the reduced set.
        RValue_Copy(&copy, &value);
        copy.flags = value.flags;
        const int code = JS_DefaultDefineOwnProperty(o, name.c_str(), &copy, true);
        RValue_FreeToUndefined(&copy);
        if (code == kPutRejectedThrow) {
            JS_ThrowTypeError(kNoMessage);
            // Leaves before the object loses its extensible flag. Properties already handled keep
            // their reduced attributes.
            return;
        }
    }
    o->flags &= static_cast<uint16_t>(~kObjectFlagExtensible);
    SetObject(result, o);
}

} // namespace

void JS_ObjectFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // Undefined, null and a missing argument give a new empty object; everything else goes through
    // the object conversion.
    if (argc > 0 && args[0].kind != VALUE_UNDEFINED && args[0].kind != VALUE_NULL) {
        RValue made = RValue_MakeUndefined();
        if (JS_ToObjectValue(&made, &args[0]) != kJSConvertOk) {
            RValue_FreeToUndefined(&made);
            JS_ThrowTypeError(kNoMessage);
            return;
        }
        result.Free();
        // The result takes over the converted value, so `made` is freed only on the failure path.
        result = made;
        return;
    }
    result.Free();
    JS_NewPlainObject(&result);
}

void JS_ObjectConstruct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // A missing argument counts as unset. Only the kinds listed below are converted; the rest,
    // among them undefined and null, give a new plain object.
    const uint32_t kind = argc > 0 ? args[0].Kind() : VALUE_UNSET;
    if (kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 ||
        kind == VALUE_BOOL || kind == VALUE_OBJECT) {
        RValue made = RValue_MakeUndefined();
        if (F_JS_ToObject(&made, &args[0]) != kJSConvertOk) {
            RValue_FreeToUndefined(&made);
            JS_ThrowTypeError("Could not convert argument to new Object");
            return;
        }
        result.Free();
        result = made;
        return;
    }
    result.Free();
    JS_NewPlainObject(&result);
}

void JS_Object_GetPrototypeOf(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (PLObjectBase* o = TargetOf(argc, args)) SetObject(result, o->prototype);
}

void JS_Object_GetOwnPropertyDescriptor(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    // Stands in for a missing name argument, so that it is converted just as an explicit undefined
    // would be.
    RValue absent = RValue_MakeUndefined();
    std::string name;
    if (!NameText(argc > 1 ? &args[1] : &absent, &name, "Could not convert property name to a string")) return;
    // When there is no such property the value is unset, and it is passed on in that state to be
    // turned into the result.
    RValue value = OwnProperty(o, name.c_str());
    JS_FromPropertyDescriptor(&result, &value);
}

void JS_Object_GetOwnPropertyNames(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (PLObjectBase* o = TargetOf(argc, args)) NamesArray(result, OwnNames(o, false));
}

// Differs from getOwnPropertyNames only in leaving out properties that are not enumerable.
void JS_Object_Keys(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (PLObjectBase* o = TargetOf(argc, args)) NamesArray(result, OwnNames(o, true));
}

void JS_Object_Create(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const uint32_t kind = argc > 0 ? args[0].Kind() : VALUE_UNSET;
    // The prototype must be given explicitly: null makes an object without one, while a missing
    // argument is unset and raises the TypeError.
    if (kind != VALUE_NULL && !(kind == VALUE_OBJECT)) {
        JS_ThrowTypeError(kNoMessage);
        return;
    }
    RValue made = RValue_MakeUndefined();
    PLObjectBase* o = JS_NewPlainObjectWithPrototype(&made, kind == VALUE_OBJECT ? args[0].obj : nullptr, nullptr);
    // Defining the properties may run a collection before the new object has reached the result.
    GCRootScope root(o);
    // On failure the half-built object is dropped and the result keeps its earlier value.
    if (argc > 1 && !DefineFrom(o, &args[1])) return;
    result.Free();
    result = made;
}

void JS_Object_DefineProperty(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    RValue absent = RValue_MakeUndefined();
    std::string name;
    // The name is converted before the descriptor, so when both are bad it is the name's error
    // that is raised.
    if (!NameText(argc > 1 ? &args[1] : &absent, &name, kNoMessage)) return;
    RValue descriptor = RValue_MakeUndefined();
    if (JS_ToPropertyDescriptor(&descriptor, argc > 2 ? &args[2] : &absent) != 0) {
        RValue_FreeToUndefined(&descriptor);
        JS_ThrowTypeError(kNoMessage);
        return;
    }
    RValue nameValue;
    RValue_InitString(&nameValue, name.c_str());
    nameValue.flags = 0;
    const int code = JS_DefineOwnProperty(o, &nameValue, &descriptor, true);
    // Both temporaries are released before the code is examined, so the error path has nothing
    // left to free.
    RValue_FreeToUndefined(&nameValue);
    RValue_FreeToUndefined(&descriptor);
    if (code == kPutRejectedThrow) {
        JS_ThrowTypeError(kNoMessage);
        return;
    }
    SetObject(result, o);
}

void JS_Object_DefineProperties(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    RValue absent = RValue_MakeUndefined();
    // Reuses the two-pass definition of Object.create, but on an existing object, which is
    // returned only when every step succeeded.
    if (DefineFrom(o, argc > 1 ? &args[1] : &absent)) SetObject(result, o);
}

void JS_Object_Seal(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Restrict(result, argc, args, kValueFlagConfigurable);
}

void JS_Object_Freeze(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    Restrict(result, argc, args, kValueFlagConfigurable | kValueFlagWritable);
}

void JS_Object_PreventExtensions(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    // Existing properties keep their attributes; this affects only the adding of new ones.
    o->flags &= static_cast<uint16_t>(~kObjectFlagExtensible);
    SetObject(result, o);
}

void JS_Object_IsSealed(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    for (const std::string& name : OwnNames(o, true))
        if (OwnProperty(o, name.c_str()).flags & kValueFlagConfigurable) return RValue_SetBool(&result, false);
    // Reached once no listed property objects, so extensibility decides. An empty object therefore
    // counts as sealed as soon as preventExtensions has run on it.
    RValue_SetBool(&result, !o->IsExtensible());
}

void JS_Object_IsFrozen(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = TargetOf(argc, args);
    if (!o) return;
    for (const std::string& name : OwnNames(o, true)) {
        const RValue value = OwnProperty(o, name.c_str());
        // An accessor's writable bit is ignored because Restrict leaves it in place; counting it
        // would make a frozen object with a getter report false.
        if ((!JS_IsAccessorValue(&value) && (value.flags & kValueFlagWritable)) || (value.flags & kValueFlagConfigurable))
            return RValue_SetBool(&result, false);
    }
    RValue_SetBool(&result, !o->IsExtensible());
}

void JS_Object_IsExtensible(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (PLObjectBase* o = TargetOf(argc, args)) RValue_SetBool(&result, o->IsExtensible());
}

void JS_Object_ToString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    // A Number object gives "[object Number]". A null self or one without a class name gives
    // "[object ]".
    const std::string text = std::string("[object ") + (self && self->className ? self->className : "") + "]";
    RValue_SetString(&result, text.c_str());
}

void JS_Object_ToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    RValue method = RValue_MakeUndefined();
    // The lookup goes through self, so an object with its own toString has that one called instead
    // of the built-in.
    if (self) JS_GetProperty(self, &method, "toString");
    if (!JS_IsCallable(&method)) {
        JS_ThrowTypeError(kNoMessage);
        return;
    }
    Method_Invoke(self, self, &result, method.obj, 0, nullptr);
}

void JS_Object_ValueOf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) { SetObject(result, self); }

void JS_Object_HasOwnProperty(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    RValue absent = RValue_MakeUndefined();
    std::string name;
    if (!NameText(argc > 0 ? &args[0] : &absent, &name, kNoMessage)) return;
    // A property that exists but holds undefined still counts, because only the unset kind means
    // absent.
    RValue_SetBool(&result, self && OwnProperty(self, name.c_str()).Kind() != VALUE_UNSET);
}

void JS_Object_IsPrototypeOf(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc < 1 || args[0].kind != VALUE_OBJECT || !args[0].obj) {
        RValue_SetReal(&result, 0);
        return;
    }
    bool found = false;
    // The walk starts at the argument's prototype, not at the argument, so an object is not
    // reported as its own prototype. It ends at a match or at the end of the chain.
    for (PLObjectBase* p = args[0].obj->prototype; p && !found; p = p->prototype) found = p == self;
    RValue_SetBool(&result, found);
}

void JS_Object_PropertyIsEnumerable(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    RValue absent = RValue_MakeUndefined();
    std::string name;
    if (!NameText(argc > 0 ? &args[0] : &absent, &name, kNoMessage)) return;
    // A null self yields undefined, which the next test treats as not present, so the answer is 0.
    const RValue value = self ? OwnProperty(self, name.c_str()) : RValue_MakeUndefined();
    const bool present = value.Kind() != VALUE_UNSET && value.Kind() != VALUE_UNDEFINED;
    RValue_SetReal(&result, present && (value.flags & kValueFlagEnumerable) ? 1.0 : 0.0);
}

void JS_InitObjectConstructor() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, nullptr, "[[Object]]");
    if (!prototype) return;
    // Set before the constructor and the methods are created, so that code looking up the standard
    // Object prototype from here on finds this one.
    JS_SetStandardPrototype(StandardPrototype::Object, prototype);
    // The objects made before the Object prototype existed.
    for (PLObjectBase* earlier : {JS_GetFunctionPrototype(), Variable_GetGlobalObject(), JS_GetHeldEngineObject()}) {
        // Whichever of these does not exist yet is skipped.
        if (!earlier) continue;
        PLObjectBase_SetPrototype(earlier, prototype);
        // These objects were made earlier, so the collector has to be told that they now refer to
        // the newer prototype.
        GC_WriteBarrier(earlier, prototype);
    }
    CScriptRef* constructor = Function_CreateConstructor(JS_ObjectFunction, JS_ObjectConstruct, 1, prototype, 6);
    JS_SetObjectConstructor(constructor);
    // One row of the tables below: the script name, the native routine, and the length handed to
    // Function_DefineMethod.
    struct Method {
        const char* name;
        BuiltinFunctionPtr routine;
        int length;
    };
    static const Method kPrototypeMethods[] = {
        {"toString", JS_Object_ToString, 0},           {"toLocaleString", JS_Object_ToLocaleString, 0},
        {"valueOf", JS_Object_ValueOf, 0},             {"hasOwnProperty", JS_Object_HasOwnProperty, 0},
        {"isPrototypeOf", JS_Object_IsPrototypeOf, 0}, {"propertyIsEnumerable", JS_Object_PropertyIsEnumerable, 0},
    };
    static const Method kStatics[] = {
        {"getPrototypeOf", JS_Object_GetPrototypeOf, 1},
        {"getOwnPropertyDescriptor", JS_Object_GetOwnPropertyDescriptor, 2},
        {"getOwnPropertyNames", JS_Object_GetOwnPropertyNames, 1},
        {"create", JS_Object_Create, 2},
        {"defineProperty", JS_Object_DefineProperty, 3},
        {"defineProperties", JS_Object_DefineProperties, 2},
        {"seal", JS_Object_Seal, 1},
        {"freeze", JS_Object_Freeze, 1},
        {"preventExtensions", JS_Object_PreventExtensions, 1},
        {"isSealed", JS_Object_IsSealed, 1},
        {"isFrozen", JS_Object_IsFrozen, 1},
        {"isExtensible", JS_Object_IsExtensible, 1},
        {"keys", JS_Object_Keys, 1},
    };
    // Methods in the first table go on the prototype and are reached through any object that
    // inherits from it; those in the second go on the constructor and are called as Object.name.
    for (const Method& m : kPrototypeMethods) Function_DefineMethod(prototype, m.name, m.routine, m.length);
    for (const Method& m : kStatics) Function_DefineMethod(constructor, m.name, m.routine, m.length);
    // Scripts find the constructor by this name, so without a global object it stays unpublished.
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Object", constructor, 0);
}
