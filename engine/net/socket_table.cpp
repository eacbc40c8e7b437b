/*
 * Owns the table of sockets and servers and runs their per-frame work. Network_Update walks the
 * slots: a server processes its own clients, other sockets are polled, flushed and read here, and
 * reliable UDP runs last. Both FreeSocket forms and the shutdown go through FreeSlot, which
 * unlinks sockets from servers before deleting them. The walks stop at g_end, so whatever marks a
 * slot used must raise it. The slot lookups take no lock themselves; a caller holds it for as long
 * as it uses the slot.
 */
#include "engine/net/socket_table.h"

#include "engine/base/debug_console.h"
#include "engine/base/mutex.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/reliable_udp.h"
#include "engine/platform/timing.h"
#include "engine/storage/buffer_table.h"

namespace {

// Constant initialization makes the lock ready before any dynamic initializer runs.
constinit Mutex g_socketMutex("SocketMutex");
SocketSlot g_slots[kSocketTableSize];
// One past the last used slot: the walks stop there.
int32_t g_end = 0;
int32_t g_connectTimeoutMs = kDefaultConnectTimeoutMs;
bool g_asyncConnect = false;
int64_t (*g_clock)() = nullptr;
NetworkEventPoster g_poster = nullptr;

// Frees the slot's contents; the caller holds the lock and has checked the index.
void FreeSlot(int32_t index) {
    // The flag is cleared before anything is destroyed, so a nested call for the same index
    // returns at the check below. At the end g_end drops past trailing unused slots: with 0, 1 and
    // 5 used it is 6, and freeing 5 makes it 2.
    SocketSlot& slot = g_slots[index];
    if (!slot.used) return;
    slot.used = false;
    slot.serverClient = false;
    if (plServer* server = slot.server) {
        for (int32_t i = 0; i < g_end; ++i) {
            SocketSlot& other = g_slots[i];
            // RemoveClient decides whose client this is: the clients it turns down keep their
            // slots. The server must still exist here, so it is deleted after the walk.
            if (other.serverClient && other.socket && server->RemoveClient(other.socket)) {
                other.serverClient = false;
                delete other.socket;
                other.socket = nullptr;
                other.used = false;
            }
        }
        delete server;
    }
    if (plSocket* socket = slot.socket) {
        for (int32_t i = 0; i < g_end; ++i) {
            SocketSlot& other = g_slots[i];
            // The servers are asked to drop the socket while it still exists; a pointer left in a
            // client list would dangle after the delete.
            if (other.used && other.server) other.server->RemoveClient(socket);
        }
        socket->Close();
        socket->state = kSocketClosed;
        delete socket;
    }
    // Reliable-UDP records are kept by slot index, so without this the next socket in the slot
    // would inherit the old peers and queued packets.
    Rely_ForgetSocket(index);
    slot.socket = nullptr;
    slot.server = nullptr;
    while (g_end > 0 && !g_slots[g_end - 1].used) --g_end;
}

} // namespace

SocketSlot* SocketTable_Slot(int32_t index) {
    return index >= 0 && index < kSocketTableSize ? &g_slots[index] : nullptr;
}

SocketSlot* SocketTable_Used(int32_t index) {
    SocketSlot* slot = SocketTable_Slot(index);
    return slot && slot->used ? slot : nullptr;
}

int32_t SocketTable_AllocSlot() {
    SocketMutexLock lock;
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (!g_slots[i].used) {
            // The lowest free index is reused, so an id held after its socket was freed can come
            // to name another socket. The reset removes what the last owner left.
            g_slots[i] = SocketSlot{};
            g_slots[i].used = true;
            if (i >= g_end) g_end = i + 1;
            return i;
        }
    }
    return -1;
}

void SocketTable_Clear() {
    SocketMutexLock lock;
    for (SocketSlot& slot : g_slots) slot = SocketSlot{};
    g_end = 0;
}

