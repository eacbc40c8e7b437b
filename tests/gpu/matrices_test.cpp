// Matrix builders and products against hand-worked values (row-major, row vectors on the left).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/gpu/matrices.h"

namespace {

using Mat = std::array<float, 16>;

// Matrix_BuildPerspectiveFov and Matrix_BuildTransform take radians, while Matrix_BuildRotationZ
// takes degrees. Only the former are given this constant.
constexpr float kPi = 3.14159265358979f;

Mat Identity() {
    Mat m;
    Matrix_Identity(m.data());
    return m;
}

// With row vectors on the left the translation sits in the last row, elements 12 to 14, and not in
// the last column.
Mat Translation(float x, float y, float z) {
    Mat m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Mat Scale(float x, float y, float z) {
    Mat m = Identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// (x, y, z, 1) x m, all four components.
std::array<float, 4> Apply(const Mat& m, float x, float y, float z) {
    std::array<float, 4> out;
    // Column c of the matrix gives component c of the result, and the input w of 1 adds row 3 as
    // it stands. There is no division by w, so callers divide where they need it.
    for (int c = 0; c < 4; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

// The tolerance is absolute, 1e-6 for each element. A NaN in the result fails too, because its
// difference from anything is not within the bound.
void ExpectNear(const Mat& actual, const Mat& expected, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << ", element " << i;
}

TEST(MatricesTest, ProductsTakeTheLeftOperandFirst) {
    const Mat counting = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Rows 0 and 1 of the identity are exchanged. As a product with it moves the numbers 1 to 16
    // without changing them, a wrong operand order shows at once.
    const Mat swapXY = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* what;
        Mat a, b, expected;
    };
    const Case cases[] = {
        {"identity on the right", counting, Identity(), counting},
        {"identity on the left", Identity(), counting, counting},
        // A permutation on the right swaps columns, on the left swaps rows.
        {"counting x swap", counting, swapXY, {2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 16}},
        {"swap x counting", swapXY, counting, {5, 6, 7, 8, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16}},
        // Translate then scale: the translation is scaled too.
        {"translate x scale",
         Translation(1, 2, 3),
         Scale(2, 2, 2),
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
        {"scale x translate",
         Scale(2, 2, 2),
         Translation(1, 2, 3),
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        Mat out;
        Matrix_Multiply(out.data(), c.a.data(), c.b.data());
        ExpectNear(out, c.expected, c.what);
        // The output is also the left operand here, so a row must be read in full before it is
        // written. In counting x swap, row 0 starts 1, 2 and must become 2, 1; storing the 2 first
        // and then reading element 0 again would give 2, 2.
        Mat into = c.a;
        Matrix_MultiplyInto(into.data(), into.data(), c.b.data());
        ExpectNear(into, c.expected, c.what);
    }
}

TEST(MatricesTest, BuildersGiveHandWorkedMatrices) {
    const float eyeBehind[3] = {0, 0, -10}, eyeRight[3] = {5, 0, 0}, origin[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0}, longUp[3] = {0, 7, 0};
    struct Case {
        const char* what;
        Mat built, expected;
    };
    // These lambdas wrap the builders, which write through a pointer, so that a matrix can be
    // built inside the case table. Ortho 200 by 100 from 10 to 110 gives 2 / 200 = 0.01, 2 / 100 =
    // 0.02, a depth scale of 1 / 100 and an offset of -10 / 100.
    const auto ortho = [](float w, float h, float n, float f) {
        // The matrix is left uninitialised, so the builder has to write all sixteen elements,
        // including when it falls back to the identity.
        Mat m;
        Matrix_BuildOrtho(m.data(), w, h, n, f);
        return m;
    };
    // Width and height are measured at the near plane: 2 by 4 from 1 to 11 gives 2 * 1 / 2 = 1 and
    // 2 * 1 / 4 = 0.5, then 11 / 10 = 1.1 for depth and -1.1 for the offset.
    const auto perspective = [](float w, float h, float n, float f) {
        Mat m;
        Matrix_BuildPerspective(m.data(), w, h, n, f);
        return m;
    };
    // The vertical angle is in radians. For a quarter turn the y scale is 1 / tan(45 degrees) = 1,
    // and the x scale is that divided by the aspect of 2.
    const auto fov = [](float v, float aspect, float n, float f) {
        Mat m;
        Matrix_BuildPerspectiveFov(m.data(), v, aspect, n, f);
        return m;
    };
    // The camera axes fill the columns and the last row holds the negated eye position along each
    // axis. From (5, 0, 0) towards the origin, forward is (-1, 0, 0) and the z offset is 5.
    const auto lookAt = [](const float* eye, const float* at, const float* u) {
        Mat m;
        Matrix_BuildLookAt(m.data(), eye, at, u);
        return m;
    };
    const auto transform = [](float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                              float sz) {
        Mat m;
        Matrix_BuildTransform(m.data(), x, y, z, ax, ay, az, sx, sy, sz);
        return m;
    };
    // This builder takes degrees and turns the opposite way to the z angle of the transform, so 90
    // here equals -kPi / 2 there.
    const auto rotationZ = [](float degrees) {
        Mat m;
        Matrix_BuildRotationZ(m.data(), degrees);
        return m;
    };
    // The projection rows with a zero size, aspect or angle, or with near equal to far, would
    // divide by zero, and the builders answer with the identity instead.
    const Case cases[] = {
        {"identity", Identity(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"ortho", ortho(200, 100, 10, 110), {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.01f, 0, 0, 0, -0.1f, 1}},
        {"ortho zero width", ortho(0, 100, 10, 110), Identity()},
        {"ortho zero height", ortho(200, 0, 10, 110), Identity()},
        {"ortho near = far", ortho(200, 100, 5, 5), Identity()},
        {"perspective", perspective(2, 4, 1, 11), {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0}},
        {"perspective zero height", perspective(2, 0, 1, 11), Identity()},
        {"perspective near = far", perspective(2, 4, 3, 3), Identity()},
        {"fov quarter turn",
         fov(kPi / 2, 2, 1, 3),
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
        {"fov zero", fov(0, 2, 1, 3), Identity()},
        {"fov zero aspect", fov(kPi / 2, 0, 1, 3), Identity()},
        {"look along +z", lookAt(eyeBehind, origin, up), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}},
        {"up is normalised",
         lookAt(eyeBehind, origin, longUp),
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}},
        {"look along -x", lookAt(eyeRight, origin, up), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1}},
        {"rotation z 90", rotationZ(90), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"transform scale and move",
         transform(10, 20, 30, 0, 0, 0, 2, 3, 4),
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}},
        {"transform about x",
         transform(0, 0, 0, kPi / 2, 0, 0, 1, 1, 1),
         {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"transform about y",
         transform(0, 0, 0, 0, kPi / 2, 0, 1, 1, 1),
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        // A negated z angle matches the z rotation builder.
        {"transform about -z", transform(0, 0, 0, 0, 0, -kPi / 2, 1, 1, 1), rotationZ(90)},
        // Scale acts after the rotation: (0, 1) turns to (1, 0) and is then stretched along x.
        {"transform rotate then scale",
         transform(0, 0, 0, 0, 0, -kPi / 2, 2, 1, 1),
         {0, -1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        ExpectNear(c.built, c.expected, c.what);
}

// Depth after the division by w must run from 0 at the near plane to 1 at the far plane. For the
// perspective from 1 to 11, z = 11 gives 11 * 1.1 - 1.1 = 11 with w = 11, hence 1.
TEST(MatricesTest, ProjectionsMapNearAndFarToZeroAndOne) {
    struct Case {
        const char* what;
        Mat projection;
        float zNear, zFar;
        float w11; // element 11: 1 for a perspective projection, 0 for an orthographic one
    };
    Mat ortho, perspective, fov;
    Matrix_BuildOrtho(ortho.data(), 200, 100, 10, 110);
    Matrix_BuildPerspective(perspective.data(), 2, 4, 1, 11);
    Matrix_BuildPerspectiveFov(fov.data(), 1.0f, 1.5f, 0.5f, 100);
    const Case cases[] = {
        {"ortho", ortho, 10, 110, 0}, {"perspective", perspective, 1, 11, 1}, {"fov", fov, 0.5f, 100, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.projection[11], c.w11) << c.what;
        // The point is off the axis on purpose of the check: x and y must have no influence on the
        // depth.
        const auto nearPoint = Apply(c.projection, 0.25f, -0.5f, c.zNear);
        const auto farPoint = Apply(c.projection, 0.25f, -0.5f, c.zFar);
        EXPECT_NEAR(nearPoint[2] / nearPoint[3], 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(farPoint[2] / farPoint[3], 1.0f, 1e-5f) << c.what;
    }
}

TEST(MatricesTest, LookAtPutsTheEyeAtTheOriginAndTheTargetAhead) {
    const float eye[3] = {3, 4, -2}, at[3] = {-1, 2, 5}, up[3] = {0, 1, 0};
    Mat view;
    Matrix_BuildLookAt(view.data(), eye, at, up);
    const auto e = Apply(view, eye[0], eye[1], eye[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(e[i], 0.0f, 1e-5f);
    const auto a = Apply(view, at[0], at[1], at[2]);
    // The target minus the eye is (-4, -2, 7), so the squares are 16, 4 and 49 and the distance is
    // the root of 69, about 8.31.
    const float distance = std::sqrt(16.0f + 4.0f + 49.0f);
    EXPECT_NEAR(a[0], 0.0f, 1e-5f);
    EXPECT_NEAR(a[1], 0.0f, 1e-5f);
    // The target lands on the positive z axis, at its true distance: the view looks along +z and
    // does not scale.
    EXPECT_NEAR(a[2], distance, 1e-5f);
}

// With the target equal to the eye the forward vector has no length to normalise. Unlike the
// projection builders, this one does not fall back to the identity, so a caller has to rule the
// case out. One non-finite element of the two is enough to pass.
TEST(MatricesTest, DegenerateLookAtIsNotFinite) {
    const float eye[3] = {1, 1, 1}, up[3] = {0, 1, 0};
    Mat view;
    Matrix_BuildLookAt(view.data(), eye, eye, up);
    EXPECT_FALSE(std::isfinite(view[0]) && std::isfinite(view[10]));
}

} // namespace
