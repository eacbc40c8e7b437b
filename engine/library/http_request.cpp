#include "engine/library/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/http_response.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/rooted_names.h"

namespace {

enum class Verb { Get, Post, General };

class HttpRecord final : public AsyncRequest {
public:
    HttpRecord(const char* url, Verb verbKind, AsyncRequest::Completion completionFn, AsyncRequest::Cleanup cleanupFn,
               void* user)
        : AsyncRequest(url, kHttpInitialBlock, completionFn, cleanupFn, user, false), verb(verbKind) {}
    ~HttpRecord() override { Http_ReleaseBodyBytes(bodyBytes); }

    Verb verb;
    std::string method;
    std::string headerText;
    std::vector<uint8_t> body;
    std::string errorText; // written by the thread; read after it has ended
    // The received body's share of the body bytes under way, given back when it is freed or taken.
    int64_t bodyBytes = 0;
    std::thread thread;
    std::atomic<bool> ended{false};
};

constexpr int32_t kMaxThreads = 8;
std::array<HttpRecord*, kMaxThreads> g_Slots{};
int32_t g_SlotCount = 0;
std::atomic<bool> g_Stopping{false};
bool g_InUse = false;
std::string g_CaFile;
std::atomic<HttpSocketOpener> g_SocketOpener{nullptr};
// How long a connection may take to open, and how long a transfer may go without a byte moving either
// way, before it ends with an error.
std::atomic<int32_t> g_ConnectTimeoutMs{kHttpConnectTimeoutMs};
std::atomic<int32_t> g_StallTimeoutSeconds{kHttpStallTimeoutSeconds};
std::once_flag g_CurlOnce;
bool g_CurlReady = false;

bool OpenInternet() {
    std::call_once(g_CurlOnce, [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        g_CurlReady = code == CURLE_OK;
        if (!g_CurlReady) DebugConsole->Output("%s: %s\n", "InternetOpen", curl_easy_strerror(code));
    });
    return g_CurlReady;
}

// The stage a failure is reported under: reading the body once the headers are in, connecting while no
// connection was made (a connection that timed out included), sending otherwise.
const char* ErrorLabel(CURLcode code, bool headersRead, bool connected) {
    if (headersRead) return "InternetReadFile";
    if (code == CURLE_OPERATION_TIMEDOUT && !connected) return "InternetConnect";
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return "InternetConnect";
    default:
        return "HttpSendRequest";
    }
}

struct Transfer {
    HttpRecord* record;
    HttpResponseReader reader;
    bool published = false;
    bool connected = false; // a connection was made (the request was about to be sent)
};

// The response's headers reach the record (under DsMutex) and progress events begin.
void Publish(Transfer& transfer) {
    if (transfer.published) return;
    transfer.published = true;
    HttpRecord* record = transfer.record;
    record->status = transfer.reader.Status();
    record->contentLength = transfer.reader.ContentLength();
    {
        DsMutexLock ds;
        if (CDS_Map* map = DsMap_Get(record->headerMap)) {
            for (const auto& [key, value] : transfer.reader.Headers()) map->AddKeyValue(key.c_str(), 0, value.c_str());
        }
    }
    record->state = kRequestReceiving;
}

size_t OnHeader(char* line, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->reader.HeaderLine(line, size * count);
    // The status and the headers are read: the body is on its way.
    if (transfer->reader.HeadersComplete()) Publish(*transfer);
    return size * count;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // A body after headers that did not look final (a redirect that was not followed).
    Publish(*transfer);
    if (!transfer->reader.Append(bytes, size * count)) return 0; // ends the transfer with a write error
    transfer->record->received = transfer->reader.Received();
    return size * count;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_Stopping.load() ? 1 : 0;
}

int OnConnected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

