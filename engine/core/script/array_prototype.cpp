/*
 * Implements the methods that scripts call on arrays and installs them on the shared prototype and
 * the global constructor. Two styles of access are mixed: the generic methods go through index
 * names and "length" and so work on other objects too, while the callback, search, sort and
 * unshift methods read the element store directly and see an object of another class as empty.
 * Script can run in the middle of many methods, so values are copied before a call, cells are
 * looked up again after it, and new result arrays are rooted. A failure leaves an exception
 * pending and the method returns early, so callers must not rely on a finished result then.
 */
#include "engine/core/script/array_prototype.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/equality.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script/utf16_string.h"
#include "engine/core/script/value_sort.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Generic access: elements through their decimal index names and "length".

struct IndexName {
    // The largest uint32, 4294967295, takes ten digits and a terminator, so the text is not cut
    // off.
    char text[16];
    explicit IndexName(uint32_t index) { std::snprintf(text, sizeof text, "%u", index); }
};

// Reads the length through the ordinary property lookup, which runs the accessor on an array
// object. An object without a "length" counts as empty, so the generic methods have nothing to
// visit on it.
uint32_t LengthOf(PLObjectBase* self) {
    HeldValue length;
    JS_GetPropertyValue(self, &length.v, "length");
    const uint32_t kind = length.v.Kind();
    if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED) return 0;
    return Arg_GetUint32(&length.v, 0);
}

// On an array object this reaches the length accessor, which drops elements past the new length
// and reallocates the store. Cell pointers taken earlier must not be used after it. The length is
// a double so that callers can pass sums without wrapping.
void SetLengthOf(PLObjectBase* self, double length) {
    const RValue value = RValue_MakeReal(length);
    JS_Put(self, "length", &value, false);
}

// out (initialised) is released, then receives element i read through the chain (unset when absent).
void Get(PLObjectBase* self, uint32_t i, RValue* out) {
    // Callers reuse one holder across a loop, so the value of the previous pass has to be released
    // before it is overwritten.
    out->Free();
    // The temporary name lives until the end of this full expression, so its text stays valid for
    // the whole lookup.
    JS_GetPropertyValue(self, out, IndexName(i).text);
}

// Only an unset answer means absent; an element that holds undefined is present. Move, reverse,
// slice and splice depend on this difference to carry holes along instead of filling them.
bool Exists(PLObjectBase* self, uint32_t i) {
    RValue found = RValue_MakeUndefined();
    return JS_GetProperty(self, &found, IndexName(i).text) != VALUE_UNSET;
}

void Put(PLObjectBase* self, uint32_t i, const RValue* value) { JS_Put(self, IndexName(i).text, value, false); }

// Deletes element i. An array object's elements live in its store, which the default delete operation
// does not reach: there the cell becomes a hole.
void Delete(PLObjectBase* self, uint32_t i) {
    PLObjectBase* store = JS_IsClass(self, "Array") ? JS_ArrayStore(self) : nullptr;
    if (store) {
        // An index without a cell needs no work. The array's length is left alone in either case;
        // callers that shorten the array set it themselves.
        if (i < JS_ArrayStoreLength(store) && i < static_cast<uint32_t>(store->slotCount)) {
            RValue* cell = &store->Slots()[i];
            cell->Free();
            // Marking the cell unset also keeps the released value from being read or released a
            // second time.
            RValue_SetUnset(cell);
        }
        return;
    }
    HeldValue ignored;
    JS_DeleteProperty(self, &ignored.v, IndexName(i).text, true);
}

// Moves element `from` to `to`; a missing source deletes the target.
void Move(PLObjectBase* self, uint32_t from, uint32_t to) {
    // Deleting the target makes a hole travel like an element. Moving 2 to 1 in an array with a
    // hole at 2 leaves a hole at 1, not the old element 1.
    if (!Exists(self, from)) return Delete(self, to);
    HeldValue value;
    Get(self, from, &value.v);
    Put(self, to, &value.v);
}

