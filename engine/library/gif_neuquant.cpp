/*
 * Reduces an image to 256 colours by training a row of colour entries on a sample of its pixels,
 * then answers nearest-colour queries. The calls have a fixed order: SetPixels copies the image
 * and lays out the starting network, Process trains it and turns it into a sorted integer map, and
 * only then do InxSearch and Colour have a result to read. Training works on the doubles in
 * network_, while lookups read colourMap_ and greenIndex_. A failed check clears valid_, which
 * makes Process do nothing.
 */
#include "engine/library/gif_neuquant.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "engine/core/runtime_error.h"

namespace {
constexpr int32_t kNetSize = 256;
constexpr int32_t kSpecials = 3;
constexpr int32_t kCutNetSize = kNetSize - kSpecials;
constexpr int32_t kRadiusBiasShift = 6;
// The radius is kept with 6 fraction bits, so that it can shrink by less than a whole entry at a
// time: 32 is stored as 2048.
constexpr int32_t kInitialBiasedRadius = 32 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kInitialAlpha = 1 << 10;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;
constexpr int32_t kPrimes[4] = {499, 491, 487, 503};
} // namespace

NeuQuant::NeuQuant(int32_t factor) : factor_(factor) {
    if (factor < 1 || factor > 30) {
        valid_ = false;
        Error_Runtime("Sample must be 1..30");
    }
}

bool NeuQuant::SetPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    // Multiplied in 64 bits, so large dimensions cannot overflow before the size check.
    const int64_t count = int64_t{width} * height;
    if (count < kPrimes[3]) {
        valid_ = false;
        Error_Runtime("Gif too small");
        return false;
    }
    pixels_.assign(pixels, pixels + count);
    for (int c = 0; c < 3; ++c) {
        network_[0][c] = 0;
        network_[1][c] = 255;
    }
    for (int32_t i = 0; i < kSpecials; ++i) {
        freq_[i] = 1.0 / kNetSize;
        bias_[i] = 0;
    }
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
        // The trainable entries start as an even grey ramp, from 0 at entry 3 to about 254 at
        // entry 255.
        for (int c = 0; c < 3; ++c) network_[i][c] = 255.0 * (i - kSpecials) / kCutNetSize;
        freq_[i] = 1.0 / kNetSize;
        bias_[i] = 0;
    }
    // Still false if the constructor rejected the factor, even though the pixels were accepted.
    return valid_;
}

// Finds two winners: the entry closest to the colour, and the entry closest after its bias is
// subtracted. The first is charged for the win, the second is returned for training. An entry that
// wins often gets a falling bias and so looks farther away, which gives rarely used entries a
// chance to be trained.
int32_t NeuQuant::Contest(double b, double g, double r) {
    double bestd = FLT_MAX, bestbiasd = FLT_MAX;
    int32_t bestpos = -1, bestbiaspos = -1;
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
        const double dist = std::fabs(network_[i][0] - b) + std::fabs(network_[i][1] - g) + std::fabs(network_[i][2] - r);
        if (dist < bestd) {
            bestd = dist;
            bestpos = i;
        }
        const double biasdist = dist - bias_[i];
        if (biasdist < bestbiasd) {
            bestbiasd = biasdist;
            bestbiaspos = i;
        }
        // Every entry's win frequency decays a little and its bias grows by that frequency.
        // kBetaGamma is 1, so the charge for a win below is a full 1.
        freq_[i] -= kBeta * freq_[i];
        bias_[i] += kBetaGamma * freq_[i];
    }
    freq_[bestpos] += kBeta;
    bias_[bestpos] -= kBetaGamma;
    return bestbiaspos;
}

// Pulls the entries on both sides of the winner i towards the colour, walking outwards with j and
// k. The winner itself is moved by Learn.
void NeuQuant::AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r) {
    // Both bounds are exclusive: lo is at least 2, so k stops at entry 3 and the reserved entries
    // are never moved.
    int32_t lo = i - rad < kSpecials - 1 ? kSpecials - 1 : i - rad;
    int32_t hi = i + rad > kNetSize ? kNetSize : i + rad;
    int32_t j = i + 1, k = i - 1, m = 0;
    const double rad2 = static_cast<double>(rad) * rad;
    while (j < hi || k > lo) {
        // The pull weakens with the square of the distance. With rad 32 the direct neighbours (m =
        // 0) get the full a, and those at m = 16 get 0.75 of it. rad must not be 0 here, as it is
        // the divisor.
        const double f = a * (rad2 - static_cast<double>(m) * m) / rad2;
        ++m;
        if (j < hi) {
            double* p = network_[j++];
            p[0] -= f * (p[0] - b);
            p[1] -= f * (p[1] - g);
            p[2] -= f * (p[2] - r);
        }
        if (k > lo) {
            double* p = network_[k--];
            p[0] -= f * (p[0] - b);
            p[1] -= f * (p[1] - g);
            p[2] -= f * (p[2] - r);
        }
    }
}

