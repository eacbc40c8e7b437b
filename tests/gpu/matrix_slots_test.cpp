// The GPU matrix slots: products kept in step, the device guard, the before-change call and the
// render-state matrix group.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

using Mat = std::array<float, 16>;

// Builds a scale followed by a translation. The translation sits in elements 12 to 14, the
// row-vector layout, so in a product the left matrix acts first.
Mat Affine(float sx, float sy, float sz, float x, float y, float z) {
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z, 1};
}

// A refused read is recorded as a failure but does not stop the test. Starting from zeros keeps
// the values defined even then.
Mat Slot(int slot) {
    Mat m{};
    EXPECT_TRUE(Matrix_Get(slot, m.data()));
    return m;
}

void ExpectSlot(int slot, const Mat& expected) {
    const Mat m = Slot(slot);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << "slot " << slot << ", element " << i;
}

class MatrixSlotsTest : public ::testing::Test {
  protected:
    // The device has to be on before the reset, since a set without one stores nothing. The slots
    // outlive a test, so they go back to identity here.
    void SetUp() override {
        backend.device = true;
        Gpu_SetBackend(&backend);
        const Mat identity = Affine(1, 1, 1, 0, 0, 0);
        Matrix_SetAll(identity.data(), identity.data(), identity.data());
    }
    // Both registrations outlive the fixture, while the back end is its member. Dropping them here
    // leaves no pointer to a destroyed object for the next test.
    void TearDown() override {
        Matrix_SetBeforeChange(nullptr);
        Gpu_SetBackend(nullptr);
    }
    RecordingBackend backend;
};

// world moves by 1 along x, view doubles, projection triples y.
const Mat kWorld = Affine(1, 1, 1, 1, 0, 0);
const Mat kView = Affine(2, 2, 2, 0, 0, 0);
const Mat kProjection = Affine(1, 3, 1, 0, 0, 0);
// world x view: the translation is applied before the view, so it is doubled.
const Mat kWorldView = Affine(2, 2, 2, 2, 0, 0);
// Per axis the scales multiply: x 1*2*1 = 2, y 1*2*3 = 6, z 1*2*1 = 2. The x translation is 1*2*1
// = 2.
const Mat kWorldViewProjection = Affine(2, 6, 2, 2, 0, 0);

TEST_F(MatrixSlotsTest, SettingEachSlotKeepsTheProductsInStep) {
    Matrix_Set(kMatrixWorld, kWorld.data());
    Matrix_Set(kMatrixView, kView.data());
    Matrix_Set(kMatrixProjection, kProjection.data());
    ExpectSlot(kMatrixWorld, kWorld);
    ExpectSlot(kMatrixView, kView);
    ExpectSlot(kMatrixProjection, kProjection);
    ExpectSlot(kMatrixWorldView, kWorldView);
    ExpectSlot(kMatrixWorldViewProjection, kWorldViewProjection);
}

// A null pointer leaves that slot as it was, yet both products must still follow from the mix of
// new and kept matrices.
TEST_F(MatrixSlotsTest, SetAllStoresOnlyTheMatricesGiven) {
    struct Case {
        const char* what;
        const float *world, *view, *projection;
        Mat worldView, worldViewProjection;
    };
    const Case cases[] = {
        {"all three", kWorld.data(), kView.data(), kProjection.data(), kWorldView, kWorldViewProjection},
        {"world only", kWorld.data(), nullptr, nullptr, Affine(1, 1, 1, 1, 0, 0), Affine(1, 1, 1, 1, 0, 0)},
        {"view only", nullptr, kView.data(), nullptr, Affine(2, 2, 2, 0, 0, 0), Affine(2, 2, 2, 0, 0, 0)},
        {"projection only", nullptr, nullptr, kProjection.data(), Affine(1, 1, 1, 0, 0, 0),
         Affine(1, 3, 1, 0, 0, 0)},
    };
    const Mat identity = Affine(1, 1, 1, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset a null entry would keep the previous case's matrix instead of the
        // identity expected below.
        Matrix_SetAll(identity.data(), identity.data(), identity.data());
        Matrix_SetAll(c.world, c.view, c.projection);
        ExpectSlot(kMatrixWorld, c.world ? kWorld : identity);
        ExpectSlot(kMatrixView, c.view ? kView : identity);
        ExpectSlot(kMatrixProjection, c.projection ? kProjection : identity);
        ExpectSlot(kMatrixWorldView, c.worldView);
        ExpectSlot(kMatrixWorldViewProjection, c.worldViewProjection);
    }
}

