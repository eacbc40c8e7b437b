/*
 * Keeps one record of the graphics adapter and copies the device handle and the back-buffer and
 * display sizes into the window sources. Gpu_PublishDeviceInfo refreshes both; the size getters
 * ask the display state on each call, so they do not depend on the last publish.
 */
#include "engine/gpu/adapter_info.h"

#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/platform/window_sources.h"

namespace {

GpuAdapterInfo g_adapter;

} // namespace

const GpuAdapterInfo& Gpu_GetAdapterInfo() {
    return g_adapter;
}

int32_t Gpu_BackBufferWidth() {
    return GR_HasDevice() ? GR_Display().backBufferWidth : 0;
}

int32_t Gpu_BackBufferHeight() {
    return GR_HasDevice() ? GR_Display().backBufferHeight : 0;
}

std::string Gpu_CutDescription(const std::string& text, int units) {
    size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const int needed = length == 4 ? 2 : 1; // a surrogate pair beyond the basic plane
        // A character that would pass the limit, or whose bytes run past the end of the text, is
        // left out whole: with 3 units, two letters and a four-byte character give just the
        // letters.
        if (used + needed > units || at + length > text.size()) break;
        used += needed;
        at += length;
    }
    return text.substr(0, at);
}

void Gpu_PublishDeviceInfo() {
    GpuBackend* backend = Gpu_Backend();
    if (GR_HasDevice()) {
        g_adapter.description = Gpu_CutDescription(backend->AdapterDescription(), kGpuAdapterDescriptionLength);
        g_adapter.device = backend->DeviceHandle();
    } else {
        g_adapter = GpuAdapterInfo();
    }
    const DisplayState& d = GR_Display();
    // The record is updated first, since its handle is copied here.
    g_WindowSources.graphicsDevice = g_adapter.device;
    g_WindowSources.backBufferWidth = Gpu_BackBufferWidth();
    g_WindowSources.backBufferHeight = Gpu_BackBufferHeight();
    // Without a device the window asks the platform for the display's size.
    g_WindowSources.displayWidth = GR_HasDevice() ? d.displayWidth : 0;
    g_WindowSources.displayHeight = GR_HasDevice() ? d.displayHeight : 0;
}