void NeuQuant::Learn() {
    const int32_t count = static_cast<int32_t>(pixels_.size());
    const int32_t alphadec = 30 + (factor_ - 1) / 3;
    const int32_t samplepixels = count / factor_;
    // Fewer than 100 samples would make the interval 0: every sample is then an interval of its own.
    const int32_t delta = samplepixels / 100 > 0 ? samplepixels / 100 : 1;
    int32_t alpha = kInitialAlpha;
    int32_t radius = kInitialBiasedRadius;
    int32_t rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    // A prime step that does not divide the pixel count visits every pixel once before it repeats,
    // which spreads the samples over the image. For 320 x 240 = 76800 pixels, 499 does not divide
    // the count and is taken.
    int32_t step = kPrimes[3];
    for (int32_t p = 0; p < 3; ++p) {
        if (count % kPrimes[p] != 0) {
            step = kPrimes[p];
            break;
        }
    }
    int32_t position = 0;
    for (int32_t n = 0; n < samplepixels;) {
        const uint32_t word = pixels_[static_cast<size_t>(position)];
        const double b = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, r = word & 0xFF;
        // The first sample becomes reserved entry 2. The check below then finds it there, so this
        // sample trains nothing.
        if (n == 0) {
            network_[2][0] = b;
            network_[2][1] = g;
            network_[2][2] = r;
        }
        // Colours equal to a reserved entry already have an exact match and need no training.
        bool special = false;
        for (int32_t s = 0; s < kSpecials; ++s)
            special |= network_[s][0] == b && network_[s][1] == g && network_[s][2] == r;
        if (!special) {
            const int32_t j = Contest(b, g, r);
            const double a = static_cast<double>(alpha) / kInitialAlpha;
            if (j >= kSpecials) {
                double* e = network_[j];
                e[0] -= a * (e[0] - b);
                e[1] -= a * (e[1] - g);
                e[2] -= a * (e[2] - r);
                if (rad > 0) AlterNeighbours(a, rad, j, b, g, r);
            }
        }
        position += step;
        while (position >= count) position -= count;
        ++n;
        // Strength and radius shrink after each interval. 76800 pixels at factor 10 give 7680
        // samples and a delta of 76, so about 101 reductions; the first takes radius from 2048 to
        // 1980 and rad from 32 to 30. A rad of 1 would reach no neighbour and is treated as 0.
        if (n % delta == 0) {
            alpha -= alpha / alphadec;
            radius -= radius / kRadiusDecrement;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
        }
    }
}

void NeuQuant::UnbiasAndIndex() {
    for (int32_t i = 0; i < kNetSize; ++i) {
        for (int c = 0; c < 3; ++c) {
            int32_t v = static_cast<int32_t>(network_[i][c] + 0.5);
            colourMap_[i][c] = v < 0 ? 0 : (v > 255 ? 255 : v);
        }
        // Remembers the network position, which the sort below carries along with the colour.
        colourMap_[i][3] = i;
    }
    // Sorts the map by green and records for each green value where a search should start: the
    // middle of its run, or the next higher entry if no colour has that green. If positions 0 to 4
    // have green 0 and position 5 has green 7, then greenIndex_[0] is 2 and greenIndex_[1] to [6]
    // are 5.
    int32_t previous = 0, start = 0;
    for (int32_t i = 0; i < kNetSize; ++i) {
        int32_t smallpos = i;
        int32_t smallval = colourMap_[i][1];
        for (int32_t j = i + 1; j < kNetSize; ++j) {
            if (colourMap_[j][1] < smallval) {
                smallpos = j;
                smallval = colourMap_[j][1];
            }
        }
        if (i != smallpos)
            for (int c = 0; c < 4; ++c) std::swap(colourMap_[i][c], colourMap_[smallpos][c]);
        if (smallval != previous) {
            greenIndex_[previous] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < smallval; ++j) greenIndex_[j] = i;
            previous = smallval;
            start = i;
        }
    }
    greenIndex_[previous] = (start + kNetSize - 1) >> 1;
    for (int32_t j = previous + 1; j < 256; ++j) greenIndex_[j] = kNetSize - 1;
}

void NeuQuant::Process() {
    if (!valid_) return;
    Learn();
    UnbiasAndIndex();
}

// Searches outwards from the start position for this green, i upwards and j downwards in turn,
// comparing the sum of the three channel differences. 1000 is above the largest possible sum for
// byte channels, 765, so such a colour gets a valid position.
int32_t NeuQuant::InxSearch(int32_t b, int32_t g, int32_t r) const {
    int32_t bestd = 1000, best = -1;
    int32_t i = greenIndex_[g & 0xFF];
    int32_t j = i - 1;
    while (i < kNetSize || j >= 0) {
        if (i < kNetSize) {
            const int32_t* p = colourMap_[i];
            int32_t dist = p[1] - g;
            // Green only grows in this direction. Once its difference alone reaches bestd, no
            // later entry can be closer, and this side of the search ends.
            if (dist >= bestd) {
                i = kNetSize;
            } else {
                ++i;
                dist = std::abs(dist) + std::abs(p[0] - b);
                if (dist < bestd) {
                    dist += std::abs(p[2] - r);
                    if (dist < bestd) {
                        bestd = dist;
                        // i has already moved on, so the entry just measured is i - 1; on the way
                        // down it is j + 1.
                        best = i - 1;
                    }
                }
            }
        }
        if (j >= 0) {
            const int32_t* p = colourMap_[j];
            int32_t dist = g - p[1];
            if (dist >= bestd) {
                j = -1;
            } else {
                --j;
                dist = std::abs(dist) + std::abs(p[0] - b);
                if (dist < bestd) {
                    dist += std::abs(p[2] - r);
                    if (dist < bestd) {
                        bestd = dist;
                        best = j + 1;
                    }
                }
            }
        }
    }
    return best;
}
