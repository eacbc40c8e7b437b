#include "engine/net/reliable_udp.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/debug_console.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/packet_framing.h"
#include "engine/net/socket_table.h"

namespace {

struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socket = -1;
    uint32_t ring[kRelyRingSize] = {};
    uint8_t start = 0;
    uint8_t end = 0;
    int64_t lastAck = 0;
    int64_t lastHeard = 0;
    // Duplicates received since the last acknowledgement: their acknowledgement may have been lost.
    std::vector<uint32_t> again;
};

struct RelyResend {
    uint32_t number = 0;
    std::vector<uint8_t> packet;
    std::string address;
    int32_t port = 0;
    int32_t socket = -1;
    int64_t sent = 0;
};

struct RelyState {
    std::vector<RelyPeer> peers;
    std::list<RelyResend> resends;
    uint32_t sequence = 1;
    RelySender sender = nullptr;
};

RelyState& State() {
    static auto& state = *new RelyState();
    return state;
}

// The body of network_send_udp_raw: the slot's socket, or its server's main socket.
int SendThroughSlot(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t count) {
    SocketSlot* slot = SocketTable_Used(socket);
    if (!slot) return -1;
    plSocket* target = slot->socket ? slot->socket : slot->server ? slot->server->MainSocket() : nullptr;
    if (!target) return -1;
    return target->SendDatagram(address, port, bytes, count, false);
}

int SendRaw(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t count) {
    RelySender send = State().sender ? State().sender : SendThroughSlot;
    return send(socket, address, port, bytes, count);
}

RelyPeer* FindPeer(int32_t socket, const char* address, int32_t port) {
    for (RelyPeer& peer : State().peers) {
        if (peer.socket == socket && peer.port == port && peer.address == address) return &peer;
    }
    return nullptr;
}

// A numbered packet of the type with the body after its header, CRC written; queued for resending when
// asked. Returns the send result.
int SendNumbered(int32_t socket, const char* address, int32_t port, uint8_t type, const uint8_t* body, int32_t count,
                 bool queue) {
    RelyState& state = State();
    const uint32_t number = state.sequence++;
    std::vector<uint8_t> packet(static_cast<size_t>(count) + kRelyHeaderSize, 0);
    packet[4] = type;
    Net_WriteLE32(packet.data() + 8, number);
    if (count > 0) std::memcpy(packet.data() + kRelyHeaderSize, body, static_cast<size_t>(count));
    Net_WriteLE32(packet.data(), Rely_Crc(packet.data(), static_cast<int32_t>(packet.size())));
    const int r = SendRaw(socket, address, port, packet.data(), static_cast<int32_t>(packet.size()));
    if (queue) {
        state.resends.push_back({number, std::move(packet), address ? address : "", port, socket, Network_Now()});
    }
    return r;
}

} // namespace

uint32_t Rely_Crc(const uint8_t* packet, int32_t count) {
    return count > 4 ? Crc32_Compute(packet + 4, count - 4) : Crc32_Compute(nullptr, 0);
}

bool Rely_IsNewPacket(int32_t socket, const char* address, int32_t port, uint32_t number) {
    RelyState& state = State();
    RelyPeer* peer = FindPeer(socket, address, port);
    const int64_t now = Network_Now();
    bool fresh = true;
    if (!peer) {
        if (static_cast<int32_t>(state.peers.size()) >= kRelyMaxPeers) {
            auto oldest = std::min_element(state.peers.begin(), state.peers.end(),
                                           [](const RelyPeer& a, const RelyPeer& b) { return a.lastHeard < b.lastHeard; });
            state.peers.erase(oldest);
        }
        state.peers.emplace_back();
        peer = &state.peers.back();
        peer->address = address ? address : "";
        peer->port = port;
        peer->socket = socket;
        peer->lastAck = now;
    } else {
        for (uint32_t seen : peer->ring) {
            if (seen == number) {
                fresh = false;
                break;
            }
        }
    }
    peer->lastHeard = now;
    if (!fresh) {
        DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(number), address, port);
        // Its acknowledgement may have been lost: acknowledge it again with the next batch.
        auto& again = peer->again;
        if (static_cast<int32_t>(again.size()) < kRelyRingSize && std::find(again.begin(), again.end(), number) == again.end()) {
            again.push_back(number);
        }
        return false;
    }
    peer->ring[peer->end] = number;
    peer->end = static_cast<uint8_t>((peer->end + 1) % kRelyRingSize);
    return true;
}

