// Fuzz target for the shader-block reader: whatever it accepts lies inside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/gpu/shader_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ShaderReflection r;
    std::string error;
    if (ShaderBlock_Read(data, size, &r, &error)) {
        if (r.code.size() > size) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
