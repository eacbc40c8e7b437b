/*
 * Carries one IPv4 socket through opening, queued sending and receiving, for servers, their
 * clients and outgoing connections alike. ReceiveStream reads what waits and DispatchBytes takes
 * it through the handshake or the WebSocket frames to PacketsOf, which hands whole packets to the
 * server or to DeliverPacket; that copies each into a script buffer and posts an event. Stream
 * sends end in Send, which queues what the peer does not take yet, and FlushOutgoing drains the
 * queue and closes connections that stall. With a server, handling bytes can free the socket
 * itself, so kGone means that no member may be used any more.
 */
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/net/net_server.h"
#include "engine/net/reliable_udp.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// Pairs an errno value with a full log line; the lines name the Winsock counterparts of the codes.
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

// Changes just the one flag and keeps the others. If the flags cannot be read, the handle stays as
// it was.
void SetNonBlocking(int handle, bool on) {
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// Splits for setsockopt: 1500 ms becomes 1 s and 500000 us. Negative values become zero, which the
// socket time-outs take as waiting without a limit.
timeval Milliseconds(int32_t ms) {
    timeval tv{};
    if (ms < 0) ms = 0;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// The address is already in network order and is copied as it is; only the port is swapped, after
// being cut to 16 bits.
sockaddr_in MakeAddress(uint32_t addressNetworkOrder, int32_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = addressNetworkOrder;
    return address;
}

// The frame decoder takes a plain function and a context. The context is the plSocket that
// registered itself in its constructor.
void SendPong(void* context, const uint8_t* payload, int32_t count) {
    static_cast<plSocket*>(context)->AnswerPing(payload, count);
}

// Grows a byte vector to at least `size` bytes (exactly, when it grows).
void GrowTo(std::vector<uint8_t>& bytes, size_t size) {
    // It never shrinks, so a send buffer is reused from one send to the next.
    if (bytes.size() < size) bytes.resize(size);
}

} // namespace

void Socket_AddressText(uint32_t addressNetworkOrder, char* text) {
    const auto* b = reinterpret_cast<const uint8_t*>(&addressNetworkOrder);
    std::snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Null for a code that is not in the table; Socket_LogLastError then logs nothing.
const char* Socket_ErrorText(int error) {
    for (const ErrorName& e : kErrorTexts) {
        if (e.code == error) return e.text;
    }
    return nullptr;
}

// Reads errno, so call it right after the failed call, before another one can change it.
void Socket_LogLastError() {
    if (const char* text = Socket_ErrorText(errno)) DebugConsole->Output("%s", text);
}

// Gives the first IPv4 address of a host, and leaves the output untouched when it returns false.
// Numeric text is tried first, so only real names go to the resolver, which can block the caller.
bool Socket_ResolveAddress(const char* host, uint32_t* addressNetworkOrder) {
    if (!host) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        *addressNetworkOrder = numeric.s_addr;
        return true;
    }
    // From here on the list belongs to this function; the loop leaves by break, not return, so
    // that it is freed on both outcomes.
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

// The decoder keeps a pointer to this object for its pongs, so the socket must stay at its
// address.
plSocket::plSocket(int32_t kind) : kind(kind) {
    frames.SetPongSender(SendPong, this);
}

plSocket::plSocket(int handle, int32_t kind, bool withBuffer) : plSocket(kind) {
    this->handle = handle;
    // Without this buffer ReadAvailable returns 0, and ReceiveStream takes that as the end of the
    // connection.
    if (withBuffer) AllocReceiveBuffer(kClientReceiveSize);
}

plSocket::~plSocket() {
    Close();
    // The broadcast socket is separate from the main handle: Close leaves it open, so it lasts as
    // long as the object.
    if (broadcastHandle != -1) ::close(broadcastHandle);
}

void plSocket::AllocReceiveBuffer(int32_t size) {
    receive.assign(static_cast<size_t>(size), 0);
    m_hasReceiveBuffer = true;
    // The starting size is the mark that ReleaseReceiveBuffer shrinks back to.
    m_receiveStart = size;
}

bool plSocket::CreateHandle() {
    // Every socket is closed in the programs the game starts (dialogs, the browser): else one they hold
    // would keep its port, or its connection, open after the game lets it go.
    handle = kind == kSocketUdp ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                                : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle != -1;
}

// Can be called again, as the destructor does: the handle is -1 after the first time. Received
// bytes still in packets and frames are kept; only what waits to be sent is dropped.
void plSocket::Close() {
    if (handle != -1) ::close(handle);
    handle = -1;
    // Nothing queued can go anywhere now.
    outgoing.Clear();
    heldPong.clear();
}

// Keeps a handle that is already there and only sets its options. With no handle, a kind other
// than TCP, WebSocket or UDP gives -1.
int plSocket::Open() {
    if (handle == -1) {
        if (kind == kSocketTcp || kind == kSocketWebSocket) {
            handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        } else if (kind == kSocketUdp) {
            handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        } else {
            return -1;
        }
        if (handle == -1) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (kind != kSocketUdp) {
        // Turns off Nagle's algorithm, so small packets leave at once and do not wait for earlier
        // ones to be acknowledged.
        const int one = 1;
        int r = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (r != 0) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return r;
        }
        // Linger on with zero seconds makes close reset the connection and drop unsent bytes.
        // Debugger links get that; other sockets close in the normal way.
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
    // The time-outs kept in the object are applied here, so values set before there was a handle
    // take effect now.
    return SetTimeouts(receiveTimeoutMs, sendTimeoutMs);
}

// Tries a plain bind first and allows address reuse only for the second try, which helps when old
// connections on the port are still in TIME_WAIT. The result is that of the last try.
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
    // On Linux the accepted handle does not inherit the listener's non-blocking mode, which is why
    // Recv asks for MSG_DONTWAIT on each call.
    const int client = ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client == -1) Socket_LogLastError();
    return client;
}

// Returns 0 when connected or, in asynchronous mode, when the attempt has started, and -1
// otherwise. An unknown host fails before a socket is made.
int plSocket::Connect(const char* host, int32_t targetPort) {
    // A new connection: nothing of an earlier one is kept, and it is raw until ConnectWrap says
    // otherwise.
    packets.Clear();
    packets.SetFramed(false);
    uint32_t resolved = 0;
    if (!Socket_ResolveAddress(host, &resolved)) return -1;
    const sockaddr_in target = MakeAddress(resolved, targetPort);
    Socket_AddressText(resolved, address);
    port = targetPort;
    if (handle == -1) handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle == -1) return -1;
    const int one = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const linger hard{1, 0};
    if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) != 0) {
        DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    }
    // Non-blocking, so connect returns at once and the wait below has a limit of its own.
    SetNonBlocking(handle, true);
    const int r = ::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (r < 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
        Close();
        return -1;
    }
    if (Network_AsyncConnect()) {
        // The outcome is not known yet: 0 is returned with the handle still non-blocking, and
        // connectStart says when the attempt began.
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
    // Becoming writable only says that the attempt has ended. SO_ERROR tells whether it worked.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        // Socket_LogLastError reads errno, so the socket's own error is put there first.
        errno = error;
        Socket_LogLastError();
        Close();
        return -1;
    }
    // Only the connect needed the non-blocking mode; the handle goes back to blocking once
    // connected.
    SetNonBlocking(handle, false);
    return 0;
}

