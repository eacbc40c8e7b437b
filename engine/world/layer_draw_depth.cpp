#include "engine/world/layer_draw_depth.h"

// Bodies follow; this first set keeps every depth at 0.
void Draw_SetDepth(float) {}
float Draw_GetDepthValue() { return 0; }
bool Draw_SetZTestEnable(bool) { return true; }
bool Draw_GetZTestEnable() { return false; }
void Layer_ForceDrawDepth(bool, int32_t) {}
bool Layer_IsDrawDepthForced() { return false; }
float Layer_GetForcedDepth() { return 0; }
float Layer_DrawDepthFor(int32_t depth) { return static_cast<float>(depth); }
void Draw_ResetDepthState() {}
