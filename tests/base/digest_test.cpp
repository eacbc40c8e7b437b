// MD5 (RFC 1321 test suite), SHA-1 (FIPS 180-1 examples) and Base64 (RFC 4648 vectors), each also fed
// in uneven pieces so that block boundaries fall inside an update; HMAC-SHA1 (RFC 2202 vectors).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/base64.h"
#include "engine/base/md5.h"
#include "engine/base/sha1.h"

namespace {

// The digest text of the message fed in pieces of `piece` bytes (0: in one update).
std::string Md5Of(const std::string& message, size_t piece = 0) {
    MD5Context context;
    MD5_Init(&context);
    // One more than the length lets a single step cover the message and keeps the step above zero.
    // For an empty message the loop body never runs, so the digest comes from Init and Final
    // alone.
    if (piece == 0) piece = message.size() + 1;
    // The last piece may be short: 80 bytes in pieces of 7 make eleven full updates and one of 3.
    for (size_t i = 0; i < message.size(); i += piece)
        MD5_Update(&context, message.data() + i, std::min(piece, message.size() - i));
    MD5_Final(&context);
    // 32 hex digits and the terminator.
    char text[33];
    MD5_DigestText(&context, text);
    return text;
}

// Works as Md5Of does, but SHA1_Final can fail; the text returned then equals no hex digest, so
// the caller's comparison fails and shows the reason.
std::string Sha1Of(const std::string& message, size_t piece = 0) {
    SHA1Context context;
    SHA1_Init(&context);
    if (piece == 0) piece = message.size() + 1;
    for (size_t i = 0; i < message.size(); i += piece)
        SHA1_Update(&context, message.data() + i, std::min(piece, message.size() - i));
    if (!SHA1_Final(&context)) return "<corrupted>";
    char text[41];
    SHA1_DigestText(&context, text);
    return text;
}

// 7 does not divide the 64-byte block: in the 80-byte message the tenth piece covers bytes 63 to
// 69 and so straddles the first boundary.
TEST(DigestTest, Md5Rfc1321Suite) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(Md5Of(message), digest) << message;
        EXPECT_EQ(Md5Of(message, 7), digest) << message << " in pieces of 7";
    }
}

// The 56-byte message leaves no room in its block for the padding byte and the 8-byte length,
// which forces a second block. With pieces of 63 the block offset slips by one byte at each
// update; the million bytes end with a piece of a single byte.
TEST(DigestTest, Sha1Fips180Examples) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(Sha1Of(message), digest) << message.size();
        EXPECT_EQ(Sha1Of(message, 63), digest) << message.size() << " in pieces of 63";
    }
}

// A finished context may be finalized again, but not updated: the late update sets the corrupted
// flag, and from then on SHA1_Final reports failure.
TEST(DigestTest, Sha1UpdateAfterFinalCorruptsTheContext) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, "abc", 3);
    ASSERT_TRUE(SHA1_Final(&context));
    EXPECT_TRUE(SHA1_Final(&context)); // a computed context stays as it is
    SHA1_Update(&context, "d", 1);
    EXPECT_TRUE(context.corrupted);
    EXPECT_FALSE(SHA1_Final(&context));
}

// RFC 2202's HMAC-SHA1 cases (keys shorter than, of and longer than a block), and empty key and text.
TEST(DigestTest, HmacSha1Rfc2202Vectors) {
    // The 25-byte key 0x01, 0x02 up to 0x19.
    std::string counting;
    for (char c = 1; c <= 25; ++c)
        counting += c;
    const struct {
        std::string key;
        std::string message;
        const char* code;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {counting, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(64, 'k'), "exact block key", "2a19d0bbd00565ec3cb7e72e1c7349537f8a9c74"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    for (const auto& c : cases) {
        uint8_t code[20];
        HMAC_SHA1(c.key.data(), c.key.size(), c.message.data(), c.message.size(), code);
        char text[41];
        // Each call writes two digits and a terminator that the next call overwrites; the last
        // starts at 38 and ends at 40, which fills the 41 bytes.
        for (int i = 0; i < 20; ++i)
            std::snprintf(text + 2 * i, 3, "%02x", code[i]);
        EXPECT_STREQ(text, c.code) << c.key.size() << "-byte key";
    }
}

TEST(DigestTest, Base64Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        const size_t n = std::strlen(plain);
        // The '#' filling makes a byte the encoder leaves unwritten show up in the text
        // comparison.
        std::string text(Base64EncodedSize(n), '#');
        EXPECT_EQ(Base64Encode(plain, n, text.data()), std::strlen(encoded));
        EXPECT_STREQ(text.c_str(), encoded);
        // The empty text has a decoded length of -3, not 0, so the round trip below does not hold
        // for it.
        if (n == 0) continue;
        EXPECT_EQ(Base64DecodedLength(encoded), static_cast<int64_t>(n)) << encoded;
        std::string back(n, '#');
        // The buffer holds exactly n bytes, so no terminator is asked for; with one, the last byte
        // would be lost.
        EXPECT_EQ(Base64Decode(encoded, back.data(), n, false), n);
        EXPECT_EQ(back, plain);
    }
}

// The expected lengths are three bytes for each group of four before the last, plus what the last
// group yields: "Zm9vY" gives 3 + 0. A caller has to expect the negative result for empty text
// before using it as a size.
TEST(DigestTest, Base64DecodedLengthCountsFromTheLastGroup) {
    const std::pair<const char*, int64_t> cases[] = {
        {"", -3},          // the empty text
        {"Z", 0},          // a single character stands for no byte
        {"Zg", 1},         // unpadded final groups
        {"Zm9", 2},
        {"Zm9vY", 3},
        {"Zm9v Zm9v", 6},  // counted from the end even when decoding stops at the space
        {"Zm9vYg=x", 4},   // the count of the last group stops at '='
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(Base64DecodedLength(text), length) << text;
    // Null gives 0, unlike the empty text.
    EXPECT_EQ(Base64DecodedLength(nullptr), 0);
}

TEST(DigestTest, Base64DecodeStopsAtTheFirstForeignCharacterAndHonoursCapacity) {
    uint8_t out[8];
    // The 0xEE filling reveals a write past the decoded bytes.
    std::memset(out, 0xEE, sizeof out);
    // The space ends decoding without an error; the smaller count is the only sign of it.
    EXPECT_EQ(Base64Decode("Zm9v Zm9v", out, sizeof out, false), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
    EXPECT_EQ(out[3], 0xEE);

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64Decode("Zm9vYmFy", out, 3, true), 2u); // capacity - 1 bytes, then the terminator
    // Built without a length, so this also proves that the terminator was written; the returned 2
    // does not count it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "fo");
    EXPECT_EQ(out[3], 0xEE);

    // Capacity may end inside a group: the first gives "foo", and only "b" of the second still
    // fits. There is no terminator, so the string below needs its length.
    EXPECT_EQ(Base64Decode("Zm9vYmFy", out, 4, false), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "foob");
}

} // namespace
