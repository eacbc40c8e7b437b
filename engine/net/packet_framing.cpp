/*
 * Builds and recognises packet headers and handshake records, and cuts a peer's byte stream back
 * into packets. A read enters through JoinedBytes::Feed, which walks the caller's buffer directly
 * unless bytes were kept earlier, and PacketSplitter::Next then moves pos over it packet by
 * packet. Callers repeat Next until it returns false, since that last call stores an incomplete
 * tail or drops used-up bytes. After a refused header, only Clear lets the splitter run again.
 */
#include "engine/net/packet_framing.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/base/debug_console.h"

void Net_RandomBytes(void* out, size_t count) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < count) {
        // getrandom may return fewer bytes than asked, or be interrupted by a signal, so each pass
        // asks only for the part still missing.
        const ssize_t n = getrandom(bytes + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
}

void Packet_WriteHeader(uint8_t* header, int32_t count) {
    Net_WriteLE32(header, kPacketTag);
    Net_WriteLE32(header + 4, kPacketHeaderSize);
    Net_WriteLE32(header + 8, static_cast<uint32_t>(count));
}

// The outputs start as the whole packet, so every early return leaves it whole. With 20 bytes
// received, a length of 8 gives the 8 bytes after the header, while 9 exceeds 20 - 12 and gives
// all 20.
void Packet_Payload(const uint8_t* bytes, int32_t count, const uint8_t** payload, int32_t* payloadCount) {
    *payload = bytes;
    *payloadCount = count;
    if (count < kPacketHeaderSize || Net_ReadLE32(bytes) != kPacketTag ||
        Net_ReadLE32(bytes + 4) != static_cast<uint32_t>(kPacketHeaderSize)) {
        return;
    }
    const int32_t length = static_cast<int32_t>(Net_ReadLE32(bytes + 8));
    // A length that does not fit the bytes received leaves the packet whole: nothing is read past them.
    if (length < 0 || length > count - kPacketHeaderSize) return;
    *payload = bytes + kPacketHeaderSize;
    *payloadCount = length;
}

void Handshake_WriteAnswer(uint8_t* record) {
    Net_WriteLE32(record, kHandshakeAnswerWord1);
    Net_WriteLE32(record + 4, kHandshakeAnswerWord2);
    Net_WriteLE32(record + 8, kHandshakeAnswerSize);
    Net_WriteLE32(record + 12, 0);
}

void Handshake_WriteConfirmation(uint8_t* record) {
    Net_WriteLE32(record, kHandshakeConfirmWord1);
    Net_WriteLE32(record + 4, kHandshakeConfirmWord2);
    Net_WriteLE32(record + 8, kHandshakeConfirmSize);
}

bool Handshake_IsAnswer(const uint8_t* bytes, int32_t count) {
    return count >= 12 && Net_ReadLE32(bytes) == kHandshakeAnswerWord1 &&
           Net_ReadLE32(bytes + 4) == kHandshakeAnswerWord2 &&
           Net_ReadLE32(bytes + 8) == static_cast<uint32_t>(kHandshakeAnswerSize);
}

bool Handshake_IsConfirmation(const uint8_t* bytes, int32_t count) {
    return count == kHandshakeConfirmSize && Net_ReadLE32(bytes) == kHandshakeConfirmWord1 &&
           Net_ReadLE32(bytes + 4) == kHandshakeConfirmWord2 &&
           Net_ReadLE32(bytes + 8) == static_cast<uint32_t>(kHandshakeConfirmSize);
}

// The comparison covers the greeting's closing zero byte too, so the 17 characters alone do not
// match.
bool Handshake_IsGreeting(const uint8_t* bytes, int32_t count) {
    return count == kHandshakeGreetingSize && std::memcmp(bytes, kHandshakeGreeting, kHandshakeGreetingSize) == 0;
}

namespace {

// True when the 1 to 11 bytes could be the start of a packet or debugger packet header.
bool CouldStartHeader(const uint8_t* bytes, size_t count) {
    // The tags are laid out in wire order so that a partial tag can be compared. Both begin DE C0,
    // so a rest of those two bytes matches either.
    uint8_t tags[2][4];
    Net_WriteLE32(tags[0], kPacketTag);
    Net_WriteLE32(tags[1], kDebugPacketTag);
    for (int t = 0; t < 2; ++t) {
        const size_t n = count < 4 ? count : 4;
        if (std::memcmp(bytes, tags[t], n) != 0) continue;
        // With 4 to 7 bytes the tag is complete but the header size is not, so the tag alone
        // decides.
        if (count < 8) return true;
        const uint32_t headerSize = Net_ReadLE32(bytes + 4);
        if (headerSize == static_cast<uint32_t>(t == 0 ? kPacketHeaderSize : kDebugPacketHeaderSize)) return true;
    }
    return false;
}

} // namespace

void JoinedBytes::Feed(uint8_t* bytes, size_t count) {
    // This must come first: it moves unwalked bytes into m_kept, where the new read is appended
    // behind them.
    if (Left()) KeepRest();
    if (!m_kept.empty()) {
        m_kept.insert(m_kept.end(), bytes, bytes + count);
        data = m_kept.data();
        size = m_kept.size();
        m_dataIsKept = true;
    } else {
        data = bytes;
        size = count;
        m_dataIsKept = false;
    }
    pos = 0;
}

void JoinedBytes::KeepRest() {
    // Kept bytes only lose their walked front. Otherwise the rest still lies in the caller's
    // buffer and is copied out.
    if (m_dataIsKept) {
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(pos));
    } else {
        m_kept.assign(data + pos, data + size);
    }
    data = nullptr;
    size = pos = 0;
    m_dataIsKept = false;
}

