// What the graphics layer reports about its adapter, device and back buffer (os_get_info, window_device
// and the browser_width / browser_height variables read it).
//
// The device start-up fills it, and every change of the back buffer's size refreshes it; without a
// device the description is empty, the numbers are 0 and the device pointers null. The "Graphics
// device" group of the window sources (window_sources.h) is kept the same way.
#pragma once

#include <cstdint>
#include <string>

struct GpuAdapterInfo {
    std::string description; // UTF-8, at most kGpuAdapterDescriptionLength characters
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subsystemId = 0;
    uint32_t revision = 0;
    uint32_t dedicatedVideoMemory = 0;
    uint32_t dedicatedSystemMemory = 0;
    uint32_t sharedSystemMemory = 0;
    void* device = nullptr;
    void* context = nullptr;
    void* swapChain = nullptr;
};

// The longest description kept, in UTF-16 code units.
inline constexpr int kGpuAdapterDescriptionLength = 128;

// The adapter of the device in use. Main thread.
const GpuAdapterInfo& Gpu_GetAdapterInfo();

// The current back buffer's size in pixels (0 while there is none).
int32_t Gpu_BackBufferWidth();
int32_t Gpu_BackBufferHeight();

// Reads the adapter from the back end when a device exists (and forgets it when none does), then
// publishes the device, back-buffer and display sizes to the window sources. The device layer calls
// it whenever one of them changes.
void Gpu_PublishDeviceInfo();

// The text cut to at most `units` UTF-16 code units, never inside a character.
std::string Gpu_CutDescription(const std::string& text, int units);
