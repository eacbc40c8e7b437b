// The matrix built-ins and their registrar, which also registers the batch flushes, the gpu_ state
// built-ins and the lighting built-ins in their places.
//
// Matrices reach script code as arrays of 16 reals, row by row (the layout of engine/gpu/matrices.h).
// A matrix read from script converts each element to a real and then to a 32-bit float. Wrong uses
// raise runtime errors that name the fault; the built-in then changes nothing.
//
// Registration: the matrix built-ins, draw_texture_flush and draw_flush always. In version-2 mode
// also, in this order: the draw colour becomes opaque white, the matrix stack built-ins, the gpu_
// built-ins, the lighting built-ins, and the matrix stack is cleared to the identity.
//
// The gpu_ built-ins are those of engine/gpu/gpu_state_builtins.h, the lighting built-ins those of
// engine/gpu/light_builtins.h. Main thread only.
#pragma once

#include <cstdint>

// Appends the family's built-ins to the built-in table in its fixed order.
void Graphics_RegisterMatrixFunctions();

// The draw state's colour setter, called with 0xFFFFFFFF when the version-2 built-ins are registered.
// The draw state (engine/render/draw_state.cpp) installs it; null sets nothing.
void MatrixBuiltins_SetDrawColourHook(void (*setDrawColour)(uint32_t colour));
