#include "engine/library/buffer_graphics_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// The buffer of argument i; null after raising "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args, int i) {
    const int32_t index = Arg_GetInt32(args, i);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) Error_Runtime("Illegal Buffer Index %d", index);
    return buffer;
}

// The texture behind a surface that exists; null when it has none (released) or an empty size.
GRTexture* SurfaceTexture(int32_t surface, int32_t* width, int32_t* height) {
    *width = Surface_GetWidth(surface);
    *height = Surface_GetHeight(surface);
    const int32_t texture = Surface_GetTexture(surface);
    if (texture < 0 || *width <= 0 || *height <= 0) return nullptr;
    return Texture_GetGRTexture(texture);
}

// The buffer and the surface of buffer_get_surface / buffer_set_surface's first two arguments; false
// after raising the error for a bad one.
bool SurfaceArgs(RValue* args, IBuffer** buffer, int32_t* surface) {
    *buffer = BufferArg(args, 0);
    if (!*buffer) return false;
    *surface = Arg_GetInt32(args, 1);
    if (!Surface_Exists(*surface)) {
        Error_Runtime("surface does not exist %d", *surface);
        return false;
    }
    return true;
}

// The vertex data a conversion reads: the record, its format and its bytes.
struct VertexSource {
    VertexBuffer* record = nullptr;
    const VertexFormat* format = nullptr;
    int64_t stride = 0;
    int32_t length = 0; // stride x vertex count, never past the block
};

// The texts of one built-in's checks, in the order they run.
struct VertexMessages {
    const char* missing;
    const char* frozen;
    const char* empty;
};

// The checks every conversion starts with: the record exists, is not frozen and holds vertices of a
// format. False after raising.
bool CheckVertexBuffer(int32_t index, const VertexMessages& texts, VertexSource* source) {
    source->record = VertexBuffer_Get(index);
    if (!source->record) {
        Error_Runtime("%s", texts.missing);
        return false;
    }
    if (source->record->frozen) {
        Error_Runtime("%s", texts.frozen);
        return false;
    }
    if (source->record->vertexCount == 0 || source->record->format == -1) {
        Error_Runtime("%s", texts.empty);
        return false;
    }
    return true;
}

// Looks the record's format up and measures its bytes; false when the format is gone. Vertex data
// keeps the byte order it was written in (this platform needs no swapping).
bool ResolveFormat(VertexSource* source) {
    source->format = VertexFormat_Find(source->record->format);
    if (!source->format || source->format->stride == 0 || source->record->data == nullptr) return false;
    source->stride = source->format->stride;
    const int64_t bytes = source->stride * std::max(source->record->vertexCount, 0);
    source->length = static_cast<int32_t>(std::min<int64_t>({bytes, source->record->capacity, INT32_MAX}));
    return true;
}

// The range checks of the _ext and copy forms: a count of at least one, a first vertex inside the
// buffer; the count is then cut to the vertices from the first one on. False after raising.
bool CheckRange(const char* name, const VertexSource& source, int32_t first, int32_t* count) {
    if (*count <= 0) {
        Error_Runtime("%s: Specified number of verts invalid.", name);
        return false;
    }
    if (first < 0 || first >= source.record->vertexCount) {
        Error_Runtime("%s: Specified start vertex out of range.", name);
        return false;
    }
    *count = std::min(*count, source.record->vertexCount - first);
    return true;
}

// A new buffer of type and alignment holding `count` vertices from `first` on; its index, or -1 after
// raising when it could not be made (the bytes would not fit a buffer).
int32_t CreateFromVertices(const VertexSource& source, int32_t type, int32_t alignment, int32_t first,
                           int32_t count) {
    const int64_t bytes = source.stride * count;
    const int32_t index = bytes <= kBufferMaxSize ? Buffer_Create(static_cast<int32_t>(bytes), type, alignment) : -1;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer && buffer->size != bytes) { // the block could not be had
        Buffer_Free(index);
        buffer = nullptr;
    }
    if (!buffer) {
        Error_Runtime("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    const int64_t from = source.stride * first;
    if (bytes > 0 && from < source.length)
        Buffer_CopyRegion(buffer, source.record->data, source.length, static_cast<int32_t>(from),
                          static_cast<int32_t>(bytes), 0, false, false, false);
    buffer->position = 0;
    return index;
}

bool AlignmentValid(int32_t alignment) {
    return alignment >= 1 && alignment <= kBufferMaxAlignment;
}

// buffer_create_from_vertex_buffer and its _ext form (which also takes the first vertex and the count):
// the checks in their order, each error named after the built-in, then the new buffer's index.
void CreateFromVertexBufferBuiltin(RValue& result, RValue* args, const char* name, bool range) {
    RValue_SetReal(&result, -1.0);
    const std::string prefix = std::string(name) + ": ";
    const std::string missing = prefix + "Specified vertex buffer doesn't exist.";
    const std::string frozen = prefix + "Can't create buffer from frozen vertex buffer.";
    const std::string empty = prefix + "Can't create buffer from empty vertex buffer.";
    VertexSource source;
    if (!CheckVertexBuffer(Arg_GetInt32(args, 0), {missing.c_str(), frozen.c_str(), empty.c_str()}, &source))
        return;
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    const int32_t first = range ? Arg_GetInt32(args, 3) : 0;
    int32_t count = range ? Arg_GetInt32(args, 4) : source.record->vertexCount;
    if (!AlignmentValid(alignment)) {
        Error_Runtime("%s: Illegal alignment size", name);
        return;
    }
    if (range && !CheckRange(name, source, first, &count)) return;
    if (!ResolveFormat(&source)) {
        Error_Runtime("%s: vertex format is invalid.", name);
        return;
    }
    const int32_t index = CreateFromVertices(source, type, alignment, first, count);
    if (index >= 0) RValue_SetReal(&result, index);
}

} // namespace

