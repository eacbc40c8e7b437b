// A directory of a test's own under the system's temporary directory, removed with everything in it
// when the object goes (or on Remove). A fixture keeps one as a member and makes it in SetUp:
//
//   TempDir dir;
//   void SetUp() override { ASSERT_TRUE(dir.Make("crash")); }
//   ... dir / "file.txt" ...
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
public:
    TempDir() = default;
    ~TempDir() { Remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Makes a new empty directory named "dorevu-<tag>-" and six characters (the one made before is
    // removed first). False, the path empty, when none can be made.
    bool Make(const std::string& tag) {
        Remove();
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / ("dorevu-" + tag + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return false;
        m_path = pattern;
        return true;
    }
    // Removes the directory and everything in it; errors are ignored.
    void Remove() {
        if (m_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        m_path.clear();
    }

    const std::filesystem::path& path() const { return m_path; }
    operator const std::filesystem::path&() const { return m_path; }
    std::string string() const { return m_path.string(); }
    const char* c_str() const { return m_path.c_str(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};
