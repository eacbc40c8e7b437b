// What the graphics layer reports about its adapter, device and back buffer (os_get_info and the
// browser_width / browser_height variables read it).
//
// First form: there is no graphics device yet, so the description is empty, the numbers are 0 and the
// device pointers null; the graphics work fills it when it opens its device.
#pragma once

#include <cstdint>
#include <string>

struct GpuAdapterInfo {
    std::string description; // UTF-8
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

// The adapter of the device in use. Main thread.
const GpuAdapterInfo& Gpu_GetAdapterInfo();

// The current back buffer's size in pixels (0 while there is none).
int32_t Gpu_BackBufferWidth();
int32_t Gpu_BackBufferHeight();