// The generic methods need an object (a callback called with no self has none): the TypeError
// "NoMessage" otherwise.
bool RequireSelf(PLObjectBase* self) {
    // The exception is already raised when this returns false, so callers just return and leave
    // their result as it was.
    if (!self) JS_ThrowTypeError("NoMessage");
    return self != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Direct access to an array object's element store.

PLObjectBase* StoreOf(PLObjectBase* self) { return JS_IsClass(self, "Array") ? JS_ArrayStore(self) : nullptr; }

// The cell at i, or null past the store's length or cells.
RValue* Cell(PLObjectBase* store, uint32_t i) {
    // The element count and the slot count are stored apart and can differ, so both limits are
    // tested. The pointer is good only until the store is reallocated; loops that run script must
    // ask again on each pass.
    if (!store || i >= JS_ArrayStoreLength(store) || i >= static_cast<uint32_t>(store->slotCount)) return nullptr;
    return &store->Slots()[i];
}

// A null cell counts as a hole, so an element that a callback cut off during a walk is skipped
// just like one that was never set.
bool IsHole(const RValue* cell) { return !cell || cell->Kind() == VALUE_UNSET; }

// A new array object in the result, kept on the root stack by the caller.
PLObjectBase* NewResultArray(RValue& result) { return JS_CreateArrayObject(result, 8); }

// Writing at the current length raises the length by one, so repeated calls pack the values
// without gaps whatever positions they came from. Filter and concat build their results this way.
void Append(PLObjectBase* array, const RValue* value) {
    PLObjectBase* store = JS_ArrayStore(array);
    JS_ArraySetElement(store, JS_ArrayStoreLength(store), value);
}

// Unlike Append this keeps a given position. Writing past the end raises the length to i + 1.
void SetElement(PLObjectBase* array, uint32_t i, const RValue* value) { JS_ArraySetElement(JS_ArrayStore(array), i, value); }

// The int32 argument at i, or `absent` when fewer arguments were passed.
int64_t IntArgument(int argc, RValue* args, int i, int64_t absent) { return argc > i ? Arg_GetInt32(args, i) : absent; }

// A relative position: negative counts from the end (at least 0), others at most the length.
uint32_t Relative(int64_t position, uint32_t length) {
    // The sum is made in 64 bits, so a negative position cannot wrap. With length 5, position -2
    // gives 3, -9 gives 0 and 9 gives 5. The result is at most the length, which lets splice
    // subtract it from the length without underflow.
    if (position < 0) return position + length < 0 ? 0 : static_cast<uint32_t>(position + length);
    return position > length ? length : static_cast<uint32_t>(position);
}

// The arrays whose elements are being joined, innermost last.
std::vector<PLObjectBase*>& Joining() {
    // One list per thread is shared by the nested join calls, which reach each other only through
    // script method calls and so cannot hand it on as a parameter.
    static thread_local std::vector<PLObjectBase*> joining;
    return joining;
}

// join and toLocaleString: the elements' texts with separators; a hole appends nothing and leaves out
// the separator after it. An array met again inside its own join (it holds itself, directly or deeper)
// gives the empty text there, as other script engines give it, instead of recursing until the stack
// runs out.
template <typename ElementText>
void JoinElements(RValue& result, PLObjectBase* self, const std::string& separator, ElementText elementText) {
    // The reference stays valid while nested joins push entries, because it names the list itself
    // and not one of its elements.
    std::vector<PLObjectBase*>& joining = Joining();
    if (std::find(joining.begin(), joining.end(), self) != joining.end()) {
        RValue_SetString(&result, "");
        return;
    }
    joining.push_back(self);
    // The destructor removes the entry on each way out, including the early return after a failed
    // element. A leftover entry would make later joins of the same array give the empty text.
    struct Leave {
        std::vector<PLObjectBase*>& joining;
        ~Leave() { joining.pop_back(); }
    } leave{joining};
    const uint32_t length = LengthOf(self);
    std::string text;
    bool previousHole = false;
    HeldValue element;
    for (uint32_t i = 0; i < length; ++i) {
        // The separator belongs to the step before it. For 1, hole, 3 with "," the text grows to
        // "1", then "1,", then "1,3"; for 1, undefined, 3 it becomes "1,,3", since undefined adds
        // no text but is no hole.
        if (i > 0 && !previousHole) text += separator;
        previousHole = !Exists(self, i);
        if (previousHole) continue;
        Get(self, i, &element.v);
        const uint32_t kind = element.v.Kind();
        if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) continue;
        // The element function returns false only with an exception pending. The partial text is
        // dropped and the result is not written.
        if (!elementText(&element.v, text)) return;
    }
    RValue_SetString(&result, text.c_str());
}

