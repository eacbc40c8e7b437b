// Shared by the image decoder fuzz targets: a silent debug console, and a read of both ends of every
// decoded row so that a short pixel block shows up under AddressSanitizer.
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

// The first and last byte of every row of width x height RGBA pixels are read (a small image is read
// whole); a size outside the decoders' bounds aborts. Reading every byte of the largest images a
// decoder accepts from a few hundred bytes of input took seconds under the sanitizers and showed
// nothing more: a short block is caught at a row's end.
inline void Touch(const uint8_t* pixels, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) std::abort();
    uint32_t sum = 0;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t n = rowBytes * static_cast<size_t>(height);
    if (n <= 65536) {
        for (size_t k = 0; k < n; ++k) sum += pixels[k];
    } else {
        for (size_t row = 0; row < n; row += rowBytes) sum += pixels[row] + pixels[row + rowBytes - 1];
    }
    volatile uint32_t sink = sum;
    (void)sink;
}

} // namespace imagefuzz
