// Sprites loaded from a URL: the download runs as an HTTP GET; its completion decodes the image into
// the sprite's slot and raises the image-loaded event (subtype 60) with "filename" (the URL), "id"
// (the sprite index), "http_status" and "status" (0 when the body has a byte, else -1). A failed
// download or an image that does not decode leaves the slot's sprite as it was; the event comes
// all the same.
#pragma once

#include <cstdint>

#include "engine/library/async_request.h"
#include "engine/render/sprite_table.h"

// The sprite table's URL loader (installed at start-up): starts the GET; always true.
bool SpriteUrl_Start(const char* url, const SpriteUrlLoad& load);
// The completion of such a GET.
int32_t Sprite_OnHttpLoaded(AsyncRequest* request, void* userData, int32_t* mapOut);