BUFFER_GRAPHICS_BUILTIN(F_BufferGetSurface) {
    IBuffer* buffer = nullptr;
    int32_t surface = 0;
    if (!SurfaceArgs(args, &buffer, &surface)) return;
    buffer->Seek(eBuffer_SeekStart, Arg_GetInt32(args, 2));
    int32_t width = 0, height = 0;
    GRTexture* texture = SurfaceTexture(surface, &width, &height);
    if (!texture) return;
    VertexBatch_Flush(); // drawing still queued for the surface lands first
    uint32_t* pixels = Texture_ReadPixels(texture, 0, 0, width, height);
    if (!pixels) return;
    const int64_t rowBytes = static_cast<int64_t>(width) * 4;
    if (rowBytes <= INT32_MAX) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels);
        // A row that does not fit a buffer that cannot grow is left out whole.
        for (int32_t y = 0; y < height; ++y, row += rowBytes)
            buffer->WriteArray(eBuffer_U8, row, static_cast<int32_t>(rowBytes));
    }
    MemoryManager_Free(pixels);
}

BUFFER_GRAPHICS_BUILTIN(F_BufferSetSurface) {
    IBuffer* buffer = nullptr;
    int32_t surface = 0;
    if (!SurfaceArgs(args, &buffer, &surface)) return;
    const int32_t offset = Arg_GetInt32(args, 2);
    int32_t width = 0, height = 0;
    GRTexture* texture = SurfaceTexture(surface, &width, &height);
    if (!texture || offset < 0) return;
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (static_cast<int64_t>(offset) + bytes > buffer->size) return;
    VertexBatch_Flush(); // drawing queued for the surface comes before the upload
    const uint8_t* from = buffer->data + offset;
    if (reinterpret_cast<uintptr_t>(from) % alignof(uint32_t) == 0) {
        Texture_WritePixels(reinterpret_cast<const uint32_t*>(from), texture, 0, 0, width, height);
    } else {
        std::vector<uint32_t> aligned(static_cast<size_t>(bytes / 4));
        std::memcpy(aligned.data(), from, static_cast<size_t>(bytes));
        Texture_WritePixels(aligned.data(), texture, 0, 0, width, height);
    }
}

BUFFER_GRAPHICS_BUILTIN(F_BufferCreateFromVertexBuffer) {
    CreateFromVertexBufferBuiltin(result, args, "buffer_create_from_vertex_buffer", false);
}

BUFFER_GRAPHICS_BUILTIN(F_BufferCreateFromVertexBufferExt) {
    CreateFromVertexBufferBuiltin(result, args, "buffer_create_from_vertex_buffer_ext", true);
}

BUFFER_GRAPHICS_BUILTIN(F_BufferCopyFromVertexBuffer) {
    constexpr const char* kName = "buffer_copy_from_vertex_buffer";
    VertexSource source;
    const VertexMessages texts = {
        "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
        "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
        "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.",
    };
    if (!CheckVertexBuffer(Arg_GetInt32(args, 0), texts, &source)) return;
    const int32_t first = Arg_GetInt32(args, 1);
    int32_t count = Arg_GetInt32(args, 2);
    if (!CheckRange(kName, source, first, &count)) return;
    if (!ResolveFormat(&source)) {
        Error_Runtime("%s: vertex format is invalid.", kName);
        return;
    }
    IBuffer* destination = Buffer_Get(Arg_GetInt32(args, 3));
    if (!destination) {
        Error_Runtime("%s: Illegal Destination Buffer Index", kName);
        return;
    }
    const int64_t from = source.stride * first;
    const int64_t bytes = std::min<int64_t>(source.stride * count, INT32_MAX);
    if (from >= source.length) return;
    // Keeps inside the destination: a grow (or empty) buffer grows to take the vertices, a wrap buffer
    // wraps round, any other takes what fits from the offset.
    Buffer_CopyRegion(destination, source.record->data, source.length, static_cast<int32_t>(from),
                      static_cast<int32_t>(bytes), Arg_GetInt32(args, 4),
                      destination->IsGrow() || destination->size == 0, destination->IsWrap(), false);
}
