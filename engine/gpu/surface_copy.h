// Copying a rectangle of one texture into the current render target (surface_copy and
// surface_copy_part): one textured quad in an orthographic view of the destination's size, with the
// matrices, viewport and scissor put back afterwards. The surface built-ins make the destination the
// current target first. Main thread only.
#pragma once

struct GRTexture;

// Copies the width x height rectangle at (sourceX, sourceY) of source to (x, y) of a destination of
// destination's size. Nothing without a source or destination.
void Surface_CopyRect(GRTexture* destination, int x, int y, GRTexture* source, int sourceX, int sourceY, int width,
                      int height);
