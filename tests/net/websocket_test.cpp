// WebSocket frames as sent and decoded: the three length forms, masking, fragments, ping and pong,
// close and unknown opcodes, oversize frames; the accept value of RFC 6455's sample key; the server's
// reading of upgrade requests and the client's check of the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/packet_framing.h"
#include "engine/net/websocket.h"
#include "tests/support/recording_console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one complete frame as it would travel on the wire. The buffer is sized from
// WebSocket_HeaderSize plus the payload, so the two functions must agree on the header length. The
// key argument has an effect only when masked is true.
Bytes Frame(uint8_t opcode, const Bytes& payload, bool masked, uint32_t key = 0x04030201u, bool fin = true) {
    Bytes out(static_cast<size_t>(WebSocket_HeaderSize(payload.size(), masked)) + payload.size());
    WebSocket_WriteFrame(out.data(), opcode, nullptr, 0, payload.data(), static_cast<int32_t>(payload.size()), masked, key);
    // WebSocket_WriteFrame has no parameter for an unfinished message, so the top bit of the first
    // byte is cleared afterwards: 0x82 becomes 0x02. Masking covers the payload alone, so this
    // late change does not disturb it.
    if (!fin) out[0] &= 0x7F;
    return out;
}
// Since 31 is odd, the values repeat only after 256 bytes. The sequence starts 7, 38, 69, so a
// payload that is shifted or unmasked with the wrong key byte shows up as a mismatch.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What one call of Decode collected. Messages and ping payloads are kept as copies, apart from the
// decoder's own memory.
struct Decoded {
    std::vector<Bytes> messages;
    std::vector<Bytes> pongs;
    bool stopped = false;
};

// Stands in for the code that would send a pong: it receives the ping's payload, which the answer
// has to echo. The context is the Decoded that Decode registered.
void RecordPong(void* context, const uint8_t* payload, int32_t count) {
    static_cast<Decoded*>(context)->pongs.emplace_back(payload, payload + count);
}

// Feeds each read and drains the decoder before the next one. The decoder comes from the caller,
// so a half-received frame or message carries over from one call to the next.
Decoded Decode(WebSocketDecoder& decoder, std::vector<Bytes> reads) {
    Decoded out;
    decoder.SetPongSender(RecordPong, &out);
    for (Bytes& read : reads) {
        decoder.Feed(read.data(), read.size());
        const uint8_t* message;
        size_t count;
        WebSocketDecoder::Result r;
        while ((r = decoder.Next(&message, &count)) == WebSocketDecoder::kMessage) out.messages.emplace_back(message, message + count);
        // Here r is the result that ended the drain. Once a read has stopped the decoder, the flag
        // stays set whatever later reads give.
        out.stopped = out.stopped || r == WebSocketDecoder::kStopped;
    }
    return out;
}

TEST(WebSocketFrames, LengthFormsAndMaskingRoundTrip) {
    struct Row {
        size_t length;
        bool masked;
        Bytes header; // the bytes before the key
    };
    // The lengths sit on both sides of each limit: 125 is the last that fits in the second byte,
    // 126 the first to need two more bytes, 65535 the last of those, and 65536 the first to need
    // eight. Extended lengths are big-endian, so 126 is 0x00, 0x7E.
    const Row rows[] = {
        {125, false, {0x82, 125}},
        {125, true, {0x82, 0x80 | 125}},
        {126, false, {0x82, 126, 0x00, 0x7E}},
        {126, true, {0x82, 0x80 | 126, 0x00, 0x7E}},
        {65535, false, {0x82, 126, 0xFF, 0xFF}},
        {65536, false, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
        {65536, true, {0x82, 0x80 | 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const Bytes payload = Pattern(row.length);
        // The four key bytes all differ, which makes their order visible: the key is written low
        // byte first, as D4 C3 B2 A1.
        const Bytes frame = Frame(kWsBinary, payload, row.masked, 0xA1B2C3D4u);
        ASSERT_EQ(frame.size(), row.header.size() + (row.masked ? 4 : 0) + row.length);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + row.header.size()), row.header);
        const size_t at = row.header.size() + (row.masked ? 4 : 0);
        if (row.masked) {
            EXPECT_EQ(Bytes(frame.begin() + row.header.size(), frame.begin() + at), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
            EXPECT_EQ(frame[at] ^ 0xD4, payload[0]);
            // Byte 5 uses key byte 5 % 4 = 1, which is 0xC3. This shows that the key starts again
            // after four bytes.
            EXPECT_EQ(frame[at + 5] ^ 0xC3, payload[5]);
        } else {
            EXPECT_EQ(Bytes(frame.begin() + at, frame.end()), payload);
        }
        WebSocketDecoder decoder;
        const Decoded d = Decode(decoder, {frame});
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0], payload);
    }
}