curl_socket_t OpenGivenSocket(void* opener, curlsocktype, curl_sockaddr*) {
    const int fd = reinterpret_cast<HttpSocketOpener>(opener)();
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int GivenSocketIsConnected(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

void RecordError(HttpRecord* record, const char* label, const char* message) {
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s\n", label, message);
    record->errorText = text;
}

void RunTransfer(HttpRecord* record) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        RecordError(record, "InternetConnect", "out of memory");
        record->ended = true;
        return;
    }
    Transfer transfer{record, {}, false, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, record->name);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tollwick HTTP");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!g_CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_CaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    // A peer that stops answering ends the transfer: a connection (name look-up included) that takes
    // too long, or a transfer that moves less than a byte a second for the stall time.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_ConnectTimeoutMs.load()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g_StallTimeoutSeconds.load()));
    headers = curl_slist_append(headers, "Expect:");
    if (const HttpSocketOpener opener = g_SocketOpener.load()) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenGivenSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, reinterpret_cast<void*>(opener));
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, GivenSocketIsConnected);
    }

    switch (record->verb) {
    case Verb::Get:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        record->state = kRequestSending;
        break;
    case Verb::Post:
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, record->body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(record->body.size()));
        record->state = kRequestSending;
        break;
    case Verb::General: {
        const std::string& method = record->method;
        if (!record->body.empty() || method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, record->body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(record->body.size()));
        }
        if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        else if (method != "POST" && (method != "GET" || !record->body.empty()))
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        // One line per header; curl adds the line ends.
        size_t start = 0;
        const std::string& text = record->headerText;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            if (end > start) headers = curl_slist_append(headers, text.substr(start, end - start).c_str());
            start = end + 2;
        }
        if (method == "POST") record->state = kRequestPosting;
        else if (method == "GET") record->state = kRequestSending;
        break;
    }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    if (transfer.reader.HasStatus()) Publish(transfer);
    if (code != CURLE_OK) {
        const bool headersRead = transfer.reader.HasStatus();
        const char* message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        if (code == CURLE_WRITE_ERROR) {
            message = transfer.reader.RefusedForBytesInFlight()
                          ? "the response bodies under way are larger than the limit"
                          : "the response body is larger than the limit";
        }
        RecordError(record, ErrorLabel(code, headersRead, transfer.connected), message);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // The body block becomes the record's data (read on the main thread after the thread has ended).
    const int32_t received = transfer.reader.Received();
    const int32_t capacity = transfer.reader.Capacity();
    if (uint8_t* block = transfer.reader.TakeBody()) {
        MemoryManager_Free(record->data);
        record->data = block;
        record->capacity = capacity;
        record->bodyBytes = received;
    }
    record->received = received;
    record->ended = true;
}

// Starts the record's thread; false when every slot is busy. A thread that cannot be made is logged
// and its record removed (no event will come for it).
bool StartThread(HttpRecord* record) {
    if (g_SlotCount >= kMaxThreads) return false;
    try {
        record->thread = std::thread(RunTransfer, record);
    } catch (const std::system_error& error) {
        DebugConsole->Output("%s: %s\n", "Create Http Thread", error.what());
        AsyncRequest_Remove(record);
        return true;
    }
    g_Slots[static_cast<size_t>(g_SlotCount++)] = record;
    return true;
}

int32_t WaitingState(Verb verb) {
    switch (verb) {
    case Verb::Post: return kRequestWaitingPost;
    case Verb::General: return kRequestWaitingRequest;
    case Verb::Get: break;
    }
    return kRequestWaitingGet;
}

void Start(HttpRecord* record) {
    if (!StartThread(record)) record->state = WaitingState(record->verb);
}

// The waiting request that has waited longest (the last in list order) gets the freed slot.
void StartQueued() {
    HttpRecord* oldest = nullptr;
    AsyncRequest_ForEach(
        [](AsyncRequest* request, void* user) {
            const int32_t state = request->state.load();
            if (request->active.load() &&
                (state == kRequestWaitingPost || state == kRequestWaitingGet || state == kRequestWaitingRequest))
                *static_cast<HttpRecord**>(user) = static_cast<HttpRecord*>(request);
        },
        &oldest);
    if (!oldest) return;
    oldest->state = kRequestCreated;
    StartThread(oldest);
}

