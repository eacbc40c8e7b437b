// Fuzz target for the debug-symbol file read beside the game file: the whole input is the file. Every
// code entry the DBGI table names is looked up and its first byte read, and the kept SCPT and INST data
// are read at their starts, so that an entry pointing outside the file shows up under the sanitizers.
#include <cstddef>
#include <cstdint>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/debug_symbols.h"

namespace {

DummyConsole g_silent;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseConsole = &g_silent;
    DebugSymbols_Load(data, size);
    volatile uint8_t sink = 0;
    for (int32_t code = -1; code < 64; ++code)
        if (const uint8_t* entry = DebugInfo_GetCodeEntry(code)) sink = static_cast<uint8_t>(sink + *entry);
    const uint8_t* end = DebugSymbols_Data() + DebugSymbols_Size();
    if (const uint8_t* script = DebugSymbols_ScriptData(); script && script < end) sink = static_cast<uint8_t>(sink + *script);
    if (const uint8_t* instances = DebugSymbols_InstanceData(); instances && instances < end)
        sink = static_cast<uint8_t>(sink + *instances);
    DebugSymbols_Free();
    return 0;
}
