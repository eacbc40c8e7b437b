/*
 * Keeps script-written vertices in CPU blocks and hands them to the vertex batch or to a GPU
 * buffer. A buffer goes through begin, element writes and end, and the format fixed at the end
 * decides how submit and freeze read its bytes. Two write paths share the used byte count: the
 * checked one finds each element's place in the format and moves the count on by a whole vertex,
 * the fast one appends bytes and moves it on element by element. Freezing is one way, because it
 * frees the CPU block that writing needs.
 */
#include "engine/gpu/vertex_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"

namespace {

// Slots hold pointers, so a VertexBuffer* stays valid when the table is resized; it ends only when
// the buffer is destroyed.
std::vector<VertexBuffer*>& Table() {
    static std::vector<VertexBuffer*> table;
    return table;
}

// A block of at least one byte, zero-filled; null when it cannot be had.
uint8_t* NewBlock(uint32_t bytes) { return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)); }

// The format a buffer is being written with; null when it is not being written or the format is gone.
const VertexFormat* BuildingFormat(const VertexBuffer* b) {
    // Looked up by id on each call rather than kept as a pointer, so a format deleted between
    // begin and a write shows up as null.
    return b->buildingFormat == -1 ? nullptr : VertexFormat_Find(b->buildingFormat);
}

// Grows the block to hold `needed` bytes after the used ones, by half its size plus `grow`.
bool GrowFor(VertexBuffer* b, uint64_t needed, uint64_t grow) {
    if (b->data == nullptr) return false;
    // The sums are done in 64 bits so that they cannot wrap for blocks near the 32-bit limit.
    if (static_cast<uint64_t>(b->capacity) >= static_cast<uint64_t>(b->used) + needed) return true;
    // With capacity 256, used 240 and a 20-byte vertex, 260 bytes are needed and the block grows
    // to 256 + 128 + 20 = 404.
    uint64_t capacity = static_cast<uint64_t>(b->capacity) + b->capacity / 2 + grow;
    capacity = std::max(capacity, static_cast<uint64_t>(b->used) + needed);
    if (capacity > UINT32_MAX) return false;
    auto* data = static_cast<uint8_t*>(std::realloc(b->data, capacity));
    // A failed realloc leaves the old block allocated, so b->data must still point to it here.
    if (data == nullptr) return false;
    // realloc leaves the added bytes undefined; clearing them keeps the block zero-filled, as a
    // new one is.
    std::memset(data + b->capacity, 0, capacity - b->capacity);
    b->data = data;
    b->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Searches the format's elements in order for the first unwritten one of this type (and usage, unless
// any usage will do), writes it and completes the vertex when it was the last.
void WriteMatching(VertexBuffer* b, uint32_t usage, bool anyUsage, uint32_t type, const char* name,
                   const void* bytes) {
    const VertexFormat* f = BuildingFormat(b);
    if (f == nullptr) {
        Error_Runtime("VERTEX BUILDER: vertex format invalid\n\n");
        return;
    }
    bool alreadyWritten = false;
    for (const VertexFormatElement& e : f->elements) {
        if (e.type != type || (!anyUsage && e.usage != usage)) continue;
        // Elements of the same type fill up in declaration order: with two two-float elements the
        // first call takes the first and the second call the second. The error is raised only when
        // every match is already written.
        if (b->writtenMask & e.bit) {
            alreadyWritten = true;
            continue;
        }
        // Room for the whole vertex was made when it began; a block that could not grow writes nothing.
        if (static_cast<uint64_t>(b->used) + f->stride > b->capacity) return;
        // e.bit - 1 covers the bits below this element's. With bit 4 and a written mask of 1, bit
        // 2 is still missing, so the warning is given.
        if (name != nullptr && (~b->writtenMask & (e.bit - 1)) != 0 && DebugConsole)
            DebugConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                 "same order as format declaration\n",
                                 name);
        b->writtenMask |= e.bit;
        std::memcpy(b->data + b->used + e.offset, bytes, static_cast<size_t>(VertexType_Size(type)));
        // The used count moves only once the vertex is complete, so until then the elements are
        // placed relative to its start and an unfinished vertex lies past the used bytes.
        if (b->writtenMask == f->elementMask) {
            b->writtenMask = 0;
            ++b->vertexCount;
            b->used += f->stride;
        }
        return;
    }
    if (alreadyWritten)
        Error_Runtime("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    else
        Error_Runtime("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// Types whose primitives share vertices (strips and fans) give 0: they cannot be cut into
// independent pieces.
int VerticesPerPrimitive(int type) {
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 0;
    }
}

} // namespace

int32_t VertexBuffer_Create(uint32_t bytes) {
    std::vector<VertexBuffer*>& table = Table();
    uint8_t* data = NewBlock(bytes);
    if (data == nullptr) return -1;
    auto slot = std::find(table.begin(), table.end(), nullptr);
    // Taken before the resize: in a full table of 32 this is 32, the first of the new slots.
    size_t index = static_cast<size_t>(slot - table.begin());
    if (slot == table.end()) table.resize(table.empty() ? 32 : table.size() * 2, nullptr);
    auto* b = new VertexBuffer;
    b->data = data;
    b->capacity = bytes;
    table[index] = b;
    return static_cast<int32_t>(index);
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
    const std::vector<VertexBuffer*>& table = Table();
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : nullptr;
}

int32_t VertexBuffer_TableSize() { return static_cast<int32_t>(Table().size()); }

VertexBufferResult VertexBuffer_Begin(int32_t index, int32_t formatId) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr || b->frozen) return VertexBufferResult::IllegalBuffer;
    const VertexFormat* f = VertexFormat_Find(formatId);
    if (f == nullptr) return VertexBufferResult::IllegalFormat;
    b->writtenMask = 0;
    b->buildingFormat = formatId;
    // Starting over keeps the block at its grown size and only resets the counts.
    b->used = 0;
    b->vertexCount = 0;
    b->elementCounter = 0;
    b->elementsPerVertex = static_cast<int32_t>(f->elements.size());
    return VertexBufferResult::Ok;
}

