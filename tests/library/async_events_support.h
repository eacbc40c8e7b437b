// A fake event performer for the asynchronous request queue: records each performed event's subtype,
// the map async_load named and that map's JSON text, and can run a hook inside the event.
#pragma once

#include <json-c/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/library/async_request.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"
#include "engine/world/async_event.h"

namespace asyncevents {

struct Performed {
    int32_t subtype;
    int32_t map;
    std::string text; // the map's JSON text ("" when async_load named no map)
};

inline std::vector<Performed> g_performed;
inline std::function<void()> g_hook;

inline void Perform(int32_t subtype) {
    json_object* node = Json_EncodeDsMapNode(AsyncLoadMapIndex);
    g_performed.push_back({subtype, AsyncLoadMapIndex, node ? Json_WriteText(node) : ""});
    json_object_put(node);
    if (g_hook) g_hook();
}

// Installs the fake performer for its lifetime and empties the queue before and after.
class FakePerformerScope {
public:
    FakePerformerScope() {
        AsyncRequest_FreeAll();
        g_performed.clear();
        g_hook = nullptr;
        AsyncRequest_SetEventPerformer(Perform);
    }
    ~FakePerformerScope() {
        AsyncRequest_SetEventPerformer(nullptr);
        AsyncRequest_FreeAll();
        g_hook = nullptr;
    }
    FakePerformerScope(const FakePerformerScope&) = delete;
    FakePerformerScope& operator=(const FakePerformerScope&) = delete;
};

} // namespace asyncevents
