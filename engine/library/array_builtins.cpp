#include "engine/library/array_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script_array.h"
#include "engine/core/value_compare.h"
#include "engine/core/value_conversion.h"
#include "engine/library/array_quick.h"

const RValue* ArraySort_Comparator = nullptr;

namespace {

constexpr const char* kImmutableResize = "Unable to resize an immutable array";
constexpr const char* kIndexOutOfBounds = "index out of bounds request %d maximum size is %d";

// The arguments a body reads, at least `N` of them: when the caller passed fewer, the missing ones read
// as undefined (the argument array itself ends at argc).
template <int N>
class ArgsAtLeast {
public:
    ArgsAtLeast(int argc, RValue* args) : m_args(args) {
        if (argc >= N) return;
        for (int i = 0; i < N; ++i) {
            if (i < argc) {
                std::memcpy(static_cast<void*>(&m_padded[i]), &args[i], sizeof(RValue));
            } else {
                RValue_SetUndefinedRaw(&m_padded[i]);
            }
        }
        m_args = m_padded;
    }
    ArgsAtLeast(const ArgsAtLeast&) = delete;
    ArgsAtLeast& operator=(const ArgsAtLeast&) = delete;

    RValue* get() const { return m_args; }
    RValue& operator[](int i) const { return m_args[i]; }

private:
    RValue* m_args;
    RValue m_padded[N];
};

// The value an element reference points at; any other value itself. Other pointer values are not
// followed: scripts make them with any address (`ptr(64)`, `pointer_invalid`), and they are not arrays.
RValue* Follow(RValue* v) {
    if (v->Kind() == VALUE_PTR && (v->flags & kValueFlagElementReference) && v->ptr)
        return static_cast<RValue*>(v->ptr);
    return v;
}

// The array an array value holds (null for other kinds and for an array value without an array).
RefDynamicArrayOfRValue* ArrayOf(const RValue* v) { return RValue_GetArray(v); }

void ClearIndexError() { g_ArrayIndexError.failed = 0; }
bool IndexFailed() { return g_ArrayIndexError.failed != 0; }

// Raises `format` with the index and the length of the failed access.
void RaiseIndexError(const char* format) {
    Error_Runtime(format, g_ArrayIndexError.index, g_ArrayIndexError.length);
}

void SetLength(RValue& result, const RefDynamicArrayOfRValue* array) {
    RValue_SetReal(&result, static_cast<double>(array->length));
}

// Makes the result (initialised) an array value holding `array`.
void SetArrayResult(RValue& result, RefDynamicArrayOfRValue* array) {
    RValue_FreeToUndefined(&result);
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), array);
}

// ---------------------------------------------------------------------------------------------------
// Element get and set

// array_set and array_set_pre: the in-place store and its errors. True when the value was stored.
bool SetElement(PLObjectBase* self, int argc, RValue* args, const char* notArray, const char* takes,
                const char* outOfRange) {
    ArgsAtLeast<3> a(argc, args);
    RValue* target = Follow(&a[0]);
    if (argc == 3 && ArrayOf(target)) {
        const int32_t index = Arg_GetInt32(a.get(), 1);
        ClearIndexError();
        Array_SetValue(target, &a[2], self, index);
        if (IndexFailed()) {
            RaiseIndexError(outOfRange);
            return false;
        }
        return true;
    }
    Error_Runtime("%s", a[0].Kind() == VALUE_ARRAY ? takes : notArray);
    return false;
}

// The error texts of one of the three two-dimensional stores.
struct Set2DTexts {
    const char* notArray;
    const char* firstNotArray;
    const char* outOfRange;
};

constexpr Set2DTexts kSet2DTexts = {"array_set_2d :: argument 0 is not an array",
                                    "array_set_2D :: first referenced entry is not an array",
                                    "array_set_2d :: variable Index [%d] out of range [%d]"};