namespace {
int64_t g_sendQueueLimit = kSendQueueLimit;
// Zero means no override: the limit worked out from the machine's memory applies.
int64_t g_sendQueueTotalLimit = 0;
int32_t g_streamPacketsPerPass = kStreamPacketsPerPass;

// Worked out on the first call and then kept. If the system does not tell its memory size, the
// fixed limit is used.
int64_t MachineSendQueueTotalLimit() {
    static const int64_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0) return kSendQueueTotalLimit;
        return Socket_SendQueueTotalLimitFor(static_cast<int64_t>(pages) * pageSize);
    }();
    return limit;
}
} // namespace

// An eighth of the memory, held between two bounds: 4 GiB gives 512 MiB before they apply. The
// lower bound is applied last and equals the default limit of one socket, so a single full queue
// still fits on a small machine.
int64_t Socket_SendQueueTotalLimitFor(int64_t memoryBytes) {
    return std::max(kSendQueueLimit, std::min(kSendQueueTotalLimit, memoryBytes / 8));
}

int64_t Socket_SendQueueLimit() { return g_sendQueueLimit; }
void Socket_SetSendQueueLimit(int64_t bytes) { g_sendQueueLimit = bytes; }
int64_t Socket_SendQueueTotalLimit() {
    return g_sendQueueTotalLimit > 0 ? g_sendQueueTotalLimit : MachineSendQueueTotalLimit();
}
// A value of zero or less goes back to the machine's own limit.
void Socket_SetSendQueueTotalLimit(int64_t bytes) { g_sendQueueTotalLimit = bytes; }
int32_t Socket_StreamPacketsPerPass() { return g_streamPacketsPerPass; }
void Socket_SetStreamPacketsPerPass(int32_t packets) { g_streamPacketsPerPass = packets; }

