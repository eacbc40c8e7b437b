/*
 * Each script call is answered by turning its arguments into 32-bit floats, passing them to a
 * matrix builder, the GPU slots or the matrix stack, and writing any resulting matrix back as a
 * 16-element array. Array arguments pass through ArrayOf and ReadMatrix, and slot numbers through
 * SlotArgument, before anything is changed. The handlers depend on Error_Runtime not returning:
 * after a failed read the local matrix is still uninitialised. The registrar adds the handlers to
 * the built-in table and, in version-2 mode, also prepares the draw colour and the matrix stack.
 */
#include "engine/gpu/matrix_builtins.h"

#include <cstddef>
#include <iterator>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/gpu_state_builtins.h"
#include "engine/gpu/light_builtins.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/matrix_stack.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/net/debugger_link.h"

namespace {

// Degrees to radians as the matrix built-ins convert them.
constexpr float kDegreesToRadians = 0.017453292f;

// Read once, while the version-2 built-ins are registered. A hook installed after that is stored
// but not called from here.
void (*g_SetDrawColour)(uint32_t) = nullptr;

// ---- Matrices as script values -------------------------------------------------------------------

RefDynamicArrayOfRValue* ArrayOf(const RValue& value) {
    // The kind is tested before arr is read, so a value of another kind gives null instead of a
    // misread pointer.
    return value.Kind() == VALUE_ARRAY ? value.arr : nullptr;
}

// Reads a matrix from an array of exactly 16 elements (at least 16 when exact is false). False, with
// out untouched, for anything else. Elements that are no numbers raise the value conversion's errors.
bool ReadMatrix(const RValue& value, float out[16], bool exact = true) {
    RefDynamicArrayOfRValue* array = ArrayOf(value);
    if (array == nullptr) return false;
    const int32_t length = Array_GetLength(array);
    // With exact false an array of 20 elements passes and its last four are ignored; one of 15
    // fails either way.
    if (exact ? length != 16 : length < 16) return false;
    // Elements are collected here first, because a conversion may raise part way through and out
    // must not be left half written.
    float m[16];
    for (int32_t i = 0; i < 16; ++i)
        m[i] = static_cast<float>(RValue_ToReal(Array_GetItem(array, i)));
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
    return true;
}

void SetMatrix(RValue& result, const float m[16]) { Array_SetRealsResult(result, m, 16); }

float ArgFloat(const RValue* args, int index) { return static_cast<float>(Arg_GetReal(args, index)); }

// The settable GPU slot named by argument 0; raises for any other.
int SlotArgument(const RValue* args) {
    // Accepts 0 to 2 (view, projection, world). The products in slots 3 and 4 are derived, so
    // script can neither set nor read them, although Matrix_Get itself would return them.
    const int32_t slot = Arg_GetInt32(args, 0);
    if (slot < kMatrixView || slot > kMatrixWorld) Error_Runtime("Illegal matrix type");
    return slot;
}

// ---- GPU matrices and builders -------------------------------------------------------------------

void F_MatrixGet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    float m[16];
    // The return value can be ignored: SlotArgument lets through only slots that Matrix_Get
    // accepts, so m is filled.
    Matrix_Get(SlotArgument(args), m);
    SetMatrix(result, m);
}

void F_MatrixSet(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const int slot = SlotArgument(args);
    float m[16];
    // argc is tested first so that args[1] is not read when the call has a single argument.
    if (argc < 2 || !ReadMatrix(args[1], m)) Error_Runtime("Illegal matrix");
    // Only a world change drops the view bounds. This happens before the store, and also when
    // Matrix_Set then ignores the call for want of a device.
    if (slot == kMatrixWorld) Graphics_InvalidateViewBounds();
    Matrix_Set(slot, m);
}

void F_MatrixBuildIdentity(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    float m[16];
    Matrix_Identity(m);
    SetMatrix(result, m);
}

