/*
 * Lets scripts open, connect, send through and close sockets by a numeric id, which is a slot of
 * the shared socket table. Creation claims a slot and puts a socket or a server in it; later calls
 * turn the id back into a pointer and use it while holding SocketMutexLock. Payloads are read
 * straight from script buffers, cut to the buffer's size. Failures come back as result values,
 * some with a runtime error as well. In the other direction, a poster installed during static
 * initialisation turns each NetworkEvent into a map and queues it as an asynchronous event.
 */
#include "engine/library/network_builtins.h"

#include <algorithm>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/reliable_udp.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

#define NETWORK_BUILTIN(name)                                                                              \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, [[maybe_unused]] int argc,        \
              [[maybe_unused]] RValue* args)

constexpr const char* kBluetooth = "Error: Bluetooth not yet implemented";

// The socket a send or option acts on: the slot's socket, or a server slot's main socket.
plSocket* TargetOf(int32_t id) {
    // Null for an unused id or a slot holding neither, so callers test the result. The pointer
    // still belongs to the slot: hold SocketMutexLock from this call until the last use.
    SocketSlot* slot = SocketTable_Used(id);
    if (!slot) return nullptr;
    if (slot->socket) return slot->socket;
    return slot->server ? slot->server->MainSocket() : nullptr;
}

// The first `size` bytes of a buffer, never past its end.
bool BufferBytes(int32_t index, int32_t size, const uint8_t** bytes, int32_t* count) {
    // On false the outputs stay unwritten, and callers pass uninitialised variables, so they must
    // return without reading them.
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    *bytes = buffer->data;
    *count = std::clamp(size, 0, buffer->size);
    // The pointer leads into the buffer itself, with no copy made. For a 100-byte buffer, a size
    // of 250 gives a count of 100 and a size of -5 gives 0.
    return true;
}

