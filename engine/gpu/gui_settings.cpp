/*
 * Holds the GUI settings, the window-to-GUI matrix and the surface size in globals, and maps
 * virtual-key touches through that matrix.
 */
#include "engine/gpu/gui_settings.h"

#include "engine/gpu/adapter_info.h"
#include "engine/input/virtual_keys.h"

GuiSettings g_GuiSettings;
float g_WindowToGuiMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
AppSurfaceSize g_AppSurfaceSize;

namespace {

// Null until a set-up is installed; Gui_ResetSettings does not touch it.
void (*g_ViewSetup)() = nullptr;

// The virtual keys test touches in GUI coordinates, through the 2D part of the matrix.
void WindowToGui(float x, float y, float* guiX, float* guiY) {
    const float* m = g_WindowToGuiMatrix;
    *guiX = m[0] * x + m[4] * y + m[12];
    *guiY = m[1] * x + m[5] * y + m[13];
}
// Installs the mapping as a side effect of initialising the constant; the comma expression
// supplies the value.
[[maybe_unused]] const bool s_windowToGuiInstalled = (IO_SetWindowToGui(WindowToGui), true);

} // namespace

int32_t AppSurface_GetWidth() {
    // Zero counts as a set size; only a negative width falls back, independently of the height.
    return g_AppSurfaceSize.width >= 0 ? g_AppSurfaceSize.width : Gpu_BackBufferWidth();
}

int32_t AppSurface_GetHeight() {
    return g_AppSurfaceSize.height >= 0 ? g_AppSurfaceSize.height : Gpu_BackBufferHeight();
}

void Gui_SetViewSetupHook(void (*setup)()) {
    g_ViewSetup = setup;
}

void Gui_SetupViewIfDrawing() {
    if (g_GuiSettings.inGui && g_ViewSetup) g_ViewSetup();
}

void Gui_ResetSettings() {
    // This also clears inGui, so Gui_SetupViewIfDrawing does nothing until it is set again.
    g_GuiSettings = GuiSettings{};
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        g_WindowToGuiMatrix[i] = kIdentity[i];
    g_AppSurfaceSize = AppSurfaceSize{};
}