VertexBufferResult VertexBuffer_End(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr || b->frozen) return VertexBufferResult::IllegalBuffer;
    // A non-zero mask means that the checked writers have begun a vertex but not completed it.
    if (b->writtenMask != 0) return VertexBufferResult::UnfinishedVertex;
    b->format = b->buildingFormat;
    b->buildingFormat = -1;
    b->writtenMask = 0;
    return VertexBufferResult::Ok;
}

int32_t VertexBuffer_DrawableCount(const VertexBuffer* b) {
    const VertexFormat* f = VertexFormat_Find(b->format);
    if (f == nullptr || f->stride == 0 || b->vertexCount <= 0) return 0;
    // The vertex count alone is not enough, because the fast writer counts elements and not their
    // bytes. With a stride of 24, 60 used bytes and a count of 3, only 2 vertices are drawn.
    return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(b->vertexCount), b->used / f->stride));
}

bool VertexBuffer_Freeze(VertexBuffer* b) {
    if (b == nullptr || b->frozen) return false;
    const int32_t count = VertexBuffer_DrawableCount(b);
    // Submitting a frozen buffer uses this count as it stands, so it must match what is uploaded.
    b->vertexCount = count;
    // A buffer with nothing to draw gets no GPU buffer (and draws nothing).
    if (count > 0) {
        b->gpuBuffer = new GRVertexBuffer;
        b->gpuBuffer->Create(b->format, count, 0);
        b->gpuBuffer->Upload(b->data, static_cast<size_t>(count) * static_cast<size_t>(b->gpuBuffer->stride));
    }
    b->frozen = 1;
    std::free(b->data);
    b->data = nullptr;
    return true;
}

bool VertexBuffer_Reserve(VertexBuffer* b, uint32_t extra) {
    const VertexFormat* f = BuildingFormat(b);
    const uint32_t stride = f ? f->stride : 0;
    return GrowFor(b, std::max(stride, extra), stride);
}

void VertexBuffer_Destroy(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return;
    std::free(b->data);
    if (b->gpuBuffer) {
        b->gpuBuffer->Release();
        delete b->gpuBuffer;
    }
    delete b;
    Table()[static_cast<size_t>(index)] = nullptr;
}