// Claims a slot and fills it with a new socket; -1 after raising an error. The caller holds
// SocketMutexLock, and decides whether CreateHandle is called, since this function leaves that
// out.
int32_t CreateSocket(int32_t kind) {
    if (kind == kSocketBluetooth) {
        Error_Runtime("%s", kBluetooth);
        return -1;
    }
    const int32_t slot = SocketTable_AllocSlot();
    if (slot < 0) {
        Error_Runtime("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new plSocket(kind);
    // The socket keeps its own slot number because the connect built-ins later report it from the
    // socket alone.
    socket->id = slot;
    socket->AllocReceiveBuffer(kSocketReceiveSize);
    SocketTable_Slot(slot)->socket = socket;
    return slot;
}

NETWORK_BUILTIN(F_NetworkCreateSocket) {
    SocketMutexLock lock;
    const int32_t kind = Arg_GetInt32(args, 0);
    const int32_t slot = CreateSocket(kind);
    // Only datagram kinds get their handle at creation; for other kinds this built-in just
    // reserves the slot and the receive buffer.
    if (slot >= 0 && Socket_IsDatagramKind(kind)) SocketTable_Slot(slot)->socket->CreateHandle();
    RValue_SetReal(&result, slot);
}

NETWORK_BUILTIN(F_NetworkCreateSocketExt) {
    SocketMutexLock lock;
    const int32_t kind = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    int32_t slot = CreateSocket(kind);
    if (slot >= 0) {
        plSocket* socket = SocketTable_Slot(slot)->socket;
        socket->CreateHandle();
        // kSocketStreamNoTransport skips both the handle test and the bind. For other kinds either
        // failure gives the slot back, so the script sees -1 and no half-made socket stays in the
        // table.
        if (kind != kSocketStreamNoTransport && (socket->handle == -1 || socket->Bind(0, port) != 0)) {
            FreeSocket(slot);
            slot = -1;
        }
    }
    RValue_SetReal(&result, slot);
}

void CreateServer(RValue& result, RValue* args, bool raw) {
    // Set first, so every early return below reports failure.
    RValue_SetReal(&result, -1);
    const int32_t kind = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t maximum = Arg_GetInt32(args, 2);
    // Both limits are inclusive: 1 and kServerMaxClients themselves are accepted.
    if (maximum > kServerMaxClients) {
        Error_Runtime("Maximum number of clients for server must be less than %d on this platform", kServerMaxClients);
        return;
    }
    if (maximum < 1) {
        Error_Runtime("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == kSocketBluetooth) {
        Error_Runtime("%s", kBluetooth);
        return;
    }
    // The checks above look only at arguments; the lock is needed from here, where the table is
    // touched.
    SocketMutexLock lock;
    const int32_t slot = SocketTable_AllocSlot();
    if (slot < 0) {
        Error_Runtime("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new plServer(raw);
    // The server goes into its slot before Start, so a failed start can be undone through
    // FreeSocket with the slot number alone.
    SocketTable_Slot(slot)->server = server;
    if (server->Start(kind, port, maximum, false) < 0) {
        FreeSocket(slot);
        return;
    }
    server->SetId(slot);
    RValue_SetReal(&result, slot);
}

NETWORK_BUILTIN(F_NetworkCreateServer) { CreateServer(result, args, false); }
NETWORK_BUILTIN(F_NetworkCreateServerRaw) { CreateServer(result, args, true); }

// The socket of a connect built-in's first argument; raises "Illegal socket index" without one.
plSocket* ConnectTarget(RValue* args) {
    // Stricter than TargetOf: a slot that holds only a server is refused, because a server's main
    // socket is not something to connect.
    SocketSlot* slot = SocketTable_Used(Arg_GetInt32(args, 0));
    if (!slot || !slot->socket) {
        Error_Runtime("Illegal socket index");
        return nullptr;
    }
    return slot->socket;
}

// The connect of the built-ins: the handshake as the kind and the raw flag ask. 0 or a negative value.
int Connect(plSocket* socket, int argc, RValue* args, bool raw) {
    // The raw connects take fewer arguments without an error: the missing ones read as "" and 0.
    const char* host = argc > 1 ? Arg_GetString(args, 1) : "";
    const int32_t port = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    // Non-raw connects ask ConnectWrap for the handshake. A raw WebSocket still goes through
    // ConnectWrap, with the flag off; other raw kinds use the plain Connect.
    if (!raw) return socket->ConnectWrap(host, port, true);
    if (socket->kind == kSocketWebSocket) return socket->ConnectWrap(host, port, false);
    return socket->Connect(host, port);
}

void ConnectBuiltin(RValue& result, int argc, RValue* args, bool raw, bool async) {
    RValue_SetReal(&result, 0);
    if (!raw && argc != 3) {
        Error_Runtime("Illegal argument count");
        return;
    }
    SocketMutexLock lock;
    // With no arguments args is not read at all, and the next line raises the error that
    // ConnectTarget would otherwise have raised itself.
    plSocket* socket = argc > 0 ? ConnectTarget(args) : nullptr;
    if (argc < 1) Error_Runtime("Illegal socket index");
    if (!socket) return;
    const int r = Connect(socket, argc, args, raw);
    if (!async) {
        RValue_SetReal(&result, r);
        return;
    }
    // A connect that has started (or, when connects wait, is done) posts "succeeded" 1 now; with
    // asynchronous connects on, a second event follows when the connect and its handshake are over. One
    // that failed at once posts nothing: its result says so.
    if (r >= 0) Network_PostConnectResultEvent(socket->id, true);
    // The asynchronous forms return the socket id where the others return the connect's own value:
    // for slot 3 and r = 0, this gives 3 and the synchronous form gives 0.
    RValue_SetReal(&result, r >= 0 ? socket->id : r);
}

NETWORK_BUILTIN(F_NetworkConnect) { ConnectBuiltin(result, argc, args, false, false); }
NETWORK_BUILTIN(F_NetworkConnectRaw) { ConnectBuiltin(result, argc, args, true, false); }
NETWORK_BUILTIN(F_NetworkConnectAsync) { ConnectBuiltin(result, argc, args, false, true); }
NETWORK_BUILTIN(F_NetworkConnectRawAsync) { ConnectBuiltin(result, argc, args, true, true); }

void SendBuiltin(RValue& result, RValue* args, bool framed) {
    RValue_SetReal(&result, -1);
    SocketMutexLock lock;
    plSocket* socket = TargetOf(Arg_GetInt32(args, 0));
    const uint8_t* bytes;
    int32_t count;
    // A missing socket or buffer gives -1 without raising an error, unlike the broadcast's buffer
    // check.
    if (!socket || !BufferBytes(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &bytes, &count)) return;
    int r;
    // A WebSocket has its own frame format, so the framed flag is passed along instead of choosing
    // between SendFramed and Send.
    if (socket->kind == kSocketWebSocket) r = socket->SendWebSocketFrame(bytes, count, framed);
    else r = framed ? socket->SendFramed(bytes, count) : socket->Send(bytes, count);
    RValue_SetReal(&result, r);
}

NETWORK_BUILTIN(F_NetworkSendPacket) { SendBuiltin(result, args, true); }
NETWORK_BUILTIN(F_NetworkSendRaw) { SendBuiltin(result, args, false); }

NETWORK_BUILTIN(F_NetworkSendBroadcast) {
    RValue_SetReal(&result, -1);
    SocketMutexLock lock;
    const uint8_t* bytes;
    int32_t count;
    // The buffer is checked before the socket: a bad buffer raises an error even when the socket
    // id is bad too, while a bad socket alone just leaves -1.
    if (!BufferBytes(Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), &bytes, &count)) {
        Error_Runtime("Illegal Buffer ID");
        return;
    }
    plSocket* socket = TargetOf(Arg_GetInt32(args, 0));
    if (!socket) return;
    const int r = socket->Broadcast(Arg_GetInt32(args, 1), bytes, count);
    RValue_SetReal(&result, r >= 0 ? Arg_GetInt32(args, 3) : r);
}

void SendUdp(RValue& result, RValue* args, bool framed) {
    RValue_SetReal(&result, -1);
    SocketMutexLock lock;
    const int32_t id = Arg_GetInt32(args, 0);
    // The slot is looked up besides the socket because only a slot's own socket can be reliable.
    // It needs no null test of its own: TargetOf reads the same id under the same lock, so a
    // socket implies a slot.
    SocketSlot* slot = SocketTable_Used(id);
    plSocket* socket = TargetOf(id);
    const uint8_t* bytes;
    int32_t count;
    if (!socket || !BufferBytes(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), &bytes, &count)) return;
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    // Reliable delivery applies to framed sends only; a raw send on the same socket goes out as a
    // plain datagram.
    if (framed && slot->socket && slot->socket->reliableUdp) {
        RValue_SetReal(&result, Rely_SendReliable(id, host, port, bytes, count));
    } else {
        RValue_SetReal(&result, socket->SendDatagram(host, port, bytes, count, framed));
    }
}

NETWORK_BUILTIN(F_NetworkSendUdp) { SendUdp(result, args, true); }
NETWORK_BUILTIN(F_NetworkSendUdpRaw) { SendUdp(result, args, false); }

NETWORK_BUILTIN(F_NetworkResolve) {
    char text[16];
    // A name that can't be resolved gives an empty string, so the result is a string either way.
    // No lock is taken, as the socket table isn't involved.
    RValue_SetString(&result, Socket_ResolveToText(Arg_GetString(args, 0), text) ? text : "");
}

NETWORK_BUILTIN(F_NetworkDestroy) {
    RValue_SetReal(&result, 0);
    // Sockets and servers are both freed by slot number, and the result is 0 whatever the id was.
    FreeSocket(Arg_GetInt32(args, 0));
}

NETWORK_BUILTIN(F_NetworkSetTimeout) {
    RValue_SetReal(&result, 0);
    SocketMutexLock lock;
    if (plSocket* socket = TargetOf(Arg_GetInt32(args, 0))) {
        RValue_SetReal(&result, socket->SetTimeouts(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
    }
}

NETWORK_BUILTIN(F_NetworkSetConfig) {
    RValue_SetReal(&result, 0);
    SocketMutexLock lock;
    const int32_t option = Arg_GetInt32(args, 0);
    // The second argument changes meaning with the option: a value for 0 and 1, which set
    // network-wide behaviour, and a socket id for 2, 3 and 4.
    switch (option) {
    case 0:
        Network_SetConnectTimeoutMs(Arg_GetInt32(args, 1));
        return;
    case 1:
        Network_SetAsyncConnect(Arg_GetBool(args, 1));
        return;
    case 2:
    // Option 2 switches reliable UDP on and 3 switches it off. A server is refused with an error,
    // while an unused id is ignored and leaves 0.
    case 3: {
        SocketSlot* slot = SocketTable_Used(Arg_GetInt32(args, 1));
        if (!slot) return;
        if (slot->server) {
            Error_Runtime(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                      : "unable to disable reliable UDP on a server it must be a socket");
            return;
        }
        if (slot->socket) slot->socket->reliableUdp = option == 2;
        return;
    }
    case 4:
        // Unlike options 2 and 3, this one accepts a server id and acts on its main socket.
        if (plSocket* socket = TargetOf(Arg_GetInt32(args, 1))) RValue_SetReal(&result, socket->SetHardClose());
        return;
    default:
        RValue_SetReal(&result, -1);
        Error_Runtime("network_set_config : unknown parameter");
        return;
    }
}

struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

// Registration walks this table from top to bottom, so the row order is the order of the names in
// the built-in table; moving a row changes it.
constexpr Entry kEntries[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

// The events' maps, keys in their fixed order.
void PostNetworkEvent(const NetworkEvent& e) {
    // A null third member makes a pair numeric; ip carries text there instead, with "" standing in
    // for a missing address.
    const auto real = [](const char* key, double value) { return DsMapPair{key, value, nullptr}; };
    const DsMapPair ip{"ip", 0.0, e.ip ? e.ip : ""};
    switch (e.type) {
    case kNetworkConnect:
    case kNetworkDisconnect: {
        const DsMapPair pairs[] = {real("type", e.type),     real("id", e.id),
                                   real("socket", e.socket), real("port", e.port),
                                   real("other_port", e.otherPort), ip};
        AsyncRequest_CreateEvent(DsMap_CreateFromPairs(6, pairs), kAsyncNetworking);
        return;
    }
    case kNetworkData: {
        const DsMapPair pairs[] = {real("type", e.type), real("id", e.id), real("buffer", e.buffer),
                                   real("size", e.size), ip,               real("port", e.port)};
        // The buffer id is passed beside the map as well as inside it, so the event itself knows
        // which buffer it carries.
        AsyncRequest_CreateEventWithData(DsMap_CreateFromPairs(6, pairs), e.buffer, kAsyncNetworking);
        return;
    }
    // Every remaining type lands here, so a new event type without a case of its own would be
    // posted with these keys. The 6 must match the number of pairs, as in the cases above.
    default: {
        const DsMapPair pairs[] = {real("type", e.type), real("socket", e.socket), real("id", e.id),
                                   real("succeeded", e.succeeded), ip, real("port", e.port)};
        AsyncRequest_CreateEvent(DsMap_CreateFromPairs(6, pairs), kAsyncNetworking);
        return;
    }
    }
}
// Runs during static initialisation, in no fixed order relative to other source files, so the
// setter can't rely on their initialisers having run.
[[maybe_unused]] const bool s_posterInstalled = (Network_SetEventPoster(PostNetworkEvent), true);

} // namespace

void Network_RegisterBuiltins() {
    // The table is emptied before the names exist, so scripts start with no slots in use.
    SocketTable_Clear();
    for (const Entry& e : kEntries) Code_Function_Add(e.name, e.function, e.argumentCount);
}
