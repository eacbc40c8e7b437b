// The script-visible matrix stack: 51 matrices and a top index in 0..50. The matrix at the top index
// is the current one. It never touches the GPU matrices: script code reads the top and sets it
// itself. It lives for the whole run and survives room changes. Main thread only.
#pragma once

inline constexpr int kMatrixStackSize = 51;

// Top index 0 with the identity in entry 0.
void MatrixStack_Clear();
// False (nothing changes) when the top index is already the last entry. Otherwise the top index grows
// by one and the new top is m x (previous top), or a copy of the previous top when m is null: m is
// applied before everything already on the stack.
bool MatrixStack_Push(const float* m);
// The top index shrinks by one; below 0 it stays 0 and entry 0 becomes the identity.
void MatrixStack_Pop();
// Replaces the top matrix; the index stays.
void MatrixStack_Set(const float m[16]);
const float* MatrixStack_Top();
int MatrixStack_TopIndex();
