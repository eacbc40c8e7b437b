/*
 * Holds one global back-end pointer; replacing it doesn't delete the old one.
 */
#include "engine/gpu/gpu_backend.h"

namespace {
GpuBackend* g_Backend = nullptr;
}

GpuBackend* Gpu_Backend() { return g_Backend; }
void Gpu_SetBackend(GpuBackend* backend) { g_Backend = backend; }