// The rotations are negated so that a z rotation turns the same way as Matrix_BuildRotationZ.
void F_MatrixBuild(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc != 9) Error_Runtime("Illegal argument count or type");
    float m[16];
    // Arguments run position, angles in degrees, scale. A z angle of 90 is passed on as about
    // -1.5708 radians.
    Matrix_BuildTransform(m, ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2),
                          -ArgFloat(args, 3) * kDegreesToRadians, -ArgFloat(args, 4) * kDegreesToRadians,
                          -ArgFloat(args, 5) * kDegreesToRadians, ArgFloat(args, 6), ArgFloat(args, 7),
                          ArgFloat(args, 8));
    SetMatrix(result, m);
}

void F_MatrixBuildLookAt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const float eye[3] = {ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2)};
    const float at[3] = {ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5)};
    const float up[3] = {ArgFloat(args, 6), ArgFloat(args, 7), ArgFloat(args, 8)};
    float m[16];
    // Nothing is checked beforehand, so an eye equal to the target hands non-finite elements to
    // the script.
    Matrix_BuildLookAt(m, eye, at, up);
    SetMatrix(result, m);
}

void F_MatrixBuildOrtho(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    float m[16];
    // Unlike the perspective built-ins, a zero width or height raises no error here; the script
    // receives the builder's identity.
    Matrix_BuildOrtho(m, ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3));
    SetMatrix(result, m);
}

void F_MatrixBuildPerspective(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const float width = ArgFloat(args, 0);
    const float height = ArgFloat(args, 1);
    // Raised here because the builder would quietly return the identity. Equal near and far planes
    // are not tested and still give that identity.
    if (width == 0.0f || height == 0.0f)
        Error_Runtime("matrix_build_projection_perspective() - can't have width or height of zero");
    float m[16];
    Matrix_BuildPerspective(m, width, height, ArgFloat(args, 2), ArgFloat(args, 3));
    SetMatrix(result, m);
}

void F_MatrixBuildPerspectiveFov(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // The script's angle is in degrees and the builder wants radians: 60 becomes about 1.0472.
    // Only exact zeros are refused below; negative values go through.
    const float fov = ArgFloat(args, 0) * kDegreesToRadians;
    const float aspect = ArgFloat(args, 1);
    if (fov == 0.0f || aspect == 0.0f)
        Error_Runtime("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    float m[16];
    Matrix_BuildPerspectiveFov(m, fov, aspect, ArgFloat(args, 2), ArgFloat(args, 3));
    SetMatrix(result, m);
}

void F_MatrixMultiply(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc != 2) Error_Runtime("Illegal argument count expected 2 got %d", argc);
    // Kind and length are tested separately, so that a value that is no array and an array of the
    // wrong size raise different messages.
    if (ArrayOf(args[0]) == nullptr || ArrayOf(args[1]) == nullptr)
        Error_Runtime("Illegal argument type expected array");
    float a[16];
    float b[16];
    if (!ReadMatrix(args[0], a) || !ReadMatrix(args[1], b))
        Error_Runtime("Illegal matrix expected array with 16 elements");
    float m[16];
    // m is a separate buffer because Matrix_Multiply must not write over an input. The first
    // argument's transform is applied before the second's.
    Matrix_Multiply(m, a, b);
    SetMatrix(result, m);
}

// x' = (x, y, z, 1) x m in 32-bit floats, without the division by w. An array of more than 16
// elements uses its first 16; fewer is refused like a value that is no array.
void F_MatrixTransformVertex(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    float m[16];
    if (!ReadMatrix(args[0], m, false)) Error_Runtime("Illegal argument type");
    const float x = ArgFloat(args, 1);
    const float y = ArgFloat(args, 2);
    const float z = ArgFloat(args, 3);
    float out[3];
    // Each result is the vertex times column c, plus the translation in row 3. With an identity
    // whose elements 12 to 14 are 10, 20, 30, the vertex (1, 2, 3) gives (11, 22, 33).
    for (int c = 0; c < 3; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    Array_SetRealsResult(result, out, 3);
}

void F_DrawTextureFlush(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, 0.0);
    // Queued vertices are flushed before the textures, so that pending drawing is submitted ahead
    // of the texture flush.
    VertexBatch_Flush();
    Textures_FlushAll(false);
    if (GameHeader_IsVersionTwoMode() && GameHeader_GetDebugByte() == 0)
        Debugger_LogMessage(4, "Flushed all textures");
}

