// The header chunk: what each format version carries where, and the flags both passes take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"

namespace {

// Builds header bodies by hand and reads them back through the reader's two passes. Image makes a
// file with three texts and a body whose length and fields depend on the format version; the tests
// then patch single words, cut the body short or change the flags before reading. The first pass
// runs before GEN8_Read on the same body, and both leave their results in global state that the
// GameHeader getters report. The fixture therefore resets that state before and after each test.
constexpr uint32_t kConfigAt = 200, kNameAt = 210, kDisplayAt = 220; // texts in the fake file image

// A file image with three texts and a header body of `version`, every field filled with its own value,
// the room order {4, 2} at R and a game speed of 30 at R + 44 + 8.
struct Image {
    std::vector<uint8_t> file = std::vector<uint8_t>(240, 0);
    std::vector<uint8_t> body;

    explicit Image(uint8_t version, int32_t major = 2, uint32_t flags = 0x21) {
        // The lengths count the terminating zero: "Release" takes 8 bytes from 200, and the last
        // text ends at 227, within the 240 bytes of the file.
        std::memcpy(file.data() + kConfigAt, "Release", 8);
        std::memcpy(file.data() + kNameAt, "Orbit", 6);
        std::memcpy(file.data() + kDisplayAt, "Orbit!", 7);
        // The offset comes from the function under test, so the body follows whatever it answers.
        // The literal offsets in EachFormatVersionReadsItsOwnFields are what pin it down.
        const uint32_t r = GameHeader_RoomOrderOffset(version);
        // The room order takes 4 bytes for its count and 8 for two rooms, and 44 more bytes follow
        // it. For version 17 that is 128 + 56 = 184 bytes, with the game speed in the last four.
        body.assign(r + 4 + 8 + 44, 0);
        body[0] = 1;
        body[1] = version;
        // Text fields hold offsets into the file image, not into the body.
        Put(8, kConfigAt);
        Put(12, 100123);
        Put(16, 10000456);
        Put(20, 77);
        Put(40, kNameAt);
        Put(44, static_cast<uint32_t>(major));
        // Fields are written only from the version that brings them in. Each later group sits
        // where an older version already has its room order or the bytes after it.
        if (version >= 8) {
            Put(60, 640);
            Put(64, 360);
            Put(68, flags);
        }
        if (version >= 10) Put(100, kDisplayAt);
        if (version >= 12) {
            Put(112, 0x4);
            Put(116, 0x02000000);
        }
        if (version >= 13) Put(120, 4242);
        if (version >= 14) Put(124, 7000);
        // Written after the fixed fields because version 7 has R at 36 and overlaps them: the
        // count lands at 36, room 4 replaces the game name's offset at 40, and room 2 replaces the
        // major number at 44. Such a body therefore has major 2 whatever was passed in.
        Put(r, 2);
        Put(r + 4, 4);
        Put(r + 8, 2);
        const float speed = 30;
        uint32_t bits;
        // Copies the bit pattern of the float, as an ordinary conversion would store the integer
        // 30 instead.
        std::memcpy(&bits, &speed, 4);
        // The 8 is the size of the two room numbers, so the place moves with the room count. The
        // word is written for every version, yet only headers from version 14 on are expected to
        // report a speed.
        Put(r + 44 + 8, bits);
    }
    // Does not grow the body, so at + 4 must not pass its end. Patches therefore have to come
    // before a body is cut short.
    void Put(size_t at, uint32_t v) { std::memcpy(body.data() + at, &v, 4); }
    GameDataView View() { return GameDataView{file.data(), file.size()}; }
    // The second pass runs only when the first succeeds, so a refusal may come from either one,
    // and error then holds the message of the pass that refused.
    bool ReadBoth(std::string* error) {
        return GameHeader_ReadFirstPass(body.data(), static_cast<uint32_t>(body.size()), View(), error) &&
               GEN8_Read(body.data(), static_cast<uint32_t>(body.size()), View(), error);
    }
};

class GameFileHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { GameHeader_Reset(); }
    // The window and Steam switches are set from outside the header and are put back one by one.
    // Left on, they would change the flags the next test reads.
    void TearDown() override {
        GameHeader_Reset();
        GameHeader_SetInAWindow(false);
        GameHeader_SetSteamSwitch(false);
    }
};

