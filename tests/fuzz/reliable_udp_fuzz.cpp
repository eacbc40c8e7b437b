// Fuzz target for the reliable-UDP reader.
//
// The input is a run of datagrams, each a length byte and that many bytes, read from one of a few peers
// (the length byte's top bits pick it); the reader must never read past a datagram and must hand out a
// payload within it. The per-frame work runs on a clock that advances with each datagram, its sends
// going to a stub. Every datagram is also read with its CRC made right, so the types behind the check
// are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/packet_framing.h"
#include "engine/net/reliable_udp.h"
#include "engine/net/socket_table.h"

namespace {
int64_t g_now = 0;
int64_t Clock() { return g_now; }
int Sink(int32_t, const char*, int32_t, const uint8_t* bytes, int32_t count) {
    if (count < 12 || Net_ReadLE32(bytes) != Rely_Crc(bytes, count)) std::abort();
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = (DebugConsole = ReleaseConsole, Network_SetClock(Clock), Rely_SetSender(Sink), true);
    (void)setUp;
    Rely_Reset();
    g_now = 1;
    const char* const addresses[] = {"127.0.0.1", "127.0.0.2", "10.0.0.1", "10.0.0.2"};
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t n = std::min<size_t>(head & 0x3F, size - at);
        std::vector<uint8_t> datagram(data + at, data + at + n);
        at += n;
        const char* address = addresses[head >> 6];
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (datagram.size() < 4) break;
                Net_WriteLE32(datagram.data(), Rely_Crc(datagram.data(), static_cast<int32_t>(datagram.size())));
            }
            const int32_t offset = Rely_ParsePacket(1, datagram.data(), static_cast<int32_t>(datagram.size()), address, 4000);
            if (offset != -1 && (offset < 0 || offset > static_cast<int32_t>(datagram.size()))) std::abort();
        }
        if (datagram.size() >= 12 && datagram[4] == 7) {
            Rely_SendReliable(1, address, 4000, datagram.data() + 12, static_cast<int32_t>(datagram.size() - 12));
        }
        g_now += 400000;
        Rely_Update();
    }
    return 0;
}
