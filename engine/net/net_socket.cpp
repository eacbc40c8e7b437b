#include "engine/net/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/net/net_server.h"
#include "engine/net/reliable_udp.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

struct ErrorName {
    int code;
    const char* text;
};
constexpr ErrorName kErrorTexts[] = {
    {EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, "Error (WSAEBADF): bad file number\n"},
    {EACCES, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EMSGSIZE, "Error (WSAEMSGSIZE): message too long\n"},
    {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {ENOPROTOOPT, "Error (WSAENOPROTOOPT): bad protocol option / protocol not available\n"},
    {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
};

void SetNonBlocking(int handle, bool on) {
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

timeval Milliseconds(int32_t ms) {
    timeval tv{};
    if (ms < 0) ms = 0;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

sockaddr_in MakeAddress(uint32_t addressNetworkOrder, int32_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = addressNetworkOrder;
    return address;
}

void SendPong(void* context, const uint8_t* payload, int32_t count) {
    static_cast<plSocket*>(context)->SendWebSocketFrame(payload, count, false, kWsPong);
}

// Grows a byte vector to at least `size` bytes (exactly, when it grows).
void GrowTo(std::vector<uint8_t>& bytes, size_t size) {
    if (bytes.size() < size) bytes.resize(size);
}

} // namespace

void Socket_AddressText(uint32_t addressNetworkOrder, char* text) {
    const auto* b = reinterpret_cast<const uint8_t*>(&addressNetworkOrder);
    std::snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

const char* Socket_ErrorText(int error) {
    for (const ErrorName& e : kErrorTexts) {
        if (e.code == error) return e.text;
    }
    return nullptr;
}

void Socket_LogLastError() {
    if (const char* text = Socket_ErrorText(errno)) DebugConsole->Output("%s", text);
}

bool Socket_ResolveAddress(const char* host, uint32_t* addressNetworkOrder) {
    if (!host) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        *addressNetworkOrder = numeric.s_addr;
        return true;
    }
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, nullptr, &list) != 0 || !list) return false;
    bool found = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *addressNetworkOrder = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

bool Socket_ResolveToText(const char* host, char* text) {
    uint32_t address = 0;
    if (!Socket_ResolveAddress(host, &address)) return false;
    Socket_AddressText(address, text);
    return true;
}

plSocket::plSocket(int32_t kind) : kind(kind) {
    frames.SetPongSender(SendPong, this);
}

plSocket::plSocket(int handle, int32_t kind, bool withBuffer) : plSocket(kind) {
    this->handle = handle;
    if (withBuffer) AllocReceiveBuffer(kClientReceiveSize);
}

plSocket::~plSocket() {
    Close();
    if (broadcastHandle != -1) ::close(broadcastHandle);
}

void plSocket::AllocReceiveBuffer(int32_t size) {
    receive.assign(static_cast<size_t>(size), 0);
    m_hasReceiveBuffer = true;
}

bool plSocket::CreateHandle() {
    handle = kind == kSocketUdp ? ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return handle != -1;
}

void plSocket::Close() {
    if (handle != -1) ::close(handle);
    handle = -1;
}

int plSocket::Open() {
    if (handle == -1) {
        if (kind == kSocketTcp || kind == kSocketWebSocket) {
            handle = ::socket(AF_INET, SOCK_STREAM, 0);
        } else if (kind == kSocketUdp) {
            handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        } else {
            return -1;
        }
        if (handle == -1) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (kind != kSocketUdp) {
        const int one = 1;
        int r = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (r != 0) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return r;
        }
        const linger hard{debuggerLink ? 1 : 0, 0};
        r = setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        if (r != 0) {
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
            return r;
        }
    }
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
        return -1;
    }
    return SetTimeouts(receiveTimeoutMs, sendTimeoutMs);
}

int plSocket::Bind(uint32_t addressNetworkOrder, int32_t port) {
    const sockaddr_in address = MakeAddress(addressNetworkOrder, port);
    int r = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r == 0) return 0;
    DebugConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
    const int one = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    r = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r != 0) DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", errno);
    return r;
}

