/*
 * Keeps every matrix in one fixed array, where each pushed entry already contains the product of
 * those below it, so a pop only lowers the index.
 */
#include "engine/gpu/matrix_stack.h"

#include <cstring>

#include "engine/gpu/matrices.h"

namespace {

struct MatrixStack {
    float entries[kMatrixStackSize][16] = {};
    int top = 0;
};

MatrixStack& Stack() {
    static MatrixStack stack;
    return stack;
}

} // namespace

void MatrixStack_Clear() {
    MatrixStack& s = Stack();
    s.top = 0;
    Matrix_Identity(s.entries[0]);
}

bool MatrixStack_Push(const float* m) {
    MatrixStack& s = Stack();
    if (s.top >= kMatrixStackSize - 1) return false;
    const float* previous = s.entries[s.top];
    float* next = s.entries[s.top + 1];
    // next and previous are different entries, which meets Matrix_Multiply's rule that its output
    // is not an input.
    if (m != nullptr)
        Matrix_Multiply(next, m, previous);
    else
        std::memcpy(next, previous, sizeof(s.entries[0]));
    ++s.top;
    return true;
}

void MatrixStack_Pop() {
    MatrixStack& s = Stack();
    // At index 0 the decrement gives -1, and the clear restores a valid index.
    if (--s.top < 0) MatrixStack_Clear();
}

void MatrixStack_Set(const float m[16]) {
    MatrixStack& s = Stack();
    std::memcpy(s.entries[s.top], m, sizeof(s.entries[0]));
}

const float* MatrixStack_Top() { return Stack().entries[Stack().top]; }

int MatrixStack_TopIndex() { return Stack().top; }
