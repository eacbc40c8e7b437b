// The Graphic family's registrar: the display and window built-ins, the drawing built-ins of colours,
// the draw state, clears, primitives, text, fonts, textures and screen capture, and the sprite,
// surface and skeleton drawing built-ins, 257 entries in their fixed order. The two spellings of a
// colour word (colour and color) are two entries with one implementation.
//
// Main thread only.
#pragma once

// Appends the family's built-ins to the built-in table in its fixed order (start-up, once).
void Graphic_RegisterFunctions();
