/*
 * Turns script calls into HTTP requests. Each request built-in goes through BeginRequest, which
 * copies the URL and sets the result to -1, then replaces that with the request's id and hands the
 * work to the HTTP layer. The completion function passed along decides where the response goes:
 * into a string, a file or a buffer.
 */
#include "engine/library/http_builtins.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/http_request.h"
#include "engine/library/sprite_url_load.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/save_area.h"

namespace {

// Sprites load from URLs through the HTTP layer.
[[maybe_unused]] const bool s_spriteUrlLoaderInstalled = (Sprite_SetUrlLoader(SpriteUrl_Start), true);

bool IsHttpUrl(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The prologue of every request built-in: the URL (a copy: later argument reads may reuse the text
// scratch), and -1 as the result until a request starts.
std::string BeginRequest(RValue& result, RValue* args) {
    // Done even for a URL that is then refused; Http_ReapThreads logs transfer errors only once
    // this is set.
    Http_MarkInUse();
    RValue_SetReal(&result, -1);
    const char* url = Arg_GetString(args, 0);
    return IsHttpUrl(url) ? std::string(url) : std::string();
}

} // namespace

std::string Http_BuildHeaderText(int32_t mapIndex, int32_t* bodyLength) {
    std::string text;
    // Transfer threads add response headers to ds_maps under this same lock, so no map changes
    // during the walk.
    DsMutexLock ds;
    const CDS_Map* map = DsMap_Get(mapIndex);
    if (!map) return text;
    for (const RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
        const DsMapEntry* entry = map->Find(key);
        if (!entry) continue;
        const bool isLength = key->Kind() == VALUE_STRING && RValue_GetCString(key) &&
                              std::strcmp(RValue_GetCString(key), "Content-Length") == 0;
        // Key and value are copied one after the other, since the second read may reuse the text
        // scratch.
        const std::string keyText = Arg_GetString(key, 0);
        const std::string valueText = Arg_GetString(&entry->value, 0);
        if (isLength) {
            const int32_t n = std::atoi(valueText.c_str());
            // With a 100-byte body, an entry of 40 lowers the length to 40, while 500 leaves it at
            // 100 and the line says 100. With -1, 500 is taken.
            if (*bodyLength < 0 || n < *bodyLength) *bodyLength = n;
            text += keyText + ": " + std::to_string(*bodyLength) + "\r\n";
        } else {
            text += keyText + ": " + valueText + "\r\n";
        }
    }
    return text;
}

void F_HttpGet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string url = BeginRequest(result, args);
    if (url.empty()) return;
    // The id is read before the request is made, so no other request may be created between these
    // two lines.
    RValue_SetReal(&result, AsyncRequest_PeekId());
    Http_Get(url.c_str(), Http_StringResult, nullptr, nullptr);
}

void F_HttpGetFile(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 1);
    const std::string url = BeginRequest(result, args);
    if (url.empty()) return;
    std::string path;
    LoadSave_SavePath(path, name.c_str());
    // The request still runs with an empty path, but Http_FileResult then writes nothing and
    // reports status -1.
    if (path.size() >= 1024) path.clear();
    File_CreateFolderOf(path.c_str());
    // The request outlives this call, so it gets its own copy; Http_FileResult releases it with
    // delete[], which is why it comes from new[].
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    RValue_SetReal(&result, AsyncRequest_PeekId());
    Http_Get(url.c_str(), Http_FileResult, nullptr, copy);
}

void F_HttpPostString(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string url = BeginRequest(result, args);
    if (url.empty()) return;
    const std::string body = Arg_GetString(args, 1);
    RValue_SetReal(&result, AsyncRequest_PeekId());
    // Http_Post copies the body into its record, so the local string may go when this returns.
    Http_Post(url.c_str(), body.c_str(), Http_StringResult, nullptr, nullptr);
}

// The fourth argument picks one of four ways: text is sent as the body, an index naming no buffer
// sends none, an empty buffer receives the response, and a filled buffer is sent.
void F_HttpRequest(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string url = BeginRequest(result, args);
    const std::string method = Arg_GetString(args, 1);
    const int32_t headerMap = Arg_GetInt32(args, 2);
    const bool textBody = args[3].Kind() == VALUE_STRING && RValue_GetCString(&args[3]) != nullptr;
    std::string text;
    IBuffer* buffer = nullptr;
    int32_t bufferIndex = -1;
    int32_t bodyLength = -1;
    if (textBody) {
        text = RValue_GetCString(&args[3]);
    } else {
        bufferIndex = Arg_GetInt32(args, 3);
        buffer = Buffer_Get(bufferIndex);
        if (buffer && buffer->usedSize != 0) bodyLength = buffer->usedSize;
    }
    // Has to run before the length is used below, because a Content-Length entry can lower
    // bodyLength.
    const std::string headers = Http_BuildHeaderText(headerMap, &bodyLength);
    if (url.empty()) return;
    RValue_SetReal(&result, AsyncRequest_PeekId());
    if (textBody) {
        // The length of -1 makes Http_Request measure the text up to its terminator.
        Http_Request(url.c_str(), method.c_str(), headers.c_str(), reinterpret_cast<const uint8_t*>(text.c_str()),
                     Http_StringResult, nullptr, nullptr, -1);
    } else if (!buffer) {
        Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, Http_StringResult, nullptr, nullptr, -1);
    } else if (buffer->usedSize == 0) {
        // The response is to land in the buffer, which stays in use until it has.
        buffer->AddRef();
        // The buffer index itself travels as the user pointer; Http_BufferResult turns it back,
        // writes at the buffer's position and drops the reference.
        Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, Http_BufferResult, nullptr,
                     reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex)), -1);
    } else {
        // Keeps the length between 0 and the bytes in use, even for a negative Content-Length.
        // Http_Request copies those bytes at once, so this case takes no reference.
        const int32_t length = std::max(0, std::min(bodyLength, buffer->usedSize));
        Http_Request(url.c_str(), method.c_str(), headers.c_str(), buffer->data, Http_StringResult, nullptr, nullptr,
                     length);
    }
}

// The answer is the empty string whatever was set, as the setter below stores nothing.
void F_HttpGetRequestCrossorigin(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_FreeToUndefined(&result);
    RValue_InitString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}
