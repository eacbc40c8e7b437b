// The background-element built-ins of the layer family (layer_background_*). Layer_RegisterFunctions
// registers them in the family's order; layer_background_change is a second name of
// layer_background_sprite.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

// Gives the declarations below the one parameter list that the registration table's function
// pointers need, so a signature change is made in one place. The source file defines the macro
// again for its own use, which is why the name must not outlive this header.
#define DOREVU_BACKGROUND_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetId);
// Takes a layer and an element id, and answers for that layer alone.
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundExists);
// Takes a layer and a sprite number; -1 when the element cannot be made.
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundCreate);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundDestroy);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundVisible);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundSprite);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundHTiled);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundVTiled);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundStretch);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundXScale);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundYScale);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundBlend);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundAlpha);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundIndex);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundSpeed);
// From here on the functions take just an element id.
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetVisible);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetSprite);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetHTiled);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetVTiled);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetStretch);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetXScale);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetYScale);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetBlend);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetAlpha);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetIndex);
DOREVU_BACKGROUND_BUILTIN(F_LayerBackgroundGetSpeed);

#undef DOREVU_BACKGROUND_BUILTIN
