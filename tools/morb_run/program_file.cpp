/*
 * Turns a program file into lines by checks that go from the path to its type, its size while it
 * is read, its bytes and last each line's length. The first check that fails ends the work with
 * its reason in `error`. Lines are cut only once the whole text has passed.
 */
#include "tools/morb_run/program_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/utf8.h"

namespace morbrun {

bool ReadProgramFile(const std::string& path, std::vector<std::string>* lines, std::string* error) {
    const std::string name = "'" + path + "'";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = name + " is a directory, not a program file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = name + " is not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    bool tooLarge = false;
    bool failed = false;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        // Tested after each block, so a file over the limit is read at most one 65536-byte block
        // past it.
        if (text.size() > kMaxProgramBytes) {
            tooLarge = true;
            break;
        }
        if (got < sizeof buffer) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + name + ": " + std::strerror(readErrno);
        return false;
    }
    if (tooLarge) {
        *error = name + " is larger than " + std::to_string(kMaxProgramBytes) + " bytes";
        return false;
    }
    if (text.empty()) {
        *error = name + " is empty: there is no program to run";
        return false;
    }
    if (text.find('\0') != std::string::npos || !Utf8_IsWellFormed(text.data(), text.size())) {
        *error = name + " is not a text file (it holds a zero byte or bytes that are not UTF-8)";
        return false;
    }
    lines->clear();
    size_t start = 0;
    // `start` may equal the size: "a\n" gives "a", then an empty last piece at 2, which is dropped
    // below. A file of one "\r" still gives one empty line.
    for (size_t number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The length is taken without the "\r". On this failure `lines` keeps the lines before the
        // long one, so a caller must not use it after false.
        if (line.size() > kMaxLineBytes) {
            *error = name + ": line " + std::to_string(number) + " is longer than " +
                     std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        if (last && line.empty() && !lines->empty()) break; // the file's final line feed
        lines->push_back(std::move(line));
        if (last) break;
        start = end + 1;
    }
    return true;
}

} // namespace morbrun
