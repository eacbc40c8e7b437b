#include "engine/render/nine_slice.h"

#include "engine/core/gc.h"
#include "engine/render/sprite.h"

CNineSliceData::CNineSliceData() : PLObjectBase(0, VALUE_UNSET) {
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_NINE_SLICE;
}
CNineSliceData::~CNineSliceData() = default;
void CNineSliceData::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}
void CNineSliceData::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}
const char* CNineSliceData::PropertyName(int32_t) { return ""; }
bool CNineSliceData::GetProperty(int32_t, int32_t, RValue*) { return false; }
bool CNineSliceData::SetProperty(int32_t, int32_t, const RValue*) { return false; }
void CNineSliceData::SetInsets(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    dirty = true;
}
void CNineSliceData::SetTileMode(int32_t which, int32_t mode) {
    if (which >= 0 && which < kNineSliceTileModeCount) tileModes[which] = mode;
    dirty = true;
}
bool CNineSliceData::Draw(float, float, float, float, float, uint32_t, float, int32_t, const CSprite*) { return false; }
bool CNineSliceData::DrawTiled(float, float, float, float, float, uint32_t, float, int32_t, const CSprite*) {
    return false;
}
void CNineSliceData::BuildTiledGeometry(float, float, int32_t, const CSprite*) {}
bool CNineSliceData::DrawCachedGeometry(float, float, float, uint32_t, float, const CSprite*) { return false; }

Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : PLObjectBase(0, VALUE_UNSET), sprite(owner) {
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_CONTAINER;
}
bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) { return PLObjectBase::Mark(bitmap, bitCount); }
void Sprite_GCProxy::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}
void Sprite_GCProxy::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}