// Only ever sets the flag. It stays up after the queue has shrunk, until a new timing stretch
// clears it.
void plSocket::NoteQueueLimit() {
    if (QueuedBytes() >= g_sendQueueLimit) drainReachedLimit = true;
}

// Takes all the bytes or fails: count means that each byte was sent or queued, not that the peer
// has it. A failure with -1 may leave the connection open, as a refusal for budget does.
int plSocket::Send(const uint8_t* bytes, int32_t count) {
    if (handle == -1) return -1;
    if (count < 0) count = 0;
    // What waits goes first, so the peer gets the bytes in order.
    if (!FlushOutgoing()) return -1;
    const char* budget = nullptr;
    // Looks at what waits already, not at the new bytes. With a limit of 100 and 99 waiting, a
    // send of 50 is still taken and leaves up to 149, so a packet is never cut at the limit.
    if (QueuedBytes() >= g_sendQueueLimit) {
        budget = "its budget";
    } else if (SendQueue_TotalBytes() >= Socket_SendQueueTotalLimit() &&
               (!outgoing.Empty() || count > static_cast<int32_t>(kSendBlockBytes))) {
        // A socket with nothing waiting may still send up to kSendBlockBytes, so full queues
        // elsewhere do not silence a peer that keeps up.
        budget = "the process-wide budget";
    }
    if (budget) {
        DebugConsole->Output(
            "Socket(%d): %lld bytes wait unsent for the peer (%s reached): a send of %d bytes refused.\n", id,
            static_cast<long long>(QueuedBytes()), budget, count);
        // Nothing of this send has gone out, so the stream is still whole and later sends may
        // succeed.
        return -1;
    }
    size_t sent = 0;
    // Only an empty queue allows a direct send; otherwise new bytes would overtake the waiting
    // ones.
    if (outgoing.Empty()) {
        const long r = Send_NoWait(handle, bytes, static_cast<size_t>(count));
        if (r < 0) return -1;
        sent = static_cast<size_t>(r);
        if (sent < static_cast<size_t>(count)) {
            // Bytes begin to wait: the peer's progress is timed from here.
            sendProgressAt = drainSince = Network_Now();
            drainTaken = 0;
            drainReachedLimit = false;
        }
    }
    if (sent < static_cast<size_t>(count)) {
        try {
            outgoing.Append(bytes + sent, static_cast<size_t>(count) - sent);
        } catch (const std::bad_alloc&) {
            // Part of the send may have gone out already: the stream cannot go on without the rest.
            DebugConsole->Output("Socket(%d): no memory for %d bytes waiting for the peer: connection closed.\n", id,
                                 count);
            Close();
            // Tells the server to disconnect this client on its next flush. The object must not be
            // freed here, as callers further up still use it.
            sendClosed = true;
            return -1;
        }
        NoteQueueLimit();
    }
    return count;
}

