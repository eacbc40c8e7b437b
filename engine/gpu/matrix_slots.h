// The GPU's current transform matrices: view, projection and world as set by cameras, views and the
// draw pass, plus the world-view and world-view-projection products kept up to date with them.
//
// The five slots lie one after the other in slot order (320 bytes), the layout a game shader's matrix
// uniform receives. They hold zeros until first set and are not part of the GPU state stack. Each
// change hands world, view and projection to the render-state manager, which marks its matrix group
// dirty. Main thread only.
#pragma once

inline constexpr int kMatrixView = 0;
inline constexpr int kMatrixProjection = 1;
inline constexpr int kMatrixWorld = 2;
inline constexpr int kMatrixWorldView = 3;           // world x view
inline constexpr int kMatrixWorldViewProjection = 4; // world-view x projection
inline constexpr int kMatrixSlotCount = 5;

// Copies slot 0..4 into out; false (out untouched) for any other slot.
bool Matrix_Get(int slot, float out[16]);
// Sets the view, projection or world matrix and recomputes both products; other slots are ignored.
// Without a device nothing happens, not even the store.
void Matrix_Set(int slot, const float m[16]);
// Sets any of world, view and projection (null leaves that one as it is). World-view is recomputed
// only when the world or the view is given; world-view-projection always. Without a device nothing
// happens.
void Matrix_SetAll(const float* world, const float* view, const float* projection);

// Called before any matrix changes, so that vertices already written are drawn with the matrices in
// force when they were written: the vertex batch installs its flush here. Null removes it.
void Matrix_SetBeforeChange(void (*beforeChange)());
