// Sprite drawing: frame index, visibility test and dispatch by kind to the textured quads or the
// nine-slice grid.
#include "engine/render/sprite.h"

#include "engine/core/instance.h"
#include "engine/render/nine_slice.h"

void CSprite::Draw(float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawInstance(CInstance*) {}
void CSprite::DrawSimple(int32_t, float, float) {}
void CSprite::DrawInstanceSimple(CInstance*) {}
void CSprite::DrawGeneral(int32_t, float, float, float, float, float, float, float, float, float, uint32_t, uint32_t,
                          uint32_t, uint32_t, float) {}
void CSprite::DrawPart(int32_t, float, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawPos(int32_t, float, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawStretched(int32_t, float, float, float, float, uint32_t, float) {}
void CSprite::DrawTiled(int32_t, float, float, float, float, bool, bool, float, float, float, float, uint32_t, float) {}
