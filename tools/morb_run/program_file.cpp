#include "tools/morb_run/program_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace morbrun {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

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
        if (text.size() > kMaxProgramBytes) {
            tooLarge = true;
            break;
        }
        if (got < sizeof buffer) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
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
    if (text.find('\0') != std::string::npos || !IsUtf8(text)) {
        *error = name + " is not a text file (it holds a zero byte or bytes that are not UTF-8)";
        return false;
    }
    lines->clear();
    size_t start = 0;
    for (size_t number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