// Returns false when the connection is gone. Two rules close a slow peer: it took nothing for
// kSendStallTimeoutUs, or in a stretch of that length it took less than kSendDrainFloor while the
// queue had reached its limit.
bool plSocket::FlushOutgoing() {
    if (outgoing.Empty()) return SendHeldPong();
    if (handle == -1) {
        outgoing.Clear();
        return false;
    }
    // The queue's size before and after the flush gives the bytes taken: 500 before and 420 after
    // means 80.
    const size_t before = outgoing.Size();
    if (!outgoing.Flush(handle)) return false;
    // The peer caught up: the next bytes that wait start a new stretch.
    if (outgoing.Empty()) return true;
    const int64_t now = Network_Now();
    const int64_t taken = static_cast<int64_t>(before - outgoing.Size());
    drainTaken += taken;
    NoteQueueLimit();
    bool stalled = false;
    if (taken > 0) {
        // Even one byte counts as progress here. A peer that takes a trickle is caught by the
        // second rule, which looks at the whole stretch.
        sendProgressAt = now;
    } else if (now - sendProgressAt > kSendStallTimeoutUs) {
        stalled = true;
        DebugConsole->Output("Socket(%d): the peer took none of %lld bytes for %lld s: connection closed.\n", id,
                             static_cast<long long>(QueuedBytes()), static_cast<long long>(kSendStallTimeoutUs / 1000000));
    }
    if (!stalled && now - drainSince > kSendStallTimeoutUs) {
        // Both parts are needed: a slow peer with a short queue costs little and is kept, and so
        // is one with a full queue that drains fast enough.
        if (drainReachedLimit && drainTaken < kSendDrainFloor) {
            stalled = true;
            DebugConsole->Output(
                "Socket(%d): the peer took %lld of %lld bytes waiting in %lld s: connection closed.\n", id,
                static_cast<long long>(drainTaken), static_cast<long long>(QueuedBytes()),
                static_cast<long long>(kSendStallTimeoutUs / 1000000));
        } else {
            drainSince = now;
            drainTaken = 0;
            drainReachedLimit = false;
            // Asked again after the reset, because a queue that is still at its limit marks the
            // new stretch from its start.
            NoteQueueLimit();
        }
    }
    if (stalled) {
        // Closing drops the queue and gives its memory back, while the object lives on for its
        // owner to free.
        Close();
        sendClosed = true;
        return false;
    }
    return outgoing.Empty() ? SendHeldPong() : true;
}

// Never waits. 0 means that the peer ended the stream; -1 covers both an error and nothing to
// read, told apart by errno.
int plSocket::Recv(uint8_t* bytes, int32_t count) {
    if (handle == -1) return -1;
    return static_cast<int>(::recv(handle, bytes, static_cast<size_t>(count), MSG_DONTWAIT));
}

