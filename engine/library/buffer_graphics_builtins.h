// The buffer built-ins that move bytes between buffers and the graphics side: surface pixels in and
// out, and the vertex data of script vertex buffers. Buffer_RegisterBuiltins (buffer_builtins.h) adds
// them to the built-in table in its order.
//
//   buffer_get_surface (buffer, surface, offset): the surface's pixels read back and written from the
//       offset, rows from the top, each width x 4 bytes red, green, blue, alpha; the position ends
//       after the last row written. A row that does not fit a buffer that cannot grow is left out
//       whole (a grow buffer grows as for any write).
//   buffer_set_surface (buffer, surface, offset): the width x height x 4 bytes from the offset
//       uploaded into the whole surface; nothing when the offset is negative or the buffer is shorter.
//   Both raise "Illegal Buffer Index %d" and then "surface does not exist %d".
//   buffer_create_from_vertex_buffer (vertex buffer, type, alignment) -> a new buffer of all the
//       vertices (stride x count bytes, position 0), or -1;
//   buffer_create_from_vertex_buffer_ext (vertex buffer, type, alignment, first vertex, count) -> the
//       same for a range, the count cut to the vertices from the first one on;
//   buffer_copy_from_vertex_buffer (vertex buffer, first vertex, count, destination, offset): the
//       range copied into an existing buffer at the offset (a grow or empty buffer grows, a wrap
//       buffer wraps, others take what fits), its position unchanged.
//   The vertex forms raise, each with its name in front: no such vertex buffer, a frozen one, one
//   without vertices or format, an alignment outside 1 to 1024, a count <= 0, a first vertex outside
//   the vertices, a format that is gone, and (copy) a destination that is no buffer. Vertex bytes are
//   copied as they are, without byte-order conversion.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

#define BUFFER_GRAPHICS_BUILTIN(name)                                                                      \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args)

BUFFER_GRAPHICS_BUILTIN(F_BufferGetSurface);
BUFFER_GRAPHICS_BUILTIN(F_BufferSetSurface);
BUFFER_GRAPHICS_BUILTIN(F_BufferCreateFromVertexBuffer);
BUFFER_GRAPHICS_BUILTIN(F_BufferCreateFromVertexBufferExt);
BUFFER_GRAPHICS_BUILTIN(F_BufferCopyFromVertexBuffer);
