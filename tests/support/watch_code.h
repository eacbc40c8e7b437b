// Watch code as the debugger sends it (engine/core/code/vm_watch.h), around assembled bytecode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbg {

// Flattens a watch expression into one byte stream: text, bytecode, variable positions, function
// offsets, strings and exits, in that fixed order. Every string, list and the bytecode is preceded
// by a 32-bit length or count, with no padding between parts, so a reader must walk it from the
// start. Watch fills in just the bytecode and leaves the lists empty.
struct WatchForm {
    std::string text = "c";
    std::vector<uint8_t> code;
    // Per variable name: its (kind, offset) positions.
    std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, uint32_t>>>> variables;
    // Per function name: its offsets.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> exits;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // Copies the number in the machine's own byte order, so writer and reader must share it.
        auto u32 = [&](uint32_t v) {
            const auto* b = reinterpret_cast<const uint8_t*>(&v);
            out.insert(out.end(), b, b + 4);
        };
        auto str = [&](const std::string& s) {
            // The length includes the closing zero: "c" is written as 2, then the letter and a
            // zero, 6 bytes in all.
            u32(static_cast<uint32_t>(s.size() + 1));
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        };
        str(text);
        u32(static_cast<uint32_t>(code.size()));
        out.insert(out.end(), code.begin(), code.end());
        // An empty list still writes its count. Three bytes of code passed to Watch therefore give
        // 6 + 7 + 16 = 29 bytes.
        u32(static_cast<uint32_t>(variables.size()));
        for (const auto& [name, positions] : variables) {
            str(name);
            u32(static_cast<uint32_t>(positions.size()));
            for (const auto& [kind, offset] : positions) {
                u32(kind);
                u32(offset);
            }
        }
        u32(static_cast<uint32_t>(functions.size()));
        for (const auto& [name, offsets] : functions) {
            str(name);
            u32(static_cast<uint32_t>(offsets.size()));
            for (uint32_t offset : offsets) u32(offset);
        }
        u32(static_cast<uint32_t>(strings.size()));
        for (const std::string& s : strings) str(s);
        u32(static_cast<uint32_t>(exits.size()));
        for (uint32_t offset : exits) u32(offset);
        return out;
    }
};

// Watch code around the bytecode, without fix-ups, strings or exits.
inline std::vector<uint8_t> Watch(const std::vector<uint8_t>& code) { return WatchForm{"c", code, {}, {}, {}, {}}.Bytes(); }

} // namespace dbg
