/*
 * Runs one server socket and its registered clients in passes that never wait for the network. A
 * pass on a stream kind flushes queued sends, polls, accepts, reads, then drops clients whose
 * handshake is late; a datagram pass only reads. Bytes read go through the client's ReceiveStream,
 * which calls back into ProcessClientData or UpgradeToWebSocket here, and those may free the
 * client. So after a call that handles client bytes, the set is asked whether the socket is still
 * registered before it is touched again. RemoveClient keeps the client count, the held-bytes sum
 * and the lead in step with the set.
 */
#include "engine/net/net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/net/debugger_clients.h"
#include "engine/net/net_socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/descriptor_limit.h"

// A socket sits in at most one slot, so one Remove is enough to forget it. Freed slots are reused
// before m_end grows, and sockets never move between slots, which lets callers walk by index while
// clients go.
bool ClientSet::Add(plSocket* socket) {
    if (Contains(socket)) return false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]) {
            m_slots[i] = socket;
            if (i >= m_end) m_end = i + 1;
            return true;
        }
    }
    return false;
}

bool ClientSet::Remove(const plSocket* socket) {
    for (size_t i = 0; i < m_end; ++i) {
        if (m_slots[i] == socket) {
            // The end moves back over trailing holes: with sockets in slots 0 and 2, removing the
            // one in 2 takes m_end from 3 to 1, while removing the one in 0 leaves it at 3.
            m_slots[i] = nullptr;
            while (m_end > 0 && !m_slots[m_end - 1]) --m_end;
            return true;
        }
    }
    return false;
}

// Compares pointers without following them, so it can be asked about a socket that has just been
// freed. Null is never contained.
bool ClientSet::Contains(const plSocket* socket) const {
    return socket && std::find(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(m_end), socket) !=
                         m_slots.begin() + static_cast<std::ptrdiff_t>(m_end);
}

// A UDP payload over IPv4 is at most 65507 bytes, so the starting buffer takes a whole one.
plServer::plServer(bool raw) : m_datagram(65536), m_raw(raw) {}

plServer::~plServer() {
    // A debugger-link client has no table slot: the server alone owns it.
    for (plSocket* client : m_clients.Slots()) {
        // The main socket is in the set too, so it is skipped here and deleted once, below.
        if (client && client != m_main && client->debuggerLink) delete client;
    }
    delete m_main;
}

