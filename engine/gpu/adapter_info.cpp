#include "engine/gpu/adapter_info.h"

const GpuAdapterInfo& Gpu_GetAdapterInfo() {
    static const GpuAdapterInfo none;
    return none;
}

int32_t Gpu_BackBufferWidth() {
    return 0;
}

int32_t Gpu_BackBufferHeight() {
    return 0;
}
