// Shared by the image decoder fuzz targets: a silent debug console, and a read of every decoded byte
// so that a short pixel block shows up under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/base/debug_console.h"
#include "engine/base/console_sinks.h"

namespace imagefuzz {

inline void Silence() {
    static DummyConsole silent;
    DebugConsole = &silent;
}

// Every byte of width x height RGBA pixels is read; a size outside the decoders' bounds aborts.
inline void Touch(const uint8_t* pixels, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) std::abort();
    uint32_t sum = 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    for (size_t k = 0; k < n; ++k) sum += pixels[k];
    volatile uint32_t sink = sum;
    (void)sink;
}

} // namespace imagefuzz
