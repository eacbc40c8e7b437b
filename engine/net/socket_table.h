// The socket table: 1024 slots whose indices are the socket and server ids scripts hold; the
// process-wide network settings; the per-frame service; the network events; and freeing at shutdown.
//
// The table, and every socket and server in it, is guarded by the recursive lock "SocketMutex". The
// events are posted through the poster the built-in library installs (engine/library/network_builtins.cpp);
// without one nothing is posted (and a data event's buffer is freed at once).
#pragma once

#include <cstdint>

class plSocket;
class plServer;

inline constexpr int32_t kSocketTableSize = 1024;
// Start value of the connect time-out (milliseconds).
inline constexpr int32_t kDefaultConnectTimeoutMs = 50000;

struct SocketSlot {
    bool used = false;
    bool serverClient = false; // an accepted client, serviced by its server
    plSocket* socket = nullptr;
    plServer* server = nullptr;
};

// The slot of an index; null outside 0..1023.
SocketSlot* SocketTable_Slot(int32_t index);
// The slot of a valid id (in range and used); null otherwise.
SocketSlot* SocketTable_Used(int32_t index);
// The first free slot, marked used (no socket, no server), or -1 when all are used.
int32_t SocketTable_AllocSlot();
// Clears every slot's flags and pointers without destroying anything (start-up).
void SocketTable_Clear();
// Frees a slot with all it owns; a server first frees the slots of all its clients.
void FreeSocket(int32_t index);
// Finds the used slot that holds the socket and frees it; its index, or -1 when no slot holds it.
int32_t FreeSocket(plSocket* socket);

void SocketMutex_Lock();
void SocketMutex_Unlock();
class SocketMutexLock {
public:
    SocketMutexLock() { SocketMutex_Lock(); }
    ~SocketMutexLock() { SocketMutex_Unlock(); }
    SocketMutexLock(const SocketMutexLock&) = delete;
    SocketMutexLock& operator=(const SocketMutexLock&) = delete;
};

// Settings (network_set_config options 0 and 1).
int32_t Network_ConnectTimeoutMs();
void Network_SetConnectTimeoutMs(int32_t milliseconds);
bool Network_AsyncConnect();
void Network_SetAsyncConnect(bool on);

// The clock of connect and handshake time-outs and of reliable UDP, in microseconds: the process clock
// unless a test installs its own (null restores the process clock).
int64_t Network_Now();
void Network_SetClock(int64_t (*clock)());

// The per-frame service: polls pending connects and handshakes, services every server, reads the
// socket-API sockets, then does the reliable-UDP work.
void Network_Update();
// Services every server once (synchronous reads wait with it, so a server of this process can answer).
void Network_ProcessServers();
// Frees every slot (shutdown).
void Network_FreeAllSockets();

// Network events ("other" events of subtype 68).
enum NetworkEventType : int32_t {
    kNetworkConnect = 1,
    kNetworkDisconnect = 2,
    kNetworkData = 3,
    kNetworkConnectResult = 4,
};
struct NetworkEvent {
    int32_t type = 0;
    int32_t id = -1;       // server id (1, 2) or socket id (3, 4)
    int32_t socket = -1;   // client id (1, 2) or socket id (4)
    int32_t port = 0;
    int32_t otherPort = 0; // 1, 2
    const char* ip = "";
    int32_t buffer = -1;   // 3
    int32_t size = 0;      // 3
    int32_t succeeded = 0; // 4
};
using NetworkEventPoster = void (*)(const NetworkEvent& event);
void Network_SetEventPoster(NetworkEventPoster poster);

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected);
// The buffer is freed with the event's map after the event.
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size);
void Network_PostConnectResultEvent(int32_t socketId, bool succeeded);
