// What the sockets put on the wire around a script's bytes, and how a stream is cut back into packets:
// the 12-byte packet header, the stream splitter, and the records of the connect handshake.
//
// Packet header, three little-endian 32-bit words: the tag 0xDEADC0DE, the header size 12, and the
// payload length. Debugger packets start with the tag 0xBE11C0DE, the header size 44 and their whole
// length. A peer's packet is never longer than kNetMaxPacketBytes: a header that claims more, or a
// negative length, is refused, and the connection that carried it ends.
//
// Pure byte work, no sockets: any thread, one splitter per user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kPacketTag = 0xDEADC0DEu;
inline constexpr uint32_t kDebugPacketTag = 0xBE11C0DEu;
inline constexpr int32_t kPacketHeaderSize = 12;
inline constexpr int32_t kDebugPacketHeaderSize = 44;
// The shortest debugger packet: its four header words (tag, header size, length, command).
inline constexpr int32_t kDebugPacketMinSize = 16;
// The largest packet, WebSocket frame or reassembled WebSocket message taken from a peer.
inline constexpr int64_t kNetMaxPacketBytes = 64ll << 20;

// The connect handshake: the server's 18-byte greeting (17 characters and a zero byte), the client's
// 16-byte answer (two fixed words, 16, and a word the server ignores), the server's 12-byte
// confirmation (two other fixed words and 12), and the 6-byte refusal sent to a client turned away.
inline constexpr char kHandshakeGreeting[18] = "Dorevu:Handshake!";
inline constexpr int32_t kHandshakeGreetingSize = 18;
inline constexpr uint32_t kHandshakeAnswerWord1 = 0x56455244u; // "DREV"
inline constexpr uint32_t kHandshakeAnswerWord2 = 0x31544E43u; // "CNT1"
inline constexpr int32_t kHandshakeAnswerSize = 16;
inline constexpr uint32_t kHandshakeConfirmWord1 = 0x4B4E4F43u; // "CONK"
inline constexpr uint32_t kHandshakeConfirmWord2 = 0x214B4F43u; // "COK!"
inline constexpr int32_t kHandshakeConfirmSize = 12;
inline constexpr char kRefusalText[] = "TW:BYE";
inline constexpr int32_t kRefusalSize = 6;

inline uint32_t Net_ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void Net_WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Bytes from the system's random source.
void Net_RandomBytes(void* out, size_t count);

// Writes the 12-byte header of a payload of `count` bytes.
void Packet_WriteHeader(uint8_t* header, int32_t count);
// The payload of a received packet: after the header when it starts with a packet header whose length
// fits the bytes, else all the bytes.
void Packet_Payload(const uint8_t* bytes, int32_t count, const uint8_t** payload, int32_t* payloadCount);
// The 16-byte answer and the 12-byte confirmation records.
void Handshake_WriteAnswer(uint8_t* record);
void Handshake_WriteConfirmation(uint8_t* record);
// True when the bytes begin with the answer's first three words (the fourth is not checked).
bool Handshake_IsAnswer(const uint8_t* bytes, int32_t count);
bool Handshake_IsConfirmation(const uint8_t* bytes, int32_t count);
bool Handshake_IsGreeting(const uint8_t* bytes, int32_t count);

// The bytes of the current read, joined with the incomplete tail kept from earlier reads: the readers
// below walk them from `pos`, and keep what is left when it is not yet whole. A kept block that grew
// past kJoinedKeepCapacity is given back once it is used up, so a large packet's bytes are not held
// after it has been handed out.
inline constexpr size_t kJoinedKeepCapacity = 65536;
class JoinedBytes {
public:
    // Starts on a read: the read itself when nothing is kept, else the kept bytes with the read appended.
    // Bytes of the previous read that were not walked yet are kept first: nothing is skipped.
    void Feed(uint8_t* bytes, size_t count);
    // Keeps the bytes from pos on for the next read.
    void KeepRest();
    // Ends the read with nothing kept.
    void Drop();
    // After something was handed out of the bytes, which go away before the rest is walked: keeps the
    // rest, or nothing when it was all walked.
    void KeepUnwalked() {
        if (Left()) KeepRest();
        else if (data) Drop();
    }
    bool Left() const { return data && pos < size; }
    size_t KeptCount() const { return m_kept.size(); }
    const uint8_t* KeptData() const { return m_kept.data(); }
    void Clear() {
        Drop();
        m_kept.shrink_to_fit();
    }

    uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

private:
    bool m_dataIsKept = false;
    std::vector<uint8_t> m_kept;
};

// Cuts stream bytes into the packets the peer sent. Feed gives the bytes of one read (joined with the
// incomplete tail kept from earlier reads); Next hands out each whole packet, header included:
//   - a packet header: the header and its payload; a shorter rest is kept for the next read;
//   - a debugger packet header: its whole length, kept the same way;
//   - a header with a negative or oversize length: refused; the splitter stops (Stopped), hands out
//     nothing more, and the connection is to end (nothing after such a header can be trusted);
//   - bytes without a header are one packet as they are, and so is a rest of 1 to 11 bytes, except on
//     a framed stream (SetFramed), where a rest that could be the start of a header is kept.
// The packet stays valid until the next Feed or Next. Nothing fed is dropped unless the splitter stops.
class PacketSplitter {
public:
    // A framed stream: one whose peer sends packets with their headers (it connected with the
    // handshake).
    void SetFramed(bool framed) { m_framed = framed; }
    bool Framed() const { return m_framed; }
    // The splitter never writes to the bytes. Nothing is taken once it has stopped.
    void Feed(const uint8_t* bytes, size_t count) {
        if (!m_stopped) m_bytes.Feed(const_cast<uint8_t*>(bytes), count);
    }
    bool Next(const uint8_t** packet, size_t* count);
    // After a packet was handed out: keeps the bytes after it for the next Feed (call it when the bytes
    // fed go away before Next has walked them all; Feed(nullptr, 0) then goes on with them).
    void KeepUnread() { m_bytes.KeepUnwalked(); }
    // Bytes kept for the next read.
    size_t PendingCount() const { return m_bytes.KeptCount(); }
    // A header was refused: the stream is broken.
    bool Stopped() const { return m_stopped; }
    // The length the refused header claimed (negative, shorter than a debugger packet's header, or
    // above kNetMaxPacketBytes).
    int64_t RefusedLength() const { return m_refusedLength; }
    void Clear() {
        m_bytes.Clear();
        m_stopped = false;
    }

private:
    JoinedBytes m_bytes;
    bool m_framed = false;
    bool m_stopped = false;
    int64_t m_refusedLength = 0;
};

// The -networkdebug trace: per 16 bytes "%08x :: ", " %02x" for each, "\t", " %c" for each (bytes
// that are neither letters nor digits as '.'), "\n"; written after the prefix.
void Socket_HexDump(const char* prefix, const uint8_t* bytes, int32_t count);
