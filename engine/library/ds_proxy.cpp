/*
 * Ties a container to the collector: construction registers the proxy in both registries, marking
 * passes on to the container's values, and detaching cuts that link so the proxy can outlive the
 * container.
 */
#include "engine/library/ds_proxy.h"

#include "engine/core/object_container.h"

uint32_t DsVisitCounter = 0;
uint32_t DsListVisitStamp = 1;
uint32_t DsMapVisitStamp = 1;

DS_GCProxy::DS_GCProxy(int32_t type, void* attached, MarkValuesFn marker)
    : PLObjectBase(0, VALUE_UNSET), dsType(type), container(attached), markValues(marker) {
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_CONTAINER;
    ObjectContainer_Add(this);
}

DS_GCProxy::~DS_GCProxy() = default;

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    const bool marked = PLObjectBase::Mark(bitmap, bitCount);
    // An already marked proxy gets false from the base call, so containers that refer to each
    // other cannot mark in an endless loop.
    if (marked && dsType != -1 && container && markValues) markValues(container);
    return marked;
}

void DS_GCProxy::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void DS_GCProxy::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

void DS_GCProxy::Detach() {
    dsType = -1;
    container = nullptr;
    ObjectRegistry_Remove(this);
}

void DS_DetachProxy(DS_GCProxy*& proxy) {
    if (!proxy) return;
    proxy->Detach();
    // Nulling the container's pointer makes its next DS_EnsureProxy build a fresh proxy.
    proxy = nullptr;
}