int plServer::Start(int32_t kind, int32_t port, int32_t maximumClients, bool debuggerLink) {
    m_maxClients = maximumClients;
    m_kind = kind;
    if (kind < 0 || kind > 6 || kind == kSocketBluetooth) return -1;
    // The old main socket goes first, which closes its handle before the new one binds, perhaps to
    // the same port. If a later step fails, m_main stays null and Process does nothing.
    delete m_main;
    m_main = nullptr;
    auto* socket = new plSocket(kind);
    // Must come before Open, which picks the linger option from this flag.
    socket->debuggerLink = debuggerLink;
    socket->Open();
    if (socket->handle == -1) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    int r = socket->Bind(m_bindAddress, port);
    if (r != 0) {
        DebugConsole->Output("cannot bind port ");
        delete socket;
        // Errors leave as negative values: a positive result from Bind is turned into -1.
        return r < 0 ? r : -1;
    }
    if (Socket_IsStreamKind(kind)) {
        r = socket->Listen(5);
        if (r != 0) {
            DebugConsole->Output("cannot listen on selected port");
            delete socket;
            return r < 0 ? r : -1;
        }
    }
    m_main = socket;
    // Port 0 asks the system for a free port: the main socket keeps the one it got.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    socket->port = port;
    if (port == 0 && getsockname(socket->handle, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        socket->port = ntohs(bound.sin_port);
    }
    m_clients = ClientSet();
    // The set is fresh, so the main socket takes slot 0 and comes first in the poll order: a pass
    // accepts before it reads any client.
    m_clients.Add(socket);
    return 0;
}

// Call it after Start: a main socket made later does not pick up the id kept here.
void plServer::SetId(int32_t id) {
    m_id = id;
    if (m_main) m_main->id = id;
}

// Does the bookkeeping only; closing and freeing stay with the caller, who must call this before
// the socket is freed. False means it was not registered and nothing was changed.
bool plServer::RemoveClient(plSocket* socket) {
    if (!m_clients.Remove(socket)) return false;
    --m_clientCount;
    // Takes back exactly what CountHeld last added for this socket, so m_held stays the sum over
    // registered clients.
    m_held -= socket->heldCounted;
    socket->heldCounted = 0;
    // A lead that is gone must not be compared with a later client, which could get the same
    // address.
    if (socket == m_lead) m_lead = nullptr;
    return true;
}

void plServer::Process() {
    if (!m_main) return;
    // Held for the whole pass, since accepting and freeing clients change the socket table.
    SocketMutexLock lock;
    if (Socket_IsStreamKind(m_kind)) ProcessStream();
    else ProcessDatagrams();
}

namespace {
// Polls the registered sockets with no wait; the working copy of the slots and their poll records.
int PollSet(const ClientSet& set, std::vector<plSocket*>& working, std::vector<pollfd>& polls) {
    working.clear();
    polls.clear();
    for (plSocket* socket : set.Slots()) {
        // A socket closed by a failed send keeps its slot until FlushClients disconnects it, but
        // has nothing to poll.
        if (!socket || socket->handle == -1) continue;
        // Both vectors grow together, so polls[i] belongs to working[i] even where the set has
        // holes.
        working.push_back(socket);
        polls.push_back({socket->handle, POLLIN, 0});
    }
    if (polls.empty()) return 0;
    const int ready = ::poll(polls.data(), polls.size(), 0);
    if (ready < 0) Socket_LogLastError();
    return ready;
}
} // namespace

void plServer::FlushClients() {
    // Slots() is asked again on each round because Disconnect can shorten it; the index stays
    // right since sockets do not move.
    for (size_t i = 0; i < m_clients.Slots().size(); ++i) {
        plSocket* client = m_clients.Slots()[i];
        if (!client || client == m_main) continue;
        client->FlushOutgoing();
        // A send that gives up on its peer only closes the handle and sets sendClosed. The client
        // itself is freed here, outside the send.
        if (client->sendClosed) Disconnect(client);
    }
}

void plServer::DropLateClients() {
    const int64_t now = Network_Now();
    // Times are in microseconds: 10000 ms becomes 10000000, and a client is dropped only once it
    // is past that, not at it.
    const int64_t limit = static_cast<int64_t>(kServerHandshakeTimeoutMs) * 1000;
    for (size_t i = 0; i < m_clients.Slots().size(); ++i) {
        plSocket* client = m_clients.Slots()[i];
        if (!client || client == m_main) continue;
        if ((client->state == kSocketGreeted || client->state == kSocketAwaitUpgrade) && now - client->acceptTime > limit) {
            DebugConsole->Output("Client(%d): handshake not finished within %d ms: dropped.\n", client->id,
                                 kServerHandshakeTimeoutMs);
            DropClient(client);
        }
    }
}

// Adds the change since the last count: a client counted at 100 bytes that now holds 250 adds 150,
// and one that shrank takes some away.
void plServer::CountHeld(plSocket* client) {
    const int64_t held = client->HeldBytes();
    m_held += held - client->heldCounted;
    client->heldCounted = held;
}

plSocket* plServer::PickLead() {
    // Over the limit, the receive buffers large reads grew go back first (but the lead's, which goes on
    // reading).
    if (m_held >= m_heldLimit) {
        for (plSocket* client : m_clients.Slots()) {
            if (!client || client == m_main || client == m_lead) continue;
            // Counting again at once lets the loop below see whether the buffers given back
            // already brought the server under its limit.
            if (client->ReleaseReceiveBuffer()) CountHeld(client);
        }
    }
    for (;;) {
        if (m_held < m_heldLimit) {
            // Forgetting the lead also ends its timing, so the next time over the limit starts a
            // new stall period.
            m_lead = nullptr;
            return nullptr;
        }
        plSocket* lead = nullptr;
        for (plSocket* client : m_clients.Slots()) {
            if (!client || client == m_main || client->state != kSocketConnected) continue;
            if (client->KeptBytes() == 0) continue;
            // If two clients keep 90 and 45 MiB, the first leads. On a tie the lower slot stays,
            // as only a larger amount replaces it.
            if (!lead || client->KeptBytes() > lead->KeptBytes()) lead = client;
        }
        const int64_t now = Network_Now();
        // A new lead, or one that has read more since the last look, starts a fresh stall period.
        // Only the same lead with the same readTotal reaches the test below.
        if (!lead || lead != m_lead || lead->readTotal != m_leadRead) {
            m_lead = lead;
            m_leadRead = lead ? lead->readTotal : 0;
            m_leadSince = now;
            return lead;
        }
        if (now - m_leadSince <= kServerLeadStallUs) return lead;
        DebugConsole->Output(
            "Client(%d): sent nothing for %lld s of a packet while the server's clients hold %lld bytes: "
            "disconnected.\n",
            lead->id, static_cast<long long>(kServerLeadStallUs / 1000000), static_cast<long long>(m_held));
        // Its bytes leave m_held, so the loop tests the limit again and may pick another lead.
        // Each round that gets here removes a client, so the loop ends.
        Disconnect(lead);
    }
}

void plServer::ProcessStream() {
    // Flushing first frees the clients whose connection was closed by a send, so they are not
    // polled or read in this pass.
    FlushClients();
    ReadClients();
    // After the reads: a client whose last step came just before a late pass is connected by it.
    DropLateClients();
}

void plServer::ReadClients() {
    // Chosen before the poll, because it may disconnect a client that the working copy would
    // otherwise still point to.
    plSocket* lead = PickLead();
    // Only a failure ends the pass. With zero sockets ready, clients with a backlog still have
    // packets to hand out.
    if (PollSet(m_clients, m_working, m_polls) < 0) return;
    for (size_t i = 0; i < m_working.size(); ++i) {
        plSocket* socket = m_working[i];
        const bool readable = (m_polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        // A client with packets left from the last pass goes on with them even when nothing came.
        if (!readable && (socket == m_main || !socket->HasBacklog())) continue;
        // An earlier client of this pass may have been freed with its slot: only registered sockets count.
        if (!m_clients.Contains(socket)) continue;
        if (socket == m_main) {
            AcceptClient();
            continue;
        }
        // With a limit of 0 the client hands out its kept packets and reads nothing new.
        int32_t readLimit = readable ? kStreamReadPerPass : 0;
        // The sum is tested for each socket, as the reads earlier in this pass have changed it.
        if (m_held >= m_heldLimit && socket != lead) {
            // Over the limit: a connected client that holds part of a packet waits; the others are read a
            // little, enough for small packets and handshakes.
            const bool waits = socket->state == kSocketConnected && socket->KeptBytes() > 0;
            readLimit = waits ? 0 : std::min(readLimit, kClientReceiveSize);
        }
        switch (socket->ReceiveStream(this, readLimit)) {
        case StreamRead::kGone:
            // The client was freed while its bytes were handled, so not even its counters may be
            // touched.
            break;
        case StreamRead::kEnded:
        case StreamRead::kRefused:
            if (m_clients.Contains(socket)) Disconnect(socket);
            break;
        default:
            CountHeld(socket);
            // The lead's stall is timed from its last bytes.
            if (socket == m_lead && socket->readTotal != m_leadRead) {
                m_leadRead = socket->readTotal;
                m_leadSince = Network_Now();
            }
            break;
        }
    }
}

// For a client that is in neither the set nor the table: it is simply deleted, and no count
// changes.
void plServer::Refuse(plSocket* client) {
    client->ReadPeerAddress();
    DebugConsole->Output("Client Refused: %s\n", client->address);
    if (client->Send(reinterpret_cast<const uint8_t*>(kRefusalText), kRefusalSize) != kRefusalSize) {
        DebugConsole->Output("send error");
    }
    delete client;
}

void plServer::AcceptClient() {
    const int handle = m_main->Accept();
    // A failed accept makes no client.
    if (handle == -1) return;
    auto* client = new plSocket(handle, m_kind, true);
    // The owner also marks the server's side of a connection: SendWebSocketFrame masks frames only
    // for sockets without one.
    client->owner = this;
    // The clients of a server that wants the handshake send framed packets.
    client->packets.SetFramed(!m_raw);
    client->acceptTime = Network_Now();
    if (m_clientCount >= m_maxClients) {
        Refuse(client);
        return;
    }
    // The game's own files and sockets keep a reserve of descriptors.
    if (Descriptors_Free() < kServerDescriptorReserve) {
        DebugConsole->Output("Fewer than %lld descriptors are free: ",
                             static_cast<long long>(kServerDescriptorReserve));
        Refuse(client);
        return;
    }
    // Stays -1 for a debugger-link client, which then gets no id from the table.
    int32_t slot = -1;
    if (m_main->debuggerLink) {
        client->debuggerLink = true;
    } else {
        slot = SocketTable_AllocSlot();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        SocketSlot* entry = SocketTable_Slot(slot);
        entry->serverClient = true;
        entry->socket = client;
        entry->server = nullptr;
    }
    // From here on the client is registered, so a failure must go through DropClient and not
    // Refuse.
    ++m_clientCount;
    m_clients.Add(client);
    CountHeld(client);
    client->ReadPeerAddress();
    DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->address);
    // The port is the one the server listens on; the remote one is in peerPort.
    client->port = m_main->port;
    if (slot >= 0) client->id = slot;
    // A WebSocket client is greeted only after its upgrade, since the greeting must then travel
    // inside a frame.
    if (!m_raw && m_kind != kSocketWebSocket) {
        client->state = kSocketGreeted;
        const int sent = client->Send(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), kHandshakeGreetingSize);
        if (sent != kHandshakeGreetingSize) {
            DebugConsole->Output("send error");
            DropClient(client);
            return;
        }
    }
    if (m_kind == kSocketWebSocket) {
        client->state = kSocketAwaitUpgrade;
    } else if (m_raw) {
        client->state = kSocketConnected;
        Network_PostConnectEvent(m_id, client->id, client->port, client->peerPort, client->address, true);
    }
}

