// plServer: a listening (stream kinds) or receiving (datagram kinds) server socket with its registered
// clients. Each service pass polls the main socket and the clients without waiting, accepts new clients
// (turning away those past the maximum with "TW:BYE"), greets them or awaits their WebSocket upgrade,
// reads their packets, and frees those that went away.
//
// Limits against peers that hold a server's resources: a client must finish its handshake or upgrade
// within kServerHandshakeTimeoutMs of its accept, else it is dropped (no event: it never connected) by
// the first pass after that time, once the pass has read what the client sent. The bytes all clients
// hold (incomplete packets and frames, messages being joined, requests being gathered, packets left
// for the next pass, receive buffers) are weighed against the server's held-bytes limit: while they
// are at or above it, the receive buffers large reads grew are given back (but the lead's), and a
// connected client that holds part of a packet is not read (its peer's system holds the rest back)
// unless it is the lead, the one that holds the most, which goes on until its packet is whole and the
// bytes it held go; every other client is read at most kClientReceiveSize bytes a pass. A lead that
// sends nothing for kServerLeadStallUs while others wait is disconnected. A client whose peer takes
// too little of the bytes waiting for it (net_socket.h) is disconnected, and a new client is turned
// away while fewer than kServerDescriptorReserve descriptors are free.
//
// Main thread, with the socket table's lock held.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>
#include <vector>

class plSocket;

// The most clients a server takes.
inline constexpr int32_t kServerMaxClients = 1014;
// Registered sockets of a server, its main socket included.
inline constexpr int32_t kClientSetCapacity = 1024;
// A client must be connected (its handshake or upgrade done) this long after its accept.
inline constexpr int32_t kServerHandshakeTimeoutMs = 10000;
// The bytes all clients of a server may hold before the server reads only its lead.
inline constexpr int64_t kServerHeldBytesLimit = 128ll << 20;
// The lead may send nothing for this long (60 s) while the others wait.
inline constexpr int64_t kServerLeadStallUs = 60ll * 1000000;
// New clients are turned away while fewer descriptors than this are free (for the game's files,
// sockets and pipes).
inline constexpr int64_t kServerDescriptorReserve = 64;

// The registered sockets: 1024 slots, null when free.
class ClientSet {
public:
    ClientSet() : m_slots(kClientSetCapacity, nullptr) {}
    // Into the first free slot; false when none is free or the socket is there already.
    bool Add(plSocket* socket);
    // Clears the socket's slot; false when it is in none.
    bool Remove(const plSocket* socket);
    bool Contains(const plSocket* socket) const;
    // The slots up to the last one in use (the free slots after it are left out).
    std::span<plSocket* const> Slots() const { return {m_slots.data(), m_end}; }

private:
    std::vector<plSocket*> m_slots;
    size_t m_end = 0;
};

class plServer {
public:
    explicit plServer(bool raw);
    ~plServer();
    plServer(const plServer&) = delete;
    plServer& operator=(const plServer&) = delete;

    // The address Start binds to (network byte order; the any-address unless set).
    void SetBindAddress(uint32_t addressNetworkOrder) { m_bindAddress = addressNetworkOrder; }
    // Opens, binds and, for stream kinds, listens: 0 or a negative value.
    int Start(int32_t kind, int32_t port, int32_t maximumClients, bool debuggerLink);
    // The server's id and its main socket's.
    void SetId(int32_t id);
    // One service pass; nothing without a main socket.
    void Process();
    // Takes the socket out of the client set; the count drops when it was there.
    bool RemoveClient(plSocket* socket);
    // One packet from a client, by the client's state.
    void ProcessClientData(plSocket* socket, const uint8_t* bytes, int32_t count);
    // Answers a client's upgrade request, or frees the client.
    void UpgradeToWebSocket(plSocket* socket, const uint8_t* bytes, int32_t count);
    // Frees a client whose upgrade request cannot be accepted, logging the reason.
    void RefuseUpgrade(plSocket* socket, const char* reason);

    // The held-bytes limit (kServerHeldBytesLimit unless set; tests set less) and the bytes held now.
    void SetHeldBytesLimit(int64_t bytes) { m_heldLimit = bytes; }
    int64_t HeldBytes() const { return m_held; }

    plSocket* MainSocket() const { return m_main; }
    int32_t ClientCount() const { return m_clientCount; }
    int32_t Id() const { return m_id; }
    int32_t Kind() const { return m_kind; }
    bool Raw() const { return m_raw; }
    int32_t DatagramCapacity() const { return static_cast<int32_t>(m_datagram.size()); }
    const ClientSet& Clients() const { return m_clients; }

private:
    void ProcessStream();
    void ProcessDatagrams();
    // Before the reads: flushes every client's send queue and disconnects those whose connection a
    // send or flush closed (they took nothing for the stall time).
    void FlushClients();
    // Polls the clients and the main socket, accepts and reads.
    void ReadClients();
    // After the reads: drops the clients still not connected past the handshake time-out.
    void DropLateClients();
    // Counts a client's held bytes after its read.
    void CountHeld(plSocket* client);
    // Over the held-bytes limit: gives back grown receive buffers, picks the lead for this pass, and
    // disconnects one that has sent nothing for the stall time. Null when the server is not over the
    // limit (any more) or no client holds part of a packet.
    plSocket* PickLead();
    void AcceptClient();
    void Refuse(plSocket* client);
    // The client went away (its stream pass saw the end).
    void Disconnect(plSocket* client);
    // Drops a client that failed its greeting, answer or upgrade, without an event.
    void DropClient(plSocket* client);

    plSocket* m_main = nullptr;
    ClientSet m_clients;
    std::vector<plSocket*> m_working;
    std::vector<pollfd> m_polls;
    std::vector<uint8_t> m_datagram;
    int32_t m_id = -1;
    bool m_raw = false;
    uint32_t m_bindAddress = 0;
    int32_t m_kind = 0;
    int32_t m_maxClients = kServerMaxClients;
    int32_t m_clientCount = 0;
    int64_t m_held = 0;
    int64_t m_heldLimit = kServerHeldBytesLimit;
    // The lead, the bytes it had read when it was last seen sending, and when that was.
    plSocket* m_lead = nullptr;
    int64_t m_leadRead = 0;
    int64_t m_leadSince = 0;
};
