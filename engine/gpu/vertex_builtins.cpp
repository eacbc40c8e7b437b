/*
 * Gives scripts the vertex buffer functions and turns their arguments into calls on the vertex
 * buffer code. The writers come from one table: each row names a function, the element it fills
 * and the routine that packs its arguments into bytes, and templates build a checked and a fast
 * body for each row. Registration installs the checked bodies; selecting a mode then swaps the
 * bodies of the writers, submit and freeze under the same names. Argument 0 is the buffer index in
 * all of these except the creating functions.
 */
#include "engine/gpu/vertex_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/vertex_select.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// One element's bytes as a writer makes them from its arguments.
struct Element {
    // Sixteen bytes fit the largest element, four floats.
    uint8_t bytes[16] = {};
    uint32_t size = 0;
};

Element Floats(const RValue* args, int n) {
    Element e;
    for (int i = 0; i < n; ++i) {
        // Argument 0 is the buffer, so the values start at argument 1.
        const float f = Arg_GetFloat(args, i + 1);
        std::memcpy(e.bytes + 4 * i, &f, 4);
    }
    e.size = static_cast<uint32_t>(4 * n);
    return e;
}

Element Word(uint32_t value) {
    Element e;
    std::memcpy(e.bytes, &value, 4);
    e.size = 4;
    return e;
}

// The colour's low 24 bits with alpha x 255 (truncated, kept to 0..255) in the top byte.
Element ColourWithAlpha(const RValue* args) {
    // An alpha of 0.5 gives 127.5, cut to 127; with colour 0x123456 the word is 0x7F123456.
    const double a = std::trunc(Arg_GetReal(args, 2) * 255.0);
    // Written as !(a >= 0.0) so that a NaN gives 0 too: converting a NaN or an out-of-range double
    // to an integer is undefined.
    const uint32_t alpha = !(a >= 0.0) ? 0u : a >= 255.0 ? 255u : static_cast<uint32_t>(a);
    return Word((Arg_GetUint32(args, 1) & 0xFFFFFFu) | alpha << 24);
}

// Packs four arguments with the first in the lowest byte: 1, 2, 3, 4 give 0x04030201. Just the low
// 8 bits of each count, so 256 is stored as 0.
Element LowBytes(const RValue* args) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= (Arg_GetUint32(args, i + 1) & 0xFFu) << (8 * i);
    return Word(v);
}

// One row per script writer. The name serves both for registration and in the out-of-order
// warning, and the type must agree with the number of bytes that make produces, since the checked
// path copies by the type's size and the fast path by the element's.
struct Writer {
    const char* name;
    int argc;       // buffer included
    uint32_t usage; // 0: any usage
    uint32_t type;
    Element (*make)(const RValue* args);
};

// constexpr, because the bodies below take their row as a compile-time constant. The order is
// free, but the row index ties each name to its body.
constexpr Writer kWriters[] = {
    {"vertex_position", 3, kUsagePosition, kVertexFloat2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_position_3d", 4, kUsagePosition, kVertexFloat3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_colour", 3, kUsageColour, kVertexColour, ColourWithAlpha},
    {"vertex_color", 3, kUsageColour, kVertexColour, ColourWithAlpha},
    {"vertex_argb", 2, kUsageColour, kVertexColour, [](const RValue* a) { return Word(Arg_GetUint32(a, 1)); }},
    {"vertex_texcoord", 3, kUsageTexCoord, kVertexFloat2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_normal", 4, kUsageNormal, kVertexFloat3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_float1", 2, 0, kVertexFloat1, [](const RValue* a) { return Floats(a, 1); }},
    {"vertex_float2", 3, 0, kVertexFloat2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_float3", 4, 0, kVertexFloat3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_float4", 5, 0, kVertexFloat4, [](const RValue* a) { return Floats(a, 4); }},
    {"vertex_ubyte4", 5, 0, kVertexUByte4, LowBytes},
};
constexpr int kWriterCount = static_cast<int>(sizeof(kWriters) / sizeof(kWriters[0]));

template <int I>
void CheckedWrite(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    constexpr const Writer& w = kWriters[I];
    RValue_SetReal(&result, 0.0);
    // The argument count is checked before make runs, so the value arguments are read only when
    // they have been passed.
    VertexBuffer* b = VertexBuffer_CheckWrite(argc, Arg_GetInt32(args, 0), w.argc);
    if (b == nullptr) return;
    const Element e = w.make(args);
    // The general writers (vertex_float1 and the like) have usage 0 and match on type alone; the
    // named ones must match the usage as well.
    if (w.usage == 0)
        VertexBuffer_WriteElementOfType(b, w.type, e.bytes);
    else
        VertexBuffer_WriteElement(b, w.usage, w.type, w.name, e.bytes);
}

// Leaves out the argument count check and the format matching. The bytes go in right after the
// previous element, so a script has to write its elements in the order and sizes of the format.
template <int I>
void FastWrite(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const Element e = kWriters[I].make(args);
    VertexBuffer_AppendElement(Arg_GetInt32(args, 0), e.bytes, e.size);
}

