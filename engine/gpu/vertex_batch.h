// The vertex batch: all immediate-mode drawing goes through it. Drawing code asks for room for n
// vertices of a primitive type, a texture and a vertex format, writes them, and goes on; consecutive
// requests that can share a draw call are appended, and the pending vertices are flushed (copied into
// a dynamic vertex buffer of the ring and drawn with one call) when a request cannot join them or
// something drawing depends on is about to change.
//
// A draw picks the shaders: the current game shader when one is set (current_shader.h), else one of
// four built-in pairs chosen by the vertex format (builtin_shaders.h). Once a pass has drawn textured
// vertices with the built-in pairs, untextured ones (the 16-byte format) are widened to the 24-byte
// format with an untextured mark, so that they join textured ones and keep the driver's state.
//
// Primitive types: 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 triangle strip,
// 6 triangle fan (drawn as a triangle list: triangle i is (0, i, i + 1)); other values draw points.
// Lists join the next request of the same kind; strips and fans never do.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gpu/gpu_backend.h"

struct GRTexture;

inline constexpr int kVertexBatchMaxVertices = 16384;
// A ring buffer holds at least this many bytes.
inline constexpr size_t kVertexBatchRingBytes = 0x90000;

inline constexpr uint32_t kVertexBufferDynamic = 2;

// One back-end vertex buffer: a dynamic one of the batch's ring, or a default one holding a frozen
// script vertex buffer.
struct GRVertexBuffer {
    GRVertexBuffer* next = nullptr; // next buffer of the ring
    uint32_t flags = 0;             // kVertexBufferDynamic, or 0
    GpuBufferHandle buffer = 0;
    int32_t format = 0;
    int stride = 0;
    size_t writeOffset = 0; // bytes used in the current frame
    size_t capacity = 0;    // bytes
    uint64_t lastFrame = 0; // frame in which it was last written

    void Clear();
    // A buffer for vertexCount vertices of the format; buffer stays 0 when it cannot be made.
    void Create(int32_t format, int vertexCount, uint32_t flags);
    // Copies min(bytes, capacity) bytes to the start of the buffer.
    void Upload(const void* data, size_t bytes);
    void Release();
};

struct VertexBatchStats {
    int requests = 0;  // allocation requests (reset by the debug overlay)
    int drawCalls = 0; // (reset by the debug overlay)
    int verticesThisFrame = 0;
    int mostVerticesInAFrame = 0;
    int mostPending = 0; // highest pending count at a flush
    int clears = 0;
    int longestSearches[2] = {}; // the two longest ring searches (buffers looked at)
};

// Room for n vertices of the format, to be filled before the next call into the batch.
void* VertexBatch_Alloc(int type, GRTexture* texture, int32_t format, int n);
// Gives back n vertices of the last request that were not written.
void VertexBatch_Unreserve(int n);
// The most vertices a caller should ask for at once.
int VertexBatch_MaxVertices();
// Draws whatever is pending and empties the batch; then sends pending GPU state changes
// (CGPUState::Flush).
void VertexBatch_Flush();
// Draws count vertices of a buffer from a byte offset with the shaders and layout for the format.
void VertexBatch_Draw(int type, int count, int offset, int32_t format, GpuBufferHandle buffer);
// Draws a prepared buffer directly (flushing the batch first); nothing for a null buffer.
void VertexBatch_DrawBuffer(int type, int count, int offset, int32_t format, GRTexture* texture,
                            GRVertexBuffer* buffer);
// End of a scene, right after a flush: the next frame begins.
void VertexBatch_EndFrame();
// Device creation: releases everything, then makes the built-in shaders and their three layouts.
void VertexBatch_CreateBuiltinShaders();
// Releases the ring, the built-in shaders and layouts, and the layout caches; drops pending vertices
// and frees the vertex array.
void VertexBatch_FreeBuffers();
// A texture going away is forgotten as the batch's texture, without a flush.
void VertexBatch_ForgetTexture(GRTexture* texture);
// Counts a clear in the statistics.
void VertexBatch_NoteClear();

const VertexBatchStats& VertexBatch_Stats();
// The debug overlay's per-frame reset of the request and draw-call counts.
void VertexBatch_ResetFrameCounts();
uint64_t VertexBatch_FrameNumber();
int VertexBatch_PendingCount();
// The primitive type of the pending vertices (-1 when none are pending, or the next request cannot join
// them).
int VertexBatch_PendingType();
// The ring's buffers in order (for diagnostics and tests); null past the end.
const GRVertexBuffer* VertexBatch_RingBuffer(int index);
