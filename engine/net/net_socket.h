// The socket layer: plSocket, one socket of the network built-ins (or an accepted client of a server),
// over POSIX sockets, IPv4 only. It owns every socket call of the networking code: creation and
// options, binding with a retry, listening and accepting, connecting (synchronously with a bounded
// wait, or asynchronously with a per-frame poll), stream and datagram sends and receives, broadcasts,
// address resolution and the error texts of socket errors.
//
// Waits use poll(). Sends use MSG_NOSIGNAL, so a peer that closed never raises SIGPIPE.
//
// Stream sends never wait: what the system cannot take at once waits in the socket's send queue and
// goes out as the peer reads (flushed by every send and by the network update), so a packet is never
// cut and nothing a send took is dropped while the connection lasts. A send is taken whole while the
// socket's queue holds less than its budget (Socket_SendQueueLimit), however large the send, and
// refused whole (-1) once the queue holds that much: nothing of it goes out, and what waits stays.
// While all queues of the process together hold the process-wide budget (Socket_SendQueueTotalLimit),
// a send is refused as well unless the socket's queue is empty and the send is at most
// kSendBlockBytes. A peer loses its connection (a server's client then goes through its disconnect;
// the send or flush that finds it returns -1) when it takes none of the waiting bytes for
// kSendStallTimeoutUs, or when bytes have waited without a break for that long, its queue reached the
// budget meanwhile, and the peer took less than kSendDrainFloor of them in that time.
// A WebSocket pong that would wait behind queued bytes is held aside instead and goes out once they have
// gone; a later pong takes the place of one still held, so a peer that pings without reading cannot
// make pongs pile up.
// Receives read at most kStreamReadPerPass bytes of a stream and hand out at most
// kStreamPacketsPerPass packets of it, and take at most kDatagramsPerPass datagrams, per pass; packets
// read but not handed out yet go first in the next pass, which reads nothing more until they are out.
// Empty datagrams are taken off the queue and dropped.
//
// Everything runs on the main thread with the socket table's lock held (engine/net/socket_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/packet_framing.h"
#include "engine/net/send_queue.h"
#include "engine/net/websocket.h"

class plServer;

// Socket kinds (the number a script passes when it creates a socket or server).
enum SocketKind : int32_t {
    kSocketTcp = 0,
    kSocketUdp = 1,
    kSocketBluetooth = 2,
    kSocketStreamNoTransport = 3,
    kSocketDatagramNoTransport4 = 4,
    kSocketDatagramNoTransport5 = 5,
    kSocketWebSocket = 6,
};
inline bool Socket_IsStreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6; }
inline bool Socket_IsDatagramKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }

// States of sockets that a server accepted (socket-API sockets stay new).
enum SocketState : int32_t {
    kSocketNew = 0,
    kSocketGreeted = 1,     // the greeting went out; the client's answer is awaited
    kSocketConnected = 2,   // packets are delivered
    kSocketClosed = 3,
    kSocketAwaitUpgrade = 4, // the client's WebSocket upgrade request is awaited
};

// Results of plSocket::ProcessHandshake.
enum HandshakeResult : int32_t { kHandshakeFailed = 0, kHandshakePending = 1, kHandshakeDone = 2 };

// Receive buffer sizes at creation.
inline constexpr int32_t kSocketReceiveSize = 65536;
inline constexpr int32_t kClientReceiveSize = 4096;
// Buffer growth steps: beyond the shortfall for stream reads, and for datagrams.
inline constexpr int32_t kStreamGrowStep = 16384;
inline constexpr int32_t kDatagramGrowStep = 32768;
// The largest datagram a read can return (an IPv4 UDP payload).
inline constexpr int32_t kMaxDatagramBytes = 65535;
// Synchronous handshake steps wait this long each.
inline constexpr int32_t kHandshakeStepTimeoutMs = 5000;
// The most bytes one receive pass reads from a stream socket (the rest waits for the next pass).
inline constexpr int32_t kStreamReadPerPass = 262144;
// The most datagrams one receive pass takes from a datagram socket.
inline constexpr int32_t kDatagramsPerPass = 512;
// The most packets one receive pass hands out from a stream socket, as for datagrams.
inline constexpr int32_t kStreamPacketsPerPass = 512;
// A stream socket's send budget: a send is taken while fewer bytes than this wait in its queue.
inline constexpr int64_t kSendQueueLimit = 64ll << 20;
// The process-wide send budget over all queues: this much, or an eighth of the machine's memory when
// that is less (but never less than one socket's budget).
inline constexpr int64_t kSendQueueTotalLimit = 1ll << 30;
// A peer that takes none of the bytes waiting for it for this long (60 s) loses its connection; so
// does one whose queue reached its budget while bytes waited that long and that took less than
// kSendDrainFloor meanwhile (1 MiB a minute is about 17 KB/s, far below any network's speed).
inline constexpr int64_t kSendStallTimeoutUs = 60ll * 1000000;
inline constexpr int64_t kSendDrainFloor = 1ll << 20;

