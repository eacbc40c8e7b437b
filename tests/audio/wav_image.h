// Builds RIFF/WAVE images chunk by chunk for the parser's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WavImage {
public:
    // "RIFF", a length, "WAVE" (the length is not checked by the parser; it is filled in anyway).
    WavImage() { Tag("RIFF").U32(0).Tag("WAVE"); }

    WavImage& Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag[i]));
        return *this;
    }
    // The characters of a text, without its NUL.
    WavImage& Text(const char* text) {
        while (*text) bytes.push_back(static_cast<uint8_t>(*text++));
        return *this;
    }
    WavImage& U16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    WavImage& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }

    // A "fmt " chunk of the given length (16 or more writes the fields, then zero bytes).
    WavImage& Format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t length = 16) {
        Tag("fmt ").U32(length).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8)
            .U16(channels * bits / 8).U16(bits);
        for (uint32_t i = 16; i < length; ++i) bytes.push_back(0);
        if (length & 1) bytes.push_back(0);
        return *this;
    }
    // Any chunk with its bytes; pad adds the byte after an odd length.
    WavImage& Chunk(const char* tag, const std::vector<uint8_t>& body, bool pad = true) {
        Tag(tag).U32(static_cast<uint32_t>(body.size()));
        for (uint8_t b : body) bytes.push_back(b);
        if (pad && (body.size() & 1)) bytes.push_back(0);
        return *this;
    }
    WavImage& Cut(size_t size) {
        bytes.resize(size);
        return *this;
    }
    WavImage& Finish() {
        const uint32_t length = static_cast<uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        return *this;
    }

    std::vector<uint8_t> bytes;
};
