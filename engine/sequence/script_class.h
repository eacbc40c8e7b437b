// Script classes of sequence and curve objects.
//
// Every sequence object that scripts can hold (a sequence, a track, a keyframe, a key, a curve ...) is
// an extensible script object of a native class: its properties are not stored in its slots but read
// and written by native accessors that the class's shared prototype holds. A class is one property
// table and a SequenceScriptClass; SequenceScriptClass_Setup gives an object its class.
//
// Accessors follow one set of rules, which the helpers below carry out:
//   - scalar properties refuse an index: "trying to index a property which is not an array";
//   - numbers read as reals; flags read as 1 or 0; texts as new strings; a missing object as -1;
//   - writes convert with the runtime's converters (integer fields RValue_ToInt32, float fields
//     RValue_ToReal rounded to float, flags RValue_ToBool, texts the value's text form);
//   - list reads make a new array (a snapshot); list writes take the whole array or nothing: the first
//     element that fails raises and leaves the object as it was;
//   - an accessor that raises changes nothing.
//
// Getters and setters are written as plain functions over the native class (see SequenceProperty and
// the field templates) and reach objects of that class only: on any other object they do nothing.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/native_property.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"

// One script class: the names scripts see, the property table, and the holder of the shared
// prototype (null until the first object of the class is set up).
struct SequenceScriptClass {
    const char* name;
    const char* prototypeName;
    const NativePropertyEntry* properties;
    int32_t count;
    PLObjectBase* prototype = nullptr;
};

template <size_t N>
SequenceScriptClass SequenceScriptClass_Make(const char* name, const char* prototypeName,
                                             const NativePropertyEntry (&properties)[N]) {
    return {name, prototypeName, properties, static_cast<int32_t>(N), nullptr};
}

// Gives the object its class: class name, the standard property operations, extensible, and the
// class's prototype (made on the first call). Harmless to repeat.
void SequenceScriptClass_Setup(PLObjectBase* object, SequenceScriptClass& cls);

// ---- Accessor building blocks ------------------------------------------------------------------------

// False, after raising "trying to index a property which is not an array", when an index was given.
bool SequenceScript_NoIndex(int32_t index);
// False, after raising `format` with the index and the count, when the index is outside 0..count-1.
// The format takes (%d index, %d count); a fixed-length text may take the index only.
bool SequenceScript_InRange(int32_t index, int32_t count, const char* format);

// Result writers.
void SequenceScript_SetReal(RValue& result, double value);
void SequenceScript_SetFlag(RValue& result, bool value);
// A new string value (the empty string for null).
void SequenceScript_SetText(RValue& result, const char* text);
// The object value, or the real -1 for null.
void SequenceScript_SetObjectOr(RValue& result, PLObjectBase* object, double missing = -1);
// A new array of `count` zero-filled elements as the result; its element storage (null when empty).
RValue* SequenceScript_NewArray(RValue& result, int32_t count);
// Element `i` of an array being filled: an object value (recorded through the write barrier), the real
// -1 for null.
void SequenceScript_PutObject(RValue& result, RValue* elements, int32_t i, PLObjectBase* object);

// A snapshot array of the objects, in order.
template <typename Range> void SequenceObjects_ToArray(RValue& result, const Range& objects) {
    RValue* elements = SequenceScript_NewArray(result, static_cast<int32_t>(std::size(objects)));
    int32_t i = 0;
    for (PLObjectBase* object : objects)
        SequenceScript_PutObject(result, elements, i++, object);
}

// An element of an object list (`rangeError` outside 0..count-1), or without an index the whole list as a
// snapshot array.
template <typename T>
void SequenceScript_GetList(const std::vector<T*>& list, int32_t index, RValue& result,
                            const char* rangeError) {
    if (index == kNoArrayIndex) {
        SequenceObjects_ToArray(result, list);
        return;
    }
    if (SequenceScript_InRange(index, static_cast<int32_t>(list.size()), rangeError))
        SequenceScript_SetObjectOr(result, list[static_cast<size_t>(index)]);
}

