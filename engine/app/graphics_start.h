// The start-up step that brings up graphics on the main window, and the shutdown step that ends it.
#pragma once

// Makes the OpenGL back end on the main window and starts the graphics layer on it. Without a window
// or a GL context the layer runs without a device (nothing is drawn) and the step still succeeds.
bool Graphics_Start();
// Frees the default textures and the device.
void Graphics_Shutdown();

class FramePassBackend;
class GlBackend;
// The OpenGL back end made by Graphics_Start (null before it, or without a window).
GlBackend* Graphics_GlBackend();
// The back end that shortens the frame's passes (null when DOREVU_FULL_PASSES asks for the full list,
// or before start-up).
FramePassBackend* Graphics_FramePasses();
