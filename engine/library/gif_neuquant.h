// The NeuQuant colour quantiser (the self-organising network of Anthony Dekker) as GIF recording uses
// it: 256 entries of which 0 (black), 1 (white) and 2 (the first sampled colour) are reserved.
// Pixels are 32-bit words: blue in bits 16-23, green in 8-15, red in 0-7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NeuQuant {
public:
    // factor 1..30 (else "Sample must be 1..30" is raised).
    explicit NeuQuant(int32_t factor);
    // Copies the pixels and sets up the network; fewer than 503 raise "Gif too small". False when an
    // error was raised.
    bool SetPixels(const uint32_t* pixels, int32_t width, int32_t height);
    // Learns, unbiases and builds the index by green.
    void Process();
    // The position in the green-sorted colour map of the closest colour.
    int32_t InxSearch(int32_t b, int32_t g, int32_t r) const;
    // The colour map entry at a position: b, g, r.
    const int32_t* Colour(int32_t position) const { return colourMap_[static_cast<size_t>(position)]; }

private:
    int32_t Contest(double b, double g, double r);
    void AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r);
    void Learn();
    void UnbiasAndIndex();

    int32_t factor_;
    bool valid_ = true;
    std::vector<uint32_t> pixels_;
    double network_[256][3] = {};
    int32_t colourMap_[256][4] = {};
    int32_t greenIndex_[256] = {};
    double bias_[256] = {};
    double freq_[256] = {};
};