// Expands to one function pointer per row of the table, in row order, so that f[i] belongs to
// kWriters[i]. Both sets are compiled and the flag picks one at run time.
template <int... I>
constexpr auto Bodies(std::integer_sequence<int, I...>, bool checked) {
    struct Set {
        BuiltinFunctionPtr f[sizeof...(I)];
    };
    return checked ? Set{{CheckedWrite<I>...}} : Set{{FastWrite<I>...}};
}

void F_CreateBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, VertexBuffer_Create(kVertexBufferDefaultBytes));
}

void F_CreateBufferExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Smaller requests are raised to the minimum: asking for 10 bytes gives a block of 256. The
    // result is -1 when the block cannot be had.
    RValue_SetReal(&result, VertexBuffer_Create(std::max(Arg_GetUint32(args, 0), kVertexBufferMinBytes)));
}

// A buffer index read as unsigned: values past the table name no buffer.
VertexBuffer* UnsignedIndex(const RValue* args) {
    const uint32_t index = Arg_GetUint32(args, 0);
    // A value above INT32_MAX would not keep its value as a signed index, so it is turned away
    // before the cast.
    return index <= INT32_MAX ? VertexBuffer_Get(static_cast<int32_t>(index)) : nullptr;
}

void F_DeleteBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The result stays -1 after a successful delete as well, so it does not tell success from
    // failure.
    RValue_SetReal(&result, -1.0);
    if (argc != 1) return Error_Runtime("vertex_delete_buffer: Illegal argument count");
    if (UnsignedIndex(args) == nullptr) return Error_Runtime("vertex_delete_buffer: Invalid vertex buffer specified");
    // The cast keeps the value, because UnsignedIndex has just refused anything above INT32_MAX.
    VertexBuffer_Destroy(static_cast<int32_t>(Arg_GetUint32(args, 0)));
}

void F_Begin(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    switch (VertexBuffer_Begin(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) {
    case VertexBufferResult::IllegalBuffer: return Error_Runtime("Illegal vertex buffer specified");
    case VertexBufferResult::IllegalFormat: return Error_Runtime("Illegal vertex format specified");
    default: return;
    }
}

void F_End(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    switch (VertexBuffer_End(Arg_GetInt32(args, 0))) {
    case VertexBufferResult::IllegalBuffer: return Error_Runtime("Illegal vertex buffer specified.");
    case VertexBufferResult::UnfinishedVertex: return Error_Runtime("Must finish writing vertex before end.");
    default: return;
    }
}

// The texture a submit draws with: a texture id, -1 or a texture handle, read at pointer width.
GRTexture* SubmitTexture(const RValue* args) { return Texture_FromScriptValue(Arg_GetPtrOrInt(args, 2)); }

void F_Submit(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    if (argc != 3) return Error_Runtime("vertex_submit: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (b == nullptr) return Error_Runtime("vertex_submit: Illegal vertex buffer specified.");
    // The format is set by vertex_end or by creation from a byte buffer, so a buffer made from
    // bytes can be submitted without begin and end.
    if (b->format == -1) return Error_Runtime("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t type = Arg_GetInt32(args, 1);
    // Fans (6) are accepted only for unfrozen buffers, whose vertices are copied through the
    // batch.
    if (type < 1 || type > (b->frozen ? 5 : 6)) return Error_Runtime("vertex_submit: Primitive type error.");
    VertexBuffer_Submit(b, type, SubmitTexture(args));
}

// An index that names no buffer is passed over silently here, where the checked version raises an
// error.
void F_FastSubmit(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1.0);
    if (VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0)))
        VertexBuffer_Submit(b, Arg_GetInt32(args, 1), SubmitTexture(args));
}