TEST_F(GameFileHeaderTest, EachFormatVersionReadsItsOwnFields) {
    struct Case {
        uint8_t version;
        // R moves up as fields are added: from 100 to 104 for the display name in version 10, to
        // 120 for the two classification words in 12, to 124 for the Steam id in 13 and to 128 for
        // the debugger port in 14.
        uint32_t roomOrderAt;
        int32_t width, height;
        uint32_t flags;
        const char* caption;
        uint64_t classifications;
        uint32_t steamAppId, debuggerPort;
        bool speed;
    };
    const char* kDefaultCaption = "Made with Tollwick: Anvils";
    // The classifications are two words, low one first: 0x4 at 112 and 0x02000000 at 116 make
    // 0x0200000000000004. A version without the field reports all bits set.
    const uint64_t all = ~uint64_t{0}, some = 0x0200000000000004ull;
    const Case cases[] = {
        {7, 36, 800, 480, 0, kDefaultCaption, all, 0, 6502, false},
        {8, 100, 640, 360, 0x21, kDefaultCaption, all, 0, 6502, false},
        {9, 100, 640, 360, 0x21, kDefaultCaption, all, 0, 6502, false},
        {10, 104, 640, 360, 0x21, "Orbit!", all, 0, 6502, false},
        {11, 112, 640, 360, 0x21, "Orbit!", all, 0, 6502, false},
        {12, 120, 640, 360, 0x21, "Orbit!", some, 0, 6502, false},
        {13, 124, 640, 360, 0x21, "Orbit!", some, 4242, 6502, false},
        {14, 128, 640, 360, 0x21, "Orbit!", some, 4242, 7000, true},
        {17, 128, 640, 360, 0x21, "Orbit!", some, 4242, 7000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        GameHeader_Reset();
        EXPECT_EQ(GameHeader_RoomOrderOffset(c.version), c.roomOrderAt);
        Image image(c.version);
        std::string error;
        ASSERT_TRUE(image.ReadBoth(&error)) << error;
        EXPECT_EQ(GameHeader_GetFormatVersion(), c.version);
        EXPECT_EQ(GameHeader_GetDefaultWindowWidth(), c.width);
        EXPECT_EQ(GameHeader_GetDefaultWindowHeight(), c.height);
        EXPECT_EQ(GameHeader_GetInfoFlags(), c.flags);
        EXPECT_STREQ(GameHeader_GetDisplayName(), c.caption);
        EXPECT_EQ(GameHeader_GetFunctionClassifications(), c.classifications);
        EXPECT_EQ(GameHeader_GetSteamAppId(), c.steamAppId);
        EXPECT_EQ(GameHeader_GetDebuggerPort(), c.debuggerPort);
        // The rooms keep the order of the file; sorting them would give {2, 4}.
        EXPECT_EQ(GameHeader_GetRoomOrder(), (std::vector<int32_t>{4, 2}));
        EXPECT_EQ(GameHeader_HasGameSpeed(), c.speed);
        if (c.speed) {
            EXPECT_DOUBLE_EQ(GameHeader_GetGameSpeed(), 30.0);
        }
        EXPECT_STREQ(GameHeader_GetConfigName(), "Release");
        // Below version 8 the room order starts at +36 and covers the game name's field.
        if (c.version >= 8) {
            EXPECT_STREQ(GameHeader_GetGameName(), "Orbit");
        }
        EXPECT_EQ(GameHeader_GetGameId(), 77u);
        EXPECT_EQ(GameHeader_GetLastInstanceId(), 100123u);
        EXPECT_EQ(GameHeader_GetLastTileId(), 10000456u);
        EXPECT_TRUE(GameHeader_IsVersionTwoMode());
        // The layout changes at version 15, so of the versions listed only 17 has it.
        EXPECT_EQ(GameHeader_IsRelativeOffsetLayout(), c.version >= 15);
        EXPECT_TRUE(GameHeader_IsDebuggerDisabled());
    }
}

TEST_F(GameFileHeaderTest, FlagsAndModes) {
    struct Case {
        const char* what;
        uint8_t version;
        int32_t major;
        uint32_t flags;
        bool inAWindow, steamSwitch;
        uint32_t expectFlags;
        bool versionTwo, prototypes, steam, speed;
    };
    const Case cases[] = {
        {"major 1 sets no game speed", 14, 1, 0x20, false, false, 0x20, false, false, false, false},
        {"in a window clears full screen", 17, 2, 0x1 | 0x40, true, false, 0x40, true, false, false, true},
        {"prototype object model", 17, 2, 0x8000, false, false, 0x8000, true, true, false, true},
        {"steam flag", 17, 2, 0x1000, false, false, 0x1000, true, false, true, true},
        {"steam switch", 17, 2, 0, false, true, 0, true, false, true, true},
        {"steam bit of an old header", 7, 2, 0x1000, false, false, 0, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHeader_Reset();
        GameHeader_SetInAWindow(c.inAWindow);
        GameHeader_SetSteamSwitch(c.steamSwitch);
        Image image(c.version, c.major, c.flags);
        if (c.version < 8) image.Put(68, c.flags); // there, but not an info-flags field
        std::string error;
        // The passes are called one at a time so that the flags can be checked after each. With
        // flags 0x41 in a window both must give 0x40; a second pass that took the word afresh
        // without clearing the bit would bring full screen back.
        ASSERT_TRUE(GameHeader_ReadFirstPass(image.body.data(), static_cast<uint32_t>(image.body.size()),
                                             image.View(), &error))
            << error;
        EXPECT_EQ(GameHeader_GetInfoFlags(), c.expectFlags) << "first pass";
        ASSERT_TRUE(GEN8_Read(image.body.data(), static_cast<uint32_t>(image.body.size()), image.View(), &error));
        EXPECT_EQ(GameHeader_GetInfoFlags(), c.expectFlags) << "second pass";
        EXPECT_EQ(GameHeader_IsVersionTwoMode(), c.versionTwo);
        EXPECT_EQ(GameHeader_IsPrototypeObjectModel(), c.prototypes);
        // Steam can be on while the info flags are 0: through the switch, or in a version 7
        // header, whose word at 68 still counts for this bit though it is not reported as flags.
        EXPECT_EQ(GameHeader_IsSteamEnabled(), c.steam);
        EXPECT_EQ(GameHeader_HasGameSpeed(), c.speed);
    }
}

// The largest window is a window still; 0 leaves the size to the graphics start-up.
TEST_F(GameFileHeaderTest, WindowSizesUpToTheLargestWindowAreTaken) {
    // The limit itself is accepted, and 16385 is refused in RefusesBadBodies. Each side differs
    // from the one before it, so a size left over from the previous round would fail.
    for (const uint32_t side : {0u, 1u, 16384u}) {
        SCOPED_TRACE(side);
        Image image(17);
        image.Put(60, side);
        image.Put(64, side);
        std::string error;
        ASSERT_TRUE(image.ReadBoth(&error)) << error;
        EXPECT_EQ(GameHeader_GetDefaultWindowWidth(), static_cast<int32_t>(side));
        EXPECT_EQ(GameHeader_GetDefaultWindowHeight(), static_cast<int32_t>(side));
    }
}

TEST_F(GameFileHeaderTest, AbsentTextsAndDefaults) {
    Image image(17);
    // An offset of 0 means an absent text, not one at the start of the file. The configuration
    // gets a default name, the display name falls back to the default caption, and the game name
    // stays null.
    image.Put(8, 0);
    image.Put(40, 0);
    image.Put(100, 0);
    std::string error;
    ASSERT_TRUE(image.ReadBoth(&error)) << error;
    EXPECT_STREQ(GameHeader_GetConfigName(), "Default");
    EXPECT_EQ(GameHeader_GetGameName(), nullptr);
    EXPECT_STREQ(GameHeader_GetDisplayName(), "Made with Tollwick: Anvils");
}

// A body that ends before a field its version names, or names a text outside the file, is refused.
TEST_F(GameFileHeaderTest, RefusesBadBodies) {
    struct Case {
        const char* what;
        uint8_t version;
        size_t keep;       // bytes of the body kept (0: all)
        size_t patchAt;    // a word set to `patch` (0: none)
        const char* message;
        // As a text offset this lies far beyond the 240-byte file, as a room count far beyond the
        // body, and as a window height it is the 4294967040 of the expected message.
        uint32_t patch = 0xFFFFFF00u;
    };
    // The cut lengths fall inside the field they test: 62 splits the width at 60, 126 splits the
    // port at 124, and 136 leaves the count and first room of version 17 (128 to 135) but not the
    // second room.
    const Case cases[] = {
        {"shorter than the fixed part", 17, 40, 0, "too short"},
        {"no room for the window size", 8, 62, 0, "too short"},
        {"no room for the debugger port", 14, 126, 0, "too short"},
        {"room order past the body", 17, 136, 0, "room order"},
        {"room count past the body", 17, 0, 128, "room order"},
        {"configuration name outside", 17, 0, 8, "lies outside"},
        {"game name outside", 17, 0, 40, "lies outside"},
        {"display name outside", 17, 0, 100, "lies outside"},
        // A window size that no window can have; read as signed sizes, both are negative.
        {"window width read as negative", 17, 0, 60, "window size 2147483648x360 is larger than 16384x16384",
         0x80000000u},
        {"window height read as negative", 8, 0, 64, "window size 640x4294967040 is larger"},
        {"window wider than any", 17, 0, 60, "window size 16385x360 is larger", 16385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(c.version);
        if (c.patchAt) image.Put(c.patchAt, c.patch);
        if (c.keep) image.body.resize(c.keep);
        std::string error;
        EXPECT_FALSE(image.ReadBoth(&error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
