#include "engine/render/draw_self.h"

#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

void F_DrawSelf(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    Error_Runtime("%s is not available yet", "draw_self");
}

void Sprite_DrawInstanceDefault(CInstance*) {}
