// A sprite's textures and texture-page entries.
#include "engine/gpu/texture_pages.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"

void CSprite::CreateTextures() {}
void CSprite::FreeTextures() {}
void CSprite::BuildTPEntries() {}
int32_t CSprite::GetTexture(int32_t) const { return -1; }
TexturePageEntry* CSprite::Entry(int32_t) const { return nullptr; }
void CSprite::SetNineSlice(CNineSliceData*) {}
bool CSprite::NineSliceEnabled() const { return nineSliceData && nineSliceData->enabled; }
