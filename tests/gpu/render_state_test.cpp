// The render-state manager: which group each state marks, the description rules, and what Apply
// sends to the back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/gpu/render_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Drives the render-state manager through its free functions and checks three things: the dirty
// flags a change leaves, the descriptions and constants computed from the state, and what Apply
// hands to the recording back end. The manager is global, so SetUp flushes all groups and then
// empties the recordings, and each test sees only what it causes itself. SetUp does not call
// StateManager_Reset, so a test that switches on something lasting, such as a light, has to switch
// it off again.
class RenderStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Sets the flag directly, so there is a device without going through CreateDevice.
        backend.device = true;
        Gpu_SetBackend(&backend);
        // One of the tests leaves this mode on, and it changes how depth states behave.
        StateManager_SetVersionTwoMode(false);
        // With no texture noted at any stage, a sampler change marks nothing until a test notes
        // one.
        for (int s = 0; s < 8; ++s) StateManager_NoteStageTexture(s, false);
        StateManager_SetFlags(kStateAll);
        // Sends everything marked on the line before, so the tests start with no flags set.
        StateManager_Apply(true);
        // Drops what the flush recorded. The blends, depthStencils and rasters lists are not
        // emptied here, so a test that reads them has to allow for earlier entries.
        backend.calls.clear();
        backend.constants.clear();
        backend.samplers.clear();
    }
    // The back end is a member of the fixture and dies with it, so the global pointer must be
    // cleared first.
    void TearDown() override { Gpu_SetBackend(nullptr); }
    RecordingBackend backend;
};

TEST_F(RenderStateTest, EachRenderStateMarksItsGroup) {
    struct Case {
        int number;
        uint32_t flags;
    };
    // State 13 is the one that marks two groups at once. The numbers paired with 0 are accepted
    // but mark nothing.
    const Case cases[] = {{1, kStateDepthStencil},  {2, kStateRaster},         {4, kStateDepthStencil},
                          {5, kStatePixelConstants}, {6, kStateBlend},          {7, kStateBlend},
                          {8, kStateRaster},         {9, kStateDepthStencil},   {10, kStatePixelConstants},
                          {12, kStateBlend},         {13, kStatePixelConstants | kStateFogLighting},
                          {15, kStatePixelConstants}, {17, kStateFogLighting},  {18, kStateFogLighting},
                          {21, kStateFogLighting},   {24, kStateBlend},         {25, kStateDepthStencil},
                          {26, kStateDepthStencil},  {27, kStateDepthStencil},  {28, kStateDepthStencil},
                          {29, kStateDepthStencil},  {30, kStateDepthStencil},  {31, kStateDepthStencil},
                          {32, kStateDepthStencil},  {34, kStateBlend},         {35, kStateBlend},
                          {0, 0},                    {3, 0},                    {11, 0},
                          {14, 0},                   {16, 0},                   {33, 0}};
    for (const Case& c : cases) {
        // Clears the flags of the previous case, so the comparison below sees the marks of this
        // state alone.
        StateManager_Apply(true);
        StateManager_SetRenderState(c.number, 1);
        EXPECT_EQ(StateManager_Flags(), c.flags) << "render state " << c.number;
    }
}

TEST_F(RenderStateTest, DepthTestDrivesDepthWriteOnlyOutsideVersionTwoMode) {
    // Depth writing is switched on first, so that the false below can only come from turning off
    // the depth test in state 1.
    StateManager_SetRenderState(4, 1);
    StateManager_SetRenderState(1, 0);
    EXPECT_FALSE(StateManager_Block().depthWrite);
    StateManager_SetVersionTwoMode(true);
    // Set again because the first half left depth writing off. In version-two mode the same two
    // calls leave it on.
    StateManager_SetRenderState(4, 1);
    StateManager_SetRenderState(1, 0);
    EXPECT_TRUE(StateManager_Block().depthWrite);
}

TEST_F(RenderStateTest, SamplerChangesWaitForATextureAtTheStage) {
    // Stage 2, sampler state 0, value 0. The new value is stored, but the flag is held back while
    // the stage has no texture.
    StateManager_SetSamplerState(2, 0, 0);
    EXPECT_EQ(StateManager_Flags(), 0u);
    StateManager_NoteStageTexture(2, true);
    EXPECT_EQ(StateManager_Flags(), kStateSampler0 << 2);
    // Samplers go out even with false, unlike the built-in constant blocks, which wait for true.
    StateManager_Apply(false);
    // Exactly one entry shows that the other stages were not sent along.
    ASSERT_EQ(backend.samplers.size(), 1u);
    EXPECT_EQ(backend.samplers[0].first, 2);
    EXPECT_FALSE(backend.samplers[0].second.magLinear);
}

