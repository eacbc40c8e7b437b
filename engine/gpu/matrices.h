// 4 x 4 transform matrices of 32-bit floats and their builders.
//
// Layout: 16 floats row by row; element k is row k / 4, column k % 4. Vectors are rows multiplied on
// the left, p' = (x, y, z, 1) x M, so the translation sits in elements 12, 13 and 14 and a product
// A x B applies A first, then B. Projections map view-space z in [near, far] to [0, 1]; the look-at
// view is left-handed. A perspective projection has element 11 set to 1 (it copies z into w), an
// orthographic one has 0 there.
#pragma once

#include "engine/platform/matrix_identity.h"

// out = a x b; out must be neither a nor b.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
// out = a x b, computed row by row so that out may be a (but not b).
void Matrix_MultiplyInto(float out[16], const float a[16], const float b[16]);

// Rotation about z by an angle in degrees.
void Matrix_BuildRotationZ(float out[16], float degrees);
// Centred orthographic projection; the identity when width or height is 0 or near equals far.
void Matrix_BuildOrtho(float out[16], float width, float height, float zNear, float zFar);
// Perspective projection of a width x height window at the near plane; the identity when width or
// height is 0 or near equals far.
void Matrix_BuildPerspective(float out[16], float width, float height, float zNear, float zFar);
// Perspective projection by vertical field of view (radians) and aspect (width / height); the identity
// when either is 0 or near equals far.
void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float zNear, float zFar);
// Left-handed view looking from eye towards at. Degenerate input (eye equal to at, up along the view
// direction) is not guarded and gives non-finite elements.
void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]);
// Rotation by ax, ay, az (radians), then scale by sx, sy, sz, then translation by x, y, z.
void Matrix_BuildTransform(float out[16], float x, float y, float z, float ax, float ay, float az, float sx,
                           float sy, float sz);
// Inverts m in place (the adjugate divided by the determinant); false, leaving m unchanged, when the
// determinant is exactly 0. A NaN determinant is not caught.
bool Matrix_Invert(float m[16]);