// What a stream receive pass found.
enum class StreamRead {
    kRead,    // bytes were read and handed on
    kEnded,   // nothing came (for a socket reported readable: the peer closed the connection)
    kRefused, // the bytes broke the protocol (a close frame, a refused frame): the connection ends
    kGone,    // the socket's server freed it while it handled the bytes (a failed handshake)
};

class plSocket {
public:
    explicit plSocket(int32_t kind);
    // An accepted client: the handle, the server's kind, and a 4096-byte receive buffer when asked.
    plSocket(int handle, int32_t kind, bool withBuffer);
    ~plSocket();
    plSocket(const plSocket&) = delete;
    plSocket& operator=(const plSocket&) = delete;

    void AllocReceiveBuffer(int32_t size);
    bool HasReceiveBuffer() const { return m_hasReceiveBuffer; }
    int32_t ReceiveCapacity() const { return static_cast<int32_t>(receive.size()); }

    // A UDP handle for kind 1, a TCP handle for every other kind; false when none could be made.
    bool CreateHandle();
    void Close();

    // The main socket of a server: handle, TCP_NODELAY and SO_LINGER for stream kinds, non-blocking
    // mode and the two time-outs. 0, or the failing option's result (-1 and no handle for a kind
    // without a transport).
    int Open();
    // bind, retried once with SO_REUSEADDR (both failures logged). 0 or the failing result.
    int Bind(uint32_t addressNetworkOrder, int32_t port);
    int Listen(int backlog);
    // accept into the peer address; the new handle or -1.
    int Accept();

    // Resolves, connects and returns 0 on success, -1 when the host cannot be resolved or the connect
    // failed, was refused or timed out (the handle is then closed). With asynchronous connects on it
    // returns 0 once the connect has started, and PollConnect finishes it.
    int Connect(const char* host, int32_t port);
    // Connect, then the WebSocket upgrade and the connect handshake as asked: 0 or a negative value.
    int ConnectWrap(const char* host, int32_t port, bool handshake);
    // The per-frame check of an asynchronous connect and of the handshake after it.
    void PollConnect();
    // One step of the client's asynchronous handshake.
    HandshakeResult ProcessHandshake();

