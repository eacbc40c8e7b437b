// The buffer built-ins (buffer_*): script access to byte buffers by index (engine/storage/buffer_table.h,
// engine/storage/byte_buffer.h).
//
// Numbers are read with Arg_GetInt32, names and texts with Arg_GetString; results are reals unless
// said otherwise. An invalid index raises "Illegal Buffer Index %d" except where noted; while errors
// are suppressed a built-in returns the result it had set before the error (-1, 0 or undefined).
//
//   buffer_create (size, type, alignment) -> index: size < 0 or above the buffer size limit (or more
//       than can be allocated) raises "buffer_create: Illegal size %d"; alignment outside 1 to 1024
//       "buffer_create: Illegal alignment size %d"; an unknown type the table's error
//   buffer_delete (buffer): an invalid index does nothing; a buffer in use raises "Cannot delete
//       buffer, it's in use by %d others"
//   buffer_write (buffer, type, value) -> IBuffer::Write's code
//   buffer_read (buffer, type) -> the value; outside the buffer raises "Attempting to read from outside
//       the buffer, returning 0" (a fast buffer gives 0 without error)
//   buffer_peek (buffer, offset, type) -> the value, undefined when nothing is read
//   buffer_poke (buffer, offset, type, value); buffer_seek (buffer, base, offset) -> the position;
//   buffer_tell (buffer) -> the position; buffer_get_size (buffer) -> the size;
//   buffer_get_address (buffer) -> a pointer value to the data; buffer_sizeof (type);
//   buffer_resize (buffer, size): a negative size (or one above the limit) changes nothing;
//   buffer_fill (buffer, offset, type, value, size)
//   buffer_exists (buffer) -> a bool; buffer_get_type, buffer_get_alignment (buffer) -> -1 when
//       invalid; these three never raise (arguments other than numbers, bools and numeric strings
//       count as invalid)
//   buffer_copy (source, source offset, size, destination, destination offset) -> 0: "Illegal Source
//       Buffer Index %d", "Illegal Destination Buffer Index %d", "Source and Destination buffers
//       can't be the same"
//   buffer_save (buffer, name) -> 0; buffer_save_ext (buffer, name, offset, size): the used bytes, raw
//   buffer_load (name) -> a new grow buffer holding the file, or -1 with "ERROR!!! :: Failed to open
//       file: %s for buffer_load()\n" on the debug console (no error)
//   buffer_load_ext (buffer, name, offset); buffer_load_partial (buffer, name, source offset, source
//       length, destination offset): failures are silent
//   buffer_md5, buffer_sha1 (buffer, offset, size) -> hex text; buffer_crc32 -> a real;
//   buffer_base64_encode (buffer, offset, size) -> text; buffer_base64_decode (text) -> a new grow
//       buffer or -1; buffer_base64_decode_ext (buffer, text, offset)
//   buffer_compress (buffer, offset, size), buffer_decompress (buffer) -> a new buffer of the source's
//       kind and alignment, or -1 (also for a stream that inflates past kDecompressMaxBytes,
//       engine/storage/storage_limits.h); an invalid index raises "Error in buffer_compress(): Illegal
//       Buffer Index" (both)
//   buffer_get_surface, buffer_set_surface, buffer_create_from_vertex_buffer,
//   buffer_create_from_vertex_buffer_ext, buffer_copy_from_vertex_buffer: surface pixels and vertex
//       data (buffer_graphics_builtins.h)
//   buffer_save_async, buffer_load_async, buffer_async_group_begin, buffer_async_group_end,
//   buffer_async_group_option: the asynchronous save and load groups (buffer_async.h)
//
// Main thread only.
#pragma once

// Creates the "Buffer_Alloc" lock and registers the 40 buffer built-ins, in this order: buffer_create 3,
// buffer_delete 1, buffer_write 3, buffer_read 2, buffer_poke 4, buffer_peek 3, buffer_seek 3,
// buffer_save 2, buffer_save_ext 4, buffer_load 1, buffer_load_ext 3, buffer_load_partial 5,
// buffer_save_async 4, buffer_load_async 4, buffer_async_group_begin 1, buffer_async_group_end 0,
// buffer_async_group_option 2, buffer_copy 5, buffer_exists 1, buffer_get_type 1,
// buffer_get_alignment 1, buffer_fill 5, buffer_get_size 1, buffer_tell 1, buffer_resize 2,
// buffer_md5 3, buffer_sha1 3, buffer_crc32 3, buffer_base64_encode 3, buffer_base64_decode 1,
// buffer_base64_decode_ext 3, buffer_sizeof 1, buffer_get_address 1, buffer_get_surface 3,
// buffer_set_surface 3, buffer_create_from_vertex_buffer 3, buffer_create_from_vertex_buffer_ext 5,
// buffer_copy_from_vertex_buffer 5, buffer_compress 3, buffer_decompress 1.
// Belongs to the "Buffers.." step of the start-up registration of built-ins, before the vertex
// built-ins.
void Buffer_RegisterBuiltins();
