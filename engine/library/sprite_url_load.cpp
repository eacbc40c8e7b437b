/*
 * Passes a sprite's load settings through an HTTP GET. SpriteUrl_Start hands the request a heap
 * copy of them, Sprite_OnHttpLoaded reads that copy to report the outcome and decode the body, and
 * FreeLoad deletes it.
 */
#include "engine/library/sprite_url_load.h"

#include "engine/library/ds_map.h"
#include "engine/library/http_request.h"

namespace {

void FreeLoad(AsyncRequest* request) {
    delete static_cast<SpriteUrlLoad*>(request->userData);
    request->userData = nullptr;
}

} // namespace

bool SpriteUrl_Start(const char* url, const SpriteUrlLoad& load) {
    Http_MarkInUse();
    // The copy is needed because the caller's load is only a reference, while the completion reads
    // it later.
    Http_Get(url, Sprite_OnHttpLoaded, FreeLoad, new SpriteUrlLoad(load));
    return true;
}

int32_t Sprite_OnHttpLoaded(AsyncRequest* request, void* userData, int32_t* mapOut) {
    const auto* load = static_cast<const SpriteUrlLoad*>(userData);
    int32_t size = 0;
    const uint8_t* body = Http_Body(request, &size);
    const int32_t status = request->status.load();
    const DsMapPair pairs[] = {
        {"filename", 0, request->name ? request->name : ""},
        {"id", static_cast<double>(load->index), nullptr},
        {"http_status", static_cast<double>(status), nullptr},
        {"status", size > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(4, pairs);
    // The event map is already built, so skipping the decode here still reports the outcome.
    if (status == 200 && size > 0 && body)
        Sprite_LoadUrlData(request->name ? request->name : "", *load, body, static_cast<size_t>(size));
    return kAsyncImageLoaded;
}
