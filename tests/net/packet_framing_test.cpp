// The stream splitter over reads cut every way, on a framed stream and on a raw one, refused headers
// (which stop it), debugger packets, the payload of a received packet, and the handshake records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/packet_framing.h"
#include "tests/net/packet_header_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a well-formed packet, header first. "first" gives 12 + 5 = 17 bytes and "second!" gives
// 12 + 7 = 19, which the cut points in the cases below rely on.
Bytes Framed(const std::string& payload) {
    Bytes bytes(kPacketHeaderSize);
    Packet_WriteHeader(bytes.data(), static_cast<int32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
// Gives a header alone, with fields that need not agree with each other or with the bytes that
// follow.
Bytes Header(uint32_t tag, uint32_t size, uint32_t length) { return nettest::HeaderBytes(tag, size, length); }
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds each read and collects every packet handed out, as text.
std::vector<std::string> Split(PacketSplitter& splitter, const std::vector<Bytes>& reads) {
    std::vector<std::string> packets;
    for (const Bytes& read : reads) {
        // The splitter is drained after each read, before the next is fed, because on a raw stream
        // the boundaries between reads can decide where packets end. Each packet is copied at
        // once, so nothing depends on how long the splitter's pointer stays valid.
        splitter.Feed(read.data(), read.size());
        const uint8_t* packet;
        size_t count;
        while (splitter.Next(&packet, &count)) packets.emplace_back(reinterpret_cast<const char*>(packet), count);
    }
    return packets;
}

// Built from a range, not from a C string, so the zero bytes inside headers are kept.
std::string AsText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

struct SplitCase {
    // Also becomes the test's name in gtest, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Each element is one call of Feed.
    std::vector<Bytes> reads;
    std::vector<std::string> packets; // whole packets, headers included
    // Bytes still held back after the last read. It is 0 after a refusal as well, since the
    // refused bytes are dropped.
    size_t pendingAfter;
    bool stopped = false; // a header was refused
    bool raw = false;     // a raw stream (no handshake): short reads are packets as they are
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCases, HandsOutWholePackets) {
    PacketSplitter splitter;
    // Set before the first Feed, because it decides whether a short read may be held back.
    splitter.SetFramed(!GetParam().raw);
    EXPECT_EQ(Split(splitter, GetParam().reads), GetParam().packets);
    EXPECT_EQ(splitter.PendingCount(), GetParam().pendingAfter);
    EXPECT_EQ(splitter.Stopped(), GetParam().stopped);
}

const Bytes kOne = Framed("first");
const Bytes kTwo = Framed("second!");
// A debugger packet's length counts the whole packet, header included: 12 bytes written by Header
// and 38 more make 50. An ordinary header counts the payload alone.
const Bytes kDebug = Join({Header(kDebugPacketTag, 44, 50), Bytes(38, 'd')});
// Must stay below kDebug, as objects in one source file are initialized from top to bottom.
const Bytes kDebugWords(kDebug.begin(), kDebug.begin() + 8); // a debugger packet's tag and header size

// On a framed stream, bytes that may begin a header wait: a lone 0xDE is held and joined with
// "ab". On a raw stream they go out at once, but a complete header still waits for its payload, as
// in the cut at 14, two bytes into "first". The incomplete tail holds 15 of the 19 bytes of kTwo,
// so 15 stay pending. A length of exactly 64 << 20 is accepted and leaves its 12 header bytes
// pending; one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Reads, SplitterCases,
    ::testing::Values(
        SplitCase{"one_read", {kOne}, {AsText(kOne)}, 0},
        SplitCase{"two_in_one_read", {Join({kOne, kTwo})}, {AsText(kOne), AsText(kTwo)}, 0},
        SplitCase{"split_in_payload", {Bytes(kOne.begin(), kOne.begin() + 14), Bytes(kOne.begin() + 14, kOne.end())},
                  {AsText(kOne)}, 0},
        SplitCase{"split_in_header", {Bytes(kOne.begin(), kOne.begin() + 3), Bytes(kOne.begin() + 3, kOne.end())},
                  {AsText(kOne)}, 0},
        SplitCase{"split_byte_by_byte_then_second", {Bytes(kOne.begin(), kOne.begin() + 1), Bytes(kOne.begin() + 1, kOne.begin() + 9),
                  Join({Bytes(kOne.begin() + 9, kOne.end()), Bytes(kTwo.begin(), kTwo.begin() + 13)}), Bytes(kTwo.begin() + 13, kTwo.end())},
                  {AsText(kOne), AsText(kTwo)}, 0},
        SplitCase{"incomplete_tail_waits", {Join({kOne, Bytes(kTwo.begin(), kTwo.begin() + 15)})}, {AsText(kOne)}, 15},
        SplitCase{"short_raw_bytes_are_a_packet", {Bytes{'h', 'i', '!'}}, {"hi!"}, 0},
        SplitCase{"bytes_without_header_are_one_packet", {Bytes(40, 'x')}, {std::string(40, 'x')}, 0},
        SplitCase{"tag_with_other_header_size_is_raw", {Header(kPacketTag, 16, 4)}, {AsText(Header(kPacketTag, 16, 4))}, 0},
        SplitCase{"debugger_packet_by_whole_length", {Join({kDebug, kOne})}, {AsText(kDebug), AsText(kOne)}, 0},
        SplitCase{"negative_length_refused_with_rest", {Join({kOne, Header(kPacketTag, 12, 0xFFFFFFF0u), kTwo})}, {AsText(kOne)}, 0, true},
        SplitCase{"oversize_length_refused", {Header(kPacketTag, 12, (64u << 20) + 1)}, {}, 0, true},
        SplitCase{"nothing_after_a_refusal", {Header(kPacketTag, 12, (64u << 20) + 1), kOne, Bytes{'x'}}, {}, 0, true},
        SplitCase{"largest_length_waits", {Header(kPacketTag, 12, 64u << 20)}, {}, 12},
        SplitCase{"debugger_length_below_header_refused", {Header(kDebugPacketTag, 44, 12)}, {}, 0, true},
        SplitCase{"empty_payload", {Framed("")}, {AsText(Framed(""))}, 0},
        SplitCase{"short_text_after_a_tag_byte_joined", {Bytes{0xDE}, Bytes{'a', 'b'}}, {"\xDE" "ab"}, 0},
        SplitCase{"raw_split_in_header_is_two_reads", {Bytes(kOne.begin(), kOne.begin() + 3), Bytes(kOne.begin() + 3, kOne.end())},
                  {AsText(Bytes(kOne.begin(), kOne.begin() + 3)), AsText(Bytes(kOne.begin() + 3, kOne.end()))}, 0, false, true},
        SplitCase{"raw_lone_tag_byte", {Bytes{0xDE}, Bytes{'a', 'b'}}, {"\xDE", "ab"}, 0, false, true},
        SplitCase{"raw_debugger_words_then_text", {kDebugWords, Bytes{'h', 'e', 'l', 'l', 'o'}},
                  {AsText(kDebugWords), "hello"}, 0, false, true},
        SplitCase{"raw_split_in_payload_waits", {Bytes(kOne.begin(), kOne.begin() + 14), Bytes(kOne.begin() + 14, kOne.end())},
                  {AsText(kOne)}, 0, false, true}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(PacketPayload, AfterAHeaderWhoseLengthFitsElseAllTheBytes) {
    struct Row {
        Bytes bytes;
        size_t offset;
        int32_t count;
    };
    const Bytes framed = Framed("abc");
    // The count is the header's length when that many bytes arrived, otherwise the size of the
    // whole input from offset 0. A length of 100 with 10 bytes behind the header does not fit, so
    // all 12 + 10 = 22 bytes are the payload.
    const Row rows[] = {
        {framed, 12, 3},
        {Join({framed, Bytes{'x'}}), 12, 3},                      // bytes after the payload are not part of it
        {Join({Header(kPacketTag, 12, 100), Bytes(10)}), 0, 22},  // a length past what arrived: all the bytes
        {Header(kPacketTag, 12, 0x80000000u), 0, 12},             // negative
        {Bytes{1, 2, 3}, 0, 3},
    };
    for (const Row& row : rows) {
        const uint8_t* payload;
        int32_t count;
        Packet_Payload(row.bytes.data(), static_cast<int32_t>(row.bytes.size()), &payload, &count);
        // The payload pointer points into the input and is not a copy, so the input must outlive
        // it.
        EXPECT_EQ(payload - row.bytes.data(), static_cast<ptrdiff_t>(row.offset));
        EXPECT_EQ(count, row.count);
    }
}

TEST(HandshakeRecords, TheServerChecksOnlyTheAnswersFirstThreeWords) {
    uint8_t answer[kHandshakeAnswerSize];
    Handshake_WriteAnswer(answer);
    EXPECT_TRUE(Handshake_IsAnswer(answer, kHandshakeAnswerSize));
    // Overwrites the fourth word, which the check ignores, so the answer is still accepted.
    Net_WriteLE32(answer + 12, 0xFFFFFFFFu);
    EXPECT_TRUE(Handshake_IsAnswer(answer, kHandshakeAnswerSize));
    // Changes the lowest byte of the third word, the last one that is checked.
    answer[8] = 17;
    EXPECT_FALSE(Handshake_IsAnswer(answer, kHandshakeAnswerSize));
    EXPECT_FALSE(Handshake_IsAnswer(answer, 11));

    uint8_t confirmation[kHandshakeConfirmSize];
    Handshake_WriteConfirmation(confirmation);
    EXPECT_TRUE(Handshake_IsConfirmation(confirmation, 12));
    EXPECT_FALSE(Handshake_IsConfirmation(answer, 12));
    // The greeting is 18 bytes on the wire: its 17 characters and the terminating zero.
    EXPECT_TRUE(Handshake_IsGreeting(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), 18));
    EXPECT_EQ(std::string(kHandshakeGreeting).size(), 17u);
}

} // namespace
