// Fuzz target for the stream splitter that cuts received TCP bytes into packets, alone and inside the
// socket loop.
//
// The input's first byte picks how the rest is cut into reads and whether the stream is framed (the
// top bit, as for the server below); every packet handed out must lie within the bytes fed so far and
// be a whole packet (a header's length matching), the payload taken from it must lie within it, and on
// a raw stream no byte may be kept once a read is through unless a whole header began its packet. Then
// a plain peer of one of our TCP servers (raw, or one that greets and wants the handshake answer first)
// writes the same reads over loopback, each followed by a network update; the script sends each read
// back as a packet, and the peer reads them only when the first byte says so (else its small buffer
// fills and the sends pile up in the send queue until it refuses more). The server must stay within its
// held-bytes limit and let go of the peer once it is gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/packet_framing.h"
#include "tests/fuzz/net_loop_rig.h"

namespace {

void ThroughTheLoop(const uint8_t* data, size_t size, size_t step) {
    static plServer* const raw = netrig::MakeServer(kSocketTcp, true);
    static plServer* const greeting = netrig::MakeServer(kSocketTcp, false);
    plServer* server = data[0] & 0x80 ? greeting : raw;
    const bool peerReads = (data[0] & 0x40) != 0;
    const int fd = netrig::Join(server);
    size_t reads = 0;
    for (size_t at = 1; at < size; ++reads) {
        const size_t end = netrig::ReadEnd(at, step, size, reads);
        const size_t n = end - at;
        netrig::Write(fd, data + at, n);
        plSocket* client = netrig::FirstClient(server);
        // The script answers each read with a packet 97 times its size.
        static const std::vector<uint8_t> answer(64 * 97, 'a');
        if (client && client->state == kSocketConnected) client->SendFramed(answer.data(), static_cast<int32_t>(std::min<size_t>(n, 64)) * 97);
        netrig::Update(client ? client->handle : -1);
        netrig::CheckServer(server);
        if (peerReads) netrig::Drain(fd);
        at = end;
    }
    netrig::Finish(fd, server);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DebugConsole = ReleaseConsole, true); // the refusals' log lines go nowhere
    (void)quiet;
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 64;
    PacketSplitter splitter;
    splitter.SetFramed((data[0] & 0x80) != 0);
    for (size_t at = 1; at < size; at += step) {
        const size_t n = at + step <= size ? step : size - at;
        // Each read is its own block, as a receive buffer is reused: nothing may point into an old one.
        std::vector<uint8_t> read(data + at, data + at + n);
        splitter.Feed(read.data(), read.size());
        const uint8_t* packet;
        size_t count;
        while (splitter.Next(&packet, &count)) {
            if (count == 0) std::abort();
            volatile uint8_t sink = packet[0] ^ packet[count - 1];
            (void)sink;
            if (count >= 12 && Net_ReadLE32(packet) == kPacketTag && Net_ReadLE32(packet + 4) == 12 &&
                static_cast<int64_t>(static_cast<int32_t>(Net_ReadLE32(packet + 8))) + 12 != static_cast<int64_t>(count)) {
                std::abort();
            }
            const uint8_t* payload;
            int32_t payloadCount;
            Packet_Payload(packet, static_cast<int32_t>(count), &payload, &payloadCount);
            if (payload < packet || payloadCount < 0 || payload + payloadCount > packet + count) std::abort();
        }
        if (splitter.PendingCount() > static_cast<size_t>(kNetMaxPacketBytes) + 12) std::abort();
        if (!splitter.Framed() && splitter.PendingCount() > 0 && splitter.PendingCount() < 12) std::abort();
        if (splitter.Stopped() && splitter.PendingCount() != 0) std::abort();
    }
    ThroughTheLoop(data, size, step);
    return 0;
}