TEST_F(MatrixSlotsTest, WithoutADeviceNothingIsStored) {
    Matrix_SetAll(kWorld.data(), kView.data(), kProjection.data());
    // Static, so the lambda can reach it without a capture. It is zeroed separately because it
    // keeps its value if the test is repeated in one process.
    static int calls;
    calls = 0;
    Matrix_SetBeforeChange([] { ++calls; });
    // The device goes away only after known matrices are stored, so the checks below can tell kept
    // values from overwritten ones. Reading still works without it.
    backend.device = false;
    const Mat other = Affine(5, 5, 5, 5, 5, 5);
    Matrix_Set(kMatrixWorld, other.data());
    Matrix_SetAll(other.data(), other.data(), other.data());
    EXPECT_EQ(calls, 0);
    ExpectSlot(kMatrixWorld, kWorld);
    ExpectSlot(kMatrixWorldViewProjection, kWorldViewProjection);
}

TEST_F(MatrixSlotsTest, TheBeforeChangeCallSeesTheOldMatrices) {
    Matrix_SetAll(kWorld.data(), kView.data(), kProjection.data());
    static Mat seen;
    Matrix_SetBeforeChange([] { Matrix_Get(kMatrixWorldViewProjection, seen.data()); });
    const Mat identity = Affine(1, 1, 1, 0, 0, 0);
    // Cleared before each change, so a call that never comes cannot pass on an earlier result.
    seen = {};
    Matrix_Set(kMatrixWorld, identity.data());
    EXPECT_EQ(seen, kWorldViewProjection);
    seen = {};
    Matrix_SetAll(nullptr, nullptr, identity.data());
    // World is already identity here, so the old product is view x projection: y is 2*3 = 6 and
    // the translation is gone. Seen after the change, y would be 2.
    EXPECT_EQ(seen, Affine(2, 6, 2, 0, 0, 0));
}

TEST_F(MatrixSlotsTest, ChangesReachTheRenderStateManager) {
    // With the flags at zero, the matrix bits can only come from the call that follows.
    StateManager_SetFlags(0);
    Matrix_SetAll(kWorld.data(), kView.data(), nullptr);
    EXPECT_EQ(StateManager_Flags() & kStateMatrices, kStateMatrices);
    StateManager_SetFlags(0);
    Matrix_Set(kMatrixProjection, kProjection.data());
    EXPECT_EQ(StateManager_Flags() & kStateMatrices, kStateMatrices);
    // The built-in shaders' block: world, world-view, world-view-projection.
    backend.constants.clear();
    StateManager_Apply(true);
    const auto& bytes = backend.constants[GpuConstants::VertexMatrices];
    // Must stop the test on a mismatch, because the copy below takes its length from the recorded
    // bytes and would overrun the block if they were longer.
    ASSERT_EQ(bytes.size(), 3 * sizeof(Mat));
    Mat block[3];
    std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_EQ(block[0], kWorld);
    EXPECT_EQ(block[1], kWorldView);
    EXPECT_EQ(block[2], kWorldViewProjection);
}

TEST_F(MatrixSlotsTest, SlotsOutsideTheRangeAreRefused) {
    Matrix_SetAll(kWorld.data(), kView.data(), kProjection.data());
    const Mat other = Affine(5, 5, 5, 5, 5, 5);
    // The two products can be read but not set directly, otherwise they could disagree with the
    // matrices they derive from.
    for (int slot : {-1, kMatrixWorldView, kMatrixWorldViewProjection, 5})
        Matrix_Set(slot, other.data());
    ExpectSlot(kMatrixWorldView, kWorldView);
    ExpectSlot(kMatrixWorldViewProjection, kWorldViewProjection);
    // Filled with fives so that a refused read which still wrote something would show.
    Mat untouched = other;
    EXPECT_FALSE(Matrix_Get(-1, untouched.data()));
    EXPECT_FALSE(Matrix_Get(kMatrixSlotCount, untouched.data()));
    EXPECT_EQ(untouched, other);
}

} // namespace
