// Making fonts from font files (what font_add does): the face opened, every code's metrics and the
// kerning pairs gathered, the cache texture made. Faces: Debian's DejaVu Sans (about 6,000 codes and a
// kerning table) and a written face of 20,000 codes on one glyph kerned with itself, where a walk
// over every earlier code for each code would take hundreds of millions of kerning look-ups.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gpu/texture_pages.h"
#include "engine/render/font.h"
#include "engine/render/font_raster.h"
#include "engine/storage/save_area.h"
#include "tests/support/ttf_builder.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

void RemoveFolder() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

// The program folder holding the faces, made once and removed at exit.
const std::string& Folder() {
    static const std::string folder = [] {
        const fs::path dir = fs::temp_directory_path() / ("dorevu-bench-fonts-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        g_dir = dir;
        std::atexit(RemoveFolder);
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf",
                      fs::copy_options::overwrite_existing);
        TtfSpec many;
        for (uint32_t c = 0x100; c < 0x100 + 20000; ++c) many.ranges.push_back({c, c, 1});
        many.kerning = {{1, 1, -64}};
        const std::vector<uint8_t> bytes = TtfBuilder::Build(many);
        std::ofstream(dir / "many.ttf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        SaveArea_SetProgramFolder(dir.string());
        FontRaster_StartLibrary();
        return dir.string();
    }();
    return folder;
}

void MakeFont(benchmark::State& state, const char* file) {
    const std::string folder = Folder();
    size_t glyphs = 0;
    for (auto _ : state) {
        CFontTW font;
        font.CreateFromFontFile(file, 12, false, false, 32, 127);
        if (!font.IsValid()) {
            state.SkipWithError("the font could not be made");
            break;
        }
        glyphs = font.glyphs.size();
        benchmark::DoNotOptimize(font.glyphs.data());
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.SetItemsProcessed(state.iterations());
}

void BM_FontAddDejaVuSans(benchmark::State& state) { MakeFont(state, "sans.ttf"); }
void BM_FontAdd20000Codes(benchmark::State& state) { MakeFont(state, "many.ttf"); }

BENCHMARK(BM_FontAddDejaVuSans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontAdd20000Codes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
