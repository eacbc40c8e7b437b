// The font and texture value built-ins: font_get_texture hands out the handle of the font's entry (or
// its own texture id), font_get_uvs and texture_get_uvs give the entry's rectangle in texture
// coordinates and plain ones for anything that is not an entry, texture_get_width takes its value as a
// texture id, texture_global_scale accepts only positive powers of two, and the misuse errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/text.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Call;
using builtincall::Error;
using builtincall::Real;
using builtincall::RealsOf;

// Calls the font and texture built-ins by name against a recording backend and compares their
// results with a hand-built font table. SetUp starts the device before it creates textures, then
// fills slot 0 with a font whose entry lies on a shared 16 x 16 page and slot 1 with a font that
// has only its own texture id. The tests use that contrast to tell entry handles from plain
// texture ids. TearDown undoes the global tables and state, freeing the texture pages before the
// device shuts down.
class FontTextureBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        page = Texture_CreateFromPixels(16, 16, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        auto paged = std::make_unique<CFontTW>();
        paged->ownedEntry = std::make_unique<TexturePageEntry>(
            TexturePageEntry{4, 2, 8, 8, 1, 1, 8, 8, 10, 10, static_cast<int16_t>(page)});
        // The lookup by handle must return this same pointer, so the entry has to live as long as
        // the font that owns it.
        paged->entry = paged->ownedEntry.get();
        auto own = std::make_unique<CFontTW>();
        own->ownTextureId = Texture_CreateFromPixels(16, 16, pixels.data(), pixels.size() * 4);
        Font_Init();
        Font_ResetSlots(2);
        Font_FillSlot(0, std::move(paged), "fnt_paged");
        Font_FillSlot(1, std::move(own), "fnt_own");
    }
    void TearDown() override {
        Text_Free();
        Font_Init();
        Code_Function_FreeAll();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
        // The scale is global and the power-of-two test leaves it at 4, so it goes back to 1 here
        // for whatever runs next.
        Texture_SetGlobalScale(1);
    }
    RecordingBackend backend;
    int page = -1;
};

TEST_F(FontTextureBuiltinsTest, HandlesAndTextureCoordinates) {
    const auto handle = reinterpret_cast<intptr_t>(Call("font_get_texture", {0}).v.ptr);
    EXPECT_EQ(TextureHandle_Find(handle), Font_Data(0)->entry);
    EXPECT_EQ(reinterpret_cast<intptr_t>(Call("font_get_texture", {1}).v.ptr), Font_Data(1)->ownTextureId);

    // One texel of the 16-pixel page; 1/16 is exact in binary, so the coordinates can be compared
    // for equality.
    const float t = 1.0f / 16.0f;
    // The entry starts at (4, 2) and is 8 x 8, so its right and bottom edges are 4 + 8 = 12 and 2
    // + 8 = 10 texels.
    EXPECT_EQ(RealsOf(Call("font_get_uvs", {0, 0})), (std::vector<double>{4 * t, 2 * t, 12 * t, 10 * t}));
    EXPECT_EQ(RealsOf(Call("font_get_uvs", {1, 0})), (std::vector<double>{0, 0, 1, 1})) << "no entry";
    // After the rectangle come the entry's offsets, 1 and 1, and its 8 x 8 size as a share of the
    // 10 x 10 one: 8 / 10 = 0.8.
    EXPECT_EQ(RealsOf(Call("texture_get_uvs", {static_cast<double>(handle)})),
              (std::vector<double>{4 * t, 2 * t, 12 * t, 10 * t, 1, 1, 0.8, 0.8}));
    // Even the page's own valid texture id gets the full rectangle, because only an entry's handle
    // leads to an entry.
    for (double plain : {-1.0, static_cast<double>(page), 0.0, 123456789.0})
        EXPECT_EQ(RealsOf(Call("texture_get_uvs", {plain})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1})) << plain;

    // Widths take the value as a texture id: an entry's handle is none.
    EXPECT_EQ(Real("texture_get_width", {static_cast<double>(handle)}), 1);
    // A real texture id also answers 1, not the 16 pixels of the page.
    EXPECT_EQ(Real("texture_get_width", {static_cast<double>(page)}), 1);
    EXPECT_EQ(Real("texture_get_height", {static_cast<double>(page)}), 1);

    EXPECT_EQ(Error("font_get_texture", {5}), "trying to get texture from non-existing font");
    EXPECT_EQ(Error("font_get_uvs", {-1, 0}), "trying to get texture from non-existing font");
}

TEST_F(FontTextureBuiltinsTest, GlobalTextureScaleIsAPositivePowerOfTwo) {
    for (double bad : {3.0, 0.0, -2.0, 6.0})
        EXPECT_EQ(Error("texture_global_scale", {bad}),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << bad;
    // The refused values left the scale as it was.
    EXPECT_EQ(Texture_GetGlobalScale(), 1);
    EXPECT_EQ(Error("texture_global_scale", {4}), "<no error>");
    EXPECT_EQ(Texture_GetGlobalScale(), 4);
}

} // namespace
