/*
 * Draws an instance's sprite, looked up by the sprite index it carries. The built-in raises a
 * runtime error when there is no sprite to draw, while the default drawing just returns.
 */
#include "engine/render/draw_self.h"

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/instance_state.h"

namespace {

CInstance* AsInstance(PLObjectBase* object) {
    return object && object->objectType == OBJECT_TYPE_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

} // namespace

void F_DrawSelf(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    CInstance* instance = AsInstance(self);
    CSprite* sprite = instance ? Sprite_Data(instance->spriteIndex) : nullptr;
    // A caller that is not an instance ends here too, since its sprite stays null; past this check
    // the instance is known to be non-null.
    if (!sprite) {
        Error_Runtime("Trying to draw non-existing sprite.");
        return;
    }
    sprite->Draw(Instance_GetImageIndex(instance), instance->x, instance->y, instance->imageXScale,
                 instance->imageYScale, instance->imageAngle, instance->imageBlend, instance->imageAlpha);
}

void Sprite_DrawInstanceDefault(CInstance* instance) {
    CSprite* sprite = instance ? Sprite_Data(instance->spriteIndex) : nullptr;
    if (!sprite) return;
    // The flag picks the simple drawing path; both paths read what they need from the instance
    // itself.
    if (instance->flags & kInstanceFlagSimpleDraw) sprite->DrawInstanceSimple(instance);
    else sprite->DrawInstance(instance);
}
