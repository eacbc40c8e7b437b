// The viewport and its matching scissor rectangle, set together and remembered so that callers can
// restore them. Main thread only.
#pragma once

struct GpuViewport {
    int x = 0, y = 0, width = 0, height = 0;
    bool set = false; // false until the first GR_SetViewportScissor
    bool operator==(const GpuViewport&) const = default;
};

// Records the rectangle (target pixels, origin top left) and sets the device viewport (depth 0 to 1)
// and the scissor rectangle to it. The record is kept without a back end too.
void GR_SetViewportScissor(int x, int y, int width, int height);
// The last rectangle given to GR_SetViewportScissor.
const GpuViewport& GR_Viewport();
// Back to no rectangle given (a device starting: a rectangle of an earlier device does not apply).
void GR_ForgetViewport();
