#include "engine/net/reliable_udp.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/debug_console.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/packet_framing.h"
#include "engine/net/socket_table.h"

namespace {

struct PeerKey {
    int32_t socket = -1;
    int32_t port = 0;
    std::string address;
    bool operator==(const PeerKey&) const = default;
};

size_t HashOf(const PeerKey& key) {
    size_t h = std::hash<std::string>()(key.address);
    h ^= (static_cast<size_t>(static_cast<uint32_t>(key.socket)) << 20) + static_cast<uint32_t>(key.port) +
         0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

struct PeerKeyHash {
    size_t operator()(const PeerKey& key) const { return HashOf(key); }
};

struct RelyPeer {
    PeerKey key;
    // Receiving: the last kRelyRing numbers that came, the oldest overwritten first; `received` of them
    // are filled, and the next goes at `next`.
    uint32_t ring[kRelyRing] = {};
    int32_t received = 0;
    int32_t next = 0;
    // When a numbered packet last came from the peer.
    int64_t lastHeard = 0;
    // Numbers to acknowledge (new ones, and duplicates whose acknowledgement may have been lost).
    std::vector<uint32_t> toAck;
    int64_t lastAck = 0;
    bool awaitingAck = false;
    std::list<RelyPeer*>::iterator inAckQueue;
    // Sending: the number the next packet to this peer takes, and the number of our acknowledgement
    // packet queued for resending to it, when there is one.
    uint32_t nextNumber = 0;
    bool hasAckEntry = false;
    uint32_t ackEntry = 0;
};

struct ResendKey {
    PeerKey peer;
    uint32_t number = 0;
    bool operator==(const ResendKey&) const = default;
};

struct ResendKeyHash {
    size_t operator()(const ResendKey& key) const { return HashOf(key.peer) * 31 + key.number; }
};

struct RelyResend {
    ResendKey key;
    std::vector<uint8_t> packet;
    int64_t sent = 0;
    bool acknowledgements = false;
    int32_t resends = 0;
};

struct RelyState {
    // Most recently used first.
    std::list<RelyPeer> peers;
    std::unordered_map<PeerKey, std::list<RelyPeer>::iterator, PeerKeyHash> peerIndex;
    // Peers with numbers to acknowledge, in the order they got them.
    std::list<RelyPeer*> ackQueue;
    // Payloads and acknowledgement packets queued for resending, each in sending order (a resent packet
    // goes to the end), so the oldest of each is due first.
    std::list<RelyResend> resends;
    std::list<RelyResend> ackResends;
    std::unordered_map<ResendKey, std::list<RelyResend>::iterator, ResendKeyHash> resendIndex;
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

int SendRaw(const PeerKey& peer, const uint8_t* bytes, int32_t count) {
    RelySender send = State().sender ? State().sender : SendThroughSlot;
    return send(peer.socket, peer.address.c_str(), peer.port, bytes, count);
}

void LeaveAckQueue(RelyPeer& peer) {
    if (!peer.awaitingAck) return;
    State().ackQueue.erase(peer.inAckQueue);
    peer.awaitingAck = false;
}

void Forget(std::list<RelyResend>::iterator entry) {
    RelyState& state = State();
    state.resendIndex.erase(entry->key);
    if (!entry->acknowledgements) {
        state.resends.erase(entry);
        return;
    }
    if (auto peer = state.peerIndex.find(entry->key.peer); peer != state.peerIndex.end())
        peer->second->hasAckEntry = false;
    state.ackResends.erase(entry);
}

void DropAckEntry(RelyPeer& peer) {
    if (!peer.hasAckEntry) return;
    RelyState& state = State();
    if (auto found = state.resendIndex.find(ResendKey{peer.key, peer.ackEntry});
        found != state.resendIndex.end()) {
        Forget(found->second);
    }
    peer.hasAckEntry = false;
}

void DropPeer(std::list<RelyPeer>::iterator it) {
    RelyState& state = State();
    LeaveAckQueue(*it);
    DropAckEntry(*it);
    state.peerIndex.erase(it->key);
    state.peers.erase(it);
}

// The peer's record, made when there is none (dropping the least recently used past the bound), and
// marked as the most recently used.
RelyPeer& PeerOf(const PeerKey& key) {
    RelyState& state = State();
    if (auto found = state.peerIndex.find(key); found != state.peerIndex.end()) {
        state.peers.splice(state.peers.begin(), state.peers, found->second);
        return *found->second;
    }
    if (static_cast<int32_t>(state.peers.size()) >= kRelyMaxPeers) DropPeer(std::prev(state.peers.end()));
    state.peers.emplace_front();
    RelyPeer& peer = state.peers.front();
    peer.key = key;
    peer.lastAck = Network_Now();
    peer.lastHeard = peer.lastAck;
    Net_RandomBytes(&peer.nextNumber, sizeof peer.nextNumber);
    state.peerIndex.emplace(key, state.peers.begin());
    return peer;
}

PeerKey KeyOf(int32_t socket, const char* address, int32_t port) { return {socket, port, address ? address : ""}; }

// True when the number is not among the last kRelyRing that came from the peer; a new number is
// remembered in place of the oldest.
bool TakeNumber(RelyPeer& peer, uint32_t number) {
    if (std::find(peer.ring, peer.ring + peer.received, number) != peer.ring + peer.received) return false;
    peer.ring[peer.next] = number;
    peer.next = (peer.next + 1) % kRelyRing;
    if (peer.received < kRelyRing) ++peer.received;
    return true;
}

// A numbered packet of the type with the body after its header, CRC written, sent to the peer and
// queued for resending. Returns the send result.
int SendNumbered(RelyPeer& peer, uint8_t type, const uint8_t* body, int32_t count) {
    RelyState& state = State();
    const uint32_t number = peer.nextNumber++;
    std::vector<uint8_t> packet(static_cast<size_t>(count) + kRelyHeaderSize, 0);
    packet[4] = type;
    Net_WriteLE32(packet.data() + 8, number);
    if (count > 0) std::memcpy(packet.data() + kRelyHeaderSize, body, static_cast<size_t>(count));
    Net_WriteLE32(packet.data(), Rely_Crc(packet.data(), static_cast<int32_t>(packet.size())));
    const int r = SendRaw(peer.key, packet.data(), static_cast<int32_t>(packet.size()));
    ResendKey key{peer.key, number};
    if (auto old = state.resendIndex.find(key); old != state.resendIndex.end()) Forget(old->second);
    const bool acknowledgements = type == kRelyAcks;
    // Only the newest acknowledgement packet waits for resending.
    if (acknowledgements) DropAckEntry(peer);
    std::list<RelyResend>& queue = acknowledgements ? state.ackResends : state.resends;
    queue.push_back({key, std::move(packet), Network_Now(), acknowledgements, 0});
    state.resendIndex.emplace(std::move(key), std::prev(queue.end()));
    if (acknowledgements) {
        peer.hasAckEntry = true;
        peer.ackEntry = number;
    }
    return r;
}

// Resends every entry of the queue that is due, oldest first; an entry whose resend fails, and an
// acknowledgement packet resent kRelyAckResends times, are dropped.
void ResendDue(std::list<RelyResend>& queue, int64_t now) {
    while (!queue.empty() && now - queue.front().sent > kRelyResendIntervalUs) {
        const auto entry = queue.begin();
        if (entry->acknowledgements && entry->resends >= kRelyAckResends) {
            Forget(entry);
            continue;
        }
        const int r =
            SendRaw(entry->key.peer, entry->packet.data(), static_cast<int32_t>(entry->packet.size()));
        if (r < 0) {
            Forget(entry);
            continue;
        }
        entry->sent = now;
        ++entry->resends;
        queue.splice(queue.end(), queue, entry);
    }
}

// Sends the peer's acknowledgements in packets of up to kRelyAckBatch numbers, at most `budget`
// packets; the number of packets sent.
int32_t SendAcks(RelyPeer& peer, int32_t budget, int64_t now) {
    int32_t packets = 0;
    size_t done = 0;
    std::vector<uint8_t> list;
    while (done < peer.toAck.size() && packets < budget) {
        const size_t n = std::min(peer.toAck.size() - done, static_cast<size_t>(kRelyAckBatch));
        list.resize(n * 4);
        for (size_t i = 0; i < n; ++i) Net_WriteLE32(list.data() + i * 4, peer.toAck[done + i]);
        SendNumbered(peer, kRelyAcks, list.data(), static_cast<int32_t>(list.size()));
        done += n;
        ++packets;
    }
    peer.toAck.erase(peer.toAck.begin(), peer.toAck.begin() + static_cast<std::ptrdiff_t>(done));
    peer.lastAck = now;
    return packets;
}

} // namespace

uint32_t Rely_Crc(const uint8_t* packet, int32_t count) {
    return count > 4 ? Crc32_Compute(packet + 4, count - 4) : Crc32_Compute(nullptr, 0);
}

bool Rely_IsNewPacket(int32_t socket, const char* address, int32_t port, uint32_t number) {
    RelyState& state = State();
    RelyPeer& peer = PeerOf(KeyOf(socket, address, port));
    // After a long silence the peer may be a new process on the old port, numbering from its start
    // again: the numbers heard before are no guide to what is a duplicate.
    const int64_t now = Network_Now();
    if (now - peer.lastHeard > kRelyRingSilenceUs) {
        peer.received = 0;
        peer.next = 0;
    }
    peer.lastHeard = now;
    const bool fresh = TakeNumber(peer, number);
    if (!fresh) {
        DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(number), address, port);
    }
    // A duplicate is acknowledged again: the acknowledgement that went before may have been lost.
    peer.toAck.push_back(number);
    if (!peer.awaitingAck) {
        state.ackQueue.push_back(&peer);
        peer.inAckQueue = std::prev(state.ackQueue.end());
        peer.awaitingAck = true;
    }
    return fresh;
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
        // The list is numbered like a payload: it is recorded for acknowledgement, and read once.
        if (Rely_IsNewPacket(socket, address, port, Net_ReadLE32(bytes + 8))) {
            for (int32_t at = kRelyHeaderSize; at + 4 <= count; at += 4) {
                Rely_Acknowledge(socket, address, port, Net_ReadLE32(bytes + at));
            }
        }
        return -1;
    default:
        DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return -1;
    }
}

