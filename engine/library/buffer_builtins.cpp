/*
 * Connects script calls to byte buffers, which scripts name by index and the handlers find through
 * Buffer_Get. A typical handler puts its fallback answer into the result, reads its arguments,
 * looks up the buffer and passes the work to an IBuffer method, so an early return leaves the
 * fallback in place; handlers that set none leave the earlier result alone. Loads and decodes
 * build a buffer outside the table and adopt it only on success. Buffer_RegisterBuiltins ties each
 * handler to its script name and argument count.
 */
#include "engine/library/buffer_builtins.h"

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/buffer_async.h"
#include "engine/library/buffer_graphics_builtins.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// The handlers ignore argc and read fixed positions, so the count registered for each must cover
// the highest index it uses: F_BufferFill reads up to args[4] and is registered with 5.
#define BUFFER_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args)

// The buffer of argument i; null after raising "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args, int i) {
    const int32_t index = Arg_GetInt32(args, i);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) Error_Runtime("Illegal Buffer Index %d", index);
    return buffer;
}

// The buffer an argument names, for the built-ins that never raise: numbers, bools and numeric strings
// are read as indexes; anything else (or a string that is no number) names no buffer.
IBuffer* QuietBufferArg(RValue* args, int i) {
    // Kinds outside the list are turned away without calling Arg_GetInt32, which could raise an
    // error for them.
    switch (args[i].Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return Buffer_Get(Arg_GetInt32(args, i));
    case VALUE_STRING: {
        // The flag is set aside and cleared so that, after the conversion, it tells about this
        // string alone. Putting it back keeps an error that was already pending from being lost.
        const bool pending = g_ErrorPending;
        int32_t index;
        {
            // Keeps a failed conversion from being reported; the failure still shows in
            // g_ErrorPending, which is read once this scope has closed. So "12" looks up buffer
            // 12, while "abc" gives null.
            ErrorSuppressionScope quiet;
            g_ErrorPending = false;
            index = Arg_GetInt32(args, i);
        }
        const bool failed = g_ErrorPending;
        g_ErrorPending = pending;
        return failed ? nullptr : Buffer_Get(index);
    }
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Typed access and position

BUFFER_BUILTIN(F_BufferCreate) {
    // Stays as the answer on each of the failure paths below.
    RValue_SetReal(&result, -1.0);
    const int32_t size = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    // Both limits are checked before the table is touched, so a refused call uses up no index.
    if (size < 0 || size > kBufferMaxSize) {
        Error_Runtime("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Error_Runtime("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    const int32_t index = Buffer_Create(size, type, alignment);
    IBuffer* buffer = Buffer_Get(index);
    // An unknown type ends here; the table has already raised its own error, so nothing is added.
    if (!buffer) return;
    // The index exists even when its memory could not be allocated, and the differing size is the
    // only sign. Freeing it keeps scripts from reaching a buffer smaller than they asked for.
    if (buffer->size != size) { // the block could not be had
        Buffer_Free(index);
        Error_Runtime("buffer_create: Illegal size %d", size);
        return;
    }
    RValue_SetReal(&result, index);
}

BUFFER_BUILTIN(F_BufferDelete) {
    const int32_t index = Arg_GetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;
    // A pending buffer_load_async holds such a reference, so the buffer cannot vanish before its
    // bytes arrive.
    if (buffer->referenceCount > 0) {
        Error_Runtime("Cannot delete buffer, it's in use by %d others", buffer->referenceCount);
        return;
    }
    Buffer_Free(index);
}

BUFFER_BUILTIN(F_BufferWrite) {
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t type = Arg_GetInt32(args, 1);
    // The value is passed on as an RValue, leaving its conversion to Write, which knows the type.
    RValue_SetReal(&result, buffer->Write(type, &args[2]));
}

BUFFER_BUILTIN(F_BufferRead) {
    RValue_SetReal(&result, 0.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t type = Arg_GetInt32(args, 1);
    // Reading out of range is recognised by both signs together, the code -1 and a real -3 in the
    // result. A stored value of -3 alone is therefore not mistaken for a failure. Other failures
    // keep what Read left in the result.
    if (buffer->Read(type, &result) == -1 && result.Kind() == VALUE_REAL && result.real == -3.0) {
        RValue_SetReal(&result, 0.0);
        Error_Runtime("Attempting to read from outside the buffer, returning 0");
    }
}

BUFFER_BUILTIN(F_BufferPoke) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    buffer->Poke(offset, type, &args[3]);
}

BUFFER_BUILTIN(F_BufferPeek) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    // Cleared first because Peek may write nothing, and the script should then see undefined
    // rather than a stale value. With an illegal index the result is not touched at all.
    RValue_FreeToUndefined(&result);
    buffer->Peek(offset, type, &result);
}

BUFFER_BUILTIN(F_BufferSeek) {
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t origin = Arg_GetInt32(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    RValue_SetReal(&result, buffer->Seek(origin, offset));
}

BUFFER_BUILTIN(F_BufferTell) {
    RValue_SetReal(&result, -1.0);
    // The position is reported as it stands, without moving it.
    if (IBuffer* buffer = BufferArg(args, 0)) RValue_SetReal(&result, buffer->position);
}

BUFFER_BUILTIN(F_BufferExists) { RValue_SetBool(&result, QuietBufferArg(args, 0) != nullptr); }

BUFFER_BUILTIN(F_BufferGetType) {
    IBuffer* buffer = QuietBufferArg(args, 0);
    // Since -1 stands for no buffer, scripts can test the type without calling buffer_exists
    // first.
    RValue_SetReal(&result, buffer ? buffer->type : -1);
}

BUFFER_BUILTIN(F_BufferGetAlignment) {
    IBuffer* buffer = QuietBufferArg(args, 0);
    RValue_SetReal(&result, buffer ? buffer->alignment : -1);
}

BUFFER_BUILTIN(F_BufferGetSize) {
    RValue_SetReal(&result, -1.0);
    if (IBuffer* buffer = BufferArg(args, 0)) RValue_SetReal(&result, buffer->size);
}

BUFFER_BUILTIN(F_BufferGetAddress) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // The fields below are set by hand, so whatever the result held has to be released first. The
    // pointer raises no reference count and is valid only as long as the buffer keeps this block.
    result.Free();
    result.ptr = buffer->data;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

BUFFER_BUILTIN(F_BufferSizeof) { RValue_SetReal(&result, Buffer_TypeSize(Arg_GetInt32(args, 0))); }

BUFFER_BUILTIN(F_BufferResize) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Resize(Arg_GetInt32(args, 1));
}

BUFFER_BUILTIN(F_BufferFill) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    // The script gives the value before the size, while Fill takes the size before the type and
    // value, hence the jump from argument 2 to 4.
    const int32_t size = Arg_GetInt32(args, 4);
    buffer->Fill(offset, size, type, &args[3], -1, true);
}

BUFFER_BUILTIN(F_BufferCopy) {
    RValue_SetReal(&result, 0.0);
    const int32_t sourceIndex = Arg_GetInt32(args, 0);
    const int32_t sourceOffset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    const int32_t destinationIndex = Arg_GetInt32(args, 3);
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    IBuffer* source = Buffer_Get(sourceIndex);
    if (!source) {
        Error_Runtime("Illegal Source Buffer Index %d", sourceIndex);
        return;
    }
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (!destination) {
        Error_Runtime("Illegal Destination Buffer Index %d", destinationIndex);
        return;
    }
    // Compared only after both lookups, so using the same illegal index twice reports the source
    // index and not this error.
    if (sourceIndex == destinationIndex) {
        Error_Runtime("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(sourceOffset, size, destination, destinationOffset);
}

// ---------------------------------------------------------------------------------------------------
// Files

BUFFER_BUILTIN(F_BufferSave) {
    RValue_SetReal(&result, 0.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Offset 0 and size -1 ask for all the used bytes.
    buffer->Save(Arg_GetString(args, 1), 0, -1);
}

BUFFER_BUILTIN(F_BufferSaveExt) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = Arg_GetString(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    buffer->Save(name, offset, size);
}

BUFFER_BUILTIN(F_BufferLoad) {
    RValue_SetReal(&result, -1.0);
    const char* name = Arg_GetString(args, 0);
    // The new buffer has no index yet, so a failed load is undone with delete and not with
    // Buffer_Free.
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    // From here on the table owns the buffer, and it must be freed through its index.
    RValue_SetReal(&result, Buffer_Adopt(buffer));
}

BUFFER_BUILTIN(F_BufferLoadExt) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = Arg_GetString(args, 1);
    // Source offset 0 and length -1 take the whole file; the script's offset says where in the
    // buffer it goes.
    buffer->Load(name, 0, -1, Arg_GetInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferLoadPartial) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = Arg_GetString(args, 1);
    // The first offset and the length refer to the file, the last offset to the buffer.
    const int32_t sourceOffset = Arg_GetInt32(args, 2);
    const int32_t sourceLength = Arg_GetInt32(args, 3);
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    buffer->Load(name, sourceOffset, sourceLength, destinationOffset);
}


// ---------------------------------------------------------------------------------------------------
// Digests and encodings

namespace {

// The digest and encoding built-ins: (buffer, offset, size) into a text result.
void OverRegion(RValue& result, RValue* args, void (IBuffer::*operation)(RValue*, int32_t, int32_t)) {
    // Sharing this body through a member pointer gives the four built-ins the same argument order
    // and the same error. The result is written by the operation alone, so an illegal index leaves
    // it unchanged.
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    (buffer->*operation)(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

} // namespace

BUFFER_BUILTIN(F_BufferMd5) { OverRegion(result, args, &IBuffer::MD5); }
BUFFER_BUILTIN(F_BufferSha1) { OverRegion(result, args, &IBuffer::SHA1); }
BUFFER_BUILTIN(F_BufferCrc32) { OverRegion(result, args, &IBuffer::CRC32); }
BUFFER_BUILTIN(F_BufferBase64Encode) { OverRegion(result, args, &IBuffer::Base64Encode); }

BUFFER_BUILTIN(F_BufferBase64Decode) {
    RValue_SetReal(&result, -1.0);
    const char* text = Arg_GetString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    // Follows the pattern of F_BufferLoad: delete on failure, adopt on success. Text that cannot
    // be decoded gives -1 without an error.
    if (!buffer->Base64Decode(text, 0, -1)) {
        delete buffer;
        return;
    }
    RValue_SetReal(&result, Buffer_Adopt(buffer));
}

BUFFER_BUILTIN(F_BufferBase64DecodeExt) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* text = Arg_GetString(args, 1);
    buffer->Base64Decode(text, Arg_GetInt32(args, 2), -1);
}

// The new buffer of a compression result, or -1.
void AdoptPacked(RValue& result, uint8_t* packed, int32_t length, const IBuffer* source) {
    // Relies on the caller having set the result to -1 already. A block of length 0 is still owned
    // here and has to be freed, even though no buffer comes of it.
    if (!packed || length == 0) {
        MemoryManager_Free(packed);
        return;
    }
    // The new buffer takes its kind and alignment from the source, not from the packed bytes.
    RValue_SetReal(&result, Buffer_CreateFromMemory(packed, length, true, source->type, source->alignment));
}

BUFFER_BUILTIN(F_BufferCompress) {
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    if (!buffer) {
        Error_Runtime("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    // Starting at 0 means that a failure which never sets the length is still treated as no result
    // by AdoptPacked.
    int32_t length = 0;
    uint8_t* packed = buffer->Compress(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &length);
    AdoptPacked(result, packed, length, buffer);
}

BUFFER_BUILTIN(F_BufferDecompress) {
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    if (!buffer) {
        Error_Runtime("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    // Unlike Compress, this takes no region: the buffer as a whole is the packed stream.
    uint8_t* unpacked = buffer->Decompress(&length);
    AdoptPacked(result, unpacked, length, buffer);
}

#undef BUFFER_BUILTIN

} // namespace

void Buffer_RegisterBuiltins() {
    // The lock has to exist before a script can reach a built-in that creates or frees a buffer.
    Buffer_InitAllocLock();
    // The last argument is the number of script arguments. When a handler starts reading a further
    // args position, its count here has to grow with it.
    Code_Function_Add("buffer_create", F_BufferCreate, 3);
    Code_Function_Add("buffer_delete", F_BufferDelete, 1);
    Code_Function_Add("buffer_write", F_BufferWrite, 3);
    Code_Function_Add("buffer_read", F_BufferRead, 2);
    Code_Function_Add("buffer_poke", F_BufferPoke, 4);
    Code_Function_Add("buffer_peek", F_BufferPeek, 3);
    Code_Function_Add("buffer_seek", F_BufferSeek, 3);
    Code_Function_Add("buffer_save", F_BufferSave, 2);
    Code_Function_Add("buffer_save_ext", F_BufferSaveExt, 4);
    Code_Function_Add("buffer_load", F_BufferLoad, 1);
    Code_Function_Add("buffer_load_ext", F_BufferLoadExt, 3);
    Code_Function_Add("buffer_load_partial", F_BufferLoadPartial, 5);
    // These five handlers live in buffer_async.cpp and share its pending lists and open group.
    Code_Function_Add("buffer_save_async", F_BufferSaveAsync, 4);
    Code_Function_Add("buffer_load_async", F_BufferLoadAsync, 4);
    Code_Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
    Code_Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
    Code_Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
    Code_Function_Add("buffer_copy", F_BufferCopy, 5);
    Code_Function_Add("buffer_exists", F_BufferExists, 1);
    Code_Function_Add("buffer_get_type", F_BufferGetType, 1);
    Code_Function_Add("buffer_get_alignment", F_BufferGetAlignment, 1);
    Code_Function_Add("buffer_fill", F_BufferFill, 5);
    Code_Function_Add("buffer_get_size", F_BufferGetSize, 1);
    Code_Function_Add("buffer_tell", F_BufferTell, 1);
    Code_Function_Add("buffer_resize", F_BufferResize, 2);
    Code_Function_Add("buffer_md5", F_BufferMd5, 3);
    Code_Function_Add("buffer_sha1", F_BufferSha1, 3);
    Code_Function_Add("buffer_crc32", F_BufferCrc32, 3);
    Code_Function_Add("buffer_base64_encode", F_BufferBase64Encode, 3);
    Code_Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
    Code_Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
    Code_Function_Add("buffer_sizeof", F_BufferSizeof, 1);
    Code_Function_Add("buffer_get_address", F_BufferGetAddress, 1);
    Code_Function_Add("buffer_get_surface", F_BufferGetSurface, 3);
    Code_Function_Add("buffer_set_surface", F_BufferSetSurface, 3);
    Code_Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
    Code_Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
    Code_Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
    Code_Function_Add("buffer_compress", F_BufferCompress, 3);
    Code_Function_Add("buffer_decompress", F_BufferDecompress, 1);
}
