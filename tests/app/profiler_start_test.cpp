// Starting the profiler from the command line's -profiledump: where its report goes, and the games
// that are not profiled at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/debugger_start.h"
#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/core/profiler.h"
#include "tests/storage/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;

class ProfilerStart : public SaveAreaFixture {
  protected:
    void TearDown() override {
        Profiler_Free();
        g_Settings.profileDumpFile.clear();
        g_Settings.profileDumpCount = 0;
        GameHeader_Reset();
        SaveAreaFixture::TearDown();
    }
};

TEST_F(ProfilerStart, TheReportGoesToTheSaveAreaUnlessItsNameHasAFolder) {
    const struct {
        const char* name;
        int32_t debugByte; // the header's first byte: 0 for a game built for debugging
        std::string file;  // as -profiledump gives it
        std::string written; // where the report is found at the end; empty: not profiled
    } rows[] = {
        {"a bare name lies in the save area", 0, "prof.txt", save + "prof.txt"},
        {"a name with a folder is kept", 0, root + "/prof.txt", root + "/prof.txt"},
        {"a game built without debugging is not profiled", 1, "prof.txt", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GameHeader_Facts().debugByte = row.debugByte;
        g_Settings.profileDumpFile = row.file;
        g_Settings.profileDumpCount = 5;
        Profiler_StartFromSettings();
        EXPECT_EQ(Profiler_Started(), !row.written.empty());
        Profiler_Finish();
        if (!row.written.empty()) {
            EXPECT_TRUE(fs::exists(row.written));
        }
        EXPECT_FALSE(fs::exists(program + "prof.txt")); // never the working directory
        Profiler_Free();
        std::error_code ec;
        fs::remove(save + "prof.txt", ec);
        fs::remove(root + "/prof.txt", ec);
        fs::remove(program + "prof.txt", ec);
    }
}

} // namespace
