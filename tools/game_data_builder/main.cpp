// dorevu-build-data: writes a game data file from a manifest (tools/game_data_builder/manifest.h).
//
//   dorevu-build-data <manifest.json> -o <data file> [-a <audio folder>]
//
// The audio folder is where the sounds' audio files are looked up (by default beside the manifest).
// The audio of sounds of groups other than 0 goes into "audiogroup%d.dat" files beside the data file.
//
// The same manifest always gives the same bytes. Exit code 0 on success, 1 on a bad manifest, an input
// file that cannot be read (each named with the reason) or a file that cannot be written, 2 on wrong
// usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/game_data_builder/manifest.h"

namespace {

// Writes the file whole through a temporary beside it, so that a failed write leaves no part behind.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!written || !f || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "dorevu-build-data: cannot write \"%s\"\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* manifest = nullptr;
    const char* output = nullptr;
    const char* audioDir = "";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[++i];
        else if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc) audioDir = argv[++i];
        else if (!manifest && argv[i][0] != '-') manifest = argv[i];
        else manifest = output = nullptr, i = argc;
    }
    if (!manifest || !output) {
        std::fputs("usage: dorevu-build-data <manifest.json> -o <data file> [-a <audio folder>]\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::vector<gamedata::AudioGroupFile> groupFiles;
    std::string error;
    bool built = false;
    try {
        built = gamedata::BuildFromManifestFile(manifest, &bytes, &error, audioDir, &groupFiles);
    } catch (const std::exception& e) {
        // Whatever else goes wrong (memory, above all) ends the build with a message, not an abort.
        error += std::string("the build failed: ") + e.what() + "\n";
    }
    if (!built) {
        std::fprintf(stderr, "dorevu-build-data: %s:\n%s", manifest, error.c_str());
        return 1;
    }
    if (!WriteWhole(output, bytes)) return 1;
    const std::string out = output;
    const size_t slash = out.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : out.substr(0, slash + 1);
    for (const gamedata::AudioGroupFile& g : groupFiles)
        if (!WriteWhole(folder + "audiogroup" + std::to_string(g.group) + ".dat", g.bytes)) return 1;
    return 0;
}
