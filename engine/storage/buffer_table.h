// The buffer table: buffers by index, for scripts and for the engine parts that hand buffers to
// scripts (saved games, packets, requests, audio buffers, secure maps).
//
// One global array of slots with its capacity; a slot is empty, reserved (held only while a buffer is
// being made) or holds a buffer. An index is valid when it lies in the table and its slot holds a
// buffer. New buffers take the lowest empty slot; when there is none the capacity doubles (32 at
// first) and the first new slot is taken. Only the choice and reservation of a slot hold the lock
// "Buffer_Alloc"; storing, reading and deleting happen on the main thread without it.
#pragma once

#include <cstdint>

class IBuffer;
struct RValue;

// Makes a Buffer_Fast (type 3) or a Buffer_Standard (types 0, 1, 2 and 4) of that size and alignment in
// a new slot; returns the index. Any other type raises "Unknown buffer type, should be one of
// buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer" and returns -1 (while errors are
// suppressed) with the table as it was.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A buffer over a block. Type 3: a new Buffer_Fast of that size into which the block is copied (its
// position ends at size), the block released when owned. Other types: a Buffer_Standard that is a view
// of the block (position 0), owning it when asked. The used size is size. Returns the index.
int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool ownsMemory, int32_t type, int32_t alignment);
// Puts a buffer made elsewhere into a new slot (the table owns it from then on); returns the index.
int32_t Buffer_Adopt(IBuffer* buffer);
// The buffer of an index; null outside the table, for an empty slot and for a reserved one.
IBuffer* Buffer_Get(int32_t index);
// Deletes the buffer of an index, if any, and empties its slot; an index outside the table does
// nothing.
void Buffer_Free(int32_t index);
// Deletes every buffer and releases the table (capacity 0 again). Shutdown.
void Buffer_FreeAll();
// IBuffer::WriteArray (u8) / IBuffer::Write on the buffer of an index; an invalid index raises
// "Illegal Buffer Index %d" and gives -1.
int Buffer_WriteRaw(int32_t index, const uint8_t* bytes, int32_t count);
int Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);
// The number of slots that hold a buffer.
int32_t Buffer_CountLive();
// The table's capacity in slots.
int32_t Buffer_TableCapacity();
// Creates the "Buffer_Alloc" lock (once; slot reservation also creates it on first use).
void Buffer_InitAllocLock();
