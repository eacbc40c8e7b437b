// A scope for tests that run collections: every object alive when the scope begins is kept as a root
// (so that a collection only frees what the test itself made), and a global object container exists
// and is rooted for the scope. At the end the test's garbage is collected and the global container
// forgotten. The objects that were alive at the start stay roots after the scope, as the shared
// prototypes do: code outside the collector's view (a helper's static object made by an earlier test,
// say) may still hold them, and the closing collection frees only what was made inside the scope.
#pragma once

#include <vector>

#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/base/ptr_hash_map.h"
#include "engine/core/script/struct_object.h"

class CollectorTestScope {
public:
    CollectorTestScope() {
        // The shared prototypes live as long as the global container that keeps them (the whole run in a
        // game); here they are kept for the whole test program, as they would outlive this scope's
        // container.
        for (PLObjectBase* shared : {Method_GetPrototype(), StructObject_GetPrototype(), Instance_GetPrototype()})
            AddToEverySet(shared);
        for (int slot = 0; slot < GCObjectTable::Capacity(); ++slot)
            if (PLObjectBase* object = GCObjectTable::Get(slot)) AddToEverySet(object);
        container = ObjectContainer_GetGlobal();
        if (!container) {
            container = ObjectContainer_CreateGlobal(nullptr);
            m_ownsContainer = true;
            Root(container);
        }
    }
    ~CollectorTestScope() {
        for (PLObjectBase* object : m_roots) Unroot(object);
        if (m_ownsContainer) ObjectContainer_ClearGlobal();
        GC_CollectAll();
    }
    CollectorTestScope(const CollectorTestScope&) = delete;
    CollectorTestScope& operator=(const CollectorTestScope&) = delete;

    // Keeps an object made inside the scope alive in collections of every depth until the scope ends
    // (or Unroot): a collection of depth d takes the remembered set of generation d as its roots, so the
    // object is entered into all of them (promotion carries the younger sets' entries along with the
    // objects).
    void Root(PLObjectBase* object) {
        PtrHashMap* oldest = GC_GetGeneration(kGCOldestGeneration)->rememberedSet;
        if (oldest->Find(object) >= 0) return; // rooted by someone else, who also unroots it
        AddToEverySet(object);
        m_roots.push_back(object);
    }
    void Unroot(PLObjectBase* object) {
        for (int g = 0; g < kGCGenerationCount; ++g) GC_GetGeneration(g)->Remove(object);
    }

    // True while the object is registered in the collector's object table (not freed).
    static bool Alive(const PLObjectBase* object) {
        for (int slot = 0; slot < GCObjectTable::Capacity(); ++slot)
            if (GCObjectTable::Get(slot) == object) return true;
        return false;
    }

    GCObjectContainer* container = nullptr;

private:
    static void AddToEverySet(PLObjectBase* object) {
        for (int g = 0; g < kGCGenerationCount; ++g) GC_AddExtraRoot(GC_GetGeneration(g), object);
    }

    std::vector<PLObjectBase*> m_roots;
    bool m_ownsContainer = false;
};