// ---------------------------------------------------------------------------------------------------
// Callback methods

enum class Walk { Every, Some, ForEach, Map, Filter };

// Indexed by the numeric value of Walk, as is the next table, so the entries must stay in the
// order of the enumerators.
constexpr const char* kCouldNotCall[] = {
    "Could not call comparison function from Array.prototype.every",
    "Could not call comparison function from Array.prototype.some",
    "Could not call comparison function from Array.prototype.forEach",
    "Could not call comparison function from Array.prototype.map",
    "Could not call comparison function from Array.prototype.filter",
};
// Raised when the argument passed the callable test but has no code to run; the table above serves
// arguments that are missing or not callable.
constexpr const char* kCallFailed[] = {
    "Type error occurred in function called by Array.prototype.every",
    "Type error occurred in function called by Array.prototype.some",
    "Type error occurred in function called by Array.prototype.forEach",
    "Type error occurred in function called by Array.prototype.map",
    "Type error occurred in function called by Array.prototype.filter",
};

// True when the callable value carries something to run (a bound function object carries nothing).
bool Runs(const RValue& callback) { return Method_HasCode(static_cast<const CScriptRef*>(callback.obj)); }

// Calls the callback with three arguments (copies of a, b and c, released afterwards). Returns 2 when
// an exception is unwinding; raises `failed` (a TypeError) and returns 2 when the callback carries
// nothing to run.
int CallBack(PLObjectBase* self, const RValue& callback, RValue* result, const char* failed, const RValue& a,
             const RValue& b, const RValue& c) {
    if (!Runs(callback)) {
        JS_ThrowTypeError(failed);
        return 2;
    }
    HeldValues arguments(3);
    RValue_Copy(&arguments.v[0], &a);
    RValue_Copy(&arguments.v[1], &b);
    RValue_Copy(&arguments.v[2], &c);
    // WalkElements hands in the same result holder for each element, so the answer to the previous
    // call is released here. The arguments are copied before this point.
    result->Free();
    *result = RValue_MakeUndefined();
    return Method_Invoke(self, self, result, callback.obj, 3, arguments.v.data());
}

// Shared loop of the five callback methods; the walk kind chooses the starting result, what an
// answer does, and the result after a full pass. Any early return leaves the result as it stands
// at that moment.
void WalkElements(Walk walk, RValue& result, PLObjectBase* self, int argc, RValue* args) {
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(kCouldNotCall[static_cast<int>(walk)]);
        return;
    }
    // Only an object can become the callback's self; a missing argument or a value of another kind
    // means a call with no self.
    PLObjectBase* thisArg = argc > 1 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
    PLObjectBase* made = nullptr;
    switch (walk) {
    // Every and Some start with the answer of an early stop, and only the lines after the loop
    // turn it round. A stop at a deciding element therefore needs no further assignment, and an
    // empty array gives true for every and false for some.
    case Walk::Every: RValue_SetBool(&result, false); break;
    case Walk::Some: RValue_SetBool(&result, true); break;
    case Walk::ForEach: result.Free(); result = RValue_MakeUndefined(); break;
    case Walk::Map:
    case Walk::Filter: made = NewResultArray(result); break;
    }
    // Callbacks can create objects and so start a collection; the root keeps the new array alive
    // until the walk ends. It is null for the walks that make no array.
    GCRootScope rootMade(made);
    PLObjectBase* store = StoreOf(self);
    // The length is fixed before the first call. Elements a callback appends are not visited, and
    // those it removes are met as null cells and treated as holes.
    const uint32_t length = store ? JS_ArrayStoreLength(store) : 0;
    const RValue selfValue = RValue_MakeObject(self);
    HeldValue answer;
    for (uint32_t i = 0; i < length; ++i) {
        const RValue* cell = Cell(store, i);
        if (IsHole(cell)) {
            if (walk == Walk::Map) {
                RValue unset = RValue_MakeUndefined();
                // Writing an unset value keeps positions and length equal to the source: mapping
                // 1, hole, 3 gives three elements with a hole at 1. Filter leaves holes out
                // altogether.
                SetElement(made, i, RValue_SetUnset(&unset));
            }
            continue;
        }
        HeldValue element;
        // The callback may overwrite or reallocate the cell, so the call and a later filter Append
        // both use this copy and not the cell pointer.
        RValue_Copy(&element.v, cell);
        if (CallBack(thisArg, args[0], &answer.v, kCallFailed[static_cast<int>(walk)], element.v, RValue_MakeReal(i),
                     selfValue) == 2)
            return;
        switch (walk) {
        case Walk::Every:
            if (!JS_ToBoolean(&answer.v)) return;
            break;
        case Walk::Some:
            if (JS_ToBoolean(&answer.v)) return;
            break;
        case Walk::ForEach: break;
        case Walk::Map: SetElement(made, i, &answer.v); break;
        case Walk::Filter:
            if (JS_ToBoolean(&answer.v)) Append(made, &element.v);
            break;
        }
    }
    if (walk == Walk::Every) RValue_SetBool(&result, true);
    if (walk == Walk::Some) RValue_SetBool(&result, false);
}

