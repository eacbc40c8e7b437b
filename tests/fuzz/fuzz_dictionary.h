// libFuzzer dictionaries written by the fuzz programs themselves, from the tables their inputs name
// (built-in names and indices, keywords, opcodes, property names), so that a dictionary never falls
// behind the tables. A program started with DOREVU_FUZZ_WRITE_DICT=<file> in its environment writes
// its dictionary there (one entry a line, in libFuzzer's quoted form) and exits; the build does this
// for every program with a written dictionary (tests/fuzz/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace fuzzdict {

class Dictionary {
public:
    // Entries longer than libFuzzer keeps (64 bytes) and repeats are dropped.
    void Add(const std::string& bytes) {
        if (!bytes.empty() && bytes.size() <= 64) m_entries.insert(bytes);
    }
    void Add(const void* bytes, size_t size) { Add(std::string(static_cast<const char*>(bytes), size)); }
    // The little-endian bytes of an integer of `size` bytes.
    void AddLittleEndian(uint64_t value, int size) {
        std::string bytes;
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        Add(bytes);
    }

    bool Write(const char* path) const {
        std::FILE* out = std::fopen(path, "w");
        if (!out) return false;
        for (const std::string& entry : m_entries) {
            std::fputc('"', out);
            for (const unsigned char c : entry) {
                if (c == '"' || c == '\\')
                    std::fprintf(out, "\\%c", c);
                else if (c >= 0x20 && c < 0x7F)
                    std::fputc(c, out);
                else
                    std::fprintf(out, "\\x%02X", c);
            }
            std::fputs("\"\n", out);
        }
        return std::fclose(out) == 0;
    }

    size_t Size() const { return m_entries.size(); }

private:
    std::set<std::string> m_entries;
};

// When the environment asks for the dictionary: fills one with `fill(Dictionary&)`, writes it and
// exits (0 when written). Otherwise returns at once.
template <typename Fill>
void WriteIfAsked(Fill fill) {
    const char* path = std::getenv("DOREVU_FUZZ_WRITE_DICT");
    if (!path || !*path) return;
    Dictionary dictionary;
    fill(dictionary);
    if (dictionary.Size() == 0 || !dictionary.Write(path)) {
        std::fprintf(stderr, "could not write the dictionary %s\n", path);
        std::exit(1);
    }
    std::exit(0); // exit handlers run (temporary folders go); the build runs it with leak checks off
}

} // namespace fuzzdict
