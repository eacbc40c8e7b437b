// A canvas for the audio debug displays that records what it is asked to draw. Every character is 6
// pixels wide and a line 10 high: "MMM" is 18, "MMMMM" 30, "MMMMMMMM" 48.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio_debug_overlay.h"

namespace audio_test {

struct Printed {
    float x, y;
    uint32_t outline, colour;
    std::string text;
};
struct Filled {
    float x, y, width, height;
    uint32_t colour;
};

class RecordingCanvas : public AudioDebugCanvas {
public:
    int32_t TextWidth(const char* text) override { return 6 * static_cast<int32_t>(std::strlen(text)); }
    int32_t LineHeight() override { return 10; }
    void PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) override {
        printed.push_back({x, y, outline, colour, text});
    }
    void FillRect(float x, float y, float width, float height, uint32_t colour) override {
        filled.push_back({x, y, width, height, colour});
    }
    std::vector<Printed> printed;
    std::vector<Filled> filled;
};

}  // namespace audio_test