// Folds the elements from either end into one value. Indices are signed 64-bit, so that the
// downward walk can step below 0 and end, and length - 2 is -1 for a single element, which then
// skips the loop.
void ReduceElements(bool right, RValue& result, PLObjectBase* self, int argc, RValue* args) {
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(right ? "Could not call comparison function from Array.prototype.reduceRight"
                                : "Could not call comparison function from Array.prototype.reduce");
        return;
    }
    PLObjectBase* store = StoreOf(self);
    const int64_t length = store ? JS_ArrayStoreLength(store) : 0;
    result.Free();
    // Stays as the result when the array is empty and no initial value was passed, and when the
    // callback fails part way.
    RValue_SetUnset(&result);
    if (length == 0) {
        if (argc > 1) RValue_Copy(&result, &args[1]);
        return;
    }
    HeldValue accumulator;
    int64_t i;
    if (argc > 1) {
        RValue_Copy(&accumulator.v, &args[1]);
        // With an initial value the walk covers all positions; without one the end element is the
        // start value and the walk begins beside it. Adding up 1, 2, 3 without an initial value
        // starts at 1 with i = 1 and goes 3, then 6.
        i = right ? length - 1 : 0;
    } else {
        const RValue* first = Cell(store, static_cast<uint32_t>(right ? length - 1 : 0));
        if (first) RValue_Copy(&accumulator.v, first);
        i = right ? length - 2 : 1;
    }
    for (; right ? i >= 0 : i < length; i += right ? -1 : 1) {
        const RValue* cell = Cell(store, static_cast<uint32_t>(i));
        if (IsHole(cell)) continue;
        HeldValue element, answer;
        RValue_Copy(&element.v, cell);
        const char* failed = right ? "Type error occurred in function called by Array.prototype.reduceRight"
                                   : "Type error occurred in function called by Array.prototype.reduce";
        if (CallBack(nullptr, args[0], &answer.v, failed, accumulator.v, element.v, RValue_MakeReal(static_cast<double>(i))) == 2)
            return;
        // The old accumulator is released first because the answer is moved into its place. It has
        // to live until here, since the call took its copy from it.
        accumulator.v.Free();
        answer.MoveTo(&accumulator.v);
    }
    result.Free();
    accumulator.MoveTo(&result);
}

// ---------------------------------------------------------------------------------------------------
// Sort

struct SortContext {
    const RValue* callback; // null: the default comparison
};

