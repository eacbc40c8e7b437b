// Fuzz target for the HTTP client's response reading: each input is the raw bytes a server sends
// (status line, headers, a body plain, chunked or cut short), handed to a GET through a connected
// socket pair in place of the network. The request runs the whole way: its thread, the response
// reader, the header map, the reaper and the result event, after which no body bytes are counted as
// under way.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "engine/library/async_request.h"
#include "engine/library/http_request.h"
#include "engine/library/http_response.h"

namespace {

std::atomic<int> g_socket{-1};

// The prepared socket, once; a second connection (a redirect) fails.
int TakeSocket() {
    return g_socket.exchange(-1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0; // stays within the socket's buffer, so the whole response is queued
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = write(pair[1], data + sent, size - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    g_socket = pair[0];
    Http_SetSocketOpener(TakeSocket);

    Http_Get("http://127.0.0.1/fuzz", Http_StringResult, nullptr, nullptr);
    while (AsyncRequest_Count() > 0) {
        AsyncRequest_RunEvents();
        std::this_thread::yield();
    }
    const int unused = g_socket.exchange(-1);
    if (unused >= 0) close(unused);
    close(pair[1]);
    // Every body's bytes were given back when its request was done.
    if (Http_BodyBytesInFlight() != 0) std::abort();
    return 0;
}