TEST(WebSocketFrames, AFramedSendPutsThePacketHeaderAtThePayloadsStart) {
    const Bytes script = Pattern(120);
    uint8_t header[kPacketHeaderSize];
    Packet_WriteHeader(header, 120);
    // The payload is the 12-byte packet header plus 120 bytes of data, 132 in all. The data alone
    // would fit the short length form, but the total is over 125, so the frame header takes 4
    // bytes and the whole frame 136.
    Bytes frame(static_cast<size_t>(WebSocket_HeaderSize(132, false)) + 132);
    EXPECT_EQ(WebSocket_WriteFrame(frame.data(), kWsBinary, header, 12, script.data(), 120, false, 0), 136);
    EXPECT_EQ(frame[1], 126);
    EXPECT_EQ(frame[3], 132);
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 16), Bytes(header, header + 12));
}

// A ping may arrive between the fragments of a message and must be answered without disturbing the
// message being joined. Masked and unmasked fragments are mixed, and the incoming pong must yield
// neither a message nor an answer.
TEST(WebSocketDecoding, FragmentsPingsAndSplitReads) {
    CapturingConsole console;
    const Bytes a = Pattern(10), b = Pattern(300), c = Pattern(3);
    const Bytes first = Frame(kWsBinary, a, true, 1, false);
    const Bytes ping = Frame(kWsPing, Bytes{'p', 'i', 'n', 'g'}, true);
    const Bytes middle = Frame(kWsContinuation, b, false, 0, false);
    const Bytes last = Frame(kWsContinuation, c, true, 7);
    const Bytes pong = Frame(kWsPong, Bytes{'x'}, false);
    const Bytes after = Frame(kWsText, Bytes{'o', 'k'}, true);
    // The stream is 16 + 10 + 304 + 9 + 3 + 8 = 350 bytes, so the cuts in steps of 7 include both
    // ends, where one read is empty. Cut 21 falls inside the ping's key and cut 28 inside the
    // middle frame's header.
    const Bytes all = Join({first, ping, middle, last, pong, after});
    // Every cut of the stream into two reads gives the same messages and one pong.
    for (size_t cut = 0; cut <= all.size(); cut += 7) {
        WebSocketDecoder decoder;
        const Decoded d = Decode(decoder, {Bytes(all.begin(), all.begin() + cut), Bytes(all.begin() + cut, all.end())});
        ASSERT_EQ(d.messages.size(), 2u) << cut;
        EXPECT_EQ(d.messages[0], Join({a, b, c}));
        EXPECT_EQ(d.messages[1], (Bytes{'o', 'k'}));
        ASSERT_EQ(d.pongs.size(), 1u);
        EXPECT_EQ(d.pongs[0], (Bytes{'p', 'i', 'n', 'g'}));
        // The stream ends on a frame boundary, so no bytes may be left waiting.
        EXPECT_EQ(decoder.PendingCount(), 0u);
    }
}

