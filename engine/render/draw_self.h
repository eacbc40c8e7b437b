// draw_self and the default drawing of instances: an instance's own sprite drawn with its image index,
// position, scale, angle, blend and alpha.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;
class CInstance;

// draw_self(): the calling instance's sprite through CSprite::Draw; "Trying to draw non-existing
// sprite." when the instance has none.
void F_DrawSelf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The default drawing of an instance whose object has no draw event: nothing when its sprite does not
// exist; CSprite::DrawInstanceSimple for an instance marked as drawn untransformed, else
// CSprite::DrawInstance.
void Sprite_DrawInstanceDefault(CInstance* instance);