void JoinedBytes::Drop() {
    // clear() keeps a vector's capacity; swapping with an empty one releases the memory.
    if (m_kept.capacity() > kJoinedKeepCapacity) std::vector<uint8_t>().swap(m_kept);
    m_kept.clear();
    data = nullptr;
    size = pos = 0;
    m_dataIsKept = false;
}

bool PacketSplitter::Next(const uint8_t** packet, size_t* count) {
    if (m_stopped) return false;
    if (!m_bytes.Left()) {
        m_bytes.Drop();
        return false;
    }
    const uint8_t* at = m_bytes.data + m_bytes.pos;
    const size_t left = m_bytes.size - m_bytes.pos;
    size_t length = left;
    if (left >= static_cast<size_t>(kPacketHeaderSize)) {
        const uint32_t tag = Net_ReadLE32(at);
        const uint32_t headerSize = Net_ReadLE32(at + 4);
        // Going through int32_t keeps the sign, so FF FF FF FF reads as -1 and is refused, not
        // taken as a huge length.
        const int64_t word = static_cast<int32_t>(Net_ReadLE32(at + 8));
        // -1 means no header was recognised and -2 a refused length. Otherwise it is the full
        // packet size: a length word of 100 gives 112 for a packet, but 100 for a debugger packet,
        // whose word already counts its header.
        int64_t whole = -1;
        if (tag == kPacketTag && headerSize == static_cast<uint32_t>(kPacketHeaderSize)) {
            whole = word < 0 || word > kNetMaxPacketBytes ? -2 : word + kPacketHeaderSize;
        } else if (tag == kDebugPacketTag && headerSize == static_cast<uint32_t>(kDebugPacketHeaderSize)) {
            whole = word < kDebugPacketMinSize || word > kNetMaxPacketBytes ? -2 : word;
        }
        if (whole == -2) {
            // A header that claims a negative or oversize length: nothing after it can be trusted, so
            // the splitting ends here (and the connection with it).
            m_stopped = true;
            m_refusedLength = word;
            DebugConsole->Output("Packet header refused (length %lld)\n", static_cast<long long>(word));
            m_bytes.Drop();
            return false;
        }
        if (whole >= 0) {
            // With 112 needed and 50 here, the 50 are kept until later reads bring the other 62.
            if (static_cast<size_t>(whole) > left) {
                m_bytes.KeepRest();
                return false;
            }
            length = static_cast<size_t>(whole);
        }
    } else if (m_framed && CouldStartHeader(at, left)) {
        // The stream may cut a packet's header anywhere: on a framed stream a short rest that could be
        // the start of one is kept and joined to the next read, or the packet would reach the game as
        // two pieces of garbage. On a raw stream a short read is a packet as it is.
        m_bytes.KeepRest();
        return false;
    }
    *packet = at;
    *count = length;
    m_bytes.pos += length;
    return true;
}

void Socket_HexDump(const char* prefix, const uint8_t* bytes, int32_t count) {
    DebugConsole->Output("%s", prefix);
    for (int32_t line = 0; line < count; line += 16) {
        const int32_t n = count - line < 16 ? count - line : 16;
        // A full line takes 12 characters of offset, 48 of hex, a tab, 32 of text and the closing
        // zero: 94 of the 128 bytes.
        char text[16 * 3 + 16 * 3 + 32];
        int used = std::snprintf(text, sizeof text, "%08x :: ", static_cast<unsigned>(line));
        for (int32_t i = 0; i < n; ++i) used += std::snprintf(text + used, sizeof text - used, " %02x", bytes[line + i]);
        used += std::snprintf(text + used, sizeof text - used, "\t");
        for (int32_t i = 0; i < n; ++i) {
            // Taken from an unsigned byte, the value stays within 0 to 255, as isalnum requires.
            const int c = bytes[line + i];
            used += std::snprintf(text + used, sizeof text - used, " %c", std::isalnum(c) ? c : '.');
        }
        DebugConsole->Output("%s\n", text);
    }
}