VertexBuffer* VertexBuffer_CheckWrite(int argc, int32_t index, int expectedCount) {
    if (argc != expectedCount) {
        Error_Runtime("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr || b->frozen) {
        Error_Runtime("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (b->buildingFormat == -1) {
        Error_Runtime("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // Room is made only at the start of a vertex; the used count does not move again until the
    // vertex is complete.
    if (b->writtenMask == 0) VertexBuffer_Reserve(b);
    return b;
}

void VertexBuffer_WriteElement(VertexBuffer* b, uint32_t usage, uint32_t type, const char* name, const void* bytes) {
    WriteMatching(b, usage, false, type, name, bytes);
}

void VertexBuffer_WriteElementOfType(VertexBuffer* b, uint32_t type, const void* bytes) {
    WriteMatching(b, 0, true, type, nullptr, bytes);
}

void VertexBuffer_AppendElement(int32_t index, const void* bytes, uint32_t size) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr || b->frozen) return;
    const VertexFormat* f = BuildingFormat(b);
    if (f == nullptr) return;
    // Asking for a whole stride even for a small element means that the block seldom has to grow
    // in the middle of a vertex.
    if (!GrowFor(b, std::max(f->stride, size), f->stride)) return;
    std::memcpy(b->data + b->used, bytes, size);
    b->used += size;
    if (++b->elementCounter >= b->elementsPerVertex) {
        ++b->vertexCount;
        b->elementCounter = 0;
    }
}

void VertexBuffer_Submit(VertexBuffer* b, int type, GRTexture* texture) {
    if (b->frozen) {
        if (type == 6) return;
        VertexBatch_Flush();
        VertexBatch_DrawBuffer(type, b->vertexCount, 0, b->format, texture, b->gpuBuffer);
        return;
    }
    const VertexFormat* f = VertexFormat_Find(b->format);
    if (f == nullptr) {
        Error_Runtime("vertex_submit: vertex format invalid");
        return;
    }
    // Without a game shader the built-in ones draw, and they need both position and colour.
    if (!CurrentShader_Get().set && (f->usageMask & kUsageMaskColoured) != kUsageMaskColoured) {
        Error_Runtime("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you "
                      "need position and colour)");
        return;
    }
    const int32_t count = VertexBuffer_DrawableCount(b);
    if (count == 0) return;
    const size_t stride = f->stride;
    const uint64_t bytes = static_cast<uint64_t>(count) * stride;
    if (bytes < kVertexSubmitPieceBytes && count < kVertexBatchMaxVertices) {
        void* p = VertexBatch_Alloc(type, texture, b->format, count);
        if (p != nullptr) std::memcpy(p, b->data, static_cast<size_t>(bytes));
        return;
    }
    const int perPrimitive = VerticesPerPrimitive(type);
    if (perPrimitive == 0) return;
    // With a 24-byte stride the bytes would allow 24576 vertices, so the vertex limit of 16384
    // decides; with 48 bytes the byte limit gives 12288.
    int piece = static_cast<int>(std::min<size_t>(kVertexSubmitPieceBytes / stride, kVertexBatchMaxVertices));
    // No primitive may straddle two pieces. For triangles 16384 becomes 16383, so 40000 vertices
    // go out as 16383, 16383 and 7234.
    piece -= piece % perPrimitive;
    if (piece <= 0) return;
    for (int32_t first = 0; first < count; first += piece) {
        const int n = std::min(piece, count - first);
        void* p = VertexBatch_Alloc(type, texture, b->format, n);
        if (p == nullptr) return;
        std::memcpy(p, b->data + static_cast<size_t>(first) * stride, static_cast<size_t>(n) * stride);
    }
}

// The GRVertexBuffer objects themselves are kept, since VertexBuffer_Destroy still has to delete
// them.
void VertexBuffer_FreeGPUBuffers() {
    for (VertexBuffer* b : Table())
        if (b != nullptr && b->gpuBuffer != nullptr) b->gpuBuffer->Release();
}

void VertexBuffer_FreeAll() {
    std::vector<VertexBuffer*>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) VertexBuffer_Destroy(static_cast<int32_t>(i));
    table.clear();
    table.shrink_to_fit();
}