// A real, integer or boolean value.
inline bool SequenceScript_IsNumber(const RValue& value) {
    const uint32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The texts of a setter: the value's text form (owned by the argument scratch until the next reset).
const char* SequenceScript_Text(const RValue& value);

// An enumerated field with a range: stores the value when it lies in lo..hi, else writes the warning
// (a format taking the value as a real) to the debug console and keeps the field.
void SequenceScript_SetRanged(int32_t* field, const RValue& value, int32_t lo, int32_t hi,
                              const char* warning);

// The texts of a list property.
struct SequenceListTexts {
    const char* elementWrite; // an index was given: "Can't currently set an individual element of ..."
    const char* invalidArray; // a positive length without element storage; null: refused silently
    const char* notElement;   // an element that fails; a format taking the element's position
};

// Reads the elements of a list write: false when the write stops (an error was raised, or the value is
// no array and is ignored). On true, `elements`/`count` are the array's.
bool SequenceScript_ListArray(const RValue& value, int32_t index, const SequenceListTexts& texts,
                              RValue** elements, int32_t* count);

// The object of an element, as class T, or null when the element is no such object.
template <class T> T* SequenceScript_ObjectAs(const RValue& element) {
    if (element.Kind() != VALUE_OBJECT || !element.obj) return nullptr;
    return dynamic_cast<T*>(element.obj);
}

// A whole list write of objects of class T: every element must be a T; the first that is not raises
// `texts.notElement` with its position and the list is not touched. True with `out` filled, in array
// order, when every element passed.
template <class T>
bool SequenceScript_TakeList(const RValue& value, int32_t index, const SequenceListTexts& texts,
                             std::vector<T*>* out) {
    RValue* elements = nullptr;
    int32_t count = 0;
    if (!SequenceScript_ListArray(value, index, texts, &elements, &count)) return false;
    std::vector<T*> taken;
    taken.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        T* object = SequenceScript_ObjectAs<T>(elements[i]);
        if (!object) {
            Error_Runtime(texts.notElement, i);
            return false;
        }
        taken.push_back(object);
    }
    *out = std::move(taken);
    return true;
}

// ---- Accessors over a native class ---------------------------------------------------------------------

template <class T, void (*Get)(T&, int32_t index, RValue& result)>
RValue& SequenceScript_Getter(PLObjectBase* self, PLObjectBase*, RValue& result, int argc, RValue** args) {
    if (T* object = dynamic_cast<T*>(self)) Get(*object, NativeProperty_GetterIndex(argc, args), result);
    return result;
}

template <class T, void (*Set)(T&, int32_t index, const RValue& value)>
RValue& SequenceScript_Setter(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue** args) {
    if (!args || !args[0]) return result;
    if (T* object = dynamic_cast<T*>(self)) Set(*object, NativeProperty_SetterIndex(args), *args[0]);
    return result;
}

// A property of class T with its getter and setter.
template <class T, void (*Get)(T&, int32_t, RValue&), void (*Set)(T&, int32_t, const RValue&)>
constexpr NativePropertyEntry SequenceProperty(const char* name) {
    return {name, SequenceScript_Getter<T, Get>, SequenceScript_Setter<T, Set>};
}
// A read-only property of class T.
template <class T, void (*Get)(T&, int32_t, RValue&)>
constexpr NativePropertyEntry SequenceReadOnly(const char* name) {
    return {name, SequenceScript_Getter<T, Get>, nullptr};
}

// Scalar fields read and written as the common rules say.
template <class T, typename F, F T::*Field>
void SequenceScript_GetNumber(T& o, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetReal(result, static_cast<double>(o.*Field));
}
template <class T, int32_t T::*Field> void SequenceScript_SetInt(T& o, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) o.*Field = RValue_ToInt32(&value);
}
template <class T, float T::*Field> void SequenceScript_SetFloat(T& o, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) o.*Field = static_cast<float>(RValue_ToReal(&value));
}
template <class T, bool T::*Field> void SequenceScript_GetFlag(T& o, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetFlag(result, o.*Field);
}
template <class T, bool T::*Field>
void SequenceScript_SetFlagField(T& o, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) o.*Field = RValue_ToBool(&value);
}
template <class T, char* T::*Field> void SequenceScript_GetTextField(T& o, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetText(result, o.*Field);
}
// Replaces an owned text (sequence texts: SequenceText_Copy / SequenceText_Free) with a copy of the
// value's text.
void SequenceScript_ReplaceText(char** field, const RValue& value);
template <class T, char* T::*Field>
void SequenceScript_SetTextField(T& o, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) SequenceScript_ReplaceText(&(o.*Field), value);
}

template <class T, int32_t T::*Field> constexpr NativePropertyEntry SequenceIntProperty(const char* name) {
    return SequenceProperty<T, SequenceScript_GetNumber<T, int32_t, Field>, SequenceScript_SetInt<T, Field>>(
        name);
}
template <class T, float T::*Field> constexpr NativePropertyEntry SequenceFloatProperty(const char* name) {
    return SequenceProperty<T, SequenceScript_GetNumber<T, float, Field>, SequenceScript_SetFloat<T, Field>>(
        name);
}
template <class T, bool T::*Field> constexpr NativePropertyEntry SequenceFlagProperty(const char* name) {
    return SequenceProperty<T, SequenceScript_GetFlag<T, Field>, SequenceScript_SetFlagField<T, Field>>(name);
}
template <class T, char* T::*Field> constexpr NativePropertyEntry SequenceTextProperty(const char* name) {
    return SequenceProperty<T, SequenceScript_GetTextField<T, Field>, SequenceScript_SetTextField<T, Field>>(
        name);
}