TEST_F(RenderStateTest, FactorComparisonAndStencilRules) {
    struct Case {
        int value, colour, alpha, comparison, stencil;
    };
    // The alpha column departs from the colour column at 3, 4, 9 and 10, which become 5, 6, 7 and
    // 8. Values with no meaning fall back to a default: 1 for both factors (0, 12, 13 and 16), 8
    // for comparisons outside 1 to 8, and 1 for stencil operations outside that range.
    const Case cases[] = {
        {0, 1, 1, 8, 1},  {1, 1, 1, 1, 1},   {2, 2, 2, 2, 2},   {3, 3, 5, 3, 3},   {4, 4, 6, 4, 4},
        {5, 5, 5, 5, 5},  {6, 6, 6, 6, 6},   {7, 7, 7, 7, 7},   {8, 8, 8, 8, 8},   {9, 9, 7, 8, 1},
        {10, 10, 8, 8, 1}, {11, 11, 11, 8, 1}, {12, 1, 1, 8, 1}, {13, 1, 1, 8, 1}, {14, 14, 14, 8, 1},
        {15, 15, 15, 8, 1}, {16, 1, 1, 8, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(StateManager_ColourFactor(c.value), c.colour) << c.value;
        EXPECT_EQ(StateManager_AlphaFactor(c.value), c.alpha) << c.value;
        EXPECT_EQ(StateManager_Comparison(c.value), c.comparison) << c.value;
        EXPECT_EQ(StateManager_StencilOp(c.value), c.stencil) << c.value;
    }
}

TEST_F(RenderStateTest, DescriptionsFromTheBlock) {
    // A local block is enough, because the description functions work from the block they are
    // given and not from the manager's own.
    RenderStateBlock b;
    // Both masks are wider than their fields on purpose: 0x1F has to come out as 0xF and 0x1234 as
    // 0x34.
    b.fill = 2, b.cull = 1, b.colourWriteMask = 0x1F, b.stencilReadMask = 0x1234, b.mipFilter[1] = 2;
    b.minFilter[1] = 0, b.addressU[1] = 0, b.addressV[1] = 3;
    EXPECT_TRUE(StateManager_RasterDesc(b).wireframe);
    EXPECT_EQ(StateManager_RasterDesc(b).cull, 1);
    // A cull value out of range has to read as 0 and not be passed through.
    b.cull = 5;
    EXPECT_EQ(StateManager_RasterDesc(b).cull, 0);
    EXPECT_EQ(StateManager_BlendDesc(b).writeMask, 0xFu);
    EXPECT_EQ(StateManager_DepthStencilDesc(b).readMask, 0x34u);
    // Asks for stage 1, the one whose array elements were set above.
    const GpuSamplerDesc s = StateManager_SamplerDesc(b, 1);
    EXPECT_TRUE(s.anisotropic);
    EXPECT_FALSE(s.clampU);
    EXPECT_TRUE(s.clampV);
}

TEST_F(RenderStateTest, ConstantBlocks) {
    // States are 32-bit integers, so a float travels as its bit pattern; a plain conversion would
    // send the integer 5 instead.
    StateManager_SetRenderState(17, std::bit_cast<uint32_t>(5.0f));
    StateManager_SetRenderState(18, std::bit_cast<uint32_t>(5.0f));
    // Colours hold red in the low byte, so 0x0000FF must give a fogRed of 1 and a fogBlue of 0.
    StateManager_SetRenderState(15, 0x0000FF);
    // A game shader's draw leaves the built-in blocks dirty; the next built-in draw sends them.
    StateManager_Apply(false);
    EXPECT_EQ(backend.constants.size(), 0u);
    EXPECT_NE(StateManager_Flags() & (kStateFogLighting | kStatePixelConstants), 0u);
    StateManager_Apply(true);
    EXPECT_EQ(StateManager_Flags(), 0u);
    FogLightingConstants f;
    std::memcpy(&f, backend.constants[GpuConstants::VertexFogLighting].data(), sizeof f);
    EXPECT_EQ(f.fogScale, 1.0f); // end equal to start: no infinity
    PixelConstants p;
    std::memcpy(&p, backend.constants[GpuConstants::PixelFogAlpha].data(), sizeof p);
    EXPECT_EQ(p.fogRed, 1.0f);
    EXPECT_EQ(p.fogBlue, 0.0f);
}

// The reference is not const because looking up a slot that was never sent adds an empty entry,
// which then fails the size check. The copy takes the smaller of the two sizes, so a block of the
// wrong size is not read or written past its end.
LightConstants SentLights(RecordingBackend& backend) {
    LightConstants c;
    const auto& bytes = backend.constants[GpuConstants::VertexLights];
    EXPECT_EQ(bytes.size(), sizeof c);
    std::memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof c));
    return c;
}

// Flattens an entry so that one comparison covers all eight values and a mismatch prints them
// together.
std::vector<float> AsFloats(const LightEntry& e) {
    return {e.x, e.y, e.z, e.range, e.red, e.green, e.blue, e.alpha};
}