const HttpRecord* AsHttp(const AsyncRequest* request) {
    return static_cast<const HttpRecord*>(request);
}

// The keys every result map starts with.
struct ResultHead {
    std::string url;
    double id;
    double httpStatus;
    double headers;
};

ResultHead HeadOf(const AsyncRequest* request) {
    return {request->name ? request->name : "", static_cast<double>(request->id),
            static_cast<double>(request->status.load()), static_cast<double>(request->headerMap)};
}

// The body as text, up to its first zero byte. The body's own block becomes the string's text when it
// has room for the terminator and little to spare (a block grows by half its size at a time), so a
// large body is moved, not copied; it then leaves the bytes under way.
RValue BodyText(HttpRecord* record) {
    RValue value = RValue_MakeUndefined();
    const int32_t received = record->received.load();
    if (!record->data || received <= 0) {
        RValue_SetString(&value, "");
        return value;
    }
    const auto* bytes = reinterpret_cast<const char*>(record->data);
    const size_t length = String_LengthBounded(bytes, static_cast<size_t>(received));
    const auto capacity = static_cast<size_t>(record->capacity);
    char* text;
    if (capacity > length && capacity - length <= length / 2 + 1) {
        text = reinterpret_cast<char*>(record->data);
        record->data = nullptr;
        record->capacity = 0;
        Http_ReleaseBodyBytes(record->bodyBytes);
        record->bodyBytes = 0;
    } else {
        text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        if (!text) {
            RValue_SetString(&value, "");
            return value;
        }
        std::memcpy(text, bytes, length);
    }
    text[length] = '\0';
    value.str = RefString::Adopt(text, static_cast<int32_t>(length));
    value.kind = VALUE_STRING;
    return value;
}

} // namespace

void Http_Get(const char* url, AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup, void* userData) {
    if (!OpenInternet()) return;
    Start(new HttpRecord(url, Verb::Get, completion, cleanup, userData));
}

void Http_Post(const char* url, const char* body, AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup,
               void* userData) {
    if (!OpenInternet()) return;
    auto* record = new HttpRecord(url, Verb::Post, completion, cleanup, userData);
    if (body) record->body.assign(body, body + std::strlen(body));
    Start(record);
}

void Http_Request(const char* url, const char* method, const char* headerText, const uint8_t* body,
                  AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup, void* userData,
                  int32_t bodyLength) {
    if (!OpenInternet()) return;
    auto* record = new HttpRecord(url, Verb::General, completion, cleanup, userData);
    record->method = method ? method : "";
    record->headerText = headerText ? headerText : "";
    if (body) {
        const size_t length =
            bodyLength < 0 ? std::strlen(reinterpret_cast<const char*>(body)) : static_cast<size_t>(bodyLength);
        record->body.assign(body, body + length);
    }
    Start(record);
}

void Http_ReapThreads() {
    for (int32_t i = 0; i < g_SlotCount; ++i) {
        HttpRecord* record = g_Slots[static_cast<size_t>(i)];
        if (!record->ended.load()) continue;
        record->thread.join();
        if (!record->errorText.empty() && g_InUse) DebugConsole->Output("HttpError:%s\n", record->errorText.c_str());
        record->state = kRequestFinished;
        --g_SlotCount;
        g_Slots[static_cast<size_t>(i)] = g_Slots[static_cast<size_t>(g_SlotCount)];
        g_Slots[static_cast<size_t>(g_SlotCount)] = nullptr;
        if (g_SlotCount >= kMaxThreads - 1) StartQueued();
    }
}

void Http_StopAll() {
    g_Stopping = true;
    for (int32_t i = 0; i < g_SlotCount; ++i) {
        HttpRecord* record = g_Slots[static_cast<size_t>(i)];
        if (record->thread.joinable()) record->thread.join();
        g_Slots[static_cast<size_t>(i)] = nullptr;
    }
    g_SlotCount = 0;
    g_Stopping = false;
}

