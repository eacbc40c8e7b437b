// morb-sounds: writes M-ORB's sounds as WAV files ("<name>.wav") into a folder.
//
//   morb-sounds <folder>
//
// Exit code 0 on success, 1 when a file cannot be written, 2 on wrong usage.
#include <cstdio>
#include <string>

#include "tools/morb_sounds/morb_sounds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: morb-sounds <folder>\n", stderr);
        return 2;
    }
    for (int i = 0; i < morbsounds::kSoundCount; ++i) {
        const std::vector<uint8_t> wav = morbsounds::WavImage(morbsounds::SoundSamples(i));
        const std::string path = std::string(argv[1]) + "/" + morbsounds::SoundName(i) + ".wav";
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
        if ((f && std::fclose(f) != 0) || !written) {
            std::fprintf(stderr, "morb-sounds: cannot write \"%s\"\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
