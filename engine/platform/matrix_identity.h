// 4 x 4 matrices of 32-bit floats (16 values in row order) as the graphics layer hands them over.
#pragma once

// Sets the matrix to the identity: 1 at positions 0, 5, 10 and 15, 0 elsewhere.
void Matrix_Identity(float* matrix);