void F_Freeze(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    if (argc != 1) return Error_Runtime("vertex_freeze: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (b == nullptr || b->frozen) return Error_Runtime("vertex_freeze: Illegal vertex buffer specified.");
    // Freezing measures the vertices by the ended format, which vertex_end has yet to set while
    // writing is still open.
    if (b->buildingFormat != -1) return Error_Runtime("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(b);
}

void F_FastFreeze(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1.0);
    // Needs no test of its own: VertexBuffer_Freeze returns at once for a null or already frozen
    // buffer.
    VertexBuffer_Freeze(VertexBuffer_Get(Arg_GetInt32(args, 0)));
}

void F_GetNumber(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    if (argc != 1) return Error_Runtime("vertex_get_number: Illegal argument count");
    const VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (b == nullptr) return Error_Runtime("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts completed vertices; after a freeze this is the number that went into the GPU buffer.
    RValue_SetReal(&result, b->vertexCount);
}

void F_GetBufferSize(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1.0);
    const VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (b == nullptr) return Error_Runtime("Vertex Buffer index is out of range");
    // The size of the block in bytes, including room not yet written, so it can rise as vertices
    // are added.
    RValue_SetReal(&result, b->capacity);
}

// The byte buffer and format of a make-from-buffer call, or null after raising the message.
const VertexFormat* SourceChecks(const char* name, int argc, int expected, const RValue* args, IBuffer** source) {
    // The comma yields null after the void call that raises the error. Callers must go by the
    // returned format and not by the source, which is already set when the format lookup fails.
    if (argc != expected) return Error_Runtime("%s: Illegal argument count", name), nullptr;
    *source = Buffer_Get(Arg_GetInt32(args, 0));
    if (*source == nullptr) return Error_Runtime("%s: specified buffer doesn't exists", name), nullptr;
    const VertexFormat* f = VertexFormat_Find(Arg_GetInt32(args, 1));
    if (f == nullptr) Error_Runtime("%s: specified vertex format doesn't exist", name);
    return f;
}

void F_CreateFromBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    static constexpr const char* kName = "vertex_create_buffer_from_buffer";
    RValue_SetReal(&result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* f = SourceChecks(kName, argc, 2, args, &source);
    if (f == nullptr) return;
    // Limits the used size to the range 0 to the source's size, so that the copy stays inside its
    // data; a source without data counts as empty.
    const uint32_t bytes =
        source->data ? static_cast<uint32_t>(std::clamp(source->usedSize, int32_t{0}, source->size)) : 0u;
    const int32_t index = VertexBuffer_Create(std::max(bytes, kVertexBufferMinBytes));
    if (index < 0) return Error_Runtime("%s: could not create vertex buffer", kName);
    // Looked up again by index, as creation returns only the slot.
    VertexBuffer* b = VertexBuffer_Get(index);
    if (bytes > 0) std::memcpy(b->data, source->data, bytes);
    b->format = f->id;
    b->used = bytes;
    // Just whole vertices count: 100 bytes at a stride of 24 give 4, and the last 4 bytes are
    // never drawn. A stride of 0 gives 0 instead of dividing by it.
    b->vertexCount = f->stride ? static_cast<int32_t>(bytes / f->stride) : 0;
    RValue_SetReal(&result, index);
}

void F_CreateFromBufferExt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    static constexpr const char* kName = "vertex_create_buffer_from_buffer_ext";
    RValue_SetReal(&result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* f = SourceChecks(kName, argc, 4, args, &source);
    if (f == nullptr) return;
    const int32_t count = Arg_GetInt32(args, 3);
    // Multiplied in 64 bits, so a large count cannot wrap into a small length: 100000000 vertices
    // of 24 bytes come to 2400000000, which is over INT32_MAX and refused.
    const int64_t length = static_cast<int64_t>(f->stride) * count;
    // A negative count, or a length past what a buffer can hold, makes no buffer.
    const int32_t index = count >= 0 && length <= INT32_MAX ? VertexBuffer_Create(static_cast<uint32_t>(length)) : -1;
    // Reached both for a refused length and for a block that could not be had; either way the
    // index is -1.
    if (index < 0) return Error_Runtime("%s: could not create vertex buffer", kName);
    VertexBuffer* b = VertexBuffer_Get(index);
    // The new block is zero-filled, so whatever the copy does not reach, or all of it when the
    // source has no data, stays zero.
    if (length > 0 && source->data != nullptr && source->size > 0)
        Buffer_CopyMemory(b->data, static_cast<int32_t>(length), source->data, source->size, Arg_GetInt32(args, 2),
                          static_cast<int32_t>(length), 0, false, source->IsWrap());
    b->format = f->id;
    b->used = static_cast<uint32_t>(length);
    // The count is the one asked for, however many bytes the source supplied, and the block was
    // made to hold exactly that many vertices.
    b->vertexCount = count;
    RValue_SetReal(&result, index);
}

} // namespace

void Vertex_RegisterFunctions() {
    Code_Function_Add("vertex_create_buffer", F_CreateBuffer, 0);
    Code_Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1);
    Code_Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1);
    Code_Function_Add("vertex_begin", F_Begin, 2);
    Code_Function_Add("vertex_end", F_End, 1);
    const auto checked = Bodies(std::make_integer_sequence<int, kWriterCount>{}, true);
    // The argument counts come from the same rows that CheckedWrite tests against, so the two
    // cannot drift apart.
    for (int i = 0; i < kWriterCount; ++i) Code_Function_Add(kWriters[i].name, checked.f[i], kWriters[i].argc);
    Code_Function_Add("vertex_submit", F_Submit, 3);
    Code_Function_Add("vertex_freeze", F_Freeze, 1);
    Code_Function_Add("vertex_get_number", F_GetNumber, 1);
    Code_Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1);
    Code_Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2);
    Code_Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4);
}

// Switches between the checked and the fast bodies, in either direction. Functions not replaced
// here, such as vertex_begin and vertex_end, behave the same in both modes. A new writer needs
// only a row in kWriters to be registered and switched with the rest.
void Vertex_SelectBuiltins(bool checked) {
    const auto bodies = Bodies(std::make_integer_sequence<int, kWriterCount>{}, checked);
    for (int i = 0; i < kWriterCount; ++i) Code_Function_Replace(kWriters[i].name, bodies.f[i]);
    Code_Function_Replace("vertex_submit", checked ? F_Submit : F_FastSubmit);
    Code_Function_Replace("vertex_freeze", checked ? F_Freeze : F_FastFreeze);
}
