// What the device layer publishes about its adapter, device and sizes: filled when the device is made,
// cleared when there is none, and the description cut to its length.
#include "engine/gpu/adapter_info.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/platform/window_sources.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Checks the adapter description, device handle and sizes that GR_Init publishes, both through the
// Gpu_ getters and in the global g_WindowSources, and that GR_Shutdown takes them back. A
// recording backend with a fixed name and a switch for failed creation covers both outcomes
// without a real GPU; a GL context test then compares the description with the driver's own
// renderer string. The cutting of long descriptions is tested apart, as a plain function from text
// and limit to text.
class NamedBackend : public RecordingBackend {
  public:
    std::string AdapterDescription() const override { return "Test Adapter 3000"; }
    // The backend's own address serves as the handle, so a test can compare by identity; it is
    // null while the base class holds no device.
    void* DeviceHandle() const override { return device ? const_cast<NamedBackend*>(this) : nullptr; }
};

// g_WindowSources is process-wide, so it is copied before each test and put back after shutdown;
// restoring it earlier would let GR_Shutdown's clearing overwrite the saved values.
class AdapterInfoTest : public ::testing::Test {
  protected:
    void SetUp() override { saved = g_WindowSources; }
    void TearDown() override {
        TexturePages_FreeAll();
        GR_Shutdown();
        g_WindowSources = saved;
    }
    WindowSources saved;
};

TEST_F(AdapterInfoTest, DeviceStartPublishesAndShutdownClears) {
    // The failing pass runs second, so values left over from the successful one would show up as
    // mismatches.
    for (const bool canCreate : {true, false}) {
        NamedBackend backend;
        backend.canCreate = canCreate;
        backend.width = 320;
        backend.height = 200;
        GR_Init(&backend, 320, 200, 0);
        const GpuAdapterInfo& info = Gpu_GetAdapterInfo();
        void* const handle = canCreate ? &backend : nullptr;
        EXPECT_EQ(info.description, canCreate ? "Test Adapter 3000" : "") << canCreate;
        EXPECT_EQ(info.device, handle) << canCreate;
        EXPECT_EQ(g_WindowSources.graphicsDevice, handle) << canCreate;
        EXPECT_EQ(Gpu_BackBufferWidth(), canCreate ? 320 : 0) << canCreate;
        EXPECT_EQ(Gpu_BackBufferHeight(), canCreate ? 200 : 0) << canCreate;
        EXPECT_EQ(g_WindowSources.backBufferWidth, canCreate ? 320 : 0) << canCreate;
        EXPECT_EQ(g_WindowSources.backBufferHeight, canCreate ? 200 : 0) << canCreate;
        // The display size depends on the machine, so the expected value comes from GR_Display()
        // instead of a constant.
        EXPECT_EQ(g_WindowSources.displayWidth, canCreate ? GR_Display().displayWidth : 0) << canCreate;
        EXPECT_EQ(g_WindowSources.displayHeight, canCreate ? GR_Display().displayHeight : 0) << canCreate;

        TexturePages_FreeAll();
        // The backend is local to this pass, so the device layer is shut down before it goes out
        // of scope. TearDown repeats both calls, which must therefore tolerate having nothing left
        // to release.
        GR_Shutdown();
        EXPECT_EQ(Gpu_GetAdapterInfo().description, "") << canCreate;
        EXPECT_EQ(Gpu_GetAdapterInfo().device, nullptr) << canCreate;
        EXPECT_EQ(g_WindowSources.graphicsDevice, nullptr) << canCreate;
        EXPECT_EQ(g_WindowSources.backBufferWidth, 0) << canCreate;
        EXPECT_EQ(Gpu_BackBufferWidth(), 0) << canCreate;
    }
}

// The limit counts UTF-16 units while the strings are UTF-8 bytes: "café" is 5 bytes but 4 units,
// so a limit of 4 drops just the "!".
TEST(AdapterDescriptionTest, CutToWholeCharactersWithinTheLength) {
    const struct {
        const char* text;
        int units;
        const char* cut;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.7, 256 bits)", 8, "llvmpipe"},
        {"short", 128, "short"},
        {"caf\xC3\xA9!", 4, "caf\xC3\xA9"},        // a two-byte character is one unit
        {"ab\xF0\x9F\x98\x80", 3, "ab"},            // beyond the basic plane: two units, not split
        {"ab\xF0\x9F\x98\x80", 4, "ab\xF0\x9F\x98\x80"},
        {"", 128, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Gpu_CutDescription(c.text, c.units), c.cut) << c.text << " " << c.units;
    const std::string longName(300, 'x');
    // Each x is one byte and one unit, so the byte size equals the limit exactly.
    EXPECT_EQ(Gpu_CutDescription(longName, kGpuAdapterDescriptionLength).size(), size_t(kGpuAdapterDescriptionLength));
}

using GlAdapterInfoTest = GlContextTest;

TEST_F(GlAdapterInfoTest, TheDescriptionIsTheRenderersName) {
    const auto* renderer = reinterpret_cast<const char*>(backend->Gl().GetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // The renderer string goes through the same cut, so a driver with a very long name still
    // matches.
    EXPECT_EQ(Gpu_GetAdapterInfo().description, Gpu_CutDescription(renderer, kGpuAdapterDescriptionLength));
    EXPECT_FALSE(Gpu_GetAdapterInfo().description.empty());
    EXPECT_NE(Gpu_GetAdapterInfo().device, nullptr);
    EXPECT_EQ(g_WindowSources.graphicsDevice, Gpu_GetAdapterInfo().device);
    EXPECT_EQ(Gpu_BackBufferWidth(), kWindowSize);
}

} // namespace
