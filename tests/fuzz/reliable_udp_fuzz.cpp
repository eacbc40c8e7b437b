// Fuzz target for the reliable-UDP reader, alone and inside the datagram loops.
//
// The input is a run of datagrams, each a length byte and that many bytes (empty ones included), read
// from one of a few peers (the length byte's top bits pick it); the reader must never read past a
// datagram and must hand out a payload within it. The per-frame work runs on a clock that advances with
// each datagram, its sends going to a stub. Every datagram is also read with its CRC made right, so the
// types behind the check are reached.
//
// Then the same datagrams go over loopback, from a plain socket, to a datagram server of ours, a socket
// with reliable UDP on and one without (the top bits pick which; a network update runs after every few):
// each datagram that is not empty must reach the server and the plain socket as one data event, however
// many empty ones come before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/packet_framing.h"
#include "engine/net/reliable_udp.h"
#include "engine/net/socket_table.h"
#include "tests/fuzz/net_loop_rig.h"

namespace {
int64_t g_now = 0;
int64_t Clock() { return g_now; }
int Sink(int32_t, const char*, int32_t, const uint8_t* bytes, int32_t count) {
    if (count < 12 || Net_ReadLE32(bytes) != Rely_Crc(bytes, count)) std::abort();
    return count;
}

int32_t g_delivered[kSocketTableSize] = {};
void CountData(const NetworkEvent& event) {
    if (event.type == kNetworkData && event.id >= 0 && event.id < kSocketTableSize) ++g_delivered[event.id];
    if (event.type == kNetworkData) Buffer_Free(event.buffer);
}

struct Datagram {
    uint8_t head;
    std::vector<uint8_t> bytes;
};

void ThroughTheLoop(const std::vector<Datagram>& datagrams) {
    static plServer* const server = netrig::MakeServer(kSocketUdp, true);
    static plSocket* const reliable = netrig::MakeUdpSocket(true);
    static plSocket* const plain = netrig::MakeUdpSocket(false);
    static const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    Network_SetEventPoster(CountData);
    std::memset(g_delivered, 0, sizeof g_delivered);
    const int handles[3] = {server->MainSocket()->handle, reliable->handle, plain->handle};
    const int32_t ids[3] = {server->Id(), reliable->id, plain->id};
    int32_t expected[3] = {};
    int sent = 0;
    for (const Datagram& d : datagrams) {
        const int to = (d.head >> 6) % 3;
        const sockaddr_in target = netrig::Loopback(netrig::PortOf(handles[to]));
        if (::sendto(sender, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) !=
            static_cast<ssize_t>(d.bytes.size())) {
            std::abort();
        }
        if (!d.bytes.empty()) ++expected[to];
        if (++sent % 4 == 0) netrig::Update(handles[to]);
    }
    // Until the server and the plain socket have delivered all that came (a receiver that stops reading
    // never gets there: the run then ends after a second).
    for (int i = 0; i < 1000 && (g_delivered[ids[0]] != expected[0] || g_delivered[ids[2]] != expected[2]); ++i) {
        pollfd waiting[3] = {{handles[0], POLLIN, 0}, {handles[1], POLLIN, 0}, {handles[2], POLLIN, 0}};
        ::poll(waiting, 3, 1);
        Network_Update();
    }
    // The reliable socket takes what is left of its own.
    for (int i = 0; i < 8; ++i) netrig::Update(handles[1]);
    if (g_delivered[ids[0]] != expected[0] || g_delivered[ids[2]] != expected[2]) std::abort();
    if (g_delivered[ids[1]] > expected[1]) std::abort();
    netrig::Drain(sender);
    Network_SetEventPoster(netrig::CountEvent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = (DebugConsole = ReleaseConsole, true);
    (void)setUp;
    Network_SetClock(Clock);
    Rely_SetSender(Sink);
    Rely_Reset();
    g_now = 1;
    const char* const addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    std::vector<Datagram> datagrams;
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t n = std::min<size_t>(head & 0x3F, size - at);
        std::vector<uint8_t> datagram(data + at, data + at + n);
        datagrams.push_back({head, datagram});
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
    // The loops run on the real clock, their sends going out for real.
    Network_SetClock(nullptr);
    Rely_SetSender(nullptr);
    Rely_Reset();
    ThroughTheLoop(datagrams);
    return 0;
}
