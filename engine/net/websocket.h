// WebSocket (RFC 6455) for socket kind 6: binary frames as this system sends them, the decoder that
// takes whole messages out of received bytes, the client's upgrade request, and the server's reading
// of that request and its answer.
//
// A frame or reassembled message longer than kNetMaxPacketBytes is refused, and so is a control frame
// (close, ping, pong) longer than kWebSocketControlMaxBytes or cut into fragments. Masking keys and request
// keys come from the system's random source (getrandom). The server takes unmasked client frames as
// well; the client checks the server's Sec-WebSocket-Accept.
//
// Pure byte work, no sockets: any thread, one decoder per user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/packet_framing.h"

enum WebSocketOpcode : uint8_t {
    kWsContinuation = 0,
    kWsText = 1,
    kWsBinary = 2,
    kWsClose = 8,
    kWsPing = 9,
    kWsPong = 10,
};

// The longest payload of a control frame (close, ping, pong); control frames are never fragmented.
inline constexpr uint64_t kWebSocketControlMaxBytes = 125;

// The bytes of a frame header for a payload of `length` bytes (2, 4 or 10, plus 4 when masked).
int32_t WebSocket_HeaderSize(uint64_t length, bool masked);
// Writes one frame with FIN set: the header (the key after it when masked) and the payload, masked with
// the key's bytes when asked. `out` holds WebSocket_HeaderSize + count bytes. Returns the frame size.
// With `prefix` (a 12-byte packet header) the header's bytes come first in the payload.
int32_t WebSocket_WriteFrame(uint8_t* out, uint8_t opcode, const uint8_t* prefix, int32_t prefixCount,
                             const uint8_t* payload, int32_t count, bool masked, uint32_t key);

// Four random bytes for a masking key.
uint32_t WebSocket_RandomKey();
// 16 random bytes, as the 24 characters of a request key.
std::string WebSocket_NewRequestKey();
// The accept value for a key: Base64 of SHA-1 of the key text and the protocol's fixed GUID.
std::string WebSocket_AcceptValue(const std::string& key);

// The client's upgrade request ("Host" is left out without a host).
std::string WebSocket_RequestText(const char* host, int32_t port, const std::string& key);
// The server's reading of an upgrade request: the key when the request is acceptable, else the
// reason text of the refusal.
struct WebSocketRequest {
    bool ok = false;
    std::string key;
    const char* reason = nullptr;
};
WebSocketRequest WebSocket_ReadRequest(const uint8_t* bytes, int32_t count);
// The server's answer to an accepted request.
std::string WebSocket_AnswerText(const std::string& key);
// An upgrade request or answer gathered over several reads is whole once a blank line ends it (line
// ends "\r\n" or "\n"); a longer head than this is refused.
inline constexpr int32_t kWebSocketHeadLimit = 16384;
// The offset just past the blank line that ends the head, or -1 while there is none yet.
int32_t WebSocket_HeadEnd(const uint8_t* bytes, int32_t count);
// True while the bytes gathered so far can still begin the text (shorter bytes compared as far as
// they go).
bool WebSocket_CouldBegin(const uint8_t* bytes, int32_t count, const char* text);

// Reads a server's answer to the request made with `key`: false unless it starts with
// "HTTP/1.1 101" and carries the right Sec-WebSocket-Accept. *headerEnd is the offset after the blank
// line that ends it (the frames that came with it start there).
bool WebSocket_CheckAnswer(const uint8_t* bytes, int32_t count, const std::string& key, int32_t* headerEnd);

// Takes whole messages out of received bytes. Feed gives the bytes of one read (joined with the tail of
// an incomplete frame kept from earlier reads; masked payloads are unmasked in place, so the bytes must
// stay writable until the next Feed); Next hands out each message. Text and binary are treated alike;
// fragments are joined. Pings are answered through the pong sender; pongs are skipped. A close frame,
// an unknown opcode, a control frame that is too long or fragmented, or an oversize frame or message
// stops the decoding: the rest of the read is dropped and Next reports the stop; StopCode then gives the
// status code to close the connection with.
class WebSocketDecoder {
public:
    enum Result { kMessage, kNeedMore, kStopped };
    using PongSender = void (*)(void* context, const uint8_t* payload, int32_t count);

    void SetPongSender(PongSender sender, void* context) {
        m_pong = sender;
        m_pongContext = context;
    }
    // The id used in the log lines.
    void SetLogId(int32_t id) { m_logId = id; }

    void Feed(uint8_t* bytes, size_t count) { m_bytes.Feed(bytes, count); }
    Result Next(const uint8_t** message, size_t* count);
    size_t PendingCount() const { return m_bytes.KeptCount(); }
    // Between reads: the bytes that would complete the frame whose start is kept (its header first: 2
    // when nothing is kept), so that a reader can take no more of a stream than that frame.
    size_t MissingBytes() const;
    // Keeps the bytes after the last message handed out for the next Feed, and only those (call it when
    // the bytes fed go away before Next has walked them all; the message handed out may go away with
    // them).
    void KeepUnread() { m_bytes.KeepUnwalked(); }
    // The status code of the last close frame (-1 when it carried none, or no close came).
    int32_t CloseCode() const { return m_closeCode; }
    bool Closed() const { return m_closed; }
    // After a stop: the status code of the close frame that answers it (for a close frame the peer's own
    // code when it may be sent, 1000 when it carried none, 1002 for one that may not be sent or a status
    // of one byte; 1002 for an unknown opcode or a control frame that is too long or fragmented; 1009 for
    // an oversize frame or message).
    int32_t StopCode() const { return m_stopCode; }
    // The bytes kept between reads: an incomplete frame and a message being joined.
    size_t HeldCount() const { return m_bytes.KeptCount() + m_message.size(); }
    void Clear();

private:
    JoinedBytes m_bytes;
    std::vector<uint8_t> m_message;
    std::vector<uint8_t> m_handedOut;
    bool m_messageOpen = false;
    PongSender m_pong = nullptr;
    void* m_pongContext = nullptr;
    int32_t m_logId = -1;
    int32_t m_closeCode = -1;
    int32_t m_stopCode = 0;
    bool m_closed = false;
};