int plSocket::Listen(int backlog) {
    const int r = ::listen(handle, backlog);
    if (r != 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return r;
}

int plSocket::Accept() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client == -1) Socket_LogLastError();
    return client;
}

int plSocket::Connect(const char* host, int32_t targetPort) {
    uint32_t resolved = 0;
    if (!Socket_ResolveAddress(host, &resolved)) return -1;
    const sockaddr_in target = MakeAddress(resolved, targetPort);
    Socket_AddressText(resolved, address);
    port = targetPort;
    if (handle == -1) handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == -1) return -1;
    const int one = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const linger hard{1, 0};
    if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) != 0) {
        DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    }
    SetNonBlocking(handle, true);
    const int r = ::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (r < 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
        Close();
        return -1;
    }
    if (Network_AsyncConnect()) {
        connectPending = true;
        connectStart = Network_Now();
        return 0;
    }
    pollfd wait{handle, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, Network_ConnectTimeoutMs());
    if (ready <= 0) {
        DebugConsole->Output("Socket timeout connecting\n");
        Close();
        return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        errno = error;
        Socket_LogLastError();
        Close();
        return -1;
    }
    SetNonBlocking(handle, false);
    return 0;
}

int plSocket::ConnectWrap(const char* host, int32_t targetPort, bool handshake) {
    const int r = Connect(host, targetPort);
    if (r != 0) {
        DebugConsole->Output("Socket ConnectWrap failed error:%d\n", r);
        return r;
    }
    if (Network_AsyncConnect()) {
        handshakeWanted = handshake;
        handshakeAfterConnect = true;
        DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                             handshake ? 1 : 0, id);
        return 0;
    }
    bool greeted = false;
    if (kind == kSocketWebSocket) {
        SendWebSocketRequest(host, targetPort);
        const int answer = ReadWebSocketAnswer(kHandshakeStepTimeoutMs, handshake);
        if (answer == 0) {
            DebugConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", id);
            return -1;
        }
        DebugConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", id);
        if (!handshake) return 0;
        greeted = answer == 2;
    }
    if (!handshake) return 0;
    if (!greeted && !HandshakeStep1(kHandshakeStepTimeoutMs, nullptr, 0)) {
        DebugConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", id);
        Close();
        return -1;
    }
    DebugConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", id);
    if (!HandshakeStep2(kHandshakeStepTimeoutMs)) {
        DebugConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", id);
        Close();
        return -1;
    }
    DebugConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", id);
    return 0;
}

void plSocket::PollConnect() {
    if (connectPending) {
        pollfd wait{handle, POLLOUT, 0};
        const int ready = handle == -1 ? -1 : ::poll(&wait, 1, 0);
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            connectPending = false;
            connectStart = 0;
            if (error != 0) {
                // Refused, unreachable: the connect is over and failed.
                errno = error;
                Socket_LogLastError();
                Close();
                Network_PostConnectResultEvent(id, false);
            } else if (handshakeAfterConnect) {
                handshakeStage = 0;
                handshakeActive = true;
            } else {
                Network_PostConnectResultEvent(id, true);
            }
        } else if (Network_Now() - connectStart > static_cast<int64_t>(Network_ConnectTimeoutMs()) * 1000) {
            connectStart = 0;
            connectPending = false;
            Close();
            Network_PostConnectResultEvent(id, false);
        }
    }
    if (handshakeActive) {
        const HandshakeResult r = ProcessHandshake();
        if (r == kHandshakeFailed) {
            stageStart = connectStart = 0;
            connectPending = false;
            Close();
            handshakeActive = false;
            Network_PostConnectResultEvent(id, false);
        } else if (r == kHandshakeDone) {
            handshakeActive = false;
            Network_PostConnectResultEvent(id, true);
        }
    }
}

