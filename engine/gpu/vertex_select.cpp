/*
 * Ignores its argument and changes nothing, so the bodies already bound stay bound.
 */
#include "engine/gpu/vertex_select.h"

void Vertex_SelectBuiltins(bool /*checked*/) {}
