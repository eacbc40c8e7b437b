// dorevu-build-data, run as a program, over input files it must refuse without reading them: a folder,
// a FIFO, a link to /dev/zero and a file above its kind's size bound, each as the manifest, as a
// texture page's image, as a shader file and as a sprite's art. Each ends the build with exit code 1
// and a line naming the file and the reason, never a signal or a wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/program_run.h"
#include "tests/support/sanitizer.h"
#include "tools/game_data_builder/input_file.h"
#include "tools/game_data_builder/sprite_art.h"

namespace {

// A builder that reads without these checks would read /dev/zero until memory runs out; the cap ends
// such a run soon (ASan keeps its own address space, so there the single allocation is bounded).
#if defined(DOREVU_TEST_ASAN)
const std::string kBuilder = std::string("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=8 '") +
                             DOREVU_BUILD_DATA_PATH + "'";
#else
const std::string kBuilder = std::string("ulimit -v 262144; '") + DOREVU_BUILD_DATA_PATH + "'";
#endif

// A FIFO whose other end a thread opens for writing (and writes a few bytes to), so that a reader that
// opens it anyway is never left waiting. Closing opens the reading end without waiting, which releases
// the thread when nobody read.
class FifoFeeder {
public:
    explicit FifoFeeder(const std::string& path) : m_path(path) {
        m_writer = std::thread([path] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            [[maybe_unused]] const ssize_t n = ::write(fd, "fifo", 4);
            ::close(fd);
        });
    }
    ~FifoFeeder() {
        const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        if (reader >= 0) ::close(reader);
    }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

private:
    std::string m_path;
    std::thread m_writer;
};

class BuildDataInputs : public ProgramRunTest {
protected:
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
};

TEST_F(BuildDataInputs, RefusesWhatIsNoRegularFileOrTooLarge) {
    // Where the input is named, with the start of the line that names it.
    const struct Role {
        const char* what;
        uint64_t bound;
        std::string manifest; // the manifest's text; none: the input is the manifest
        std::string line;
    } roles[] = {
        {"manifest", gamedata::kManifestMaxBytes, "", "cannot read the manifest:"},
        {"image", gamedata::kImageFileMaxBytes, R"({"header": {}, "texturePages": [{"image": "input"}]})",
         "texturePages[0].image: cannot read"},
        {"shader", gamedata::kShaderFileMaxBytes,
         R"({"header": {}, "shaders": [{"name": "s", "vertex": "input", "pixel": "plain.fsh"}]})",
         "shaders[0].vertex: cannot read"},
        {"sprite art", gamedata::kArtFileMaxBytes, R"({"header": {}, "sprites": [{"name": "s", "art": "input"}]})",
         "sprites[0].art: cannot read"},
    };
    // How the input is made at `path`, and the reason given for it.
    const struct Kind {
        const char* what;
        std::function<void(const std::string& path, uint64_t bound)> make;
        std::function<std::string(uint64_t bound)> reason;
        bool fifo;
    } kinds[] = {
        {"folder", [](const std::string& p, uint64_t) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         [](uint64_t) { return "is a folder, not a regular file"; }, false},
        {"FIFO", [](const std::string& p, uint64_t) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](uint64_t) { return "is a FIFO, not a regular file"; }, true},
        {"link to /dev/zero", [](const std::string& p, uint64_t) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         [](uint64_t) { return "is a character device, not a regular file"; }, false},
        // A sparse file: one byte past the bound costs no room on the disk.
        {"file past the bound",
         [](const std::string& p, uint64_t bound) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bound + 1)), 0);
             ::close(fd);
         },
         [](uint64_t bound) { return "is larger than " + std::to_string(bound) + " bytes"; }, false},
    };
    Write("plain.fsh", "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
    for (const Role& role : roles) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(role.what) + " that is a " + kind.what);
            const std::string input = dir + "/input";
            std::remove(input.c_str());
            ::rmdir(input.c_str());
            kind.make(input, role.bound);
            if (!role.manifest.empty()) Write("m.json", role.manifest);
            const std::string manifest = role.manifest.empty() ? input : dir + "/m.json";
            ProgramOutcome o;
            {
                std::unique_ptr<FifoFeeder> feeder;
                if (kind.fifo) feeder = std::make_unique<FifoFeeder>(input);
                o = RunProgram(kBuilder, "'" + manifest + "' -o '" + dir + "/out.win'");
            }
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_NE(o.err.find(role.line + " " + input + " " + kind.reason(role.bound) + "\n"),
                      std::string::npos)
                << o.err;
            struct stat info {};
            EXPECT_NE(::stat((dir + "/out.win").c_str(), &info), 0) << "no data file is written";
        }
    }
}

} // namespace