// The default order compares texts, not numbers: 10 comes before 9 because "1" is less than "9".
// An undefined value is placed after a defined one without being converted.
int CompareDefault(const RValue* a, const RValue* b) {
    if (a->Kind() == VALUE_UNDEFINED) return 1;
    if (b->Kind() == VALUE_UNDEFINED) return -1;
    HeldValue ta, tb;
    int code = JS_ToString(&ta.v, a);
    // The second conversion runs only if the first succeeded, so no more script is run once an
    // exception is pending.
    if (code == kJSConvertOk) code = JS_ToString(&tb.v, b);
    // The two stop codes stay apart because JS_Array_Sort raises its own TypeError for a failed
    // conversion, but must leave an exception that is already unwinding as it is.
    if (code != kJSConvertOk) return code == kJSConvertException ? kSortStopException : kSortStopConversion;
    const int order = std::strcmp(Utf8_Text(&ta.v), Utf8_Text(&tb.v));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The callback form that Sort_Values calls; the context pointer must be the SortContext passed
// along with it.
int Compare(void* context, RValue* a, RValue* b) {
    const RValue* callback = static_cast<SortContext*>(context)->callback;
    if (!callback) return CompareDefault(a, b);
    // A comparison with nothing to run fails as one whose result cannot be read.
    if (!Runs(*callback)) return kSortStopConversion;
    HeldValue answer;
    HeldValues arguments(2);
    // The callback gets copies, so assigning to its arguments cannot change the values being
    // sorted.
    RValue_Copy(&arguments.v[0], a);
    RValue_Copy(&arguments.v[1], b);
    const int code = Method_Invoke(nullptr, nullptr, &answer.v, callback->obj, 2, arguments.v.data());
    if (code == 2) return kSortStopException;
    double order = 0;
    if (JS_ToDouble(&order, &answer.v) != kJSConvertOk) return kSortStopConversion;
    // Answers strictly between -1 and 1, such as 0.5, count as equal. So does NaN, which fails
    // both tests.
    return order <= -1 ? -1 : order >= 1 ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Methods

void JS_Array_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    HeldValue join;
    // Looking join up as a property lets a script's own join take effect; an object without a
    // callable one gets the plain object text instead.
    JS_GetPropertyValue(self, &join.v, "join");
    if (JS_IsMethodValue(&join.v)) {
        result.Free();
        result = RValue_MakeUndefined();
        Method_Invoke(self, self, &result, join.v.obj, 0, nullptr);
        return;
    }
    JS_Object_ToString(result, self, other, argc, args);
}

void JS_Array_Join(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    std::string separator = ",";
    if (argc > 0) {
        HeldValue text;
        // The separator is converted once, before any element is read, so a failure here ends the
        // call with no element text produced.
        if (!JS_ToStringOrThrow(&text.v, &args[0], "Array.join : toString on seperator caused exception")) return;
        separator = Utf8_Text(&text.v);
    }
    JoinElements(result, self, separator, [](const RValue* element, std::string& text) {
        HeldValue part;
        if (!JS_ToStringOrThrow(&part.v, element, "Array.join : toString on element caused exception")) return false;
        text += Utf8_Text(&part.v);
        return true;
    });
}

void JS_Array_ToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireSelf(self)) return;
    JoinElements(result, self, ",", [](const RValue* element, std::string& text) {
        HeldValue object;
        const int code = F_JS_ToObject(&object.v, element);
        if (code != kJSConvertOk) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return false;
        }
        HeldValue method;
        JS_GetPropertyValue(object.v.obj, &method.v, "toLocaleString");
        // An element without a callable toLocaleString adds no text but keeps its separator, since
        // it counts as handled.
        if (!JS_IsMethodValue(&method.v)) return true;
        HeldValue answer;
        if (Method_Invoke(object.v.obj, object.v.obj, &answer.v, method.v.obj, 0, nullptr) == 2) return false;
        text += Arg_GetString(&answer.v, 0);
        return true;
    });
}

void JS_Array_Concat(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    HeldValue first;
    first.v = RValue_MakeObject(self);
    PLObjectBase* made = NewResultArray(result);
    GCRootScope root(made);
    // Pass -1 takes the object itself, so it is treated by the same rules as the arguments: arrays
    // are spread one level deep, anything else is appended as its text.
    for (int k = -1; k < argc; ++k) {
        const RValue* item = k < 0 ? &first.v : &args[k];
        if (item->Kind() == VALUE_OBJECT && JS_IsClass(item->obj, "Array")) {
            PLObjectBase* store = JS_ArrayStore(item->obj);
            const uint32_t cells = store ? static_cast<uint32_t>(store->slotCount) : 0;
            for (uint32_t i = 0; i < cells; ++i)
                if (store->Slots()[i].Kind() != VALUE_UNSET) Append(made, &store->Slots()[i]);
            continue;
        }
        HeldValue text;
        if (!JS_ToStringOrThrow(&text.v, item, "Array.concat : toString on element caused exception")) return;
        Append(made, &text.v);
    }
}