void plServer::DropClient(plSocket* client) {
    RemoveClient(client);
    // FreeSocket releases both slot and socket when it returns a slot; otherwise the socket is
    // deleted here.
    if (client->id >= 0 && FreeSocket(client) >= 0) return;
    delete client;
}

void plServer::Disconnect(plSocket* client) {
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->address);
    // The values the event needs are copied now, because the client is freed before the event is
    // posted.
    const int32_t port = client->port;
    const int32_t peerPort = client->peerPort;
    char address[64];
    std::snprintf(address, sizeof address, "%s", client->address);
    const int32_t before = client->state;
    RemoveClient(client);
    client->sendClosed = false;
    client->Close();
    client->state = kSocketClosed;
    if (client->debuggerLink) {
        if (before >= kSocketConnected) DebugLink_OnDisconnected(client);
        delete client;
        return;
    }
    const int32_t slot = FreeSocket(client);
    if (slot < 0) {
        delete client;
        return;
    }
    // A client that never reached the connected state posted no connect event, so its end posts
    // none either.
    if (before >= kSocketConnected) Network_PostConnectEvent(m_id, slot, port, peerPort, address, false);
}

void plServer::ProcessDatagrams() {
    // Unlike the stream pass, zero ready sockets ends this one: no datagrams are kept between
    // passes.
    if (PollSet(m_clients, m_working, m_polls) < 1) return;
    for (size_t i = 0; i < m_working.size(); ++i) {
        if (!(m_polls[i].revents & POLLIN)) continue;
        plSocket* socket = m_working[i];
        // The cap keeps a steady flow of datagrams from holding the pass. The buffer grows before
        // each read because recvfrom cuts off what does not fit.
        for (int32_t taken = 0; taken < kDatagramsPerPass; ++taken) {
            // The size of the datagram at the head of the queue (0 for an empty one, or when none waits).
            while (socket->Available() > DatagramCapacity()) m_datagram.resize(m_datagram.size() + kDatagramGrowStep);
            char from[16];
            int32_t fromPort = 0;
            const int r = socket->RecvFrom(m_datagram.data(), DatagramCapacity(), from, &fromPort);
            if (r < 0) break;
            if (r == 0) continue; // an empty datagram: nothing to deliver
            std::snprintf(socket->address, sizeof socket->address, "%s", from);
            // The receiving socket carries the sender's address and port while its datagram is
            // handled, so they are set before delivery.
            socket->port = socket->peerPort = fromPort;
            ProcessClientData(socket, m_datagram.data(), r);
        }
    }
}

