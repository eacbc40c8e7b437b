// The dorevu-build-data program: its exit codes, two runs over one manifest give the same file, and
// audio groups' files are written beside the data file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each test runs the real program through the shell and judges it by its exit status and the files
// it leaves; its error output is discarded. Paths come from TempPath, RunBuilder turns the shell's
// status into an exit code, and Read loads a result for comparison.
const std::string kProgram = DOREVU_BUILD_DATA_PATH;
const std::string kFixture = std::string(DOREVU_APP_TESTDATA) + "/fixture.manifest.json";

// An unset or empty TMPDIR falls back to /tmp. The process id keeps test processes running side by
// side apart; within one process, only the name does.
std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/dorevu_build_data_" + std::to_string(::getpid()) + "_" + name;
}

// std::system returns a wait status, not the exit code, so it has to be unpacked. A run ended by a
// signal gives -1, which matches no expected code.
int RunBuilder(const std::string& arguments) {
    const int status = std::system((kProgram + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, so callers check the size or emptiness as well.
std::vector<char> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BuildDataProgram, ExitCodes) {
    const std::string out = TempPath("exit.win");
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
    };
    // Code 2 stands for a malformed command line, 1 for a well-formed one whose manifest or output
    // path cannot be used.
    const Case cases[] = {
        {"manifest and output", kFixture + " -o " + out, 0},
        {"with an audio folder", kFixture + " -o " + out + " -a " + std::string(DOREVU_APP_TESTDATA), 0},
        {"audio folder not given", kFixture + " -o " + out + " -a", 2},
        {"no output", kFixture, 2},
        {"no manifest", "-o " + out, 2},
        {"two manifests", kFixture + " " + kFixture + " -o " + out, 2},
        {"missing manifest", TempPath("none.json") + " -o " + out, 1},
        {"output folder missing", kFixture + " -o " + TempPath("no/such/folder.win"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunBuilder(c.arguments), c.exitCode);
    }
    std::remove(out.c_str());
}

TEST(BuildDataProgram, TwoRunsWriteTheSameFile) {
    const std::string first = TempPath("first.win"), second = TempPath("second.win");
    ASSERT_EQ(RunBuilder(kFixture + " -o " + first), 0);
    ASSERT_EQ(RunBuilder(kFixture + " -o " + second), 0);
    const std::vector<char> a = Read(first), b = Read(second);
    // Two missing files would also compare equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(BuildDataProgram, AudioGroupsGetTheirFilesBesideTheDataFile) {
    namespace fs = std::filesystem;
    const fs::path dir = TempPath("groups");
    fs::create_directories(dir);
    const fs::path manifest = dir / "game.json";
    // The temporary stream closes at the end of this statement, so the manifest is complete before
    // the builder reads it. Sounds b and c name group 1; a names none.
    std::ofstream(manifest) << "{\"header\": {}, \"audioGroups\": [\"audiogroup_default\", \"music\"], \"sounds\": ["
                               "{\"name\": \"a\", \"audio\": \"plain.vsh\"}, {\"name\": \"b\", \"group\": 1, "
                               "\"audio\": \"plain.fsh\"}, {\"name\": \"c\", \"group\": 1, \"audio\": \"plain.vsh\"}]}";
    const fs::path out = dir / "game.win";
    ASSERT_EQ(RunBuilder(manifest.string() + " -o " + out.string() + " -a " + DOREVU_APP_TESTDATA "/shaders"), 0);
    const std::vector<char> group = Read((dir / "audiogroup1.dat").string());
    // Stops the test before the fixed offsets below, up to byte 16, could run past a short file.
    ASSERT_GE(group.size(), 24u);
    EXPECT_EQ(std::memcmp(group.data(), "FORM", 4), 0);
    EXPECT_EQ(std::memcmp(group.data() + 8, "AUDO", 4), 0);
    EXPECT_EQ(group[16], 2); // two entries
    EXPECT_FALSE(fs::exists(dir / "audiogroup0.dat")); // group 0's audio is in the data file
    EXPECT_FALSE(Read(out.string()).empty());
    fs::remove_all(dir);
}

} // namespace