HandshakeResult plSocket::ProcessHandshake() {
    const int64_t now = Network_Now();
    const int64_t limit = static_cast<int64_t>(Network_ConnectTimeoutMs()) * 1000;
    const auto pending = [&] {
        DebugConsole->Output("ProcessTWSHandshake returning TWS_HANDSHAKE_PENDING %d\n", id);
        return kHandshakePending;
    };
    const auto fail = [&] {
        Close();
        return kHandshakeFailed;
    };
    switch (handshakeStage) {
    case 0:
        if (kind == kSocketWebSocket) {
            stageStart = now;
            DebugConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", id,
                                 static_cast<long long>(now));
            SendWebSocketRequest(address, port);
            handshakeStage = 4;
            return pending();
        }
        if (handshakeWanted) {
            stageStart = now;
            DebugConsole->Output("Starting TWS handshake for socket(%d) at t=%lld\n", id, static_cast<long long>(now));
            handshakeStage = 1;
            return pending();
        }
        DebugConsole->Output("ProcessTWSHandshake shouldn't happen %d\n", id);
        return kHandshakeDone;
    case 1:
        if (Available() >= kHandshakeGreetingSize) {
            if (!HandshakeStep1(0, nullptr, 0)) {
                DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
                return fail();
            }
            DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
            stageStart = now;
            handshakeStage = 3;
        } else if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    case 3: {
        const int32_t waiting = Available();
        DebugConsole->Output("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", id, waiting,
                             kHandshakeConfirmSize);
        if (waiting >= kHandshakeConfirmSize) {
            if (!HandshakeStep2(0)) {
                DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
                return fail();
            }
            DebugConsole->Output("Socket(%d): Handshake completed.\n", id);
            return kHandshakeDone;
        }
        if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    }
    case 4: {
        const int32_t waiting = Available();
        DebugConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id, waiting, 13);
        if (waiting >= 13) {
            const int answer = ReadWebSocketAnswer(0, handshakeWanted);
            if (answer == 0) return kHandshakeFailed;
            DebugConsole->Output("Socket(%d): WebSocket handshake completed.\n", id);
            if (!handshakeWanted) return kHandshakeDone;
            stageStart = now;
            if (answer == 2) {
                DebugConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", id);
                handshakeStage = 3;
            } else {
                handshakeStage = 1;
            }
            return pending();
        }
        if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    }
    default:
        return pending();
    }
}

int plSocket::Send(const uint8_t* bytes, int32_t count) {
    if (handle == -1) return -1;
    return static_cast<int>(::send(handle, bytes, static_cast<size_t>(count), MSG_NOSIGNAL));
}

int plSocket::Recv(uint8_t* bytes, int32_t count) {
    if (handle == -1) return -1;
    return static_cast<int>(::recv(handle, bytes, static_cast<size_t>(count), 0));
}

