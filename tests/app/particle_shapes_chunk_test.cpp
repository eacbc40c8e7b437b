// The game's own particle shape pictures: after the embedded images are read, each shape takes the
// first image whose name holds its constant name; a later chunk without such names takes them away.
#include "engine/app/particle_shapes_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/texture_groups.h"
#include "engine/gpu/texture_pages.h"
#include "engine/particles/particle_shapes.h"
#include "engine/particles/particle_types.h"

namespace {

// A file image of names and entries, and the EMBI body that lists them.
struct EmbeddedFile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0); // offset 0 stays "none"
    std::vector<uint32_t> body{1, 0};                        // version 1, count

    TexturePageEntry* Add(const char* name) {
        const auto text = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
        const auto entry = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + sizeof(TexturePageEntry));
        body.push_back(text);
        body.push_back(entry);
        ++body[1];
        return reinterpret_cast<TexturePageEntry*>(static_cast<uintptr_t>(entry)); // an offset until loaded
    }
    TexturePageEntry* At(TexturePageEntry* offset) {
        return reinterpret_cast<TexturePageEntry*>(bytes.data() + reinterpret_cast<uintptr_t>(offset));
    }
    bool Load(std::string* error) {
        return EmbeddedImages_LoadWithParticleShapes(reinterpret_cast<const uint8_t*>(body.data()),
                                                     static_cast<uint32_t>(body.size() * 4),
                                                     GameDataView{bytes.data(), bytes.size()}, error);
    }
};

class ParticleShapesChunkTest : public ::testing::Test {
protected:
    void TearDown() override {
        TextureGroups_Reset();
        Particle_InitShapeTextures(); // no embedded images: no shape pictures
    }
    std::string error;
    // The images point into their files: the files outlive the reset in TearDown.
    EmbeddedFile file, none;
};

TEST_F(ParticleShapesChunkTest, ShapesTakeTheFirstImageHoldingTheirName) {
    file.Add("logo");
    TexturePageEntry* star = file.Add("my_pt_shape_star_big");
    file.Add("pt_shape_star");
    TexturePageEntry* pixel = file.Add("pt_shape_pixel");
    ASSERT_TRUE(file.Load(&error)) << error;
    for (int32_t shape = 0; shape < kParticleShapeKinds; ++shape) {
        TexturePageEntry* expected = shape == 4 ? file.At(star) : shape == 0 ? file.At(pixel) : nullptr;
        EXPECT_EQ(ParticleShapes_Embedded(shape), expected) << shape;
    }

    none.Add("logo");
    ASSERT_TRUE(none.Load(&error)) << error;
    for (int32_t shape = 0; shape < kParticleShapeKinds; ++shape) EXPECT_EQ(ParticleShapes_Embedded(shape), nullptr) << shape;
}

} // namespace