int32_t Rely_ParsePacket(int32_t socket, const uint8_t* bytes, int32_t count, const char* address, int32_t port) {
    if (count < 8) return -1;
    if (Rely_Crc(bytes, count) != Net_ReadLE32(bytes)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return -1;
    }
    switch (bytes[4]) {
    case kRelyUnreliable:
        return 8;
    case kRelyReliable:
        if (count < kRelyHeaderSize) return -1;
        return Rely_IsNewPacket(socket, address, port, Net_ReadLE32(bytes + 8)) ? kRelyHeaderSize : -1;
    case kRelyAcks:
        if (count < kRelyHeaderSize) return -1;
        for (int32_t at = kRelyHeaderSize; at + 4 <= count; at += 4) Rely_Acknowledge(Net_ReadLE32(bytes + at));
        return -1;
    default:
        DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return -1;
    }
}

int Rely_SendReliable(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t size) {
    const int r = SendNumbered(socket, address, port, kRelyReliable, bytes, size, true);
    if (r > kRelyHeaderSize) return r - kRelyHeaderSize;
    if (r >= 0) return -4;
    return r;
}

bool Rely_Acknowledge(uint32_t number) {
    auto& resends = State().resends;
    for (auto it = resends.begin(); it != resends.end(); ++it) {
        if (it->number == number) {
            resends.erase(it);
            return true;
        }
    }
    return false;
}

void Rely_Update() {
    RelyState& state = State();
    const int64_t now = Network_Now();
    for (RelyPeer& peer : state.peers) {
        if (now - peer.lastAck <= kRelyAckIntervalUs || (peer.start == peer.end && peer.again.empty())) continue;
        std::vector<uint8_t> list;
        const auto add = [&list](uint32_t number) {
            uint8_t word[4];
            Net_WriteLE32(word, number);
            list.insert(list.end(), word, word + 4);
        };
        for (uint8_t i = peer.start; i != peer.end; i = static_cast<uint8_t>((i + 1) % kRelyRingSize)) add(peer.ring[i]);
        for (uint32_t number : peer.again) add(number);
        peer.again.clear();
        SendNumbered(peer.socket, peer.address.c_str(), peer.port, kRelyAcks, list.data(),
                     static_cast<int32_t>(list.size()), false);
        peer.start = peer.end;
        peer.lastAck = now;
    }
    while (!state.resends.empty() && now - state.resends.front().sent > kRelyResendIntervalUs) {
        RelyResend entry = std::move(state.resends.front());
        state.resends.pop_front();
        const int r = SendRaw(entry.socket, entry.address.c_str(), entry.port, entry.packet.data(),
                              static_cast<int32_t>(entry.packet.size()));
        if (r >= 0) {
            entry.sent = now;
            state.resends.push_back(std::move(entry));
            break;
        }
    }
}

void Rely_ForgetSocket(int32_t socket) {
    State().resends.remove_if([socket](const RelyResend& entry) { return entry.socket == socket; });
}

void Rely_Reset() {
    RelyState& state = State();
    state.peers.clear();
    state.resends.clear();
    state.sequence = 1;
}

int32_t Rely_PeerCount() { return static_cast<int32_t>(State().peers.size()); }
int32_t Rely_QueuedCount() { return static_cast<int32_t>(State().resends.size()); }
uint32_t Rely_NextSequence() { return State().sequence; }
void Rely_SetSender(RelySender sender) { State().sender = sender; }
