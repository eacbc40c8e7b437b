/*
 * Keeps one static set of object-runtime objects reachable: the standard prototypes, the Object
 * constructor and the engine object. The setters store plain pointers after installing a root
 * hook, and at each collection that hook queues whatever is held. The getters hand back the stored
 * pointer, which is null until it is set and again after JS_ForgetStandardPrototypes.
 */
#include "engine/core/script/standard_prototypes.h"

#include <cstring>

#include "engine/core/gc.h"

namespace {

constexpr int kCount = static_cast<int>(StandardPrototype::Count);

struct Held {
    PLObjectBase* prototypes[kCount] = {};
    PLObjectBase* objectConstructor = nullptr;
    PLObjectBase* engine = nullptr;
    bool hooked = false;
};
Held g_held;

void MarkHeld(void*) {
    for (PLObjectBase* p : g_held.prototypes)
        if (p) GC_QueueObject(p, false);
    if (g_held.objectConstructor) GC_QueueObject(g_held.objectConstructor, false);
    if (g_held.engine) GC_QueueObject(g_held.engine, false);
}

// Registers MarkHeld once. The flag stays set when the objects are forgotten, so the setter calls
// of a later game load do not add the hook again.
void Hook() {
    if (g_held.hooked) return;
    GC_AddRootHook(MarkHeld, nullptr);
    g_held.hooked = true;
}

// The order must match the enum from Error to URIError, because JS_GetErrorPrototype adds the
// index here to StandardPrototype::Error: "TypeError" is entry 5, giving Error + 5.
constexpr const char* kErrorTypes[] = {"Error",          "EvalError",   "RangeError", "ReferenceError",
                                       "SyntaxError",    "TypeError",   "URIError"};

} // namespace

PLObjectBase* JS_GetStandardPrototype(StandardPrototype which) {
    const int i = static_cast<int>(which);
    return i >= 0 && i < kCount ? g_held.prototypes[i] : nullptr;
}

void JS_SetStandardPrototype(StandardPrototype which, PLObjectBase* prototype) {
    const int i = static_cast<int>(which);
    if (i < 0 || i >= kCount) return;
    Hook();
    g_held.prototypes[i] = prototype;
}

PLObjectBase* JS_GetObjectPrototype() { return g_held.prototypes[static_cast<int>(StandardPrototype::Object)]; }

PLObjectBase* JS_GetFunctionPrototype() { return g_held.prototypes[static_cast<int>(StandardPrototype::Function)]; }

PLObjectBase* JS_GetErrorPrototype(const char* typeName) {
    if (!typeName) return nullptr;
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(typeName, kErrorTypes[i]) == 0)
            return g_held.prototypes[static_cast<int>(StandardPrototype::Error) + i];
    return nullptr;
}

PLObjectBase* JS_GetObjectConstructor() { return g_held.objectConstructor; }

void JS_SetObjectConstructor(PLObjectBase* constructor) {
    Hook();
    g_held.objectConstructor = constructor;
}

PLObjectBase* JS_GetHeldEngineObject() { return g_held.engine; }

void JS_SetHeldEngineObject(PLObjectBase* engine) {
    Hook();
    g_held.engine = engine;
}

void JS_ForgetStandardPrototypes() {
    for (PLObjectBase*& p : g_held.prototypes) p = nullptr;
    g_held.objectConstructor = nullptr;
    g_held.engine = nullptr;
}