constexpr Set2DTexts kSet2DPreTexts = {"array_set_2d_pre :: argument 0 is not an array",
                                       "array_set_2D_pre :: first referenced entry is not an array",
                                       "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
constexpr Set2DTexts kSet2DPostTexts = {"array_set_2d_post :: argument 0 is not an array",
                                        "array_set_2D_post :: first referenced entry is not an array",
                                        "array_set_2d_post :: variable Index [%d] out of range [%d]"};

// The inner array value (an item of the outer array) that element i of the followed array value makes
// or holds; null when there is nothing to write into (an array value without an array, or an error
// raised while errors are suppressed).
RValue* InnerArrayFor2D(RValue* arrayValue, PLObjectBase* self, int32_t i, const Set2DTexts& texts) {
    RValue* outer = Follow(arrayValue);
    if (outer->Kind() != VALUE_ARRAY) {
        Error_Runtime("%s", texts.notArray);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = outer->arr;
    if (!array) return nullptr;
    RValue reference;
    RValue_SetUndefinedRaw(&reference);
    {
        ArrayOwnerScope owner(array->owner);
        ClearIndexError();
        RValue_GetElement(&reference, outer, self, i, true, true);
    }
    if (IndexFailed()) {
        RValue_FreeToUndefined(&reference);
        RaiseIndexError(texts.outOfRange);
        return nullptr;
    }
    // On success the reference is a plain pointer value to the item: nothing to release.
    RValue* inner = reference.Kind() == VALUE_PTR ? static_cast<RValue*>(reference.ptr) : nullptr;
    RValue_FreeToUndefined(&reference);
    if (!inner || !ArrayOf(inner)) {
        Error_Runtime("%s", texts.firstNotArray);
        return nullptr;
    }
    return inner;
}

// Stores the value at j of the inner array; false after an error raised while suppressed.
bool StoreInner(RValue* inner, PLObjectBase* self, int32_t j, const RValue* value, const Set2DTexts& texts) {
    ClearIndexError();
    Array_SetValue(inner, value, self, j);
    if (IndexFailed()) {
        RaiseIndexError(texts.outOfRange);
        return false;
    }
    return true;
}

bool Set2D(RValue* arrayValue, PLObjectBase* self, int32_t i, int32_t j, const RValue* value,
           const Set2DTexts& texts) {
    RValue* inner = InnerArrayFor2D(arrayValue, self, i, texts);
    return inner && StoreInner(inner, self, j, value, texts);
}

// ---------------------------------------------------------------------------------------------------
// Comparison

struct ComparePair {
    const RefDynamicArrayOfRValue* a;
    const RefDynamicArrayOfRValue* b;
};

int32_t CompareContents(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, std::vector<ComparePair>& path) {
    int32_t c = Array_GetLength(b) - Array_GetLength(a);
    if (c != 0 || !a || !b) return c;
    // A pair already being compared further up is a cycle: it holds unless something else differs.
    for (const ComparePair& p : path) {
        if (p.a == a && p.b == b) return 0;
    }
    path.push_back({a, b});
    // The lengths and items are read again at every step: a comparison may run script code.
    for (int32_t i = 0; c == 0 && i < a->length && i < b->length; ++i) {
        const RValue* x = &a->items[i];
        const RValue* y = &b->items[i];
        if (x->Kind() == VALUE_ARRAY && y->Kind() == VALUE_ARRAY) {
            c = CompareContents(x->arr, y->arr, path);
        } else {
            c = RValue_Compare(y, x, MathEpsilon, false);
        }
    }
    path.pop_back();
    return c;
}

// ---------------------------------------------------------------------------------------------------
// Sorting

// Restores the comparator slot when a sort ends (also when it raises).
class ComparatorScope {
public:
    explicit ComparatorScope(const RValue* comparator) : m_saved(ArraySort_Comparator) {
        ArraySort_Comparator = comparator;
    }
    ~ComparatorScope() { ArraySort_Comparator = m_saved; }
    ComparatorScope(const ComparatorScope&) = delete;
    ComparatorScope& operator=(const ComparatorScope&) = delete;

private:
    const RValue* m_saved;
};

// Sorts the positions in `order` so that before(x, y) (x belongs before y) holds wherever it decides;
// a bottom-up merge sort through a scratch buffer. It only ever touches the two buffers, so an
// inconsistent `before` gives some permutation, and an exception leaves `order` a permutation too.
template <typename Before>
void MergeSort(std::vector<int32_t>& order, Before before) {
    const size_t n = order.size();
    std::vector<int32_t> scratch(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) scratch[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid) scratch[k++] = order[i++];
            while (j < hi) scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
}

// Moves the items of the array into the given order (a permutation of 0 .. length - 1). Values are
// moved bit for bit: nothing is copied or released.
void ApplyOrder(RefDynamicArrayOfRValue* array, const std::vector<int32_t>& order) {
    std::vector<RValue> moved(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        std::memcpy(static_cast<void*>(&moved[k]), &array->items[order[k]], sizeof(RValue));
    }
    std::memcpy(static_cast<void*>(array->items), moved.data(), moved.size() * sizeof(RValue));
}

// One counted copy of a value, released when it goes.
struct ValueCopy {
    RValue v;
    explicit ValueCopy(const RValue* source) { RValue_Copy(&v, source); }
    ~ValueCopy() { v.Free(); }
    ValueCopy(const ValueCopy&) = delete;
    ValueCopy& operator=(const ValueCopy&) = delete;
};

// The items a range copy reads, taken (as counted copies) before anything is written.
struct SourceSnapshot {
    std::vector<RValue> values;
    ~SourceSnapshot() {
        for (RValue& v : values) v.Free();
    }
};

// Kinds whose copy is their bytes (int32 with the upper payload half cleared) and that hold nothing
// to release or report.
bool ReadsAsPlainWords(uint32_t kind) {
    switch (kind) {
    case VALUE_REAL:
    case VALUE_UNDEFINED:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_INT32:
        return true;
    default:
        return false;
    }
}

// RValue_Copy for a kind ReadsAsPlainWords accepts, into raw storage.
inline void CopyPlainValue(RValue* destination, const RValue* source) {
    RValue_CopyWords(destination, source);
    if (source->Kind() == VALUE_INT32) destination->i64 = static_cast<uint32_t>(source->i32);
}

// array_push of one value into spare storage (AppendIntoSpare). The general store (RValue_SetElement)
// would find no copy-on-write to do (the current owner is the array's own), no source inside the item
// block (an argument never lies there) and nothing to release in the fresh slot; what remains is
// RValue_Copy with the array as the write barrier's holder, done directly instead of through the root
// stack. The general path runs instead when there is no spare room (it grows the storage) or the
// array is immutable (its error text comes from there).
bool HasSpareRoom(const RefDynamicArrayOfRValue* array) {
    return array->length < array->capacity && !(array->arrayFlags & kArrayFlagImmutable);
}

// The array and object part of the append: the references and reports RValue_Copy makes, with the
// array as holder. Out of line, so that the plain appends need no stack frame.
[[gnu::noinline]] void AppendReference(RefDynamicArrayOfRValue* array, const RValue* source) {
    if (source->Kind() == VALUE_ARRAY) {
        if (RefDynamicArrayOfRValue* stored = source->arr) {
            Array_AddRef(stored);
            if (stored->owner == 0) stored->owner = array->owner;
            GC_WriteBarrierInto(array, stored);
        }
    } else if (source->obj) {
        GC_WriteBarrierInto(array, source->obj);
    }
}

// Appends a copy of the value, as RValue_Copy makes it, after the last item (HasSpareRoom is true).
void AppendIntoSpare(RefDynamicArrayOfRValue* array, const RValue* source) {
    RValue* slot = array->items + array->length++;
    RValue_CopyWords(slot, source);
    switch (source->Kind()) {
    case VALUE_REAL:
    case VALUE_UNDEFINED:
    case VALUE_INT64:
    case VALUE_BOOL:
        return;
    case VALUE_STRING:
        if (source->str) ++source->str->count;
        return;
    case VALUE_INT32:
    case VALUE_ITERATOR:
        slot->i64 = static_cast<uint32_t>(source->i32);
        return;
    case VALUE_PTR:
        // A copy never owns the object, nor is it an element reference (as in RValue_Copy).
        slot->flags &= ~(kValueFlagOwned | kValueFlagElementReference);
        return;
    case VALUE_ARRAY:
    case VALUE_OBJECT:
        AppendReference(array, source);
        return;
    default:
        // The other kinds copy kind and flags only; the payload stays that of the new slot (zero).
        slot->i64 = 0;
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Entry points of compiled code

namespace {

[[gnu::noinline]] RValue& GetGeneral(RValue& result, RValue* arrayValue, int32_t index, bool create) {
    RValue* source = Follow(arrayValue);
    if (!ArrayOf(source)) {
        RValue_FreeToUndefined(&result);
        return result;
    }
    ClearIndexError();
    RValue_GetElement(&result, source, nullptr, index, create, false);
    if (IndexFailed()) RaiseIndexError("array_get :: Index [%d] out of range [%d]");
    return result;
}

// The direct read of an unowned array: the array is claimed first, as the general read does.
[[gnu::noinline]] RValue& ReadClaiming(RValue& result, RefDynamicArrayOfRValue* array, const RValue* item) {
    Array_ClaimOwner(array);
    CopyPlainValue(&result, item);
    return result;
}

} // namespace

RValue& Array_GetIntrinsic(RValue& result, RValue* arrayValue, int32_t index, bool create) {
    // An in-range read of a kind that holds nothing (no reference to take) into a result that holds
    // nothing (nothing to release) skips the general chain and does what it does: clear the index
    // error, claim an unowned array, copy the item.
    RefDynamicArrayOfRValue* array = ArrayOf(Follow(arrayValue));
    if (array && !create && static_cast<uint32_t>(index) < static_cast<uint32_t>(array->length)) {
        const RValue* item = array->items + index;
        if (ReadsAsPlainWords(item->Kind()) && ReadsAsPlainWords(result.Kind())) {
            ClearIndexError();
            if (array->owner == 0) [[unlikely]] return ReadClaiming(result, array, item);
            CopyPlainValue(&result, item);
            return result;
        }
    }
    return GetGeneral(result, arrayValue, index, create);
}

void Array_SetIntrinsic(RValue* arrayValue, int32_t index, const RValue* value) {
    RValue* target = Follow(arrayValue);
    if (ArrayOf(target)) {
        ClearIndexError();
        Array_SetValue(target, value, nullptr, index);
        if (IndexFailed()) RaiseIndexError("array_set :: variable Index [%d] out of range [%d]");
        return;
    }
    Error_Runtime("%s", target->Kind() == VALUE_ARRAY ? "array_set :: takes 3 arguments"
                                                      : "array_set :: argument 0 is not an array");
}

void Array_Set2D(RValue* arrayValue, int32_t i, int32_t j, const RValue* value) {
    Set2D(arrayValue, nullptr, i, j, value, kSet2DTexts);
}

int32_t Array_CompareContents(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b) {
    std::vector<ComparePair> path;
    return CompareContents(a, b, path);
}

int32_t ArraySort_ByFunction(PLObjectBase* self, PLObjectBase* other, const RValue* a, const RValue* b) {
    ValueCopy first(a);
    ValueCopy second(b);
    RValue* arguments[2] = {&first.v, &second.v};
    RValue answer;
    RValue_SetUndefinedRaw(&answer);
    struct Release {
        RValue* v;
        ~Release() { RValue_FreeToUndefined(v); }
    } release{&answer};
    Method_Call(self, other, answer, 2, ArraySort_Comparator, arguments);
    return RValue_ToInt32(&answer);
}

// ---------------------------------------------------------------------------------------------------
// Quick forms

namespace {

// The array an argument holds when it is an array value (nothing to follow) holding one.
RefDynamicArrayOfRValue* QuickArray(const RValue& value) {
    return value.Kind() == VALUE_ARRAY ? value.arr : nullptr;
}

// An index argument the bodies read (truncated towards zero) as a position within the array's
// `length` items, into `index`; false for any other value.
bool QuickIndex(const RValue& value, int32_t length, int32_t& index) {
    if (value.Kind() != VALUE_REAL || !(value.real >= 0 && value.real < static_cast<double>(length))) return false;
    index = static_cast<int32_t>(value.real);
    return true;
}

} // namespace

bool Array_GetQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result) {
    if (Array_GetQuickCommon(argc, args, result)) return true;
    RefDynamicArrayOfRValue* array = argc == 2 ? QuickArray(args[0]) : nullptr;
    int32_t index = 0;
    if (!array || !QuickIndex(args[1], array->length, index)) return false;
    // What array_get's element read does for an item in range: clear the index error, claim an
    // unowned array, copy the item.
    ClearIndexError();
    if (array->owner == 0) [[unlikely]]
        Array_ClaimOwner(array);
    const RValue* item = &array->items[index];
    if (ReadsAsPlainWords(item->Kind())) {
        CopyPlainValue(&result, item);
        return true;
    }
    // An object's copy is its words: the result is a root, so no older holder has to remember the
    // object. While a collection is under way the barrier still has to see the copy.
    if (item->Kind() == VALUE_OBJECT && !g_GCCollecting) {
        RValue_CopyWords(&result, item);
        return true;
    }
    GCRootScope root(self);
    RValue_Copy(&result, item);
    return true;
}

bool Array_SetObjectItemQuick(const RValue& arrayValue, const RValue& index, const RValue& value) {
    RefDynamicArrayOfRValue* array = QuickArray(arrayValue);
    int32_t at = 0;
    if (value.Kind() != VALUE_OBJECT || !array || (array->arrayFlags & kArrayFlagImmutable) ||
        !QuickIndex(index, array->length, at))
        return false;
    // Over an item that holds nothing to release (a number, nil, a boolean or an object that is no
    // property object) the store comes to the value's words and the object's report to the write
    // barrier, the array its holder.
    RValue& item = array->items[at];
    const uint32_t kind = item.Kind();
    if (!ReadsAsPlainWords(kind) && (kind != VALUE_OBJECT || (item.obj && item.obj->objectType == OBJECT_TYPE_PROPERTY)))
        return false;
    ClearIndexError();
    RValue_CopyWords(&item, &value);
    GC_WriteBarrierInto(array, value.obj);
    return true;
}

bool Array_SetQuick(PLObjectBase* self, int argc, const RValue* args, RValue&) {
    if (argc == 3 && Array_SetObjectItemQuick(args[0], args[1], args[2])) return true;
    RefDynamicArrayOfRValue* array = argc == 3 ? QuickArray(args[0]) : nullptr;
    int32_t index = 0;
    if (!array || (array->arrayFlags & kArrayFlagImmutable) || !QuickIndex(args[1], array->length, index))
        return false;
    // A property object in the item would have its setter run.
    const RValue& item = array->items[index];
    if (item.Kind() == VALUE_OBJECT && item.obj && item.obj->objectType == OBJECT_TYPE_PROPERTY) return false;
    ClearIndexError();
    GCRootScope root(self);
    // The array value itself is not written: the store goes into its array.
    Array_SetValue(const_cast<RValue*>(&args[0]), &args[2], self, index);
    return true;
}

bool Array_PushQuick(PLObjectBase*, int argc, const RValue* args, RValue&) {
    RefDynamicArrayOfRValue* array = argc == 2 ? QuickArray(args[0]) : nullptr;
    if (!array || !HasSpareRoom(array)) return false;
    AppendIntoSpare(array, &args[1]);
    return true;
}

bool Array_PopQuick(PLObjectBase*, int argc, const RValue* args, RValue& result) {
    RefDynamicArrayOfRValue* array = argc == 1 ? QuickArray(args[0]) : nullptr;
    if (!array) return false;
    if (array->length == 0) return true;
    // The last element moves into the result, as in array_pop.
    RValue* last = &array->items[array->length - 1];
    std::memcpy(static_cast<void*>(&result), last, sizeof(RValue));
    RValue_SetUndefinedRaw(last);
    --array->length;
    return true;
}

bool Array_LengthQuick(PLObjectBase*, int argc, const RValue* args, RValue& result) {
    RefDynamicArrayOfRValue* array = argc == 1 ? QuickArray(args[0]) : nullptr;
    if (!array) return false;
    SetLength(result, array);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Built-ins

void F_ArrayLength(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    if (RefDynamicArrayOfRValue* array = ArrayOf(&a[0])) SetLength(result, array);
}

void F_ArrayLength2D(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<2> a(argc, args);
    RValue_SetReal(&result, 0);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) return;
    const int32_t i = Arg_GetInt32(a.get(), 1);
    if (i < 0 || i >= array->length) return;
    if (RefDynamicArrayOfRValue* inner = ArrayOf(&array->items[i])) SetLength(result, inner);
}

void F_ArrayHeight2D(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    if (RefDynamicArrayOfRValue* array = ArrayOf(&a[0])) {
        SetLength(result, array);
    } else {
        RValue_SetReal(&result, 0);
    }
}

void F_ArrayGet(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<2> a(argc, args);
    RValue* source = Follow(&a[0]);
    if (source->Kind() != VALUE_ARRAY) {
        Error_Runtime("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(source->kind), source->kind);
        return;
    }
    if (!source->arr) {
        Error_Runtime("array_get :: takes 2 arguments");
        return;
    }
    const bool create = argc > 2 && Arg_GetBool(a.get(), 2);
    const int32_t index = Arg_GetInt32(a.get(), 1);
    ClearIndexError();
    RValue_GetElement(&result, source, self, index, create, false);
    if (IndexFailed()) RaiseIndexError("array_get :: Index [%d] out of range [%d]");
}

void F_ArraySet(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    SetElement(self, argc, args, "array_set :: argument 0 is not an array", "array_set :: takes 3 arguments",
               "array_set :: variable Index [%d] out of range [%d]");
}

void F_ArraySetPre(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (SetElement(self, argc, args, "array_set_pre :: argument 0 is not an array",
                   "array_set_pre :: takes 3 arguments", "array_set_pre :: variable Index [%d] out of range [%d]")) {
        result.Assign(args[2]);
    }
}

void F_ArraySetPost(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<3> a(argc, args);
    RValue* target = Follow(&a[0]);
    const int32_t index = Arg_GetInt32(a.get(), 1);
    ClearIndexError();
    RValue_GetElement(&result, target, self, index, false, false);
    if (IndexFailed()) {
        RaiseIndexError("array_set_post :: variable Index [%d] out of range [%d]");
        return;
    }
    Array_SetValue(target, &a[2], self, index);
}

void F_ArrayGet2D(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<3> a(argc, args);
    RValue* source = Follow(&a[0]);
    if (source->Kind() != VALUE_ARRAY) {
        Error_Runtime("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argc != 3 || !source->arr) {
        Error_Runtime("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(a.get(), 1);
    const int32_t j = Arg_GetInt32(a.get(), 2);
    {
        ArrayOwnerScope owner(source->arr->owner);
        ClearIndexError();
        RValue_GetElement(&result, source, self, i, false, false);
    }
    if (!IndexFailed()) {
        // The inner value moves out of the result, which then receives element j of it.
        RValue inner;
        std::memcpy(static_cast<void*>(&inner), &result, sizeof(RValue));
        RValue_SetUndefinedRaw(&result);
        struct Release {
            RValue* v;
            ~Release() { RValue_FreeToUndefined(v); }
        } release{&inner};
        RValue* innerArray = Follow(&inner);
        if (!ArrayOf(innerArray)) {
            Error_Runtime("array_get_2D :: first referenced entry is not an array");
            return;
        }
        RValue_GetElement(&result, innerArray, self, j, false, false);
    }
    if (IndexFailed()) RaiseIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
}

void F_ArraySet2D(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc != 4) {
        Error_Runtime("array_set_2d :: takes 4 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    Set2D(&args[0], self, i, j, &args[3], kSet2DTexts);
}

void F_ArraySet2DPre(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc != 4) {
        Error_Runtime("array_set_2d_pre :: takes 4 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    if (Set2D(&args[0], self, i, j, &args[3], kSet2DPreTexts)) result.Assign(args[3]);
}

void F_ArraySet2DPost(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc != 4) {
        Error_Runtime("array_set_2d_post :: takes 4 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    RValue* inner = InnerArrayFor2D(&args[0], self, i, kSet2DPostTexts);
    if (!inner) return;
    ClearIndexError();
    RValue_GetElement(&result, inner, self, j, false, false);
    if (IndexFailed()) {
        RaiseIndexError(kSet2DPostTexts.outOfRange);
        return;
    }
    StoreInner(inner, self, j, &args[3], kSet2DPostTexts);
}

void F_ArrayEquals(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc != 2) {
        Error_Runtime("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* a = ArrayOf(&args[0]);
    RefDynamicArrayOfRValue* b = ArrayOf(&args[1]);
    if (!a || !b) {
        Error_Runtime("%s", a ? "array_equals :: argument 1 is not an array" : "array_equals :: argument 0 is not an array");
        return;
    }
    RValue_SetBool(&result, Array_CompareContents(a, b) == 0);
}

void F_ArrayCreate(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    const int32_t size = Arg_GetInt32(a.get(), 0);
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = Array_GetCurrentOwner();
    SetArrayResult(result, array);
    if (size <= 0) return;
    if (argc < 2) {
        const RValue zero = RValue_MakeReal(0);
        Array_SetValue(&result, &zero, self, size - 1);
        return;
    }
    for (int32_t i = size - 1; i >= 0; --i) Array_SetValue(&result, &args[1], self, i);
}

void F_ArrayCopy(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc != 5) {
        Error_Runtime("array_copy :: takes 5 arguments");
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY || args[2].Kind() != VALUE_ARRAY) {
        Error_Runtime("%s", args[0].Kind() == VALUE_ARRAY ? "array_copy :: argument 2 is not an array"
                                                          : "array_copy :: argument 0 is not an array");
        return;
    }
    const int64_t destinationIndex = Arg_GetInt32(args, 1);
    const int64_t sourceIndex = Arg_GetInt32(args, 3);
    const int64_t length = Arg_GetInt32(args, 4);
    // Only offsets whose source position exists copy anything; they are read before any write, so
    // that a copy within one array behaves as a copy through a temporary.
    const int64_t first = std::max<int64_t>(0, -sourceIndex);
    const int64_t end = std::min<int64_t>(length, Array_GetLength(args[2].arr) - sourceIndex);
    if (end <= first) return;
    SourceSnapshot snapshot;
    snapshot.values.reserve(static_cast<size_t>(end - first));
    for (int64_t k = first; k < end; ++k) {
        const RValue* item = Arg_GetArrayElement(&args[2], static_cast<int32_t>(sourceIndex + k));
        RValue_Copy(&snapshot.values.emplace_back(), item);
    }
    for (int64_t k = end - 1; k >= first; --k) {
        const RValue& value = snapshot.values[static_cast<size_t>(k - first)];
        const int64_t at = destinationIndex + k;
        if (at < 0 || at > INT32_MAX) continue;
        Array_SetValue(&args[0], &value, self, static_cast<int32_t>(at));
    }
}

void F_ArrayResize(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<2> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_resize :: argument 0 is not an array");
        return;
    }
    if (array->arrayFlags & kArrayFlagImmutable) {
        Error_Runtime(kImmutableResize);
        return;
    }
    const int32_t size = Arg_GetInt32(a.get(), 1);
    if (size < 0 || size == array->length) return;
    array->Grow(size);
    if (array->length != size) Error_Runtime(kIndexOutOfBounds, size - 1, array->length);
}

namespace {

[[gnu::noinline]] void PushGeneral(PLObjectBase* self, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_push :: argument 0 is not an array");
        return;
    }
    if (argc < 2) return;
    const int64_t last = static_cast<int64_t>(array->length) + argc - 2;
    if (last > INT32_MAX) {
        Error_Runtime(kIndexOutOfBounds, INT32_MAX, array->length);
        return;
    }
    ArrayOwnerScope owner(array->owner);
    const int32_t base = array->length - 1;
    for (int k = argc - 1; k >= 1; --k) RValue_SetElement(&args[0], &args[k], self, base + k);
}

} // namespace

void F_ArrayPush(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    // One value into spare room: the direct append; everything else (errors included) the general way.
    if (argc == 2) {
        RefDynamicArrayOfRValue* array = ArrayOf(&args[0]);
        if (array && HasSpareRoom(array)) {
            AppendIntoSpare(array, &args[1]);
            return;
        }
    }
    PushGeneral(self, argc, args);
}

void F_ArrayPop(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_pop :: argument 0 is not an array");
        return;
    }
    if (array->length == 0) return;
    // The last element moves into the result (an owned pointer stays owned); its slot is left undefined.
    RValue* last = &array->items[array->length - 1];
    RValue_FreeToUndefined(&result);
    std::memcpy(static_cast<void*>(&result), last, sizeof(RValue));
    RValue_SetUndefinedRaw(last);
    --array->length;
}

void F_ArrayInsert(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<2> a(argc, args);
    const int32_t index = Arg_GetInt32(a.get(), 1);
    if (index < 0) {
        Error_Runtime("array_insert :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_insert :: argument 0 is not an array");
        return;
    }
    if (array->arrayFlags & kArrayFlagImmutable) {
        Error_Runtime(kImmutableResize);
        return;
    }
    const int32_t count = argc - 2;
    if (count <= 0) return;
    const int32_t oldLength = array->length;
    const int64_t newLength = std::max<int64_t>(oldLength, index) + count;
    if (newLength > INT32_MAX) {
        Error_Runtime(kIndexOutOfBounds, INT32_MAX, oldLength);
        return;
    }
    array->Grow(oldLength + count);
    if (array->length != oldLength + count) {
        Error_Runtime(kIndexOutOfBounds, oldLength + count - 1, oldLength);
        return;
    }
    if (index < oldLength) {
        RValue* at = array->items + index;
        std::memmove(static_cast<void*>(at + count), at, static_cast<size_t>(oldLength - index) * sizeof(RValue));
        std::memset(static_cast<void*>(at), 0, static_cast<size_t>(count) * sizeof(RValue));
    }
    ArrayOwnerScope owner(array->owner);
    for (int32_t k = count - 1; k >= 0; --k) RValue_SetElement(&args[0], &args[2 + k], self, index + k);
}

void F_ArrayDelete(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<3> a(argc, args);
    const int32_t index = Arg_GetInt32(a.get(), 1);
    if (index < 0) {
        Error_Runtime("array_delete :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_delete :: argument 0 is not an array");
        return;
    }
    if (array->arrayFlags & kArrayFlagImmutable) {
        Error_Runtime(kImmutableResize);
        return;
    }
    if (index > array->length) {
        Error_Runtime("array_delete :: index is not within the array bounds");
        return;
    }
    int32_t count = Arg_GetInt32(a.get(), 2);
    if (count <= 0) return;
    const int32_t length = array->length;
    if (static_cast<int64_t>(index) + count >= length) count = length - index;
    if (count == 0) return;
    RValue* at = array->items + index;
    for (int32_t k = 0; k < count; ++k) RValue_FreeToUndefined(&at[k]);
    const int32_t tail = length - index - count;
    std::memmove(static_cast<void*>(at), at + count, static_cast<size_t>(tail) * sizeof(RValue));
    std::memset(static_cast<void*>(array->items + length - count), 0, static_cast<size_t>(count) * sizeof(RValue));
    array->length = length - count;
}

void F_ArraySort(RValue&, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    ArgsAtLeast<2> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    if (!array) {
        Error_Runtime("array_sort :: argument 0 is not an array");
        return;
    }
    const bool byFunction = JS_IsMethodValue(&a[1]);
    const bool ascending = byFunction || RValue_ToBool(&a[1]);
    if (array->arrayFlags & kArrayFlagImmutable) {
        Error_Runtime(kImmutableResize);
        return;
    }
    const int32_t length = array->length;
    if (length < 2) return;

    std::vector<int32_t> order(static_cast<size_t>(length));
    for (int32_t k = 0; k < length; ++k) order[static_cast<size_t>(k)] = k;
    // The array may change under a comparison function; positions that no longer exist compare as
    // equal, and the order is applied only when the length is what it was.
    auto item = [array](int32_t k) -> const RValue* { return k < array->length ? &array->items[k] : nullptr; };
    if (byFunction) {
        ComparatorScope comparator(&a[1]);
        MergeSort(order, [&](int32_t x, int32_t y) {
            const RValue* vx = item(x);
            const RValue* vy = item(y);
            return vx && vy && ArraySort_ByFunction(self, other, vx, vy) < 0;
        });
    } else {
        MergeSort(order, [&](int32_t x, int32_t y) {
            const RValue* vx = item(x);
            const RValue* vy = item(y);
            if (!vx || !vy) return false;
            const int32_t c = RValue_Compare(vx, vy, MathEpsilon, false);
            return ascending ? c < 0 : -c < 0;
        });
    }
    if (array->length == length) ApplyOrder(array, order);
}

void F_ArraySetOwner(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ArgsAtLeast<1> a(argc, args);
    Array_SetCurrentOwner(Arg_GetInt64(a.get(), 0));
}

void Array_RegisterFunctions() {
    Code_Function_Add("array_length", F_ArrayLength, 1);
    Code_Function_Add("array_length_1d", F_ArrayLength, 1);
    Code_Function_Add("array_length_2d", F_ArrayLength2D, 2);
    Code_Function_Add("array_height_2d", F_ArrayHeight2D, 1);
    Code_Function_Add("array_get", F_ArrayGet, 2);
    Code_Function_Add("array_set", F_ArraySet, 3);
    Code_Function_Add("array_set_pre", F_ArraySetPre, 3);
    Code_Function_Add("array_set_post", F_ArraySetPost, 3);
    Code_Function_Add("array_get_2D", F_ArrayGet2D, 2);
    Code_Function_Add("array_set_2D", F_ArraySet2D, 3);
    Code_Function_Add("array_set_2D_pre", F_ArraySet2DPre, 3);
    Code_Function_Add("array_set_2D_post", F_ArraySet2DPost, 3);
    Code_Function_Add("array_equals", F_ArrayEquals, 2);
    Code_Function_Add("array_create", F_ArrayCreate, -1);
    Code_Function_Add("array_copy", F_ArrayCopy, 5);
    Code_Function_Add("array_resize", F_ArrayResize, 2);
    Code_Function_Add("array_push", F_ArrayPush, -1);
    Code_Function_Add("array_pop", F_ArrayPop, 1);
    Code_Function_Add("array_insert", F_ArrayInsert, -1);
    Code_Function_Add("array_delete", F_ArrayDelete, 3);
    Code_Function_Add("array_sort", F_ArraySort, 2);
    Code_Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1);
}