int plSocket::RecvFrom(uint8_t* bytes, int32_t count, char* addressOut, int32_t* portOut) {
    if (handle == -1) return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t r = ::recvfrom(handle, bytes, static_cast<size_t>(count), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (r >= 0) {
        Socket_AddressText(from.sin_addr.s_addr, addressOut);
        *portOut = ntohs(from.sin_port);
    }
    return static_cast<int>(r);
}

namespace {
uint32_t g_broadcastAddress = INADDR_BROADCAST;

int SendDatagramTo(int handle, uint32_t address, int32_t port, const uint8_t* bytes, int32_t count) {
    const sockaddr_in target = MakeAddress(address, port);
    const ssize_t r = ::sendto(handle, bytes, static_cast<size_t>(count), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (r < 0) {
        Socket_LogLastError();
        return -2;
    }
    return r == count ? 0 : -3;
}
} // namespace

int plSocket::SendTo(const char* host, int32_t targetPort, const uint8_t* bytes, int32_t count) {
    uint32_t resolved = 0;
    if (!Socket_ResolveAddress(host, &resolved)) return -1;
    if (handle == -1) return -2;
    return SendDatagramTo(handle, resolved, targetPort, bytes, count);
}

int plSocket::Broadcast(int32_t targetPort, const uint8_t* bytes, int32_t count) {
    if (broadcastHandle == -1) {
        broadcastHandle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (broadcastHandle == -1) return -1;
        const int one = 1;
        setsockopt(broadcastHandle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    return SendDatagramTo(broadcastHandle, g_broadcastAddress, targetPort, bytes, count);
}

uint32_t Socket_BroadcastAddress() { return g_broadcastAddress; }
void Socket_SetBroadcastAddress(uint32_t addressNetworkOrder) { g_broadcastAddress = addressNetworkOrder; }

int32_t plSocket::Available() const {
    if (handle == -1) return 0;
    int count = 0;
    if (::ioctl(handle, FIONREAD, &count) != 0) return 0;
    return count;
}

int32_t plSocket::ReadAvailable(int32_t wanted) {
    if (!m_hasReceiveBuffer) return 0;
    int32_t used = 0;
    int32_t waiting;
    while ((waiting = Available()) > 0) {
        int32_t space = ReceiveCapacity() - used;
        if (waiting > space) {
            receive.resize(receive.size() + static_cast<size_t>(waiting - space + kStreamGrowStep));
            space = ReceiveCapacity() - used;
        }
        const int32_t ask = wanted < space ? wanted : space;
        if (ask <= 0) break;
        const int r = Recv(receive.data() + used, ask);
        if (r <= 0) break;
        used += r;
        if (r == wanted) break;
    }
    return used;
}

bool plSocket::DispatchBytes(uint8_t* bytes, int32_t count, plServer* server) {
    const auto packetsOf = [&](const uint8_t* message, size_t length) {
        packets.Feed(message, length);
        const uint8_t* packet;
        size_t packetCount;
        while (packets.Next(&packet, &packetCount)) {
            if (server) server->ProcessClientData(this, packet, static_cast<int32_t>(packetCount));
            else DeliverPacket(packet, static_cast<int32_t>(packetCount));
            // A server may free this socket while it handles the packet (a failed handshake).
            if (server && !server->Clients().Contains(this)) return false;
        }
        return true;
    };
    if (kind != kSocketWebSocket || state == kSocketAwaitUpgrade) return packetsOf(bytes, static_cast<size_t>(count));
    frames.SetLogId(id);
    frames.Feed(bytes, static_cast<size_t>(count));
    const uint8_t* message;
    size_t length;
    WebSocketDecoder::Result r;
    while ((r = frames.Next(&message, &length)) == WebSocketDecoder::kMessage) {
        if (!packetsOf(message, length)) return false;
    }
    return r != WebSocketDecoder::kStopped;
}

bool plSocket::ReceiveStream(plServer* server) {
    const int32_t waiting = Available();
    if (waiting <= 0) return false;
    const int32_t count = ReadAvailable(waiting);
    if (count <= 0) return false;
    DispatchBytes(receive.data(), count, server);
    return true;
}

void plSocket::ReceiveDatagrams() {
    if (Available() > ReceiveCapacity()) receive.resize(receive.size() + kDatagramGrowStep);
    while (Available() > 0) {
        if (Available() > ReceiveCapacity()) receive.resize(receive.size() + kDatagramGrowStep);
        char from[16];
        int32_t fromPort = 0;
        const int r = RecvFrom(receive.data(), ReceiveCapacity(), from, &fromPort);
        if (r <= 0) break;
        std::snprintf(address, sizeof address, "%s", from);
        port = fromPort;
        if (reliableUdp) {
            const int32_t at = Rely_ParsePacket(id, receive.data(), r, address, port);
            if (at >= 0) DeliverPacket(receive.data() + at, r - at);
        } else {
            DeliverPacket(receive.data(), r);
        }
    }
}

int32_t plSocket::ReadPeerAddress() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (handle != -1 && ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        Socket_AddressText(peer.sin_addr.s_addr, address);
        peerPort = ntohs(peer.sin_port);
    }
    return peerPort;
}

int plSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    receiveTimeoutMs = receiveMs;
    sendTimeoutMs = sendMs;
    if (handle == -1) return -1;
    const timeval r = Milliseconds(receiveMs);
    int result = setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    if (result != 0) return result;
    const timeval s = Milliseconds(sendMs);
    return setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

int plSocket::SetHardClose() {
    const linger hard{1, 0};
    const int r = handle == -1 ? -1 : setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    if (r != 0) DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    return r;
}

int plSocket::SendFramed(const uint8_t* bytes, int32_t count) {
    if (g_Settings.networkDebug) Socket_HexDump("WRI : ", bytes, count);
    GrowTo(sendBuffer, static_cast<size_t>(count) + kPacketHeaderSize);
    Packet_WriteHeader(sendBuffer.data(), count);
    if (count > 0) std::memcpy(sendBuffer.data() + kPacketHeaderSize, bytes, static_cast<size_t>(count));
    return Send(sendBuffer.data(), count + kPacketHeaderSize);
}

int plSocket::SendDatagram(const char* host, int32_t targetPort, const uint8_t* bytes, int32_t count, bool framed) {
    const int32_t header = framed ? kPacketHeaderSize : 0;
    GrowTo(sendBuffer, static_cast<size_t>(count + header));
    if (framed) Packet_WriteHeader(sendBuffer.data(), count);
    if (count > 0) std::memcpy(sendBuffer.data() + header, bytes, static_cast<size_t>(count));
    const int r = SendTo(host, targetPort, sendBuffer.data(), count + header);
    return r == 0 ? count + header : r;
}

int plSocket::SendWebSocketFrame(const uint8_t* bytes, int32_t count, bool framed, uint8_t opcode) {
    if (g_Settings.networkDebug && framed) Socket_HexDump("WRI : ", bytes, count);
    const bool masked = owner == nullptr;
    uint8_t header[kPacketHeaderSize];
    if (framed) Packet_WriteHeader(header, count);
    const int32_t prefix = framed ? kPacketHeaderSize : 0;
    const uint64_t length = static_cast<uint64_t>(count) + static_cast<uint64_t>(prefix);
    const int32_t size = WebSocket_HeaderSize(length, masked) + static_cast<int32_t>(length);
    GrowTo(sendBuffer, static_cast<size_t>(size));
    WebSocket_WriteFrame(sendBuffer.data(), opcode, header, prefix, bytes, count, masked,
                         masked ? WebSocket_RandomKey() : 0);
    return Send(sendBuffer.data(), size);
}

int plSocket::SendWebSocketRequest(const char* host, int32_t targetPort) {
    requestKey = WebSocket_NewRequestKey();
    const std::string text = WebSocket_RequestText(host, targetPort, requestKey);
    return Send(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

int plSocket::ReadWebSocketAnswer(int32_t timeoutMs, bool handshake) {
    const int32_t stage = handshakeStage;
    handshakeStage = 4;
    const uint8_t* bytes = nullptr;
    const int32_t count = ReadSync(timeoutMs, 65536, &bytes);
    handshakeStage = stage;
    int32_t headerEnd = 0;
    if (count < 12 || !WebSocket_CheckAnswer(bytes, count, requestKey, &headerEnd)) {
        DebugConsole->Output("Socket(%d): WebSocket answer refused.\n", id);
        Close();
        return 0;
    }
    if (headerEnd >= count) return 1;
    // Frames that came with the answer.
    frames.SetLogId(id);
    frames.Feed(receive.data() + headerEnd, static_cast<size_t>(count - headerEnd));
    const uint8_t* message;
    size_t length;
    if (handshake) {
        if (frames.Next(&message, &length) == WebSocketDecoder::kMessage &&
            HandshakeStep1(0, message, static_cast<int32_t>(length))) {
            return 2;
        }
        return 1;
    }
    while (frames.Next(&message, &length) == WebSocketDecoder::kMessage) {
        DeliverPacket(message, static_cast<int32_t>(length));
    }
    return 1;
}

bool plSocket::HandshakeStep1(int32_t timeoutMs, const uint8_t* bytes, int32_t count) {
    if (!bytes) count = ReadSync(timeoutMs, kHandshakeGreetingSize, &bytes);
    if (count == kHandshakeGreetingSize && Handshake_IsGreeting(bytes, count)) {
        uint8_t answer[kHandshakeAnswerSize];
        Handshake_WriteAnswer(answer);
        if (kind == kSocketWebSocket) SendWebSocketFrame(answer, kHandshakeAnswerSize, false);
        else Send(answer, kHandshakeAnswerSize);
        return true;
    }
    if (count > 0 && bytes) {
        const std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes),
                                                                            static_cast<size_t>(count)));
        DebugConsole->Output("Process Handshake failed size %d expected %d returned %s\n", count,
                             kHandshakeGreetingSize, text.c_str());
    } else {
        DebugConsole->Output("Process Handshake failed size %d expected %d returned NULL buffer\n", count,
                             kHandshakeGreetingSize);
    }
    return false;
}

bool plSocket::HandshakeStep2(int32_t timeoutMs) {
    const uint8_t* bytes = nullptr;
    const int32_t count = ReadSync(timeoutMs, kHandshakeConfirmSize, &bytes);
    if (count == kHandshakeConfirmSize && Handshake_IsConfirmation(bytes, count)) {
        DebugConsole->Output("ProcessTWSHandshakeData2 returning true %d\n", id);
        return true;
    }
    uint32_t words[3] = {0, 0, 0};
    for (int32_t i = 0; i < 3 && bytes && (i + 1) * 4 <= count; ++i) words[i] = Net_ReadLE32(bytes + i * 4);
    DebugConsole->Output("ProcessTWSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n", count,
                         kHandshakeConfirmSize, static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]),
                         static_cast<int32_t>(words[2]));
    return false;
}