    int Send(const uint8_t* bytes, int32_t count);
    int Recv(uint8_t* bytes, int32_t count);
    // recvfrom; the sender's dotted address (at most 15 characters) and its port.
    int RecvFrom(uint8_t* bytes, int32_t count, char* addressOut, int32_t* portOut);
    // One datagram to host:port: 0 when all went, -3 when fewer went, -2 after an error, -1 when the
    // host cannot be resolved.
    int SendTo(const char* host, int32_t port, const uint8_t* bytes, int32_t count);
    // One datagram to the broadcast address and port through the broadcast handle (made on first use,
    // with SO_BROADCAST).
    int Broadcast(int32_t port, const uint8_t* bytes, int32_t count);
    // Bytes waiting (FIONREAD); 0 when the call fails.
    int32_t Available() const;
    // Reads waiting bytes into the start of the receive buffer, at most `wanted`; the number read.
    int32_t ReadAvailable(int32_t wanted);
    // The stream receive pass: the packets left from the last pass first; else one read of at most
    // `readLimit` bytes (0: none).
    StreamRead ReceiveStream(plServer* server, int32_t readLimit = kStreamReadPerPass);
    // Gives back what a large read grew the receive buffer by (its first size stays); false when it had
    // not grown.
    bool ReleaseReceiveBuffer();
    // Packets were read that the pass's budget left for the next pass.
    bool HasBacklog() const { return m_backlog; }
    // The datagram receive pass of a socket-API datagram socket; the number of datagrams taken.
    int32_t ReceiveDatagrams();
    // Sends what waits in the send queue, without waiting; false when the connection failed, or when
    // the peer took too little for too long (the connection is then closed).
    bool FlushOutgoing();
    int64_t QueuedBytes() const { return static_cast<int64_t>(outgoing.Size()); }
    // The bytes kept between reads: incomplete packets and frames, a message being joined, a handshake
    // record, upgrade request or answer being gathered, packets left for the next pass.
    int64_t KeptBytes() const;
    // The kept bytes and the receive buffer.
    int64_t HeldBytes() const { return KeptBytes() + static_cast<int64_t>(receive.size()); }
    // getpeername into the address text and peer port; returns the port.
    int32_t ReadPeerAddress();

    int SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int SetHardClose();

    // Framed sends (engine/net/packet_framing.h, engine/net/websocket.h).
    int SendFramed(const uint8_t* bytes, int32_t count);
    int SendDatagram(const char* host, int32_t port, const uint8_t* bytes, int32_t count, bool framed);
    int SendWebSocketFrame(const uint8_t* bytes, int32_t count, bool framed, uint8_t opcode = kWsBinary);
    // Answers a ping with a pong of its payload: sent now when nothing waits, else held (see above).
    void AnswerPing(const uint8_t* payload, int32_t count);
    // The client's upgrade request; the send result.
    int SendWebSocketRequest(const char* host, int32_t port);
    // Reads the server's upgrade answer, gathered over as many reads as it takes within the time-out:
    // 0 failed (handle closed), 1 upgraded, 2 upgraded and the greeting already handled; with a
    // time-out of 0, -1 while the answer is not whole yet.
    int ReadWebSocketAnswer(int32_t timeoutMs, bool handshakeWanted);
    // Checks the greeting (read here when bytes is null) and sends the answer.
    bool HandshakeStep1(int32_t timeoutMs, const uint8_t* bytes, int32_t count);
    // Checks the confirmation (read here when bytes is null).
    bool HandshakeStep2(int32_t timeoutMs, const uint8_t* bytes = nullptr, int32_t count = 0);
    // One read of a WebSocket message without waiting: the frames that came are taken, no byte past the
    // frame being gathered. The message's size with its bytes at *out (valid until the next read), -1
    // while it is not whole, -2 when the decoder stopped (a close or a refused frame).
    int32_t ReadFrameMessage(const uint8_t** out);
    // Reads within the time-out (servicing the servers while nothing comes): a stream's `count` bytes,
    // gathered over as many reads as it takes, or one WebSocket message; the byte count (fewer when the
    // time ran out), with the bytes at *out (valid until the next read).
    int32_t ReadSync(int32_t timeoutMs, int32_t count, const uint8_t** out);
    // Gives a received packet to scripts as a data event.
    void DeliverPacket(const uint8_t* bytes, int32_t count);
    // Hands each whole message of the bytes to its packets and each packet to the server (or to
    // DeliverPacket without one). A server's client first gathers its upgrade request or handshake
    // answer whole. Once the pass has handed out its budget of packets, the rest is kept for the next
    // pass, which passes null bytes to go on with it. kRefused when the decoder stopped on a close or a
    // refused frame (answered with a close frame); kGone when the server freed the socket; else kRead.
    StreamRead DispatchBytes(uint8_t* bytes, int32_t count, plServer* server);

