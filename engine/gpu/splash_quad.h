// The splash picture's drawing: the window's own orthographic projection and one textured quad.
//
// Main thread only.
#pragma once

struct GRTexture;

// Makes an orthographic projection of a windowWidth x windowHeight window (y pointing down, near 1,
// far 32000) the projection matrix, then draws the whole texture over window pixels (x0, y0)-(x1, y1)
// as one triangle fan of four opaque white vertices at depth 1. The view matrix is left as it is: the
// view area of the window (screen_geometry.h) looks at the window's centre. Nothing is drawn without a
// texture.
void Graphics_DrawSplashQuad(GRTexture* texture, float x0, float y0, float x1, float y1, float windowWidth,
                             float windowHeight);
