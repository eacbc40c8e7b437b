// The game's font_texture_page_size is the starting edge of a font's glyph cache texture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/game_variables.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/font.h"
#include "engine/render/font_raster.h"
#include "engine/storage/save_area.h"
#include "tests/support/environment_scope.h"
#include "tests/support/ttf_builder.h"

namespace {

namespace fs = std::filesystem;

// CreateFromFontFile must pick up fontTexturePageSize at the time of the call. From 1024 the edge
// halves while the glyphs still fit: 256 gives 16 x 12 = 192 cells, but 128 only 8 x 6 = 48. A
// start of 100 gives 6 x 5 = 30 cells, too few for 96, and still must not grow.
TEST(FontPageSize, TheGamesSettingStartsTheCacheTexture) {
    const fs::path dir = fs::temp_directory_path() / ("dorevu-font-page-" + std::to_string(::getpid()));
    fs::create_directories(dir / "program");
    EnvironmentScope environment;
    environment.Set("XDG_DATA_HOME", (dir / "data").c_str());
    const std::string savedFolder = SaveArea_GetProgramFolder();
    SaveArea_SetProgramFolder((dir / "program").string());
    // 96 codes, cells of 16 x 20: 1024 would halve to 256, a start of 100 stays 100.
    TtfSpec spec;
    // 127 - 32 + 1 = 96 mapped codes, plus glyph 0.
    spec.glyphCount = 97;
    spec.advance = 1024;
    spec.ranges = {{32, 127, 1}};
    const auto bytes = TtfBuilder::Build(spec);
    // The stream is a temporary, so the file is flushed and closed before the font opens it.
    std::ofstream(dir / "program" / "f.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(FontRaster_StartLibrary(), 0);
    const int32_t saved = Game_Status().fontTexturePageSize;
    for (auto [page, edge] : {std::pair{1024, 256}, std::pair{100, 100}}) {
        Game_Status().fontTexturePageSize = page;
        // Declared inside the loop so that each font is destroyed before TexturePages_FreeAll
        // runs.
        CFontTW font;
        font.CreateFromFontFile("f.ttf", 12, false, false, 32, 127);
        ASSERT_TRUE(font.IsValid());
        EXPECT_EQ(font.raster->cache.textureWidth, edge) << page;
    }
    Game_Status().fontTexturePageSize = saved;
    TexturePages_FreeAll();
    SaveArea_SetProgramFolder(savedFolder);
    fs::remove_all(dir);
}

} // namespace