void plServer::ProcessClientData(plSocket* socket, const uint8_t* bytes, int32_t count) {
    if (Socket_IsDatagramKind(m_kind) || socket->state == kSocketConnected) {
        if (socket->debuggerLink) {
            DebugLink_OnPacket(socket, bytes, count);
            return;
        }
        socket->DeliverPacket(bytes, count);
        return;
    }
    if (socket->state == kSocketAwaitUpgrade) {
        UpgradeToWebSocket(socket, bytes, count);
        return;
    }
    if (socket->state != kSocketGreeted) return;
    if (!Handshake_IsAnswer(bytes, count)) {
        DebugConsole->Output("ERROR: login failed\n");
        DropClient(socket);
        return;
    }
    uint8_t confirmation[kHandshakeConfirmSize];
    Handshake_WriteConfirmation(confirmation);
    if (m_kind == kSocketWebSocket) socket->SendWebSocketFrame(confirmation, kHandshakeConfirmSize, false);
    else socket->Send(confirmation, kHandshakeConfirmSize);
    // Follows the confirmation, so the peer gets that before anything sent in answer to the
    // connect event.
    socket->state = kSocketConnected;
    if (socket->debuggerLink) DebugLink_OnConnected(socket);
    else Network_PostConnectEvent(m_id, socket->id, socket->port, socket->peerPort, socket->address, true);
}