void F_DrawFlush(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, 0.0);
    VertexBatch_Flush();
}

// ---- Matrix stack --------------------------------------------------------------------------------

// Without an argument the top is duplicated; with a matrix M the new top is M x (previous top). With
// two or more arguments the first is the matrix.
void F_MatrixStackPush(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // MatrixStack_Push reports a full stack only through its return value, which is ignored below,
    // so the error is raised here. After a clear, 50 pushes succeed (top index 0 to 50) and the
    // next one raises.
    if (MatrixStack_TopIndex() >= kMatrixStackSize - 1) Error_Runtime("matrix_stack_push() - stack is full");
    if (argc == 0) {
        MatrixStack_Push(nullptr);
        return;
    }
    if (ArrayOf(args[0]) == nullptr) Error_Runtime("matrix_stack_push() - argument must be matrix");
    float m[16];
    if (!ReadMatrix(args[0], m)) Error_Runtime("matrix_stack_push() - matrix not valid");
    MatrixStack_Push(m);
}

// Popping at index 0 is no error: the stack resets to the identity.
void F_MatrixStackPop(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { MatrixStack_Pop(); }

void F_MatrixStackSet(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc != 1 || ArrayOf(args[0]) == nullptr) Error_Runtime("matrix_stack_set() - expects matrix");
    float m[16];
    if (!ReadMatrix(args[0], m)) Error_Runtime("matrix_stack_set() - Illegal matrix");
    // Overwrites the top without multiplying by the entry beneath it, unlike a push.
    MatrixStack_Set(m);
}

void F_MatrixStackClear(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { MatrixStack_Clear(); }

void F_MatrixStackTop(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    SetMatrix(result, MatrixStack_Top());
}

void F_MatrixStackIsEmpty(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Empty means top index 0. Entry 0 still holds a matrix then, and matrix_stack_set may have
    // made it something other than the identity.
    RValue_SetReal(&result, MatrixStack_TopIndex() == 0 ? 1.0 : 0.0);
}

} // namespace

// Must be called before Graphics_RegisterMatrixFunctions for the setter to receive the initial
// white.
void MatrixBuiltins_SetDrawColourHook(void (*setDrawColour)(uint32_t colour)) { g_SetDrawColour = setDrawColour; }

void Graphics_RegisterMatrixFunctions() {
    Code_Function_Add("matrix_get", F_MatrixGet, 1);
    Code_Function_Add("matrix_set", F_MatrixSet, 2);
    Code_Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0);
    Code_Function_Add("matrix_build", F_MatrixBuild, 9);
    Code_Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, 9);
    Code_Function_Add("matrix_build_projection_ortho", F_MatrixBuildOrtho, 4);
    Code_Function_Add("matrix_build_projection_perspective", F_MatrixBuildPerspective, 4);
    Code_Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4);
    Code_Function_Add("matrix_multiply", F_MatrixMultiply, 2);
    Code_Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4);
    Code_Function_Add("draw_texture_flush", F_DrawTextureFlush, 0);
    Code_Function_Add("draw_flush", F_DrawFlush, 0);
    // Outside version-2 mode registration ends here, leaving the draw colour and the matrix stack
    // untouched.
    if (!GameHeader_IsVersionTwoMode()) return;

    if (g_SetDrawColour != nullptr) g_SetDrawColour(0xFFFFFFFFu);
    Code_Function_Add("matrix_stack_push", F_MatrixStackPush, 0);
    Code_Function_Add("matrix_stack_pop", F_MatrixStackPop, 0);
    Code_Function_Add("matrix_stack_set", F_MatrixStackSet, 1);
    Code_Function_Add("matrix_stack_clear", F_MatrixStackClear, 0);
    Code_Function_Add("matrix_stack_top", F_MatrixStackTop, 0);
    Code_Function_Add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0);
    GpuStateBuiltins_Register();
    Lights_RegisterFunctions();
    // The stack's storage starts as zeros, so without this clear matrix_stack_top would return a
    // zero matrix and every push would multiply by it.
    MatrixStack_Clear();
}