void FreeSocket(int32_t index) {
    if (index < 0 || index >= kSocketTableSize) {
        DebugConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketMutexLock lock;
    FreeSlot(index);
}

int32_t FreeSocket(plSocket* socket) {
    SocketMutexLock lock;
    for (int32_t i = 0; i < g_end; ++i) {
        if (g_slots[i].used && g_slots[i].socket == socket) {
            FreeSlot(i);
            return i;
        }
    }
    return -1;
}

void SocketMutex_Lock() { g_socketMutex.Lock(); }
void SocketMutex_Unlock() { g_socketMutex.Unlock(); }

int32_t Network_ConnectTimeoutMs() { return g_connectTimeoutMs; }
void Network_SetConnectTimeoutMs(int32_t milliseconds) { g_connectTimeoutMs = milliseconds; }
bool Network_AsyncConnect() { return g_asyncConnect; }
void Network_SetAsyncConnect(bool on) { g_asyncConnect = on; }

int64_t Network_Now() { return g_clock ? g_clock() : Timing_Time(); }
void Network_SetClock(int64_t (*clock)()) { g_clock = clock; }

void Network_Update() {
    SocketMutexLock lock;
    // A server's pass may take slots for new clients: the end is read afresh each time.
    for (int32_t i = 0; i < g_end; ++i) {
        SocketSlot& slot = g_slots[i];
        if (!slot.used) continue;
        if (slot.server) {
            slot.server->Process();
            continue;
        }
        plSocket* socket = slot.socket;
        if (!socket) continue;
        // The flags below are tested after PollConnect, so a change it makes to them counts in
        // this same pass.
        if (!slot.serverClient) socket->PollConnect();
        if (!socket->HasReceiveBuffer() || slot.serverClient || socket->connectPending || socket->handshakeActive) {
            continue;
        }
        if (socket->handle == -1) continue;
        if (Socket_IsDatagramKind(socket->kind)) {
            socket->ReceiveDatagrams();
            continue;
        }
        if (!Socket_IsStreamKind(socket->kind)) continue;
        // A peer that takes nothing for the stall time loses its connection here.
        if (!socket->FlushOutgoing() && socket->handle == -1) continue;
        // A peer that broke the protocol (a close frame, a refused frame or packet header) ends the
        // connection here. Neither that nor a peer that closed its end gives a socket-API socket an event:
        // the disconnect event is a server's, about its clients.
        if (socket->ReceiveStream(nullptr) == StreamRead::kRefused) socket->Close();
    }
    // Runs after the reads, so an acknowledgement received in this pass frees its packet before
    // the resends are looked at.
    Rely_Update();
}

void Network_ProcessServers() {
    SocketMutexLock lock;
    for (int32_t i = 0; i < g_end; ++i) {
        if (g_slots[i].used && g_slots[i].server) g_slots[i].server->Process();
    }
}

void Network_FreeAllSockets() {
    SocketMutexLock lock;
    // Freeing a server also empties its clients' slots, which may lie further on; FreeSlot returns
    // at once when the walk reaches them.
    for (int32_t i = 0; i < kSocketTableSize; ++i) FreeSlot(i);
    Rely_Reset();
}

void Network_SetEventPoster(NetworkEventPoster poster) { g_poster = poster; }

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected) {
    NetworkEvent event;
    event.type = connected ? kNetworkConnect : kNetworkDisconnect;
    event.id = serverId;
    event.socket = socketId;
    event.port = port;
    event.otherPort = peerPort;
    // The event borrows the text, so the pointer is good only as long as the caller's string; a
    // null one becomes empty.
    event.ip = ip ? ip : "";
    if (g_poster) g_poster(event);
}

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size) {
    SocketMutexLock lock;
    NetworkEvent event;
    event.type = kNetworkData;
    event.id = socketId;
    event.buffer = buffer;
    event.size = size;
    // A socket's slot gives its own address and port, a server's slot those of its main socket.
    // When the slot is already free, the event still goes out, with an empty ip and port 0.
    if (SocketSlot* slot = SocketTable_Used(socketId); slot && slot->socket) {
        event.ip = slot->socket->address;
        event.port = slot->socket->port;
    } else if (slot && slot->server && slot->server->MainSocket()) {
        event.ip = slot->server->MainSocket()->address;
        event.port = slot->server->MainSocket()->port;
    }
    // The buffer goes to the poster with the event; with no poster nobody else would free it.
    if (g_poster) g_poster(event);
    else Buffer_Free(buffer);
}

void Network_PostConnectResultEvent(int32_t socketId, bool succeeded) {
    SocketMutexLock lock;
    NetworkEvent event;
    event.type = kNetworkConnectResult;
    event.id = socketId;
    event.socket = socketId;
    event.succeeded = succeeded ? 1 : 0;
    if (SocketSlot* slot = SocketTable_Used(socketId); slot && slot->socket) {
        event.ip = slot->socket->address;
        event.port = slot->socket->port;
    }
    if (g_poster) g_poster(event);
}
