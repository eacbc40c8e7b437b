// A game data file image holding one shader chunk, built entry by entry for the shader chunk's tests:
// texts, entries and blocks are laid out after a small lead-in, so that no offset is 0, and every
// field can be given a value that does not fit.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace shaderchunk {

struct Entry {
    std::string name = "shader";
    uint32_t kind = 0;
    std::optional<std::vector<uint8_t>> vertex, pixel; // absent: offset 0
    std::vector<std::string> attributes;
    // Extended entries: the version and the further blocks' (offset, size) pairs, offsets as given.
    std::optional<uint32_t> version;
    uint32_t further[4][2] = {};
    uint32_t extra[2] = {};
    // Raw overrides of the name offset and of the attribute count (0: computed).
    uint32_t nameOffset = 0, attributeCount = 0;
};

struct Image {
    std::vector<uint8_t> file;
    size_t body = 0, length = 0; // the chunk body inside file
};

inline void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline uint32_t Append(std::vector<uint8_t>& b, const void* data, size_t n) {
    const uint32_t at = static_cast<uint32_t>(b.size());
    const auto* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + n);
    while (b.size() % 4) b.push_back(0);
    return at;
}
inline uint32_t AppendText(std::vector<uint8_t>& b, const std::string& text) {
    return Append(b, text.c_str(), text.size() + 1);
}

// `offsets` gives the chunk's entry list: the index of an entry in `entries`, or -1 for an offset of 0.
inline Image Build(const std::vector<Entry>& entries, const std::vector<int>& offsets) {
    Image image;
    std::vector<uint8_t>& f = image.file;
    f.assign(16, 0xEE);
    std::vector<uint32_t> at;
    for (const Entry& e : entries) {
        const uint32_t name = e.nameOffset ? e.nameOffset : AppendText(f, e.name);
        std::vector<uint32_t> attributes;
        for (const std::string& a : e.attributes) attributes.push_back(AppendText(f, a));
        const uint32_t vertex = e.vertex ? Append(f, e.vertex->data(), e.vertex->size()) : 0;
        const uint32_t pixel = e.pixel ? Append(f, e.pixel->data(), e.pixel->size()) : 0;
        std::vector<uint32_t> w = {name, e.kind | (e.version ? 0x80000000u : 0u), 0, 0, 0, 0, 0, 0, vertex, pixel,
                                   e.attributeCount ? e.attributeCount : static_cast<uint32_t>(attributes.size())};
        w.insert(w.end(), attributes.begin(), attributes.end());
        if (e.version) {
            w.push_back(*e.version);
            if (*e.version >= 1)
                for (const auto& pair : e.further) w.insert(w.end(), {pair[0], pair[1]});
            if (*e.version >= 2) w.insert(w.end(), {e.extra[0], 0, e.extra[1], 0});
        }
        at.push_back(Append(f, w.data(), 4 * w.size()));
    }
    std::vector<uint32_t> body = {static_cast<uint32_t>(offsets.size())};
    for (int i : offsets) body.push_back(i < 0 ? 0 : at[static_cast<size_t>(i)]);
    image.body = Append(f, body.data(), 4 * body.size());
    image.length = 4 * body.size();
    return image;
}

} // namespace shaderchunk
