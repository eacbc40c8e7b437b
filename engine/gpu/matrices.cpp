/*
 * Builds, multiplies and inverts 4x4 float matrices stored row after row, element (r, c) at r * 4
 * + c. Points are row vectors, so translation sits in elements 12 to 14 and a product a * b
 * applies a first. View space looks along +z, and the projections map near to far onto depth 0 to
 * 1. Matrix_BuildRotationZ takes degrees; the other angles are radians.
 */
#include "engine/gpu/matrices.h"

#include <cmath>
#include <cstring>

// Writes out while still reading a and b, so out must overlap neither.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                             a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
}

void Matrix_MultiplyInto(float out[16], const float a[16], const float b[16]) {
    for (int r = 0; r < 4; ++r) {
        // A result row needs only the same row of a but all of b; buffering it lets out be a, but
        // not b.
        float row[4];
        for (int c = 0; c < 4; ++c)
            row[c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                     a[r * 4 + 3] * b[3 * 4 + c];
        std::memcpy(out + r * 4, row, sizeof row);
    }
}

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void Clear(float out[16]) {
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
}

// Needs a nonzero length; a zero vector divides 0 by 0 and gives NaN.
void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

// out must be separate from a and b, whose elements are still read after out[0] is written.
void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

void Matrix_BuildRotationZ(float out[16], float degrees) {
    const float t = degrees * kDegreesToRadians;
    const float s = static_cast<float>(std::sin(static_cast<double>(t)));
    const float c = static_cast<float>(std::cos(static_cast<double>(t)));
    Matrix_Identity(out);
    // At 90 degrees the point (1, 0) goes to (0, -1).
    out[0] = c;
    out[1] = -s;
    out[4] = s;
    out[5] = c;
}

void Matrix_BuildOrtho(float out[16], float width, float height, float zNear, float zFar) {
    Matrix_Identity(out);
    // A zero size or depth range leaves the identity instead of dividing by zero.
    if (width == 0.0f || height == 0.0f || zNear == zFar) return;
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    // With near 1 and far 101, depth is 0.01 * z - 0.01: 0 at z = 1 and 1 at z = 101.
    out[10] = 1.0f / (zFar - zNear);
    out[14] = zNear / (zNear - zFar);
}

namespace {

// Element 11 copies z into w and element 15 removes the identity's 1, so the later divide is by z
// alone. With near 1 and far 101, z = 101 gives (1.01 * 101 - 1.01) / 101 = 1.
void PerspectiveDepth(float out[16], float zNear, float zFar) {
    out[10] = zFar / (zFar - zNear);
    out[11] = 1.0f;
    out[14] = -zNear * zFar / (zFar - zNear);
    out[15] = 0.0f;
}

} // namespace

void Matrix_BuildPerspective(float out[16], float width, float height, float zNear, float zFar) {
    Matrix_Identity(out);
    if (width == 0.0f || height == 0.0f || zNear == zFar) return;
    out[0] = 2.0f * zNear / width;
    out[5] = 2.0f * zNear / height;
    PerspectiveDepth(out, zNear, zFar);
}

void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float zNear, float zFar) {
    Matrix_Identity(out);
    if (fov == 0.0f || aspect == 0.0f || zNear == zFar) return;
    // Half the vertical angle sets the y scale: fov pi/2 gives 1, and an aspect of 2 then gives
    // 0.5 for x.
    const float y = static_cast<float>(1.0 / std::tan(static_cast<double>(fov) / 2.0));
    out[0] = y / aspect;
    out[5] = y;
    PerspectiveDepth(out, zNear, zFar);
}

// Eye and target must differ, and up must be neither zero nor parallel to the view, or Normalise
// gets a zero vector.
void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]) {
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    Cross(x, u, z);
    Normalise(x);
    float y[3];
    Cross(y, z, x);
    Normalise(y);
    Clear(out);
    // The axes go into columns, which inverts the camera's rotation. An eye at (0, 0, -10) looking
    // at the origin gives element 14 = 10, so the origin lies 10 ahead.
    for (int i = 0; i < 3; ++i) {
        out[i * 4 + 0] = x[i];
        out[i * 4 + 1] = y[i];
        out[i * 4 + 2] = z[i];
    }
    out[12] = -Dot(x, eye);
    out[13] = -Dot(y, eye);
    out[14] = -Dot(z, eye);
    out[15] = 1.0f;
}

// Rotates about y, then x, then z, scales along the fixed axes and moves last. With only az = pi/2
// and sx = 2 set and the other scales 1, (1, 0, 0) becomes (0, 1, 0) and (0, 1, 0) becomes (-2, 0,
// 0). Positive az turns the opposite way to Matrix_BuildRotationZ.
void Matrix_BuildTransform(float out[16], float x, float y, float z, float ax, float ay, float az, float sx,
                           float sy, float sz) {
    const auto sine = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
    const auto cosine = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
    const float sX = sine(ax), cX = cosine(ax);
    const float sY = sine(ay), cY = cosine(ay);
    const float sZ = sine(az), cZ = cosine(az);
    out[0] = (cZ * cY - sZ * sX * sY) * sx;
    out[1] = (sZ * cY + cZ * sX * sY) * sy;
    out[2] = -sY * cX * sz;
    out[3] = 0.0f;
    out[4] = -sZ * cX * sx;
    out[5] = cZ * cX * sy;
    out[6] = sX * sz;
    out[7] = 0.0f;
    out[8] = (sZ * sX * cY + cZ * sY) * sx;
    out[9] = (sZ * sY - cZ * sX * cY) * sy;
    out[10] = cY * cX * sz;
    out[11] = 0.0f;
    out[12] = x;
    out[13] = y;
    out[14] = z;
    out[15] = 1.0f;
}

bool Matrix_Invert(float m[16]) {
    // Cofactors, column by column of the transposed result: inv[k] is the cofactor of element
    // (k % 4, k / 4), so inv already is the adjugate.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant from the first row and its cofactors.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // m is still untouched here, so a false return leaves the caller's matrix as it was. Only an
    // exact zero is refused; a tiny determinant can give very large elements.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    // For a scale of 2 on three axes, inv[0] = 4 and det = 8, so element 0 becomes 0.5.
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
    return true;
}