void plServer::RefuseUpgrade(plSocket* socket, const char* reason) {
    DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", socket->id, reason);
    DropClient(socket);
}

void plServer::UpgradeToWebSocket(plSocket* socket, const uint8_t* bytes, int32_t count) {
    const WebSocketRequest request = WebSocket_ReadRequest(bytes, count);
    if (!request.ok) {
        DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", socket->id, request.reason);
        // Text that is not a GET request is logged for diagnosis, up to 4096 bytes: the bytes 0x41
        // 0x0A come out as " A 0a".
        if (count < 4 || std::memcmp(bytes, "GET", 3) != 0) {
            std::string dump = "Request data:";
            char piece[8];
            for (int32_t i = 0; i < count && i < 4096; ++i) {
                std::snprintf(piece, sizeof piece, bytes[i] >= 0x20 && bytes[i] <= 0x7F ? " %c" : " %02x", bytes[i]);
                dump += piece;
            }
            DebugConsole->Output("%s\n", dump.c_str());
        }
        DropClient(socket);
        return;
    }
    const std::string answer = WebSocket_AnswerText(request.key);
    socket->Send(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
    DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->id);
    // A raw server's client is connected by the upgrade alone. Otherwise it still owes the
    // handshake answer, and its time-out goes on from the accept.
    if (m_raw) {
        socket->state = kSocketConnected;
        Network_PostConnectEvent(m_id, socket->id, socket->port, socket->peerPort, socket->address, true);
    } else {
        socket->state = kSocketGreeted;
        socket->SendWebSocketFrame(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), kHandshakeGreetingSize, false);
    }
}
