// A fixture for tests that read and write files by name: a fresh temporary folder holding
//   data/     the XDG data home (XDG_DATA_HOME points here; the real home is never touched),
//   program/  the program folder (and working directory), which is also the current directory,
// with the save area data/dorevu/DorevuTest/. The previous environment, current directory and roots' options
// are put back at the end, and the folder is removed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/storage/save_area.h"
#include "tests/support/temp_dir.h"

class SaveAreaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_TRUE(m_temp.Make("files"));
        root = m_temp.string();
        program = root + "/program/";
        dataHome = root + "/data";
        save = dataHome + "/dorevu/DorevuTest/";
        fs::create_directories(program);
        fs::create_directories(dataHome);
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldXdg = old;
        oldCwd = fs::current_path();
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        fs::current_path(program);
        SaveArea_SetProgramFolder(program);
        SaveArea_SetWorkingDirectory(program);
        SaveArea_SetGameName("DorevuTest");
        SaveArea_SetUnrestricted(false);
        StringList_ClearAll();
    }

    void TearDown() override {
        namespace fs = std::filesystem;
        fs::current_path(oldCwd);
        if (oldXdg) {
            ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        SaveArea_SetGameName("DorevuTest");
        SaveArea_SetUnrestricted(false);
        StringList_ClearAll();
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        m_temp.Remove();
    }

    // Writes a file (its folders created) with the given bytes.
    static void Put(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The bytes of a file; "<missing>" when it cannot be read.
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    TempDir m_temp;
    std::string root;     // the temporary folder, no trailing '/'
    std::string program;  // program folder, trailing '/'
    std::string dataHome; // XDG data home, no trailing '/'
    std::string save;     // save area, trailing '/'

private:
    std::optional<std::string> oldXdg;
    std::filesystem::path oldCwd;
};