int32_t plSocket::ReadSync(int32_t timeoutMs, int32_t count, const uint8_t** out) {
    *out = nullptr;
    if (!m_hasReceiveBuffer) AllocReceiveBuffer(kClientReceiveSize);
    const int64_t start = Network_Now();
    const bool frameMode = kind == kSocketWebSocket && handshakeStage != 4;
    const int32_t ask = !frameMode ? count : count <= 125 ? count + 2 : count <= 65535 ? count + 4 : count + 6;
    for (;;) {
        int32_t result = 0;
        const int32_t got = ReadAvailable(ask);
        if (got > 0) {
            if (frameMode) {
                frames.SetLogId(id);
                frames.Feed(receive.data(), static_cast<size_t>(got));
                const uint8_t* message;
                size_t length;
                if (frames.Next(&message, &length) == WebSocketDecoder::kMessage) {
                    *out = message;
                    result = static_cast<int32_t>(length);
                }
            } else {
                *out = receive.data();
                result = got;
            }
        }
        if (result == 0) Network_ProcessServers();
        if (result != 0) return result;
        if (Network_Now() - start > static_cast<int64_t>(timeoutMs) * 1000) {
            if (timeoutMs > 0) DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", id);
            return result;
        }
        if (handle == -1) return 0;
        // Nothing yet: wait a little for bytes rather than spin (the servers are serviced in between).
        pollfd wait{handle, POLLIN, 0};
        ::poll(&wait, 1, 1);
    }
}

void plSocket::DeliverPacket(const uint8_t* bytes, int32_t count) {
    if (!bytes) bytes = receive.data();
    if (g_Settings.networkDebug) Socket_HexDump("RCV : ", bytes, count);
    GrowTo(delivery, static_cast<size_t>(count));
    if (count > 0) std::memcpy(delivery.data(), bytes, static_cast<size_t>(count));
    const uint8_t* payload;
    int32_t length;
    Packet_Payload(delivery.data(), count, &payload, &length);
    const int32_t buffer = Buffer_Create(length, 0, 1);
    if (buffer < 0) return;
    if (IBuffer* made = Buffer_Get(buffer); made && length > 0) {
        std::memcpy(made->data, payload, static_cast<size_t>(length));
        made->usedSize = length;
    }
    Network_PostDataEvent(id, buffer, length);
}