void JS_Array_Pop(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireSelf(self)) return;
    const uint32_t length = LengthOf(self);
    result.Free();
    result = RValue_MakeUndefined();
    if (length == 0) return;
    // The element must be read before the next two steps, which empty its cell and then cut it
    // off.
    Get(self, length - 1, &result);
    Delete(self, length - 1);
    SetLengthOf(self, length - 1);
}

void JS_Array_Push(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    PLObjectBase* store = StoreOf(self);
    // One argument on a real array is written straight to the store, without index names or the
    // length accessor. Other calls take the generic path below.
    if (store && argc == 1) {
        JS_ArraySetElement(store, JS_ArrayStoreLength(store), &args[0]);
        RValue_SetReal(&result, JS_ArrayStoreLength(store));
        return;
    }
    double length = LengthOf(self);
    // The length counts up along with the arguments: two values pushed onto length 3 go to 3 and
    // 4, and 5 is stored and returned.
    for (int i = 0; i < argc; ++i, ++length) Put(self, static_cast<uint32_t>(length), &args[i]);
    SetLengthOf(self, length);
    RValue_SetReal(&result, length);
}

void JS_Array_Reverse(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireSelf(self)) return;
    const uint32_t length = LengthOf(self);
    HeldValue lowerValue, upperValue;
    // Stops at half the length, so the middle element of an odd length stays put: with length 5
    // the pairs are 0 and 4, then 1 and 3.
    for (uint32_t lower = 0; lower < length / 2; ++lower) {
        const uint32_t upper = length - lower - 1;
        // Presence is tested apart from the values, so that a hole changes sides with its partner
        // instead of becoming a stored value. A pair of two holes needs no work.
        const bool hasLower = Exists(self, lower), hasUpper = Exists(self, upper);
        Get(self, lower, &lowerValue.v);
        Get(self, upper, &upperValue.v);
        if (hasLower && hasUpper) {
            Put(self, lower, &upperValue.v);
            Put(self, upper, &lowerValue.v);
        } else if (hasLower) {
            Put(self, upper, &lowerValue.v);
            Delete(self, lower);
        } else if (hasUpper) {
            Put(self, lower, &upperValue.v);
            Delete(self, upper);
        }
    }
    RValue_SetObject(&result, self);
}

void JS_Array_Shift(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireSelf(self)) return;
    const uint32_t length = LengthOf(self);
    result.Free();
    result = RValue_MakeUndefined();
    if (length == 0) return SetLengthOf(self, 0);
    Get(self, 0, &result);
    // Goes upward, so each element is read before the next pass overwrites it. The last position
    // still holds its old element afterwards and is deleted below.
    for (uint32_t k = 1; k < length; ++k) Move(self, k, k - 1);
    Delete(self, length - 1);
    SetLengthOf(self, length - 1);
}

void JS_Array_Slice(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    const uint32_t length = LengthOf(self);
    const uint32_t start = Relative(IntArgument(argc, args, 0, 0), length);
    const uint32_t end = Relative(IntArgument(argc, args, 1, length), length);
    PLObjectBase* made = NewResultArray(result);
    GCRootScope root(made);
    HeldValue element;
    // n advances over holes as well, so an element behind a gap keeps its distance from the start
    // of the slice.
    for (uint32_t k = start, n = 0; k < end; ++k, ++n) {
        if (!Exists(self, k)) continue;
        Get(self, k, &element.v);
        SetElement(made, n, &element.v);
    }
}