int Rely_SendReliable(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t size) {
    // The peer is known by its dotted address, as its packets come back from it.
    char dotted[16];
    const char* host = Socket_ResolveToText(address, dotted) ? dotted : address;
    const int r = SendNumbered(PeerOf(KeyOf(socket, host, port)), kRelyReliable, bytes, size);
    if (r > kRelyHeaderSize) return r - kRelyHeaderSize;
    if (r >= 0) return -4;
    return r;
}

bool Rely_Acknowledge(int32_t socket, const char* address, int32_t port, uint32_t number) {
    RelyState& state = State();
    const auto found = state.resendIndex.find(ResendKey{KeyOf(socket, address, port), number});
    if (found == state.resendIndex.end()) return false;
    Forget(found->second);
    return true;
}

void Rely_Update() {
    RelyState& state = State();
    const int64_t now = Network_Now();
    int32_t budget = kRelyAckPacketsPerUpdate;
    for (auto it = state.ackQueue.begin(); it != state.ackQueue.end() && budget > 0;) {
        RelyPeer& peer = **it;
        const bool due = now - peer.lastAck > kRelyAckIntervalUs || peer.toAck.size() >= static_cast<size_t>(kRelyAckBatch);
        if (!due) {
            ++it;
            continue;
        }
        budget -= SendAcks(peer, budget, now);
        if (!peer.toAck.empty()) {
            ++it;
            continue;
        }
        it = state.ackQueue.erase(it);
        peer.awaitingAck = false;
    }
    ResendDue(state.resends, now);
    ResendDue(state.ackResends, now);
}

void Rely_ForgetSocket(int32_t socket) {
    RelyState& state = State();
    for (std::list<RelyResend>* queue : {&state.resends, &state.ackResends}) {
        for (auto it = queue->begin(); it != queue->end();) {
            const auto next = std::next(it);
            if (it->key.peer.socket == socket) Forget(it);
            it = next;
        }
    }
    for (auto it = state.peers.begin(); it != state.peers.end();) {
        const auto next = std::next(it);
        if (it->key.socket == socket) DropPeer(it);
        it = next;
    }
}

void Rely_Reset() {
    RelyState& state = State();
    state.ackQueue.clear();
    state.peerIndex.clear();
    state.peers.clear();
    state.resendIndex.clear();
    state.resends.clear();
    state.ackResends.clear();
}

int32_t Rely_PeerCount() { return static_cast<int32_t>(State().peers.size()); }
int32_t Rely_QueuedCount() {
    return static_cast<int32_t>(State().resends.size() + State().ackResends.size());
}
uint32_t Rely_NextSequence(int32_t socket, const char* address, int32_t port) {
    return PeerOf(KeyOf(socket, address, port)).nextNumber;
}
void Rely_SetSender(RelySender sender) { State().sender = sender; }
