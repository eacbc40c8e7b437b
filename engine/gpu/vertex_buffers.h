// Script vertex buffers: blocks of vertices that script code writes element by element against a
// vertex format, ends, and submits for drawing any number of times. A buffer can be frozen: its vertices
// move into a GPU buffer of its own and it is drawn from there without copying, but never written again.
//
// Buffers live in a table of slots; the buffer index is the slot. A free slot is null; when none is
// free the table doubles (32 slots at first).
//
// Every write lands inside the buffer's block: the block grows before a vertex (or an element) that
// would not fit, and a growth that cannot be had writes nothing. A buffer draws at most the whole
// vertices its written bytes hold. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;
struct GRVertexBuffer;

inline constexpr uint32_t kVertexBufferDefaultBytes = 32768;
inline constexpr uint32_t kVertexBufferMinBytes = 256;
// A submit copies at most this many bytes, and fewer than kVertexBatchMaxVertices vertices, at once.
inline constexpr uint32_t kVertexSubmitPieceBytes = 589824;

struct VertexBuffer {
    uint8_t* data = nullptr; // null once frozen
    uint32_t capacity = 0;   // bytes of data
    int32_t reserved = 0;
    uint32_t used = 0;          // bytes written; also the start of the vertex being written
    int32_t elementCounter = 0; // elements of the current vertex (fast writers)
    int32_t elementsPerVertex = 0;
    uint32_t writtenMask = 0; // elements of the current vertex written (checked writers)
    int32_t vertexCount = 0;
    uint8_t frozen = 0;
    int32_t buildingFormat = -1; // between begin and end, else -1
    int32_t format = -1;         // fixed by end (or at creation from a byte buffer)
    GRVertexBuffer* gpuBuffer = nullptr;  // a frozen buffer's
};

// A new zero-filled buffer of `bytes` bytes in the first free slot; its index, or -1 when the block
// cannot be had.
int32_t VertexBuffer_Create(uint32_t bytes);
// The buffer of an index; null outside the table and for an empty slot.
VertexBuffer* VertexBuffer_Get(int32_t index);
// Slots in the table (for tests).
int32_t VertexBuffer_TableSize();

enum class VertexBufferResult { Ok, IllegalBuffer, IllegalFormat, UnfinishedVertex };

// Starts (or starts over) writing a buffer with a user format.
VertexBufferResult VertexBuffer_Begin(int32_t index, int32_t formatId);
// Ends writing: the building format becomes the buffer's format. Refused halfway through a vertex.
VertexBufferResult VertexBuffer_End(int32_t index);
// Moves the written vertices into a GPU buffer and frees the block; false when already frozen.
bool VertexBuffer_Freeze(VertexBuffer* buffer);
// Room for one more vertex of the building format (and at least `extra` bytes) after the used bytes;
// false when the block cannot grow.
bool VertexBuffer_Reserve(VertexBuffer* buffer, uint32_t extra = 0);
// Frees the buffer, its block and its GPU buffer, and empties its slot.
void VertexBuffer_Destroy(int32_t index);
// Whole vertices the written bytes hold of the buffer's format: what a submit or a freeze takes.
int32_t VertexBuffer_DrawableCount(const VertexBuffer* buffer);

// The checked writers. CheckWrite raises the message for a wrong argument count, a buffer that does not
// exist or is frozen, or one not begun, and reserves room when a new vertex starts; it gives the buffer
// to write, or null.
VertexBuffer* VertexBuffer_CheckWrite(int argc, int32_t index, int expectedCount);
// Finds the next unwritten element of this usage and type and copies `bytes` into it; completes the
// vertex when it was the last one. A misplaced element warns on the console (the name is the built-in's)
// and is written; a refused one raises and writes nothing.
void VertexBuffer_WriteElement(VertexBuffer* buffer, uint32_t usage, uint32_t type, const char* name,
                               const void* bytes);
// The same matching on the type alone, without the order warning.
void VertexBuffer_WriteElementOfType(VertexBuffer* buffer, uint32_t type, const void* bytes);

// The fast writer: appends `size` bytes as the next element, without checks. An index that names no
// buffer, a frozen buffer or one not begun is ignored.
void VertexBuffer_AppendElement(int32_t index, const void* bytes, uint32_t size);

// Draws an ended buffer: a frozen one straight from its GPU buffer (a fan draws nothing), any other
// copied into the vertex batch, in pieces when large. Raises for a format that is gone or that the
// built-in shaders cannot draw.
void VertexBuffer_Submit(VertexBuffer* buffer, int type, GRTexture* texture);

// Graphics shutdown: releases the GPU buffers of frozen buffers (they stay frozen).
void VertexBuffer_FreeGPUBuffers();
// Destroys every buffer and releases the table.
void VertexBuffer_FreeAll();
