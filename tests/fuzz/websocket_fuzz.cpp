// Fuzz target for the WebSocket readers: the frame decoder over received bytes cut into reads, the
// server's reading of an upgrade request, and the client's check of an upgrade answer.
//
// The input's first byte picks the cut; the whole input is also read as a request and as an answer.
// Messages handed out must be readable to their end; the decoder keeps no more than one frame's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/packet_framing.h"
#include "engine/net/websocket.h"

namespace {
size_t g_pongBytes = 0;
void CountPong(void*, const uint8_t* payload, int32_t count) {
    for (int32_t i = 0; i < count; ++i) g_pongBytes += payload[i] != 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DebugConsole = ReleaseConsole, true); // the decoder's log lines go nowhere
    (void)quiet;
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 97;
    WebSocketDecoder decoder;
    decoder.SetPongSender(CountPong, nullptr);
    for (size_t at = 1; at < size; at += step) {
        const size_t n = at + step <= size ? step : size - at;
        std::vector<uint8_t> read(data + at, data + at + n);
        decoder.Feed(read.data(), read.size());
        const uint8_t* message;
        size_t count;
        while (decoder.Next(&message, &count) == WebSocketDecoder::kMessage) {
            if (count > static_cast<size_t>(kNetMaxPacketBytes)) std::abort();
            if (count > 0) {
                volatile uint8_t sink = message[0] ^ message[count - 1];
                (void)sink;
            }
        }
        if (decoder.PendingCount() > static_cast<size_t>(kNetMaxPacketBytes) + 14) std::abort();
    }
    const WebSocketRequest request = WebSocket_ReadRequest(data, static_cast<int32_t>(size));
    if (request.ok == (request.reason != nullptr)) std::abort();
    int32_t end = 0;
    if (WebSocket_CheckAnswer(data, static_cast<int32_t>(size), "dGhlIHNhbXBsZSBub25jZQ==", &end) &&
        (end < 0 || end > static_cast<int32_t>(size))) {
        std::abort();
    }
    return 0;
}
