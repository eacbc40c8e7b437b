// Runs a built program of this project as a child process for tests: a fresh temporary folder per
// test, the program's standard output and error captured, its exit status (128 + the signal number
// when a signal ended it).
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

struct ProgramOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProgramRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.Make("program-run"));
        dir = m_temp.string();
    }
    void TearDown() override { m_temp.Remove(); }

    // `command` is the program with whatever goes before it (environment settings), quoted as needed.
    ProgramOutcome RunProgram(const std::string& command, const std::string& arguments) {
        const std::string line =
            command + " " + arguments + " >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
        const int raw = std::system(line.c_str());
        ProgramOutcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        o.out = ReadWholeFile(dir + "/out");
        o.err = ReadWholeFile(dir + "/err");
        return o;
    }

    TempDir m_temp;
    std::string dir;
};
