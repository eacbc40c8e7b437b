// Fuzz target for the object runtime alone: its operations (tests/fuzz/object_runtime_operations.h:
// property get, put and delete, the conversions, the comparisons and the standard objects' natives)
// called in sequence on values that the input makes, without a game, so that many inputs run per
// second. The built-in fuzz target runs the same operations among the built-ins.
//
//   input := call*
//   call  := op:u8  argc:u8  value{argc % 5}
//   value := kind:u8 payload     (kind % 16, see Value)
//
// Values are reals (raw bits or edge cases), int32, int64, strings (bytes of the input), undefined,
// null, bools, engine-only kinds, unset, fresh plain objects, native function objects, arrays, the
// standard prototypes and constructors, and the results of earlier calls (the last 16). Every input
// starts from the global object and the standard objects as made (made again after an input that
// changed them, see Digest); a young collection at its end frees what it made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/runtime_setup.h"
#include "tests/fuzz/fuzz_collect.h"
#include "tests/fuzz/fuzz_dictionary.h"
#include "tests/fuzz/object_runtime_operations.h"

namespace {

constexpr int kPool = 16;
constexpr int kMaxCalls = 64;

RValue g_pool[kPool];
int g_next = 0;

void MarkPool(void*) {
    for (const RValue& v : g_pool) GC_QueueValue(&v);
    if (PLObjectBase* global = Variable_GetGlobalObject()) GC_QueueObject(global, true);
}

void Keep(const RValue& v) {
    RValue_FreeToUndefined(&g_pool[g_next]);
    RValue_Copy(&g_pool[g_next], &v);
    g_next = (g_next + 1) % kPool;
}

void Echo(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (argc > 0) {
        RValue copy;
        RValue_Copy(&copy, &args[0]);
        result.Free();
        result = copy;
    } else if (self) {
        result.Free();
        result = RValue_MakeObject(self);
    }
}

class Decoder {
  public:
    Decoder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint64_t U64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(U8()) << (8 * i);
        return v;
    }

