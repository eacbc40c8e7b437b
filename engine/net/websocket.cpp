/*
 * Makes and checks the WebSocket opening handshake and converts between messages and frames, all
 * on byte buffers without touching a socket. A client sends a random key in WebSocket_RequestText
 * and gives the same key to WebSocket_CheckAnswer; a server takes the key from
 * WebSocket_ReadRequest and answers with WebSocket_AnswerText, and both sides derive the accept
 * value in WebSocket_AcceptValue. After that WebSocket_WriteFrame builds outgoing frames, while
 * WebSocketDecoder::Next takes frames off its buffer, unmasks them in place and joins fragments.
 * When Next stops, m_stopCode holds the status code for the closing answer.
 */
#include "engine/net/websocket.h"

#include <cerrno>
#include <cstring>

#include "engine/base/base64.h"
#include "engine/base/debug_console.h"
#include "engine/base/sha1.h"
#include "engine/net/packet_framing.h"

namespace {

// Fixed by RFC 6455: both ends hash it after the key, so a changed character would make every
// handshake with another implementation fail.
constexpr const char* kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// XOR undoes itself, so the same call masks and unmasks. The offset says where in the key to
// start: with 3 the first byte takes key[3] and the next key[0].
void Mask(uint8_t* bytes, size_t count, const uint8_t key[4], size_t keyOffset) {
    for (size_t i = 0; i < count; ++i) bytes[i] ^= key[(i + keyOffset) & 3];
}

// The payload length of the frame at `at` and the size of its header before the masking key; false
// while the `left` bytes do not hold them (*header then says how many bytes do).
bool ReadLength(const uint8_t* at, size_t left, uint64_t* length, size_t* header) {
    *header = 2;
    if (left < 2) return false;
    *length = at[1] & 0x7F;
    // 126 and 127 are markers, not lengths: the real length follows in 2 or 8 bytes, most
    // significant first. The bytes 0x01 0x2C after a 126 give 1 * 256 + 44 = 300.
    if (*length == 126) *header = 4;
    else if (*length == 127) *header = 10;
    // Until the whole header is there, *length may still hold the marker, so callers must not use
    // it after a false result.
    if (left < *header) return false;
    if (*header == 4) {
        *length = static_cast<uint64_t>(at[2]) << 8 | at[3];
    } else if (*header == 10) {
        *length = 0;
        for (int i = 0; i < 8; ++i) *length = *length << 8 | at[2 + i];
    }
    return true;
}

bool IsControl(uint8_t opcode) { return opcode == kWsClose || opcode == kWsPing || opcode == kWsPong; }

// A status code a close frame may carry (RFC 6455 7.4 and the codes registered since): the protocol's
// own codes in use (1005, 1006 and 1015 only report what happened and are never sent) and the codes of
// libraries and applications.
bool MaySendCloseCode(int32_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

} // namespace

// Must choose the same length form as WebSocket_WriteFrame, since it tells how much room the
// header needs. 125 bytes take 2, 126 take 4 and 65536 take 10, each with 4 more when masked.
int32_t WebSocket_HeaderSize(uint64_t length, bool masked) {
    const int32_t base = length <= 125 ? 2 : length < 65536 ? 4 : 10;
    return base + (masked ? 4 : 0);
}

// Writes prefix and payload as the body of one unfragmented frame and returns the bytes written.
// The buffer must hold WebSocket_HeaderSize of the joined length plus both parts: a masked frame
// of 5 bytes takes 2 + 4 + 5 = 11.
int32_t WebSocket_WriteFrame(uint8_t* out, uint8_t opcode, const uint8_t* prefix, int32_t prefixCount,
                             const uint8_t* payload, int32_t count, bool masked, uint32_t key) {
    const uint64_t length = static_cast<uint64_t>(prefixCount) + static_cast<uint64_t>(count);
    uint8_t* p = out;
    *p++ = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = masked ? 0x80 : 0;
    if (length <= 125) {
        *p++ = static_cast<uint8_t>(maskBit | length);
    } else if (length < 65536) {
        *p++ = static_cast<uint8_t>(maskBit | 126);
        *p++ = static_cast<uint8_t>(length >> 8);
        *p++ = static_cast<uint8_t>(length);
    } else {
        *p++ = static_cast<uint8_t>(maskBit | 127);
        // Eight bytes, most significant first: 70000 is 0x11170, so five zero bytes come first,
        // then 0x01, 0x11 and 0x70.
        for (int shift = 56; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(length >> shift);
    }
    uint8_t keyBytes[4];
    // The byte order of the key does not matter to the peer, because the mask uses the same four
    // bytes that are sent.
    Net_WriteLE32(keyBytes, key);
    if (masked) {
        std::memcpy(p, keyBytes, 4);
        p += 4;
    }
    if (prefixCount > 0) std::memcpy(p, prefix, static_cast<size_t>(prefixCount));
    if (count > 0) std::memcpy(p + prefixCount, payload, static_cast<size_t>(count));
    // Masking runs over the copy, so the caller's bytes stay as they were, and over both parts at
    // once, so the key runs on from the prefix into the payload. p still points at the start of
    // the body, which is why the return adds the length.
    if (masked) Mask(p, static_cast<size_t>(length), keyBytes, 0);
    return static_cast<int32_t>(p - out + static_cast<std::ptrdiff_t>(length));
}

uint32_t WebSocket_RandomKey() {
    uint32_t key = 0;
    Net_RandomBytes(&key, sizeof key);
    return key;
}

std::string WebSocket_NewRequestKey() {
    uint8_t bytes[16];
    Net_RandomBytes(bytes, sizeof bytes);
    // 16 bytes become 24 Base64 characters, and the 20-byte digest below becomes 28; 32 leaves
    // room for the terminator in both.
    char text[32];
    Base64Encode(bytes, sizeof bytes, text);
    return text;
}

std::string WebSocket_AcceptValue(const std::string& key) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, key.data(), key.size());
    SHA1_Update(&context, kWebSocketGuid, std::strlen(kWebSocketGuid));
    SHA1_Final(&context);
    uint8_t digest[20];
    for (int i = 0; i < 5; ++i) {
        // The digest comes as five 32-bit words and is hashed text's byte form only when each word
        // is split from its top byte down: 0x01020304 gives 1, 2, 3, 4.
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(context.digest[i] >> (24 - 8 * b));
    }
    char text[32];
    Base64Encode(digest, sizeof digest, text);
    return text;
}

