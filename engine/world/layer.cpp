#include "engine/world/layer.h"

#include "engine/world/layer_pools.h"
#include "engine/world/room.h"

// Bodies follow; this first set only answers "none".

void CLayer::SetName(const char*) {}
void CLayer::SetBeginScript(const RValue&) {}
void CLayer::SetEndScript(const RValue&) {}
bool CLayer::HasBeginScript() const { return false; }
bool CLayer::HasEndScript() const { return false; }
void CLayerSpriteElement::SetImageIndex(float index) { imageIndex = index; }

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : PLObjectBase(0, VALUE_UNSET), layer(owner) {}
Layer_GCProxy::~Layer_GCProxy() = default;
bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) { return PLObjectBase::Mark(bitmap, bitCount); }
void Layer_GCProxy::Free(bool) { delete this; }
void Layer_GCProxy::FreeOnThread(bool, void*) { delete this; }
void GCProxy_Detach(Layer_GCProxy* proxy) {
    if (proxy) proxy->layer = nullptr;
}

int32_t Layer_TakeElementId() { return 0; }
int32_t Layer_PeekElementId() { return 0; }
int32_t Layer_GetHighestDataLayerId() { return 0; }
void Layer_RaiseDataLayerId(int32_t) {}
int32_t Layer_TakeRunTimeLayerId() { return 0; }
void Layer_SetTargetRoomIndex(int32_t) {}
int32_t Layer_GetTargetRoomIndex() { return -1; }
CInstance* Layer_GetScriptInstance() { return nullptr; }
CInstance* Layer_EnsureScriptInstance() { return nullptr; }
void Layer_DeleteScriptInstance() {}

CRoom* Layer_GetTargetRoom() { return Room_GetCurrent(); }
CLayer* Layer_FindById(CRoom*, int32_t) { return nullptr; }
CLayer* Layer_FindByName(CRoom*, const char*) { return nullptr; }
CLayer* Layer_FindAtDepth(CRoom*, int32_t, bool) { return nullptr; }
CLayerElement* Layer_FindElement(CRoom*, int32_t, CLayer**) { return nullptr; }
CLayerElement* Layer_FindElementInLayer(CLayer*, int32_t) { return nullptr; }
CLayerElement* Layer_FindElementByName(CLayer*, const char*) { return nullptr; }
int32_t Layer_FindInstanceLayerId(CRoom*, int32_t) { return -1; }

CLayer* Layer_Create(CRoom*, int32_t, const char*) { return nullptr; }
CLayer* Layer_CreateAuto(CRoom*, int32_t) { return nullptr; }
void Room_InsertLayer(CRoom*, CLayer*) {}
void Layer_SetDepth(CRoom*, CLayer*, int32_t, bool) {}
void Layer_DestroyById(CRoom*, int32_t, bool) {}

int32_t Layer_AddElement(CRoom*, CLayer*, CLayerElement*, bool) { return -1; }
int32_t Layer_AddElementAtDepth(CRoom*, int32_t, CLayerElement*, bool, bool) { return -1; }
void Layer_InsertElement(CRoom*, CLayer*, CLayerElement*, bool) {}
void Layer_BuildElement(CRoom*, CLayer*, CLayerElement*) {}
void Layer_ReleaseElementData(CRoom*, CLayerElement*) {}
void Layer_RemoveElement(CRoom*, CLayer*, CLayerElement*, bool) {}
void Layer_RemoveElementById(CRoom*, int32_t, bool, bool) {}
void Layer_MoveElement(CRoom*, CLayerElement*, CLayer*) {}
CLayerParticleElement* Layer_NewParticleSystemElement() { return nullptr; }
CLayerSequenceElement* Layer_NewSequenceElement() { return nullptr; }

void Layer_BindInstanceElement(CRoom*, CLayer*, CLayerInstanceElement*) {}
void Layer_UnbindInstanceElement(CLayerInstanceElement*) {}
void Layer_BuildTileList(CRoom*, CLayer*, CLayerOldTileElement*) {}
void Layer_ReleaseTileList(CLayerOldTileElement*) {}
void Layer_CreateSequenceInstance(CRoom*, CLayer*, CLayerSequenceElement*) {}
void Layer_ReleaseSequenceElement(CRoom*, CLayerSequenceElement*) {}

void Layer_AddInstance(CRoom*, CInstance*) {}
void Layer_AddInstanceToLayer(CRoom*, CLayer*, CInstance*) {}
void Layer_RemoveInstance(CRoom*, CInstance*) {}
void Layer_RemoveInstanceElement(CRoom*, CLayer*, CInstance*) {}
void Layer_RemoveInstanceIdElement(CRoom*, CLayer*, int32_t) {}
void Layer_InstanceDepthChanged(CRoom*, CInstance*) {}
void Layer_InstanceActivationChanged(CRoom*, CInstance*) {}
void Layer_SortDeactivatedInstances(CLayer*) {}

bool Layer_IsUserLayerInCurrentRoom(int32_t) { return false; }
bool Layer_ExistsInCurrentRoom(int32_t) { return false; }