// The address text needs room for 16 bytes. Both outputs are written only when a datagram was
// read, an empty one included.
int plSocket::RecvFrom(uint8_t* bytes, int32_t count, char* addressOut, int32_t* portOut) {
    if (handle == -1) return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t r =
        ::recvfrom(handle, bytes, static_cast<size_t>(count), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (r >= 0) {
        Socket_AddressText(from.sin_addr.s_addr, addressOut);
        *portOut = ntohs(from.sin_port);
    }
    return static_cast<int>(r);
}

namespace {
// All bits are set in this default, so it is the same in host and network order; a value set later
// must be in network order.
uint32_t g_broadcastAddress = INADDR_BROADCAST;

// Returns 0 for success, -2 when the system refuses the datagram and -3 when only part of it was
// taken.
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

// Adds -1 for a host that cannot be resolved to the codes of SendDatagramTo; a missing handle
// gives -2, like a failed send.
int plSocket::SendTo(const char* host, int32_t targetPort, const uint8_t* bytes, int32_t count) {
    uint32_t resolved = 0;
    if (!Socket_ResolveAddress(host, &resolved)) return -1;
    if (handle == -1) return -2;
    return SendDatagramTo(handle, resolved, targetPort, bytes, count);
}

// Uses a UDP socket of its own, so it works on a socket of any kind. It is made on first use and
// kept for later calls.
int plSocket::Broadcast(int32_t targetPort, const uint8_t* bytes, int32_t count) {
    if (broadcastHandle == -1) {
        broadcastHandle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (broadcastHandle == -1) return -1;
        const int one = 1;
        // Without this option the system refuses to send to a broadcast address.
        setsockopt(broadcastHandle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    return SendDatagramTo(broadcastHandle, g_broadcastAddress, targetPort, bytes, count);
}

uint32_t Socket_BroadcastAddress() { return g_broadcastAddress; }
void Socket_SetBroadcastAddress(uint32_t addressNetworkOrder) { g_broadcastAddress = addressNetworkOrder; }

// On a stream this counts the bytes that wait. 0 can also mean no handle or a failed call, so it
// does not by itself prove that the peer left.
int32_t plSocket::Available() const {
    if (handle == -1) return 0;
    int count = 0;
    if (::ioctl(handle, FIONREAD, &count) != 0) return 0;
    return count;
}

// Reads up to wanted bytes to the front of the receive buffer, over what the last read left there.
// The bytes must be used or copied before the next call.
int32_t plSocket::ReadAvailable(int32_t wanted) {
    if (!m_hasReceiveBuffer) return 0;
    int32_t used = 0;
    int32_t waiting;
    while (used < wanted && (waiting = Available()) > 0) {
        int32_t space = ReceiveCapacity() - used;
        const int32_t want = wanted - used < waiting ? wanted - used : waiting;
        if (want > space) {
            // With 4096 bytes of room, 1000 used and 5000 to come, 3096 are free, so the buffer
            // grows by the missing 1904 plus one step.
            receive.resize(receive.size() + static_cast<size_t>(want - space + kStreamGrowStep));
            space = ReceiveCapacity() - used;
        }
        const int r = Recv(receive.data() + used, want);
        // An error after some bytes were read is not reported here; those bytes are returned and
        // the next read meets the error.
        if (r <= 0) break;
        used += r;
    }
    return used;
}

// Counts only unfinished input: part of a packet, part of a frame or message, and handshake bytes.
// The server picks its lead by this number.
int64_t plSocket::KeptBytes() const {
    return static_cast<int64_t>(packets.PendingCount() + frames.HeldCount() + handshakeBytes.size());
}

namespace {

// The client's answer (its first three words are checked, the fourth is not) and the gathered bytes
// that cannot begin it.
bool CouldBeginAnswer(const std::vector<uint8_t>& bytes) {
    uint8_t answer[kHandshakeAnswerSize];
    Handshake_WriteAnswer(answer);
    // Compares only what has come: 5 bytes against the first 5, and never more than 12. Nothing
    // gathered yet can still become an answer.
    const size_t n = bytes.size() < 12 ? bytes.size() : 12;
    return n == 0 || std::memcmp(bytes.data(), answer, n) == 0;
}

} // namespace

// Takes fresh bytes through the stage the connection is in. One read can finish a handshake and
// bring the first packets too, so what the handshake leaves over runs on into the code below.
StreamRead plSocket::DispatchBytes(uint8_t* bytes, int32_t count, plServer* server) {
    // Null bytes: the packets and frames the last pass left, which come after any gathering.
    const bool backlog = bytes == nullptr;
    // PacketsOf raises it again if this pass's budget runs out too.
    m_backlog = false;
    // A server's client gathers its upgrade request, or its handshake answer, over as many reads as it
    // takes; what follows it in the read goes on as frames or packets.
    std::vector<uint8_t> rest;
    if (backlog) {
        count = 0;
    } else if (server && state == kSocketAwaitUpgrade) {
        handshakeBytes.insert(handshakeBytes.end(), bytes, bytes + count);
        const int32_t gathered = static_cast<int32_t>(handshakeBytes.size());
        const int32_t end = WebSocket_HeadEnd(handshakeBytes.data(), gathered);
        // Bytes that cannot begin a GET request fail at once, without waiting for a full head or
        // the time-out.
        if (!WebSocket_CouldBegin(handshakeBytes.data(), gathered, "GET")) {
            server->UpgradeToWebSocket(this, handshakeBytes.data(), gathered); // refused with its reason
            return StreamRead::kGone;
        }
        if (end < 0) {
            // The head is not complete, but still within the limit: the gathered bytes stay for
            // the next read.
            if (gathered <= kWebSocketHeadLimit) return StreamRead::kRead;
            server->RefuseUpgrade(this, "request longer than 16384 bytes");
            return StreamRead::kGone;
        }
        std::vector<uint8_t> request;
        // Moved into a local, because the call below may free this socket and its members while
        // the bytes are being read.
        request.swap(handshakeBytes);
        // If 230 bytes were gathered and the head ends at 200, the last 30 are already WebSocket
        // frames.
        rest.assign(request.begin() + end, request.end());
        server->UpgradeToWebSocket(this, request.data(), end);
        if (!server->Clients().Contains(this)) return StreamRead::kGone;
        bytes = rest.data();
        count = static_cast<int32_t>(rest.size());
    } else if (server && state == kSocketGreeted && kind != kSocketWebSocket) {
        // Takes no more than the answer still lacks: with 6 bytes missing and 20 read, 14 go on as
        // packets.
        const int32_t take = std::min(count, kHandshakeAnswerSize - static_cast<int32_t>(handshakeBytes.size()));
        handshakeBytes.insert(handshakeBytes.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        // Waits only while the bytes match so far. A wrong start goes on to ProcessClientData at
        // once, which drops the client.
        if (static_cast<int32_t>(handshakeBytes.size()) < kHandshakeAnswerSize && CouldBeginAnswer(handshakeBytes)) {
            return StreamRead::kRead;
        }
        std::vector<uint8_t> answer;
        answer.swap(handshakeBytes);
        server->ProcessClientData(this, answer.data(), static_cast<int32_t>(answer.size()));
        if (!server->Clients().Contains(this)) return StreamRead::kGone;
    }
    // The handshake used up the whole read. A backlog also has a count of 0 but must go on, as its
    // packets are already kept.
    if (!backlog && count <= 0) return StreamRead::kRead;

    // Plain streams have no frame layer, so their bytes go straight to the packet splitter.
    if (kind != kSocketWebSocket || state == kSocketAwaitUpgrade) {
        if (!PacketsOf(bytes, static_cast<size_t>(count), server)) return StreamRead::kGone;
        // A refused packet header ends the connection: nothing after it is read.
        return packets.Stopped() ? StreamRead::kRefused : StreamRead::kRead;
    }
    frames.SetLogId(id);
    frames.Feed(bytes, static_cast<size_t>(count));
    // The backlog's first message is the rest the splitter kept of the last one.
    const uint8_t* message = nullptr;
    size_t length = 0;
    WebSocketDecoder::Result r = backlog ? WebSocketDecoder::kMessage : frames.Next(&message, &length);
    int32_t stopCode = -1;
    for (; r == WebSocketDecoder::kMessage; r = frames.Next(&message, &length)) {
        if (!PacketsOf(message, length, server)) return StreamRead::kGone;
        // The close codes are those of the WebSocket standard: 1009 for a message too big, 1002
        // for a protocol error.
        if (packets.Stopped()) {
            // A packet header refused inside a message: too big, or a length no packet can have.
            stopCode = packets.RefusedLength() > kNetMaxPacketBytes ? 1009 : 1002;
            break;
        }
        if (m_backlog) {
            // The pass's budget ran out: the frames after this message wait for the next pass.
            frames.KeepUnread();
            return StreamRead::kRead;
        }
    }
    if (r == WebSocketDecoder::kStopped) stopCode = frames.StopCode();
    // Still -1 when the decoder has just run out of whole messages, which is the normal end of a
    // read.
    if (stopCode < 0) return StreamRead::kRead;
    // The connection ends here: the peer is told why, and nothing after the stop is read.
    uint8_t code[2] = {static_cast<uint8_t>(stopCode >> 8), static_cast<uint8_t>(stopCode)};
    // The code is sent high byte first, as the standard asks: 1009 goes out as 03 F1.
    SendWebSocketFrame(code, 2, false, kWsClose);
    // The caller closes the connection after kRefused, and that drops the queue, so waiting bytes
    // get one more try now.
    FlushOutgoing();
    return StreamRead::kRefused;
}

// Returns false only when the server freed this socket. A spent budget or a refused header gives
// true, and the caller tells them apart by m_backlog and packets.Stopped().
bool plSocket::PacketsOf(const uint8_t* bytes, size_t count, plServer* server) {
    packets.Feed(bytes, count);
    const uint8_t* packet;
    size_t packetCount;
    for (;;) {
        // Tested before a packet is taken out, so none is lost. With a budget of 3 and exactly 3
        // packets, the flag is still raised and the next pass finds nothing left.
        if (m_packetBudget <= 0) {
            // The rest waits for the next pass (its bytes go away with this read).
            packets.KeepUnread();
            m_backlog = true;
            return true;
        }
        if (!packets.Next(&packet, &packetCount)) return true;
        --m_packetBudget;
        if (server) server->ProcessClientData(this, packet, static_cast<int32_t>(packetCount));
        else DeliverPacket(packet, static_cast<int32_t>(packetCount));
        // A server may free this socket while it handles the packet (a failed handshake).
        if (server && !server->Clients().Contains(this)) return false;
    }
}

// One client's share of a pass. A positive readLimit is meant for a socket that poll has reported;
// the packet budget is renewed here and covers all frames of the read together.
StreamRead plSocket::ReceiveStream(plServer* server, int32_t readLimit) {
    m_packetBudget = g_streamPacketsPerPass;
    // Packets left from the last pass go out before anything more is read.
    if (m_backlog) return DispatchBytes(nullptr, 0, server);
    if (readLimit <= 0) return StreamRead::kRead;
    const int32_t waiting = Available();
    // Poll reported the socket but no bytes wait, which is how the end of the stream, or an error,
    // shows.
    if (waiting <= 0) return StreamRead::kEnded;
    const int32_t count = ReadAvailable(std::min(waiting, readLimit));
    if (count <= 0) return StreamRead::kEnded;
    // The server compares this total between passes to see whether its lead still sends.
    readTotal += count;
    return DispatchBytes(receive.data(), count, server);
}

// Gives back the room that large reads added and returns true if there was some. Call it between
// reads, since bytes past the starting size are lost.
bool plSocket::ReleaseReceiveBuffer() {
    if (ReceiveCapacity() <= m_receiveStart) return false;
    receive.resize(static_cast<size_t>(m_receiveStart));
    // Making the vector shorter keeps its memory; this asks for the memory to be released.
    receive.shrink_to_fit();
    return true;
}

int32_t plSocket::ReceiveDatagrams() {
    int32_t taken = 0;
    // Empty datagrams count too, so a stream of them cannot keep the loop going. The buffer is
    // grown before the read because the tail of a datagram that does not fit is lost.
    while (taken < kDatagramsPerPass) {
        // The size of the datagram at the head of the queue (0 for an empty one, or when none waits).
        while (Available() > ReceiveCapacity()) receive.resize(receive.size() + kDatagramGrowStep);
        char from[16];
        int32_t fromPort = 0;
        const int r = RecvFrom(receive.data(), ReceiveCapacity(), from, &fromPort);
        if (r < 0) break;
        ++taken;
        if (r == 0) continue; // an empty datagram: nothing to deliver
        std::snprintf(address, sizeof address, "%s", from);
        port = fromPort;
        if (reliableUdp) {
            // The result is where the payload starts, or negative when there is nothing to
            // deliver: an offset of 12 in 100 bytes delivers 88.
            const int32_t at = Rely_ParsePacket(id, receive.data(), r, address, port);
            if (at >= 0) DeliverPacket(receive.data() + at, r - at);
        } else {
            DeliverPacket(receive.data(), r);
        }
    }
    return taken;
}

// If the peer cannot be asked, the address and port already stored stay and the old port is
// returned.
int32_t plSocket::ReadPeerAddress() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (handle != -1 && ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        Socket_AddressText(peer.sin_addr.s_addr, address);
        peerPort = ntohs(peer.sin_port);
    }
    return peerPort;
}

// The values are stored even without a handle, when -1 is returned; Open applies them later.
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

// After this, close resets the connection and drops what the system has not sent yet.
int plSocket::SetHardClose() {
    const linger hard{1, 0};
    const int r = handle == -1 ? -1 : setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    if (r != 0) DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
    return r;
}

// Header and payload go out in one Send, so a refusal cannot leave a header without its payload in
// the stream. The result counts the header too.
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
    // SendTo reports success as 0; it is turned into the number of bytes sent, header included,
    // while errors stay negative.
    return r == 0 ? count + header : r;
}

// Builds the whole frame in sendBuffer and sends it in one piece. With framed set, the packet
// header becomes the first part of the frame's payload, so the length covers both.
int plSocket::SendWebSocketFrame(const uint8_t* bytes, int32_t count, bool framed, uint8_t opcode) {
    if (g_Settings.networkDebug && framed) Socket_HexDump("WRI : ", bytes, count);
    // The WebSocket standard wants frames from a client masked and those from a server unmasked; a
    // socket without an owner is the client's side.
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

// Answers at once when nothing waits. Otherwise only the newest pong is held, outside the queue,
// so many pings to a slow peer cost the memory of one answer.
void plSocket::AnswerPing(const uint8_t* payload, int32_t count) {
    if (outgoing.Empty() && heldPong.empty()) {
        SendWebSocketFrame(payload, count, false, kWsPong);
        return;
    }
    const bool masked = owner == nullptr;
    // The new pong replaces an older one that was not sent yet; the standard allows answering only
    // the latest ping.
    heldPong.resize(static_cast<size_t>(WebSocket_HeaderSize(static_cast<uint64_t>(count), masked) + count));
    WebSocket_WriteFrame(heldPong.data(), kWsPong, nullptr, 0, payload, count, masked,
                         masked ? WebSocket_RandomKey() : 0);
}

bool plSocket::SendHeldPong() {
    if (heldPong.empty()) return true;
    std::vector<uint8_t> pong;
    // Emptied before Send, because Send flushes first and so comes back here: it must then find no
    // pong, or the calls would never end.
    pong.swap(heldPong);
    return Send(pong.data(), static_cast<int32_t>(pong.size())) >= 0;
}

// Null bytes stand for the start of the receive buffer.
void plSocket::DeliverPacket(const uint8_t* bytes, int32_t count) {
    if (!bytes) bytes = receive.data();
    if (g_Settings.networkDebug) Socket_HexDump("RCV : ", bytes, count);
    // The payload goes straight into the script's buffer.
    const uint8_t* payload;
    int32_t length;
    Packet_Payload(bytes, count, &payload, &length);
    const int32_t buffer = Buffer_Create(length, 0, 1);
    // Without a script buffer the packet is dropped and no event is posted.
    if (buffer < 0) return;
    if (IBuffer* made = Buffer_Get(buffer); made && length > 0) {
        std::memcpy(made->data, payload, static_cast<size_t>(length));
        // The used size is set by hand because the copy writes directly to the buffer's memory. An
        // empty payload skips this but still posts its event, with length 0.
        made->usedSize = length;
    }
    Network_PostDataEvent(id, buffer, length);
}