// The caller must keep the key, as the answer can be checked only against the one sent here.
std::string WebSocket_RequestText(const char* host, int32_t port, const std::string& key) {
    std::string text = "GET / HTTP/1.1\r\nHost: ";
    if (host) text += host;
    text += ":" + std::to_string(port) + "\r\n";
    text += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\n";
    text += "Sec-WebSocket-Version: 13\r\n\r\n";
    return text;
}

WebSocketRequest WebSocket_ReadRequest(const uint8_t* bytes, int32_t count) {
    WebSocketRequest request;
    // The length test comes first, so the comparison never reads past a short packet.
    if (count < 4 || std::memcmp(bytes, "GET", 3) != 0) {
        request.reason = "first packet isn't a HTTP request";
        return request;
    }
    bool haveUpgrade = false;
    bool haveConnection = false;
    bool haveKey = false;
    int32_t pos = 0;
    while (pos < count) {
        int32_t end = pos;
        while (end < count && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        const char* line = reinterpret_cast<const char*>(bytes + pos);
        const int32_t lineLength = end - pos;
        // A line without a colon, such as a plain request line, is passed over.
        const void* colonAt = std::memchr(line, ':', static_cast<size_t>(lineLength));
        if (colonAt) {
            const int32_t nameLength = static_cast<int32_t>(static_cast<const char*>(colonAt) - line);
            const int32_t valueStart = nameLength + 2 < lineLength ? nameLength + 2 : lineLength;
            const std::string name(line, static_cast<size_t>(nameLength));
            const std::string value(line + valueStart, static_cast<size_t>(lineLength - valueStart));
            if (name == "Upgrade") {
                // Compares the first nine characters only, so text after "websocket" is accepted.
                if (value.compare(0, 9, "websocket") != 0) {
                    request.reason = "'Upgrade' is not 'websocket'";
                    return request;
                }
                haveUpgrade = true;
            } else if (name == "Connection") {
                // The header may be a list: "keep-alive, Upgrade" passes.
                if (value.find("Upgrade") == std::string::npos) {
                    request.reason = "'Connection' does not contain 'Upgrade'";
                    return request;
                }
                haveConnection = true;
            } else if (name == "Sec-WebSocket-Key") {
                request.key = value;
                haveKey = true;
            }
        }
        pos = end;
        // Takes CR LF, a lone CR or a lone LF as one line end, so pos moves on even over an empty
        // line and the loop ends.
        if (pos < count && bytes[pos] == '\r') ++pos;
        if (pos < count && bytes[pos] == '\n') ++pos;
        if (pos == end) break;
    }
    // One reason is reported even when several headers are absent: first the key, then Connection,
    // then Upgrade.
    if (!haveKey) request.reason = "'Sec-WebSocket-Key' was not sent";
    else if (!haveConnection) request.reason = "'Connection' was not sent";
    else if (!haveUpgrade) request.reason = "'Upgrade' was not sent";
    else request.ok = true;
    return request;
}

std::string WebSocket_AnswerText(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           WebSocket_AcceptValue(key) + "\r\n\r\n";
}

// Once the blank line is found, *headerEnd is the offset just after it, even when the accept value
// turns out wrong; bytes from there on came after the answer's head. Before that it is the whole
// count.
bool WebSocket_CheckAnswer(const uint8_t* bytes, int32_t count, const std::string& key, int32_t* headerEnd) {
    *headerEnd = count;
    if (count < 12 || std::memcmp(bytes, "HTTP/1.1 101", 12) != 0) return false;
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    const size_t blank = text.find("\r\n\r\n");
    if (blank == std::string::npos) return false;
    *headerEnd = static_cast<int32_t>(blank + 4);
    const std::string expected = WebSocket_AcceptValue(key);
    // Header names are case-insensitive (RFC 7230); the value is compared exactly.
    size_t lineStart = text.find("\r\n") + 2;
    // The blank line begins with a CR LF itself, so every header line before it has an end to
    // find. An answer with no headers puts lineStart past blank and fails.
    while (lineStart < blank) {
        const size_t lineEnd = text.find("\r\n", lineStart);
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        // The comparison covers only as many characters as the line's name has, so "Sec" would
        // match too; the length test rules out such prefixes.
        if (colon != std::string::npos && strncasecmp(line.c_str(), "Sec-WebSocket-Accept", colon) == 0 &&
            colon == std::strlen("Sec-WebSocket-Accept")) {
            size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            size_t e = line.size();
            while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
            // The first accept header decides; a later one is not looked at.
            return line.compare(v, e - v, expected) == 0;
        }
        lineStart = lineEnd + 2;
    }
    return false;
}

// Returns the offset after the empty line that ends the head, or -1 while it has not come. CR LF
// and bare LF line ends both count: in "a\r\n\r\n" the LF at 2 is followed by CR LF, which gives
// 5.
int32_t WebSocket_HeadEnd(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < count && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < count && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return -1;
}

// Lets a caller tell early whether a partial packet can still become the text: "GE" may begin
// "GET", "GX" may not. No bytes at all rule nothing out.
bool WebSocket_CouldBegin(const uint8_t* bytes, int32_t count, const char* text) {
    const size_t length = std::strlen(text);
    const size_t n = static_cast<size_t>(count) < length ? static_cast<size_t>(count) : length;
    return n == 0 || std::memcmp(bytes, text, n) == 0;
}

// A message in one frame is handed out as a pointer into the receive buffer, a joined one as a
// pointer into m_handedOut, so the caller must finish with it before using the decoder again.
WebSocketDecoder::Result WebSocketDecoder::Next(const uint8_t** message, size_t* count) {
    // The joined message handed out last is no longer needed.
    if (!m_handedOut.empty()) std::vector<uint8_t>().swap(m_handedOut);
    while (m_bytes.Left()) {
        uint8_t* at = m_bytes.data + m_bytes.pos;
        const size_t left = m_bytes.size - m_bytes.pos;
        uint64_t length = 0;
        size_t header = 0;
        if (!ReadLength(at, left, &length, &header)) break;
        const uint8_t opcode = at[0] & 0x0F;
        const bool fin = (at[0] & 0x80) != 0;
        const bool masked = (at[1] & 0x80) != 0;
        // A control frame may arrive between the fragments of a message, so it has to be whole by
        // itself; it leaves m_message alone.
        if (IsControl(opcode) && (!fin || length > kWebSocketControlMaxBytes)) {
            DebugConsole->Output("Socket(%d): WebSocket control frame refused (opcode %d, %s, length %llu).\n", m_logId,
                                 opcode, fin ? "final" : "fragmented", static_cast<unsigned long long>(length));
            m_stopCode = 1002;
            m_bytes.Drop();
            return kStopped;
        }
        // Refused on the header alone, before waiting for the payload. The limit also keeps the
        // sums of lengths further down from overflowing.
        if (length > static_cast<uint64_t>(kNetMaxPacketBytes)) {
            DebugConsole->Output("Socket(%d): WebSocket frame refused (length %llu).\n", m_logId,
                                 static_cast<unsigned long long>(length));
            m_stopCode = 1009;
            m_bytes.Drop();
            return kStopped;
        }
        const size_t keyAt = header;
        if (masked) header += 4;
        // The header is tested first because the subtraction would wrap otherwise. An incomplete
        // frame is left with pos unmoved and its payload still masked: it is read again from its
        // first byte when more has come, and unmasking it now would mean masking it again then.
        if (left < header || left - header < length) break;
        uint8_t* payload = at + header;
        const size_t payloadLength = static_cast<size_t>(length);
        if (masked) Mask(payload, payloadLength, at + keyAt, 0);
        m_bytes.pos += header + payloadLength;
        switch (opcode) {
        case kWsContinuation:
        case kWsText:
        case kWsBinary:
            // A message in one frame needs no copy. Fragments gathered before it are thrown away.
            if (fin && opcode != kWsContinuation) {
                m_message.clear();
                m_messageOpen = false;
                *message = payload;
                *count = payloadLength;
                return kMessage;
            }
            if (opcode == kWsContinuation) {
                // The frame limit above holds for one fragment; this one holds for the sum, so
                // many small fragments cannot grow a message without end.
                if (m_message.size() + payloadLength > static_cast<size_t>(kNetMaxPacketBytes)) {
                    DebugConsole->Output("Socket(%d): WebSocket message refused (longer than %lld).\n", m_logId,
                                         static_cast<long long>(kNetMaxPacketBytes));
                    std::vector<uint8_t>().swap(m_message);
                    m_messageOpen = false;
                    m_stopCode = 1009;
                    m_bytes.Drop();
                    return kStopped;
                }
                m_message.insert(m_message.end(), payload, payload + payloadLength);
            } else {
                m_message.assign(payload, payload + payloadLength);
            }
            m_messageOpen = true;
            if (fin) {
                m_messageOpen = false;
                // The joined message is handed out; its bytes stay until the next Next.
                m_handedOut.swap(m_message);
                m_message.clear();
                *message = m_handedOut.data();
                *count = m_handedOut.size();
                return kMessage;
            }
            // The message is still open, so the loop goes on to the next frame in the buffer.
            continue;
        case kWsClose:
            m_closed = true;
            // The code is two bytes, most significant first: 0x03 0xE8 is 1000. The answer is 1000
            // to an empty close, 1002 to a single byte, which cannot hold a code, and 1002 to a
            // code such as 1005.
            if (payloadLength >= 2) {
                m_closeCode = payload[0] << 8 | payload[1];
                DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", m_logId, m_closeCode);
            } else {
                m_closeCode = -1;
                DebugConsole->Output("Socket(%d): Connection closed, no error.\n", m_logId);
            }
            // The answer echoes the peer's code only when it is one a close frame may carry.
            if (payloadLength == 1) m_stopCode = 1002;
            else if (m_closeCode < 0) m_stopCode = 1000;
            else m_stopCode = MaySendCloseCode(m_closeCode) ? m_closeCode : 1002;
            // Whatever the peer sent after its close frame is discarded unread.
            m_bytes.Drop();
            return kStopped;
        case kWsPing:
            // The callback gets the unmasked payload in the receive buffer. The control frame
            // limit keeps its size small, and without a callback the ping is skipped.
            if (m_pong) m_pong(m_pongContext, payload, static_cast<int32_t>(payloadLength));
            continue;
        case kWsPong:
            continue;
        default:
            DebugConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_logId,
                                 opcode, at[0], static_cast<int32_t>(left));
            m_stopCode = 1002;
            m_bytes.Drop();
            return kStopped;
        }
    }
    // What is left is the start of an unfinished frame, which MissingBytes measures.
    if (m_bytes.Left()) m_bytes.KeepRest();
    else m_bytes.Drop();
    return kNeedMore;
}

// Tells how many bytes to wait for. While the length is unknown that is just the rest of the
// header: one kept byte gives 1, two with the marker 126 give 2. Then it is the rest of the frame:
// a masked frame of 5 with 4 bytes kept is 2 + 4 + 5 = 11 long, so 7.
size_t WebSocketDecoder::MissingBytes() const {
    const uint8_t* kept = m_bytes.KeptData();
    const size_t count = m_bytes.KeptCount();
    uint64_t length = 0;
    size_t header = 0;
    if (!ReadLength(kept, count, &length, &header)) return header - count;
    if (kept[1] & 0x80) header += 4;
    // A kept header never claims more than a frame may hold: Next refuses it first.
    const uint64_t whole = header + length;
    // At least 1, so a caller that reads this many bytes never asks for none.
    return whole > count ? static_cast<size_t>(whole - count) : 1;
}

void WebSocketDecoder::Clear() {
    // Swapping with empty vectors gives their memory back, which clear() would keep. The close and
    // stop codes are not touched here.
    m_bytes.Clear();
    std::vector<uint8_t>().swap(m_message);
    std::vector<uint8_t>().swap(m_handedOut);
    m_messageOpen = false;
}