    // A raw destination becomes the next value.
    void Value(RValue* out) {
        static const double kEdges[] = {0.0, -0.0, 1.0, -1.5, 2147483648.0, 4294967296.0, 1e21, 1e-7,
                                        HUGE_VAL, -HUGE_VAL, JS_NaN(), 9007199254740993.0, 5e-324, 36, 255, 1e300};
        const uint8_t kind = U8() % 16;
        *out = RValue_MakeUndefined();
        switch (kind) {
        case 0: {
            const uint64_t bits = U64();
            std::memcpy(&out->real, &bits, sizeof bits);
            out->kind = VALUE_REAL;
            break;
        }
        case 1: *out = RValue_MakeReal(kEdges[U8() % 16]); break;
        case 2: *out = RValue_MakeInt32(static_cast<int32_t>(U64())); break;
        case 3: *out = RValue_MakeInt64(static_cast<int64_t>(U64())); break;
        case 4: {
            const size_t length = U8() % 24;
            std::string text;
            for (size_t i = 0; i < length && More(); ++i) text += static_cast<char>(U8());
            RValue_InitString(out, text.c_str());
            out->flags = 0;
            break;
        }
        case 5: break; // undefined
        case 6: out->kind = VALUE_NULL; break;
        case 7:
            out->real = U8() & 1;
            out->kind = VALUE_BOOL;
            break;
        case 8: {
            static const uint32_t kEngineKinds[] = {VALUE_PTR, VALUE_VEC3, VALUE_VEC4, VALUE_MATRIX, VALUE_ITERATOR, VALUE_UNSET};
            out->i64 = 0;
            out->kind = kEngineKinds[U8() % 6];
            break;
        }
        case 9: JS_NewPlainObject(out); break;
        case 10: *out = RValue_MakeObject(Function_CreateNative(Echo, U8() % 3, true)); break;
        case 11: {
            RValue elements[3] = {g_pool[U8() % kPool], g_pool[U8() % kPool], g_pool[U8() % kPool]};
            JS_ArrayConstruct(*out, nullptr, nullptr, U8() % 4, elements);
            break;
        }
        case 12: {
            PLObjectBase* p = JS_GetStandardPrototype(static_cast<StandardPrototype>(U8() % static_cast<int>(StandardPrototype::Count)));
            *out = p ? RValue_MakeObject(p) : RValue_MakeUndefined();
            break;
        }
        case 13: *out = RValue_MakeObject(U8() & 1 ? JS_GetObjectConstructor() : Variable_GetGlobalObject()); break;
        default: RValue_Copy(out, &g_pool[U8() % kPool]); break;
        }
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

bool g_started = false;
DummyConsole g_silent;

// What the standard objects are: a digest of every object reachable from the global object, the
// standard prototypes and the Object constructor (through properties, slots and prototypes), each
// with its prototype, class, side-block callbacks, extensibility and properties (id, kind, flags and
// payload bits). Making the standard objects is most of an input's time, so they are made again only
// when an input changed them (the digest differs), and every input still starts from them as made.
uint64_t Digest() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // The objects seen: an open-addressed set kept for the run (emptied through the list of the
    // objects it holds), so that a digest allocates nothing once it has grown.
    static std::vector<PLObjectBase*> stack, seenList, seenTable(1024);
    stack.clear();
    for (PLObjectBase* o : seenList) {
        size_t i = (reinterpret_cast<uintptr_t>(o) >> 4) & (seenTable.size() - 1);
        while (seenTable[i] != o) i = (i + 1) & (seenTable.size() - 1);
        seenTable[i] = nullptr;
    }
    seenList.clear();
    auto push = [&](PLObjectBase* o) {
        if (!o) return;
        if (2 * (seenList.size() + 1) > seenTable.size()) {
            // Grown: every object seen so far goes into the larger table.
            std::vector<PLObjectBase*> larger(2 * seenTable.size());
            for (PLObjectBase* s : seenList) {
                size_t i = (reinterpret_cast<uintptr_t>(s) >> 4) & (larger.size() - 1);
                while (larger[i]) i = (i + 1) & (larger.size() - 1);
                larger[i] = s;
            }
            seenTable.swap(larger);
        }
        size_t i = (reinterpret_cast<uintptr_t>(o) >> 4) & (seenTable.size() - 1);
        while (seenTable[i]) {
            if (seenTable[i] == o) return;
            i = (i + 1) & (seenTable.size() - 1);
        }
        seenTable[i] = o;
        seenList.push_back(o);
        stack.push_back(o);
    };
    auto value = [&](const RValue& v) {
        mix(v.Kind());
        mix(v.flags);
        mix(static_cast<uint64_t>(v.i64));
        if (v.Kind() == VALUE_OBJECT) push(v.obj);
    };
    push(Variable_GetGlobalObject());
    push(JS_GetObjectConstructor());
    for (int which = 0; which < static_cast<int>(StandardPrototype::Count); ++which)
        push(JS_GetStandardPrototype(static_cast<StandardPrototype>(which)));
    while (!stack.empty()) {
        PLObjectBase* o = stack.back();
        stack.pop_back();
        mix(reinterpret_cast<uintptr_t>(o));
        mix(reinterpret_cast<uintptr_t>(o->className));
        mix(o->IsExtensible());
        mix(static_cast<uint64_t>(o->objectType));
        mix(reinterpret_cast<uintptr_t>(o->GetOwnPropertyFunction()));
        mix(reinterpret_cast<uintptr_t>(o->PutPropertyFunction()));
        mix(reinterpret_cast<uintptr_t>(o->DeletePropertyFunction()));
        push(o->prototype);
        mix(reinterpret_cast<uintptr_t>(o->prototype));
        if (const RValue* slots = o->Slots())
            for (int32_t i = 0; i < o->slotCount; ++i) value(slots[i]);
        mix(static_cast<uint64_t>(o->OwnPropertyCount()));
        if (const IntHashMap* map = o->Map()) {
            for (int32_t i = 0; i < map->capacity; ++i) {
                const IntHashMap::Entry& e = map->entries[i];
                if (e.hash == 0 || !e.value) continue;
                mix(static_cast<uint64_t>(e.key));
                value(*e.value);
            }
        }
    }
    return h;
}

// The digest of the standard objects as last made; 0 before they are made.
uint64_t g_madeDigest = 0;

// The names a value's properties have, as string values (kind 4): the own property names of every
// standard prototype, of the constructors they hold and of the global object, and a few more the
// property operations look at.
void FillDictionary(fuzzdict::Dictionary& dictionary) {
    DebugConsole = &g_silent;
    ErrorConsole = &g_silent;
    Variable_CreateGlobalObject(0);
    JS_InitPrototypes(true);
    g_HeaderObjectRuntime = true;
    auto addName = [&](const std::string& name) {
        if (name.size() < 24) dictionary.Add(std::string{4, static_cast<char>(name.size())} + name);
    };
    auto addNamesOf = [&](PLObjectBase* object) {
        if (!object) return;
        PropertyIterator walk(object, 0);
        for (RValue name; walk.Next(&name);) {
            if (const char* text = RValue_GetCString(&name)) addName(text);
            RValue_FreeToUndefined(&name);
        }
    };
    for (int which = 0; which < static_cast<int>(StandardPrototype::Count); ++which) {
        PLObjectBase* prototype = JS_GetStandardPrototype(static_cast<StandardPrototype>(which));
        addNamesOf(prototype);
        if (!prototype) continue;
        if (RValue* constructor = prototype->FindSlotByName("constructor"); constructor && constructor->Kind() == VALUE_OBJECT)
            addNamesOf(constructor->obj);
    }
    addNamesOf(JS_GetObjectConstructor());
    addNamesOf(Variable_GetGlobalObject());
    for (const char* name : {"__proto__", "prototype", "constructor", "length", "value", "writable", "enumerable",
                             "configurable", "get", "set", "0", "1", "4294967295", "-0", "NaN", "Infinity"})
        addName(name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdict::WriteIfAsked(FillDictionary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_started) {
        DebugConsole = &g_silent;
        ErrorConsole = &g_silent;
        GC_AddRootHook(MarkPool, nullptr);
        for (RValue& v : g_pool) RValue_SetUndefinedRaw(&v);
        g_started = true;
    }
    g_HeaderObjectRuntime = true;
    if (g_madeDigest == 0) {
        Variable_CreateGlobalObject(0);
        JS_InitPrototypes(true);
        g_madeDigest = Digest();
    }

    Decoder in(data, size);
    for (int call = 0; call < kMaxCalls && in.More(); ++call) {
        const BuiltinFunctionPtr op = objrtfuzz::kOperations[in.U8() % objrtfuzz::kOperationCount];
        const int argc = in.U8() % 5;
        RValue args[4];
        for (int i = 0; i < argc; ++i) in.Value(&args[i]);
        PLObjectBase* self = argc > 0 && args[0].Kind() == VALUE_OBJECT ? args[0].obj : Variable_GetGlobalObject();
        RValue result = RValue_MakeUndefined();
        if (!objrtfuzz::TooBig(op, argc, args, 4096)) {
            try {
                // Methods take their object as self and the rest as arguments.
                const bool method = (call & 1) && argc > 0;
                op(result, self, self, method ? argc - 1 : argc, method ? args + 1 : (argc ? args : nullptr));
            } catch (const ScriptRuntimeError&) {
            }
        }
        g_ErrorsSuppressed = false;
        g_ErrorPending = false;
        if (result.Kind() != VALUE_UNSET) Keep(result);
        RValue_FreeToUndefined(&result);
        for (int i = 0; i < argc; ++i) RValue_FreeToUndefined(&args[i]);
    }

    for (RValue& v : g_pool) RValue_FreeToUndefined(&v);
    g_next = 0;
    // What the input made is unreachable now (and still young, as are the standard objects); standard
    // objects the input changed go too (the next input makes them again).
    const bool changed = Digest() != g_madeDigest;
    if (changed) {
        JS_InitPrototypes(false);
        Variable_ClearGlobalObject();
        g_madeDigest = 0;
    }
    g_HeaderObjectRuntime = false;
    FuzzCollect_Young();
    return 0;
}