TEST(WebSocketDecoding, CloseUnknownAndOversizeFramesStopAndDropTheRest) {
    struct Row {
        const char* name;
        Bytes stop;
        const char* log;
    };
    // The length is 0x04000001 = 67108865, one byte above 64 MiB. Almost none of that payload
    // follows, so the refusal has to come from the header alone.
    Bytes oversize{0x82, 127, 0, 0, 0, 0, 0x04, 0, 0, 1};
    // The close code is big-endian: 0x03E9 is 1001. In the unknown opcode row the logged length is
    // not the payload's 2 bytes but everything still unread: that 4-byte frame and the 3-byte
    // frame after it make 7.
    const Row rows[] = {
        {"close with code", Frame(kWsClose, Bytes{0x03, 0xE9}, true), "Socket(5): Connection closed, error code 1001.\n"},
        {"close without code", Frame(kWsClose, Bytes{}, false), "Socket(5): Connection closed, no error.\n"},
        {"unknown opcode", Frame(3, Bytes{1, 2}, false), "Socket(5): Unknown WebSocket opcode 3 (header is 0x83, length is 7)\n"},
        {"oversize frame", oversize, "Socket(5): WebSocket frame refused (length 67108865).\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CapturingConsole console;
        WebSocketDecoder decoder;
        decoder.SetLogId(5);
        const Bytes before = Frame(kWsBinary, Bytes{'a'}, false);
        const Decoded d = Decode(decoder, {Join({before, row.stop, Frame(kWsBinary, Bytes{'b'}, false)})});
        EXPECT_TRUE(d.stopped);
        ASSERT_EQ(d.messages.size(), 1u);
        // The message ahead of the stopping frame is still delivered, while the 'b' behind it in
        // the same read is dropped.
        EXPECT_EQ(d.messages[0], Bytes{'a'});
        ASSERT_FALSE(console.pieces.empty());
        EXPECT_EQ(console.pieces.back(), row.log);
        // The next read starts clean.
        const Decoded next = Decode(decoder, {Frame(kWsBinary, Bytes{'c'}, false)});
        // The same decoder is used again, so stopping must discard the old bytes without blocking
        // later reads.
        ASSERT_EQ(next.messages.size(), 1u);
        EXPECT_EQ(next.messages[0], Bytes{'c'});
    }
}

TEST(WebSocketDecoding, AFragmentedMessagePastTheLimitIsRefused) {
    CapturingConsole console;
    WebSocketDecoder decoder;
    // Fragments of 16 MiB each (sent unmasked): the fifth passes the 64 MiB limit.
    const Bytes piece = Bytes(16u << 20, 'z');
    Bytes frames = Frame(kWsBinary, piece, false, 0, false);
    const Bytes more = Frame(kWsContinuation, piece, false, 0, false);
    bool stopped = false;
    Decoded d = Decode(decoder, {frames});
    // Four continuations after the first piece would bring the total to 80 MiB. The decoder keeps
    // the fragments between calls. No piece ends the message, so any message delivered here would
    // be an incomplete one.
    for (int i = 0; i < 4 && !stopped; ++i) {
        d = Decode(decoder, {more});
        stopped = d.stopped;
        EXPECT_TRUE(d.messages.empty());
    }
    EXPECT_TRUE(stopped);
}

TEST(WebSocketHandshake, AcceptValueOfTheSampleKey) {
    EXPECT_EQ(WebSocket_AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    const std::string key = WebSocket_NewRequestKey();
    // Sixteen bytes in base64 take 24 characters, padding included.
    EXPECT_EQ(key.size(), 24u);
    EXPECT_NE(key, WebSocket_NewRequestKey());
}

TEST(WebSocketHandshake, TheServerReadsRequestsAndNamesTheFirstFault) {
    // The request comes from the client's own writer, so this row also checks that the two sides
    // agree.
    const std::string good = WebSocket_RequestText("example", 80, "dGhlIHNhbXBsZSBub25jZQ==");
    struct Row {
        std::string request;
        const char* reason; // null: accepted
    };
    // Bare line feeds and a list in 'Connection' are accepted, but the value 'WebSocket' is
    // refused because its case differs. The last row passes with an empty key and no closing blank
    // line: the key's header has to be present, not filled.
    const Row rows[] = {
        {good, nullptr},
        {"GET / HTTP/1.1\nUpgrade: websocket\nConnection: keep-alive, Upgrade\nSec-WebSocket-Key: k\n\n", nullptr},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
        {"GE", "first packet isn't a HTTP request"},
        {"GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Connection' does not contain 'Upgrade'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n", "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n", "'Upgrade' was not sent"},
        // Names are compared exactly: a lower-case name is another header.
        {"GET / HTTP/1.1\r\nupgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nSec-WebSocket-Key:\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        const WebSocketRequest r =
            WebSocket_ReadRequest(reinterpret_cast<const uint8_t*>(row.request.data()), static_cast<int32_t>(row.request.size()));
        EXPECT_EQ(r.ok, row.reason == nullptr);
        if (row.reason) {
            EXPECT_STREQ(r.reason, row.reason);
        }
    }
    const WebSocketRequest r = WebSocket_ReadRequest(reinterpret_cast<const uint8_t*>(good.data()), static_cast<int32_t>(good.size()));
    EXPECT_EQ(r.key, "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST(WebSocketHandshake, TheClientChecksTheAcceptValue) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string answer = WebSocket_AnswerText(key);
    EXPECT_EQ(answer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    struct Row {
        std::string text;
        bool ok;
    };
    // Unlike the server's reading of requests, the header name may be in lower case here, and
    // extra spaces before the value are skipped. The text after 101 is free, but the blank line
    // that ends the headers is required.
    const Row rows[] = {
        {answer + "frames", true},
        {"HTTP/1.1 101 OK\r\nsec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", true},
        {"HTTP/1.1 101 OK\r\nSec-WebSocket-Accept: AAAALMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", false},
        {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\n\r\n", false},
        {"HTTP/1.1 400 Bad Request\r\n\r\n", false},
        {"HTTP/1.1 101 OK\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n", false}, // not ended
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int32_t end = 0;
        EXPECT_EQ(WebSocket_CheckAnswer(reinterpret_cast<const uint8_t*>(row.text.data()),
                                        static_cast<int32_t>(row.text.size()), key, &end),
                  row.ok);
    }
    int32_t end = 0;
    const std::string withFrames = answer + "frames";
    WebSocket_CheckAnswer(reinterpret_cast<const uint8_t*>(withFrames.data()), static_cast<int32_t>(withFrames.size()), key, &end);
    // The end is the offset just past the blank line. The six bytes of "frames" behind it are not
    // part of the answer, so a caller can go on reading there.
    EXPECT_EQ(end, static_cast<int32_t>(answer.size()));
}

} // namespace
