// Texts the string benchmarks work on.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline constexpr size_t kTextBytes = 1 << 20;

// 1 MB of mostly ASCII words with a two-byte and a three-byte code point in every line.
inline std::string MegabyteOfText() {
    const std::string line = "the quick brown fox jumps over the lazy dog caf\xC3\xA9 \xE2\x82\xAC" "5\n";
    std::string text;
    text.reserve(kTextBytes + line.size());
    while (text.size() < kTextBytes) text += line;
    text.resize(kTextBytes);
    return text;
}

} // namespace bench
