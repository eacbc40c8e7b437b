// The second pass's chunk dispatch: which chunks are passed over, logged or refused, and that the pass
// goes on past an unknown chunk before it fails the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/game_options.h"
#include "engine/core/code/game_code_link.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/recording_console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A new-layout options body with no text pairs and the given layout version and flags.
Bytes OptionsBody(uint32_t version, uint32_t flags) {
    Bytes b;
    GameDataWriter::Add(b, 0xFFFFFFFFu);
    GameDataWriter::Add(b, version);
    GameDataWriter::Add(b, flags);
    while (b.size() < 64) GameDataWriter::Add(b, 0);
    return b;
}

class GameDataDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { GameCodeLink_SetFillFunction(nullptr); }
    void TearDown() override { GameData_Free(); }
};

TEST_F(GameDataDispatchTest, ChunksByKind) {
    struct Case {
        const char* what;
        GameDataWriter file;
        bool loads;
        const char* debugLine; // a line the debug console must show ("" for none)
        const char* error;     // a text the error must hold when the load fails
    };
    const Case cases[] = {
        {"unknown tag with no body", GameDataWriter().Header(17).Raw("ZZZZ", {}), true, "", ""},
        {"nine-slice chunk is logged", GameDataWriter().Header(17).Raw("NINE", {1, 2, 3, 4}), true,
         "Nine-slice resource type not handled yet\n", ""},
        {"passed-over kinds", GameDataWriter().Header(17).Raw("DAFL", {1}).Raw("HELP", {1}).Raw("TWEN", {1}), true, "",
         ""},
        {"extension chunk too short for its count", GameDataWriter().Header(17).Raw("EXTN", {1}), false, "",
         "Extension chunk: the package count runs past the end of the chunk"},
        {"language chunk too short for its counts", GameDataWriter().Header(17).Raw("LANG", {1}), false, "",
         "Language chunk: the chunk has no counts"},
        {"tags chunk of another version goes by",
         GameDataWriter().Header(17).Raw("TAGS", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, "", ""},
        {"path chunk too short for its count", GameDataWriter().Header(17).Raw("PATH", {1}), false, "",
         "Path chunk: the chunk has no count"},
        {"background chunk too short for its count", GameDataWriter().Header(17).Raw("BGND", {1}), false, "",
         "Background chunk: the chunk has no count"},
        {"font chunk too short for its count", GameDataWriter().Header(17).Raw("FONT", {1}), false, "",
         "Font chunk: the chunk has no count"},
        {"sound chunk too short for its count", GameDataWriter().Header(17).Raw("SOND", {1}), false, "",
         "Sound chunk: its count runs past the chunk"},
        {"sprite chunk too short for its count", GameDataWriter().Header(17).Raw("SPRT", {1}), false, "",
         "Sprite chunk: the chunk has no count"},
        {"older header tag", GameDataWriter().Raw("GEN7", Bytes(132, 0)), true, "", ""},
        {"options of another layout version go by",
         GameDataWriter().Header(17).Raw("OPTN", OptionsBody(3, 1)), true,
         "Options chunk of an unknown layout version: the options keep their defaults\n", ""},
        {"unknown tag in the middle", GameDataWriter().Header(17).Raw("ZZZZ", {1}).Raw("OPTN", OptionsBody(2, 1)),
         false, "unknown Chunk ZZZZ:1515870810\n", "unknown Chunk ZZZZ"},
        {"options too short", GameDataWriter().Header(17).Raw("OPTN", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}), false, "",
         "Options chunk is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturingConsole debug(DebugConsole);
        CapturingConsole release(ReleaseConsole);
        Options_Init();
        const Bytes bytes = c.file.Build();
        std::string error;
        EXPECT_EQ(GameData_Load(bytes.data(), bytes.size(), &error), c.loads) << error;
        if (*c.debugLine) {
            EXPECT_NE(std::find(debug.pieces.begin(), debug.pieces.end(), c.debugLine), debug.pieces.end());
        }
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        for (const std::string& line : debug.pieces) {
            if (c.loads) {
                EXPECT_EQ(line.find("unknown Chunk"), std::string::npos) << line;
            }
        }
        GameData_Free();
    }
}

// The chunks after an unknown one are still read (and logged) before the load fails.
TEST_F(GameDataDispatchTest, ThePassGoesOnPastAnUnknownChunk) {
    CapturingConsole release(ReleaseConsole);
    CapturingConsole debug(DebugConsole);
    const Bytes bytes = GameDataWriter().Header(17).Raw("ZZZZ", {1}).Raw("OPTN", OptionsBody(2, 1)).Build();
    std::string error;
    ASSERT_FALSE(GameData_Load(bytes.data(), bytes.size(), &error));
    EXPECT_NE(std::find(release.pieces.begin(), release.pieces.end(), "Process Chunk: OPTN   64\n"),
              release.pieces.end());
    EXPECT_EQ(GameData_GetData(), nullptr);
}

// The variable chunk's counts are logged as the first pass reads them (an instance count of 0 as 2).
TEST_F(GameDataDispatchTest, TheVariableCountsAreLogged) {
    CapturingConsole release(ReleaseConsole);
    const Bytes bytes = GameDataWriter().Header(17).Variables(3, 0, {}).Build();
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    const auto at = std::find(release.pieces.begin(), release.pieces.end(), "got 3 global variables\n");
    ASSERT_NE(at, release.pieces.end());
    ASSERT_GE(release.pieces.end() - at, 3);
    EXPECT_EQ(at[1], "got 2 instance variables\n");
    EXPECT_EQ(at[2], "got 0 local variables\n");
}

// A file whose first word reads "FORM" backwards loads as well.
TEST_F(GameDataDispatchTest, ReversedFormTagLoads) {
    Bytes bytes = GameDataWriter().Header(17).Build();
    std::copy_n("MROF", 4, bytes.begin());
    std::string error;
    EXPECT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(GameData_GetHeaderFamily(), 0);
}

// An older header tag is read as the header and noted.
TEST_F(GameDataDispatchTest, OlderHeaderTagIsNoted) {
    Bytes header(132, 0);
    header[1] = 17;
    header[44] = 2;
    const Bytes bytes = GameDataWriter().Raw("GENL", header).Build();
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(GameData_GetHeaderFamily(), 700);
    EXPECT_EQ(GameHeader_GetFormatVersion(), 17);
    EXPECT_TRUE(GameHeader_IsVersionTwoMode());
}

// The second pass cannot run without the first.
TEST_F(GameDataDispatchTest, SecondPassNeedsTheFirst) {
    std::string error;
    EXPECT_FALSE(LoadGameData(&error));
    EXPECT_NE(error.find("first pass"), std::string::npos) << error;
}

} // namespace