void JS_Array_Splice(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireSelf(self)) return;
    const uint32_t length = LengthOf(self);
    const uint32_t start = Relative(IntArgument(argc, args, 0, 0), length);
    // A missing count reads as 0, so a call with only a start removes nothing.
    int64_t deleteCount = IntArgument(argc, args, 1, 0);
    if (deleteCount < 0) deleteCount = 0;
    // Start is at most the length, so the difference cannot underflow, and the clamped count fits
    // the uint32 below.
    if (deleteCount > length - start) deleteCount = length - start;
    const uint32_t removed = static_cast<uint32_t>(deleteCount);
    const uint32_t items = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
    PLObjectBase* made = NewResultArray(result);
    GCRootScope root(made);
    HeldValue element;
    // The removed elements are copied out before the tail moves, because the moves and the new
    // items overwrite their positions.
    for (uint32_t k = 0; k < removed; ++k) {
        if (!Exists(self, start + k)) continue;
        Get(self, start + k, &element.v);
        SetElement(made, k, &element.v);
    }
    if (items < removed) {
        // A shrinking tail moves upward so that no source is overwritten before it is read. With
        // length 5, start 1, two removed and one item, 3 goes to 2 and 4 to 3; the loop below then
        // deletes the stale 4.
        for (uint32_t k = start; k < length - removed; ++k) Move(self, k + removed, k + items);
        for (uint32_t k = length; k > length - removed + items; --k) Delete(self, k - 1);
    } else if (items > removed) {
        // A growing tail must move from its end downward for the same reason. With length 5, start
        // 1, one removed and three items, 4 goes to 6, 3 to 5 and 2 to 4, which frees 1 to 3 for
        // the items.
        for (uint32_t k = length - removed; k > start; --k) Move(self, k + removed - 1, k + items - 1);
    }
    for (uint32_t i = 0; i < items; ++i) Put(self, start + i, &args[2 + i]);
    // Computed in double, so the sum cannot wrap at 32 bits. When no items or removals took place
    // this writes the old length back.
    SetLengthOf(self, static_cast<double>(length) - removed + items);
}

void JS_Array_Unshift(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* store = StoreOf(self);
    const uint32_t count = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    // Taken before the front is opened, because opening raises the stored length by count and the
    // return value would otherwise count the new elements twice.
    const uint32_t length = store ? JS_ArrayStoreLength(store) : 0;
    if (store && count > 0 && JS_ArrayStoreOpenFront(store, count))
        for (uint32_t i = 0; i < count; ++i) JS_ArraySetElement(store, i, &args[i]);
    RValue_SetReal(&result, static_cast<double>(count) + length);
}

void JS_Array_IndexOf(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* store = StoreOf(self);
    const uint32_t length = store ? JS_ArrayStoreLength(store) : 0;
    RValue_SetReal(&result, -1);
    if (length == 0) return;
    const RValue target = argc > 0 ? args[0] : RValue_MakeUndefined();
    const uint32_t start = static_cast<uint32_t>(IntArgument(argc, args, 1, 0));
    for (uint32_t i = start; i < length; ++i) {
        const RValue* cell = Cell(store, i);
        if (cell && JS_StrictEquals(cell, &target)) return RValue_SetReal(&result, i);
    }
}

void JS_Array_LastIndexOf(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* store = StoreOf(self);
    const int64_t length = store ? JS_ArrayStoreLength(store) : 0;
    RValue_SetReal(&result, -1);
    if (length == 0) return;
    const RValue target = argc > 0 ? args[0] : RValue_MakeUndefined();
    // Without a start argument the search begins at the last element, and a start past the end is
    // pulled back to it. The 64-bit index lets the loop end after 0 instead of wrapping.
    int64_t start = IntArgument(argc, args, 1, length - 1);
    if (start >= length) start = length - 1;
    for (int64_t i = start; i >= 0; --i) {
        const RValue* cell = Cell(store, static_cast<uint32_t>(i));
        if (cell && JS_StrictEquals(cell, &target)) return RValue_SetReal(&result, static_cast<double>(i));
    }
}

