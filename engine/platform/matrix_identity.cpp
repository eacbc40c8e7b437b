/*
 * Writes a 4 x 4 identity, whose diagonal index is 4r + r = 5r.
 */
#include "engine/platform/matrix_identity.h"

void Matrix_Identity(float* matrix) {
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}
