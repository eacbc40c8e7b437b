// The object runtime's operations for the built-in fuzz target, called with the built-in signature
// and the input's values as arguments (contiguous): property get, put and delete by a converted name,
// the conversions, the three comparisons, and the natives of the standard objects (the Object
// constructor and prototype, the Function prototype, Boolean, Number, the errors, arrays, the
// global functions, the Math functions, JSON.parse and JSON.stringify, and the Array, String, RegExp
// and Date prototypes with their constructors). The harness runs them with the object runtime's flag on and standard objects
// made again for every input.
#pragma once

#include <cmath>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/method_value.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/array_prototype.h"
#include "engine/core/script/boolean_prototype.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/date_prototype.h"
#include "engine/core/script/equality.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/error_prototypes.h"
#include "engine/core/script/function_prototype.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/number_prototype.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/string_prototype.h"
#include "engine/core/script/type_conversion.h"
#include "engine/library/json_runtime_object.h"

namespace objrtfuzz {

// Argument i, or undefined.
inline RValue Arg(int argc, RValue* args, int i) { return i < argc ? args[i] : RValue_MakeUndefined(); }

// The name argument's text (empty when it does not convert); false when a conversion threw.
inline std::string NameOf(int argc, RValue* args, int i) {
    RValue name = Arg(argc, args, i);
    RValue text = RValue_MakeUndefined();
    JS_ToString(&text, &name);
    std::string out = text.Kind() == VALUE_STRING && RValue_GetCString(&text) ? RValue_GetCString(&text) : "";
    RValue_FreeToUndefined(&text);
    return out;
}

inline PLObjectBase* ObjectOf(int argc, RValue* args) {
    return argc > 0 && args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr;
}

inline void Get(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = ObjectOf(argc, args);
    if (!o) return;
    const std::string name = NameOf(argc, args, 1);
    RValue value = RValue_MakeUndefined();
    JS_GetPropertyValue(o, &value, name.c_str());
    if (value.Kind() == VALUE_UNSET) value = RValue_MakeUndefined();
    result.Free();
    result = value;
}
inline void Put(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = ObjectOf(argc, args);
    if (!o) return;
    const std::string name = NameOf(argc, args, 1);
    const RValue value = Arg(argc, args, 2);
    const RValue flag = Arg(argc, args, 3);
    RValue_SetReal(&result, JS_Put(o, name.c_str(), &value, JS_ToBoolean(&flag)));
}
inline void Delete(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* o = ObjectOf(argc, args);
    if (!o) return;
    const std::string name = NameOf(argc, args, 1);
    const RValue flag = Arg(argc, args, 2);
    result.Free();
    RValue_SetUndefinedRaw(&result);
    JS_DeleteProperty(o, &result, name.c_str(), JS_ToBoolean(&flag));
}

// A conversion into the result: out starts undefined.
template <int (*Convert)(RValue*, const RValue*)>
void Conversion(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue value = Arg(argc, args, 0);
    RValue out = RValue_MakeUndefined();
    Convert(&out, &value);
    if (out.Kind() == VALUE_UNSET) out = RValue_MakeUndefined();
    result.Free();
    result = out;
}
inline int ToNumber(RValue* out, const RValue* v) { return JS_ToNumber(out, v, false); }
inline int ToNumber64(RValue* out, const RValue* v) { return JS_ToNumber(out, v, true); }
inline int ToPrimitiveNumber(RValue* out, const RValue* v) { return F_JS_ToPrimitive(out, v, VALUE_REAL); }
inline int ToPrimitiveString(RValue* out, const RValue* v) { return F_JS_ToPrimitive(out, v, VALUE_STRING); }
inline int ToInteger(RValue* out, const RValue* v) {
    RValue_SetReal(out, JS_ToInteger(v));
    return 0;
}
inline int ToBoolean(RValue* out, const RValue* v) {
    RValue_SetBool(out, JS_ToBoolean(v));
    return 0;
}
inline int IsCallable(RValue* out, const RValue* v) {
    RValue_SetBool(out, JS_IsCallable(v));
    return 0;
}

inline void Equals(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue x = Arg(argc, args, 0), y = Arg(argc, args, 1);
    JS_AbstractEquals(&result, &x, &y);
}
inline void StrictEquals(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue x = Arg(argc, args, 0), y = Arg(argc, args, 1);
    RValue_SetBool(&result, JS_StrictEquals(&x, &y));
}
inline void LessThan(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue x = Arg(argc, args, 0), y = Arg(argc, args, 1), first = Arg(argc, args, 2);
    JS_AbstractLessThan(&result, &x, &y, JS_ToBoolean(&first));
}

// An error object of a type picked by argument 0, with the other arguments.
inline void NewError(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    static const char* const kTypes[] = {"Error", "EvalError", "RangeError", "ReferenceError",
                                         "SyntaxError", "TypeError", "URIError"};
    const RValue pick = Arg(argc, args, 0);
    const double n = JS_ToInteger(&pick);
    const char* type = kTypes[std::isfinite(n) ? static_cast<unsigned>(std::fabs(std::fmod(n, 7.0))) : 0];
    JS_CreateErrorObject(type, JS_GetErrorPrototype(type), result, self, other, argc > 0 ? argc - 1 : 0,
                         argc > 1 ? args + 1 : nullptr);
}

// Math.<function>, picked by argument 0 among the Math object's functions, with the other arguments.
inline void MathCall(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    static const char* const kNames[] = {"abs", "acos",  "asin", "atan",   "atan2", "ceil", "cos", "exp", "floor",
                                         "log", "max",   "min",  "pow",    "random", "round", "sin", "sqrt", "tan"};
    const RValue pick = Arg(argc, args, 0);
    const double n = JS_ToInteger(&pick);
    const char* name = kNames[std::isfinite(n) ? static_cast<unsigned>(std::fabs(std::fmod(n, 18.0))) : 0];
    RValue math = RValue_MakeUndefined(), function = RValue_MakeUndefined();
    if (PLObjectBase* global = Variable_GetGlobalObject()) JS_GetOwnProperty(global, &math, "Math");
    if (math.Kind() == VALUE_OBJECT && math.obj) JS_GetOwnProperty(math.obj, &function, name);
    if (function.Kind() != VALUE_OBJECT || !function.obj) return;
    static_cast<CScriptRef*>(function.obj)->builtinFn(result, self, other, argc > 0 ? argc - 1 : 0,
                                                      argc > 1 ? args + 1 : nullptr);
}

// A Date prototype method picked by argument 0, called on argument 1 with the other arguments.
inline void DateMethod(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    static const char* const kNames[] = {
        "toString", "toDateString", "toTimeString", "valueOf", "getFullYear", "getUTCMonth", "getDate", "getDay",
        "getHours", "getUTCMinutes", "getSeconds", "getMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCSeconds", "setMinutes", "setUTCHours", "setDate", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toISOString"};
    constexpr int kCount = sizeof kNames / sizeof kNames[0];
    const RValue pick = Arg(argc, args, 0);
    const double n = JS_ToInteger(&pick);
    const char* name = kNames[std::isfinite(n) ? static_cast<unsigned>(std::fabs(std::fmod(n, kCount))) : 0];
    PLObjectBase* self = argc > 1 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
    RValue function = RValue_MakeUndefined();
    if (PLObjectBase* prototype = JS_GetStandardPrototype(StandardPrototype::Date)) JS_GetOwnProperty(prototype, &function, name);
    if (function.Kind() != VALUE_OBJECT || !function.obj || function.obj->objectType != OBJECT_TYPE_METHOD) return;
    static_cast<CScriptRef*>(function.obj)->builtinFn(result, self, self, argc > 2 ? argc - 2 : 0, argc > 2 ? args + 2 : nullptr);
}

inline constexpr BuiltinFunctionPtr kOperations[] = {
    Get, Put, Delete,
    Conversion<ToNumber>, Conversion<ToNumber64>, Conversion<JS_ToString>, Conversion<JS_ToInt32>,
    Conversion<JS_ToUint32>, Conversion<ToInteger>, Conversion<ToBoolean>, Conversion<F_JS_ToObject>,
    Conversion<JS_ToObjectValue>, Conversion<JS_RequireObject>, Conversion<ToPrimitiveNumber>,
    Conversion<ToPrimitiveString>, Conversion<IsCallable>,
    Equals, StrictEquals, LessThan,
    JS_ObjectFunction, JS_ObjectConstruct, JS_Object_GetPrototypeOf, JS_Object_GetOwnPropertyDescriptor,
    JS_Object_GetOwnPropertyNames, JS_Object_Create, JS_Object_DefineProperty, JS_Object_DefineProperties,
    JS_Object_Seal, JS_Object_Freeze, JS_Object_PreventExtensions, JS_Object_IsSealed, JS_Object_IsFrozen,
    JS_Object_IsExtensible, JS_Object_Keys, JS_Object_ToString, JS_Object_ToLocaleString, JS_Object_ValueOf,
    JS_Object_HasOwnProperty, JS_Object_IsPrototypeOf, JS_Object_PropertyIsEnumerable,
    JS_FunctionToString, JS_FunctionApply, JS_FunctionCall, JS_FunctionBind,
    JS_BooleanFunction, JS_BooleanConstruct, JS_StringFunction, JS_IsNaNFunction, JS_IsFiniteFunction,
    JS_NewNumberObject, JS_NumberFunction, JS_NumberToString, JS_NumberToLocaleString, JS_NumberValueOf,
    JS_NumberToFixed, JS_NumberToExponential, JS_NumberToPrecision,
    JS_ParseInt, JS_ParseFloat, NewError, JS_ErrorToString,
    JS_ArrayConstruct, JS_ArrayIsArray, JS_ArrayLengthGet, JS_ArrayLengthSet,
    MathCall, JS_JsonParse, JS_JsonStringify,
    JS_Array_ToString, JS_Array_ToLocaleString, JS_Array_Concat, JS_Array_Join, JS_Array_Pop, JS_Array_Push,
    JS_Array_Reverse, JS_Array_Shift, JS_Array_Slice, JS_Array_Sort, JS_Array_Splice, JS_Array_Unshift,
    JS_Array_IndexOf, JS_Array_LastIndexOf, JS_Array_Every, JS_Array_Some, JS_Array_ForEach, JS_Array_Map,
    JS_Array_Filter, JS_Array_Reduce, JS_Array_ReduceRight,
    String_Construct, String_FromCharCode, String_ValueOf, String_CharAt, String_CharCodeAt, String_Concat,
    String_IndexOf, String_LastIndexOf, String_LocaleCompare, String_Match, String_Replace, String_Search,
    String_Slice, String_Split, String_Substring, String_ToLowerCase, String_ToUpperCase, String_Trim,
    RegExp_Construct, RegExp_Exec, RegExp_Test, RegExp_ToString,
    JS_DateConstruct, JS_DateFunction, JS_DateUTC, JS_DateParse, JS_DateToISOString, DateMethod,
};
inline constexpr int32_t kOperationCount = static_cast<int32_t>(sizeof kOperations / sizeof kOperations[0]);

// The Array prototype's methods, which walk the elements of argument 0 (their self).
inline constexpr BuiltinFunctionPtr kArrayMethods[] = {
    JS_Array_ToString, JS_Array_ToLocaleString, JS_Array_Concat, JS_Array_Join, JS_Array_Pop, JS_Array_Push,
    JS_Array_Reverse, JS_Array_Shift, JS_Array_Slice, JS_Array_Sort, JS_Array_Splice, JS_Array_Unshift,
    JS_Array_IndexOf, JS_Array_LastIndexOf, JS_Array_Every, JS_Array_Some, JS_Array_ForEach, JS_Array_Map,
    JS_Array_Filter, JS_Array_Reduce, JS_Array_ReduceRight,
};

// The element count an Array method would walk on the object: its store's length, or the number in
// its "length" property.
inline double WalkedLength(const RValue& self) {
    if (self.Kind() != VALUE_OBJECT || !self.obj) return 0;
    if (PLObjectBase* store = JS_ArrayStore(self.obj)) return JS_ArrayStoreLength(store);
    RValue length = RValue_MakeUndefined();
    JS_GetProperty(self.obj, &length, "length");
    return length.Kind() == VALUE_REAL ? std::fabs(length.real) : length.Kind() == VALUE_INT64 ? 1e300 : 0;
}

// The element index a key names: a number, or a text of decimal digits (converted without calling
// anything); 0 for any other key.
inline double ElementIndex(const RValue& key) {
    switch (key.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return std::fabs(key.real);
    case VALUE_INT32: return std::fabs(static_cast<double>(key.i32));
    case VALUE_INT64: return std::fabs(static_cast<double>(key.i64));
    case VALUE_STRING: {
        const char* text = RValue_GetCString(&key);
        double n = 0;
        for (; text && *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
        return n;
    }
    default: return 0;
    }
}

// Calls that only cost memory or time: arrays or argument lists of more than `limit` cells.
inline bool TooBig(BuiltinFunctionPtr op, int argc, RValue* args, double limit) {
    for (BuiltinFunctionPtr method : kArrayMethods)
        if (op == method) return argc > 0 && WalkedLength(args[0]) > limit;
    // A put of an element far past an array's end grows its store to that length.
    if (op == Put) return argc > 1 && args[0].Kind() == VALUE_OBJECT && JS_ArrayStore(args[0].obj) &&
                          ElementIndex(args[1]) > limit;
    if (op != JS_ArrayConstruct && op != JS_ArrayLengthSet && op != JS_FunctionApply) return false;
    for (int i = 0; i < argc; ++i) {
        double n = 0;
        if (args[i].Kind() == VALUE_REAL || args[i].Kind() == VALUE_INT32 || args[i].Kind() == VALUE_INT64 ||
            args[i].Kind() == VALUE_BOOL)
            n = args[i].Kind() == VALUE_INT32 ? args[i].i32 : args[i].Kind() == VALUE_INT64 ? static_cast<double>(args[i].i64) : args[i].real;
        if (std::fabs(n) > limit) return true;
    }
    // apply reads "length" of its array-like.
    if (op == JS_FunctionApply && argc > 1 && args[1].Kind() == VALUE_OBJECT && args[1].obj) {
        RValue length = RValue_MakeUndefined();
        JS_GetProperty(args[1].obj, &length, "length");
        return length.Kind() == VALUE_REAL && std::fabs(length.real) > limit;
    }
    return false;
}

} // namespace objrtfuzz