void JS_Array_Every(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { WalkElements(Walk::Every, r, s, c, a); }
void JS_Array_Some(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { WalkElements(Walk::Some, r, s, c, a); }
void JS_Array_ForEach(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { WalkElements(Walk::ForEach, r, s, c, a); }
void JS_Array_Map(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { WalkElements(Walk::Map, r, s, c, a); }
void JS_Array_Filter(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { WalkElements(Walk::Filter, r, s, c, a); }
void JS_Array_Reduce(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { ReduceElements(false, r, s, c, a); }
void JS_Array_ReduceRight(RValue& r, PLObjectBase* s, PLObjectBase*, int c, RValue* a) { ReduceElements(true, r, s, c, a); }

void JS_Array_Sort(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    SortContext context{nullptr};
    if (argc > 0) {
        if (!JS_IsCallable(&args[0])) {
            JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
            return;
        }
        context.callback = &args[0];
    }
    RValue_SetObject(&result, self);
    PLObjectBase* store = StoreOf(self);
    const uint32_t length = store ? JS_ArrayStoreLength(store) : 0;
    if (length < 2) return;
    // The comparison may run script that changes the array (and moves its cells): the sort works on
    // copies in a store of its own and writes them back to the cells that are still there.
    HeldValue sortedHolder;
    // The capacity equals the length, so filling the copy below does not need to grow it.
    PLObjectBase* sorted = JS_ArrayStore(JS_CreateArrayObject(sortedHolder.v, static_cast<int32_t>(length)));
    if (!sorted) return;
    GCRootScope rootSorted(sorted);
    for (uint32_t i = 0; i < length; ++i) {
        const RValue* cell = Cell(store, i);
        RValue hole = RValue_MakeUndefined();
        // A missing cell is copied as a hole, so positions in the copy match those in the array.
        JS_ArraySetElement(sorted, i, cell ? cell : RValue_SetUnset(&hole));
    }
    // The range is inclusive, hence length - 1. The slot pointer stays valid because script has no
    // access to this private store.
    const int code = Sort_Values(sorted->Slots(), 0, static_cast<int32_t>(length) - 1, &context, Compare);
    if (code == kSortStopConversion) JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    // On failure the array keeps its old order, since only the copy has been touched so far.
    if (code != 0) return;
    // Ends at the first cell that is gone: if the comparison cut an array of 5 to 3, three sorted
    // values are written and the array does not grow back.
    for (uint32_t i = 0; i < length && Cell(store, i); ++i) JS_ArraySetElement(store, i, &sorted->Slots()[i]);
}

// Order matters here: the prototype must exist before the methods are put on it and before the
// constructor, which takes it as an argument. If the constructor cannot be made, the registered
// prototype keeps its methods.
void JS_InitArrayPrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "[[Array]]");
    if (!prototype) return;
    JS_SetStandardPrototype(StandardPrototype::Array, prototype);
    const struct {
        const char* name;
        BuiltinFunctionPtr routine;
        int length;
    } methods[] = {
        {"toString", JS_Array_ToString, 0},   {"toLocaleString", JS_Array_ToLocaleString, 0},
        {"concat", JS_Array_Concat, 1},       {"join", JS_Array_Join, 0},
        {"pop", JS_Array_Pop, 0},             {"push", JS_Array_Push, 1},
        {"reverse", JS_Array_Reverse, 0},     {"shift", JS_Array_Shift, 0},
        {"slice", JS_Array_Slice, 2},         {"sort", JS_Array_Sort, 1},
        {"splice", JS_Array_Splice, 2},       {"unshift", JS_Array_Unshift, 1},
        {"indexOf", JS_Array_IndexOf, 1},     {"lastIndexOf", JS_Array_LastIndexOf, 1},
        {"every", JS_Array_Every, 1},         {"some", JS_Array_Some, 1},
        {"forEach", JS_Array_ForEach, 1},     {"map", JS_Array_Map, 1},
        {"filter", JS_Array_Filter, 1},       {"reduce", JS_Array_Reduce, 1},
        {"reduceRight", JS_Array_ReduceRight, 1},
    };
    for (const auto& m : methods) Function_DefineMethod(prototype, m.name, m.routine, m.length);
    // The same routine serves plain calls and construction, so both give a new array.
    CScriptRef* constructor = Function_CreateConstructor(JS_ArrayConstruct, JS_ArrayConstruct, 0, prototype, 0);
    if (!constructor) return;
    Function_DefineMethod(constructor, "isArray", JS_ArrayIsArray, 0, 0);
    // The global name is set last, so scripts can find the constructor only once it is complete.
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Array", constructor, 0);
}