TEST_F(RenderStateTest, LightBlockHoldsEnabledLightsInTheirTypesArray) {
    // What a slot holds when its light is off or belongs to the other array.
    const std::vector<float> filler = {0, 1, 0, 1, 0, 0, 0, 0};
    // Defined but not enabled, so directional slot 0 must still hold the filler after the first
    // Apply.
    StateManager_DefineDirectionalLight(0, 0.0f, 0.0f, 1.0f, 0x0000FF);
    StateManager_DefinePointLight(3, 10.0f, 20.0f, 30.0f, 100.0f, 0x0000FF00);
    StateManager_EnableLight(3, 1);
    StateManager_SetAmbientColour(0x80FF0000); // alpha byte ignored
    EXPECT_EQ(StateManager_Flags(), kStateLights);
    StateManager_Apply(true);
    LightConstants c = SentLights(backend);
    EXPECT_EQ(std::vector<float>(c.ambient, c.ambient + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(AsFloats(c.point[3]), (std::vector<float>{10, 20, 30, 100, 0, 1, 0, 1}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(AsFloats(c.directional[i]), filler) << "directional " << i << " is off or a point light";
        if (i != 3) {
            EXPECT_EQ(AsFloats(c.point[i]), filler) << "point " << i;
        }
    }

    // Enabling light 0 sends its direction as given; redefining light 3 as directional moves it to
    // the other array and keeps its range.
    StateManager_EnableLight(0, 1);
    // No range is given here, so the 100 expected below is left over from the point light.
    StateManager_DefineDirectionalLight(3, 1.0f, 0.0f, 0.0f, 0xFFFFFF);
    StateManager_Apply(true);
    c = SentLights(backend);
    EXPECT_EQ(AsFloats(c.directional[0]), (std::vector<float>{0, 0, 1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(AsFloats(c.directional[3]), (std::vector<float>{1, 0, 0, 100, 1, 1, 1, 1}));
    EXPECT_EQ(AsFloats(c.point[3]), filler);

    // Out-of-range indices change nothing; resets keep the lights.
    for (int index : {-1, 8}) {
        StateManager_DefinePointLight(index, 1, 1, 1, 1, 0xFFFFFF);
        StateManager_DefineDirectionalLight(index, 1, 1, 1, 0xFFFFFF);
        StateManager_EnableLight(index, 1);
    }
    // The Apply above cleared the flags, so 0 proves that none of the six calls marked anything.
    EXPECT_EQ(StateManager_Flags(), 0u);
    StateManager_Reset();
    // Marks the lights by hand so that the block is sent again whatever StateManager_Reset marks.
    StateManager_SetFlags(kStateLights);
    StateManager_Apply(true);
    EXPECT_EQ(AsFloats(SentLights(backend).directional[3]), (std::vector<float>{1, 0, 0, 100, 1, 1, 1, 1}));

    // Back to the start: every light off, ambient black.
    StateManager_EnableLight(0, 0);
    // Lights survive StateManager_Reset and SetUp does not clear them, so leaving one on would
    // change what later tests send.
    StateManager_EnableLight(3, 0);
    StateManager_SetAmbientColour(0);
    StateManager_Apply(true);
}

TEST_F(RenderStateTest, MatrixBlockHoldsWorldWorldViewAndTheirProductWithProjection) {
    float world[16] = {}, view[16] = {}, projection[16] = {};
    // Elements 0, 5, 10 and 15 are the diagonal, so all three start as the identity.
    for (int i = 0; i < 4; ++i) world[i * 5] = view[i * 5] = projection[i * 5] = 1.0f;
    world[12] = 3.0f;     // translate x by 3 (row-major, vectors as rows)
    view[13] = 4.0f;      // translate y by 4
    projection[0] = 2.0f; // scale x by 2
    StateManager_SetTransforms(world, view, projection);
    StateManager_Apply(true);
    // Three matrices of 16 floats: world at 0, world times view at 16, and the product with
    // projection at 32.
    float m[48];
    ASSERT_EQ(backend.constants[GpuConstants::VertexMatrices].size(), sizeof m);
    std::memcpy(m, backend.constants[GpuConstants::VertexMatrices].data(), sizeof m);
    EXPECT_EQ(m[12], 3.0f);
    EXPECT_EQ(m[16 + 12], 3.0f);
    EXPECT_EQ(m[16 + 13], 4.0f);
    // Shows the order of multiplication: moving by 3 and then scaling by 2 gives 6, while the
    // reverse order would leave 3.
    EXPECT_EQ(m[32 + 12], 6.0f); // (3 + 0) * 2
    EXPECT_EQ(m[32 + 13], 4.0f);
}

TEST_F(RenderStateTest, SaveAndRestoreMarkEverythingButMatricesAndLights) {
    StateManager_SetRenderState(8, 2);
    StateManager_Save();
    StateManager_SetRenderState(8, 1);
    // Clears the flags, so those checked at the end come from the restore alone.
    StateManager_Apply(true);
    StateManager_RestoreSaved();
    EXPECT_EQ(StateManager_Block().cull, 2);
    // Bits 1 to 13 are set; bit 0 and everything from bit 14 up stay clear.
    EXPECT_EQ(StateManager_Flags(), 0x3FFEu);
}

} // namespace
