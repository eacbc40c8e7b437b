// Fuzz target for JSON text.
//
// Each input (up to its first NUL byte) is parsed; when it parses, its text is written, and that text
// must parse again and be written to the same text (the writer's output is a fixed point). The input
// is also decoded into data structures and the new map written back and destroyed, as json_decode and
// json_encode do.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/library/ds_map.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    json_object* node = nullptr;
    if (Json_Parse(text.c_str(), &node)) {
        const std::string written = Json_WriteText(node);
        json_object_put(node);
        json_object* again = nullptr;
        if (!Json_Parse(written.c_str(), &again)) {
            std::fprintf(stderr, "written text does not parse: %s\n", written.c_str());
            std::abort();
        }
        const std::string rewritten = Json_WriteText(again);
        json_object_put(again);
        if (rewritten != written) {
            std::fprintf(stderr, "not a fixed point:\n%s\n%s\n", written.c_str(), rewritten.c_str());
            std::abort();
        }
    }

    const int32_t map = Json_DecodeToDsMap(text.c_str(), -1);
    if (map >= 0) {
        char* encoded = nullptr;
        Json_EncodeDsMap(map, &encoded);
        if (!encoded) std::abort();
        MemoryManager_Free(encoded);
        DsMap_DestroyIndex(map);
    }
    return 0;
}
