// The embedded font's writer: run again over the Debian font file it gives the committed data byte for
// byte; it refuses a missing font file and a wrong command line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

class EmbeddedFontWriter : public ProgramRunTest {
protected:
    ProgramOutcome Run(const std::string& arguments) {
        return RunProgram(std::string("'") + DOREVU_EMBEDDED_FONT_PATH + "'", arguments);
    }
};

TEST_F(EmbeddedFontWriter, WritesTheCommittedDataAgain) {
    const std::string out = dir + "/font.cpp";
    const ProgramOutcome o = Run(std::string("'") + kFontFile + "' '" + out + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string written = ReadWholeFile(out);
    EXPECT_GT(written.size(), 10000u);
    EXPECT_TRUE(written == ReadWholeFile(DOREVU_EMBEDDED_FONT_DATA));
}

TEST_F(EmbeddedFontWriter, RefusesWhatItCannotUse) {
    const std::string out = dir + "/font.cpp";
    struct Case {
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"'" + dir + "/missing.ttf' '" + out + "'", 1},
        {"'" + std::string(kFontFile) + "'", 2},
        {"", 2},
    };
    for (const Case& c : cases) {
        const ProgramOutcome o = Run(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments;
        EXPECT_FALSE(o.err.empty());
        EXPECT_TRUE(ReadWholeFile(out).empty()) << c.arguments;
    }
}

} // namespace