    int handle = -1;
    int broadcastHandle = -1;
    int32_t kind = 0;
    int32_t state = kSocketNew;
    bool debuggerLink = false;
    bool connectPending = false;
    bool handshakeAfterConnect = false;
    bool handshakeWanted = false;
    bool handshakeActive = false;
    bool reliableUdp = false;
    int32_t handshakeStage = 0;
    int64_t stageStart = 0;
    int64_t connectStart = 0;
    std::vector<uint8_t> receive;
    std::vector<uint8_t> sendBuffer;
    SendQueue outgoing;
    // When the peer last took bytes of the queue (or the queue began to fill).
    int64_t sendProgressAt = 0;
    // The drain check of a queue that holds bytes: when the current stretch began, the bytes the peer
    // took since, and whether the queue reached its budget since.
    int64_t drainSince = 0;
    int64_t drainTaken = 0;
    bool drainReachedLimit = false;
    // The bytes the receive passes have read (a server sees from it whether a client sent anything).
    int64_t readTotal = 0;
    // A send or flush closed the connection (the peer took nothing for the stall time, or the bytes
    // could not be kept).
    bool sendClosed = false;
    // A handshake record, upgrade request or upgrade answer gathered over several reads.
    std::vector<uint8_t> handshakeBytes;
    // A pong frame held until the send queue has gone (empty when none is).
    std::vector<uint8_t> heldPong;
    // When a server accepted the socket (its handshake must be done within the server's time-out).
    int64_t acceptTime = 0;
    // The held bytes counted in the server's total.
    int64_t heldCounted = 0;
    PacketSplitter packets;
    WebSocketDecoder frames;
    int32_t id = -1;
    char address[64] = {};
    int32_t port = 0;
    int32_t peerPort = 0;
    int32_t receiveTimeoutMs = 120;
    int32_t sendTimeoutMs = 120;
    plServer* owner = nullptr;
    // The key of the upgrade request sent, to check the server's answer against.
    std::string requestKey;

private:
    // Sends the held pong once nothing waits before it; false when the connection failed.
    bool SendHeldPong();
    // Hands the bytes' packets (a message's, or the splitter's kept ones when null) to the server or to
    // DeliverPacket while the pass's budget lasts; false when the server freed the socket.
    bool PacketsOf(const uint8_t* bytes, size_t count, plServer* server);
    // Marks a stretch of waiting bytes as reaching the budget when the queue holds that much.
    void NoteQueueLimit();

    bool m_hasReceiveBuffer = false;
    int32_t m_receiveStart = 0;
    int32_t m_packetBudget = 0;
    bool m_backlog = false;
};

// "localhost" (exact text) is 127.0.0.1; numeric text is converted directly; other names go to the
// resolver (the first IPv4 result). False when the host cannot be resolved.
bool Socket_ResolveAddress(const char* host, uint32_t* addressNetworkOrder);
// The resolved address as dotted text into text (16 bytes); false when the host cannot be resolved.
bool Socket_ResolveToText(const char* host, char* text);
// Logs the text of errno's socket error name (the known codes; others log nothing).
void Socket_LogLastError();
// The error text Socket_LogLastError writes for an errno value; null for codes it does not name.
const char* Socket_ErrorText(int error);
// The address broadcasts go to, in network order: 255.255.255.255 unless set otherwise. Tests set the
// loopback network's broadcast address (127.255.255.255), which reaches this machine's sockets only.
uint32_t Socket_BroadcastAddress();
void Socket_SetBroadcastAddress(uint32_t addressNetworkOrder);
// Dotted text of an address in network order (16 bytes).
void Socket_AddressText(uint32_t addressNetworkOrder, char* text);
// A stream socket's send budget (kSendQueueLimit unless set; tests and fuzz rigs set less).
int64_t Socket_SendQueueLimit();
void Socket_SetSendQueueLimit(int64_t bytes);
// The process-wide send budget (from kSendQueueTotalLimit and the machine's memory unless set; 0
// restores that).
int64_t Socket_SendQueueTotalLimit();
void Socket_SetSendQueueTotalLimit(int64_t bytes);
// The process-wide budget on a machine with this much memory: an eighth of it, at most
// kSendQueueTotalLimit and at least one socket's budget.
int64_t Socket_SendQueueTotalLimitFor(int64_t memoryBytes);
// The packets a stream receive pass hands out (kStreamPacketsPerPass unless set; tests and fuzz rigs
// set less).
int32_t Socket_StreamPacketsPerPass();
void Socket_SetStreamPacketsPerPass(int32_t packets);
