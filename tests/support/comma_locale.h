// A locale whose decimal point is a comma, made for the test (only its LC_NUMERIC matters), so that
// tests of locale independence run on any machine, with no locale installed: it is built with
// localedef (Debian's libc-bin, with the character map of the locales package) in a temporary
// directory and made the process's LC_NUMERIC. The destructor restores "C" and LOCPATH.
//
//   CommaLocale locale;
//   if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made (localedef missing)";
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

class CommaLocale {
public:
    CommaLocale() {
        if (!m_temp.Make("locale")) return;
        const std::string dir = m_temp.string();
        const std::string source = dir + "/comma.src";
        if (FILE* f = std::fopen(source.c_str(), "w")) {
            std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                       "END LC_NUMERIC\n",
                       f);
            std::fclose(f);
        }
        const std::string command = "localedef -c -i " + source + " -f UTF-8 " + dir + "/comma >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) return;
        const char* saved = std::getenv("LOCPATH");
        if (saved) m_savedPath = saved;
        m_hadPath = saved != nullptr;
        setenv("LOCPATH", dir.c_str(), 1);
        m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaLocale() { Restore(); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }

    // Back to the "C" locale and the LOCPATH there was (also done by the destructor).
    void Restore() {
        if (m_restored) return;
        m_restored = true;
        std::setlocale(LC_NUMERIC, "C");
        if (m_hadPath) setenv("LOCPATH", m_savedPath.c_str(), 1);
        else unsetenv("LOCPATH");
    }

private:
    TempDir m_temp;
    std::string m_savedPath;
    bool m_hadPath = false;
    bool m_active = false;
    bool m_restored = false;
};