void Http_MarkInUse() {
    g_InUse = true;
}

int32_t Http_RunningCount() {
    return g_SlotCount;
}

void Http_SetCaFile(const char* path) {
    g_CaFile = path ? path : "";
}

void Http_SetSocketOpener(HttpSocketOpener opener) {
    g_SocketOpener = opener;
}

void Http_SetTimeouts(int32_t connectMilliseconds, int32_t stallSeconds) {
    g_ConnectTimeoutMs = connectMilliseconds > 0 ? connectMilliseconds : kHttpConnectTimeoutMs;
    g_StallTimeoutSeconds = stallSeconds > 0 ? stallSeconds : kHttpStallTimeoutSeconds;
}

const uint8_t* Http_Body(const AsyncRequest* request, int32_t* length) {
    *length = request->received.load();
    return request->data;
}

bool Http_Failed(const AsyncRequest* request) {
    return !AsHttp(request)->errorText.empty();
}

int32_t Http_StringResult(AsyncRequest* request, void* userData, int32_t* mapOut) {
    const ResultHead head = HeadOf(request);
    const int32_t received = request->received.load();
    // The map holds the body's text itself (DsMap_CreateFromPairs would copy it).
    auto* map = new CDS_Map();
    map->AddKeyValue("id", head.id, nullptr);
    map->AddKeyValue("url", 0, head.url.c_str());
    RValue key = RValue_MakeUndefined();
    RValue_SetString(&key, "result");
    RValue text = BodyText(static_cast<HttpRecord*>(request));
    map->Add(&key, &text);
    key.Free();
    text.Free();
    map->AddKeyValue("http_status", head.httpStatus, nullptr);
    map->AddKeyValue("response_headers", head.headers, nullptr);
    map->AddKeyValue("status", received > 0 ? 0.0 : -1.0, nullptr);
    *mapOut = DsMap_Publish(map);
    MemoryManager_Free(userData);
    return kAsyncHttp;
}

int32_t Http_FileResult(AsyncRequest* request, void* userData, int32_t* mapOut) {
    const ResultHead head = HeadOf(request);
    auto* path = static_cast<char*>(userData);
    bool written = false;
    // A failed transfer writes nothing: a file already there stays as it was.
    // The path was checked when the request began; it is resolved beneath its root again now, and the
    // bytes go to a new file beside it that then takes its name, so nothing swapped in meanwhile is
    // written through.
    if (path && path[0] != '\0' && !Http_Failed(request)) {
        written = SaveArea_ReplaceFile(path, request->data, static_cast<size_t>(request->received.load()));
    }
    const DsMapPair pairs[] = {
        {"id", head.id, nullptr},
        {"url", 0, head.url.c_str()},
        {"result", 0, path ? path : ""},
        {"http_status", head.httpStatus, nullptr},
        {"response_headers", head.headers, nullptr},
        {"status", written ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(6, pairs);
    delete[] path;
    request->userData = nullptr;
    return kAsyncHttp;
}

int32_t Http_BufferResult(AsyncRequest* request, void* userData, int32_t* mapOut) {
    const ResultHead head = HeadOf(request);
    const int32_t received = request->received.load();
    const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
    double position = 0;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer) {
        const int32_t start = buffer->position;
        if (request->data && received > 0) buffer->WriteFromMemory(request->data, received, 0, received, start);
        const int32_t end = buffer->IsGrow() ? start + received : std::min(start + received, buffer->size);
        position = buffer->Seek(eBuffer_SeekStart, end);
    }
    const DsMapPair pairs[] = {
        {"id", head.id, nullptr},
        {"url", 0, head.url.c_str()},
        {"result", position, nullptr},
        {"http_status", head.httpStatus, nullptr},
        {"response_headers", head.headers, nullptr},
        {"contentLength", static_cast<double>(received), nullptr},
        {"sizeDownloaded", static_cast<double>(received), nullptr},
        {"status", received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(8, pairs);
    if (buffer) buffer->ReleaseRef();
    return kAsyncHttp;
}
