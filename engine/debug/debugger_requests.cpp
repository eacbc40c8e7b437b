/*
 * Answers the debugger's requests for status, data structures, buffers, single-cell edits and
 * pixels, and ties request numbers to handlers. A handler reads its fields in a fixed order and
 * appends its answer in a fixed order, so moving a read or a write changes the protocol. Requests
 * that name several things run through Debug_WriteEntries, where a lambda handles one entry and
 * returns false once the fields run out. Status and SetEntry do more than report: the first also
 * applies settings, the second changes a structure.
 */
#include "engine/debug/debugger_requests.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/thread.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/core/rvalue.h"
#include "engine/debug/debug_game_data.h"
#include "engine/debug/debug_views.h"
#include "engine/debug/debugger_object_requests.h"
#include "engine/debug/debugger_state_requests.h"
#include "engine/debug/debugger_watch_requests.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/ds_debug_set.h"
#include "engine/net/debugger_link.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/frame_loop.h"

namespace {

// Games in version two mode get a longer answer, so the reader must know the mode to find the
// later fields.
void Status(DebugRequest& in, DebugAnswer& out) {
    const uint32_t echo = in.U32();
    const int32_t flags = in.S32();
    out.U32(Debugger_IsPaused() ? 1 : 0);
    out.U32(echo);
    // Samples and average are both taken in either mode, though only one of them is sent.
    const std::vector<float> samples = Debugger_TakeFrameSamples();
    const int32_t average = Debugger_TakeFrameAverage();
    const bool versionTwo = GameHeader_IsVersionTwoMode();
    if (versionTwo) {
        // The sample count tells the reader where the frame count starts: three samples take 4 +
        // 12 bytes, and the s32 comes next.
        out.U32(static_cast<uint32_t>(samples.size()));
        for (float f : samples) out.F32(f);
        out.S32(Debugger_FrameCountLastSecond());
    } else {
        out.S32(average);
    }
    Debug_WriteMemoryFigures(out);
    if (versionTwo) {
        const std::vector<DebugLogEntry> log = Debugger_TakeLog();
        out.U16(static_cast<uint16_t>(log.size()));
        for (const DebugLogEntry& entry : log) {
            out.U16(static_cast<uint16_t>(entry.level));
            out.String(entry.text.c_str());
        }
    }
    Debug_WriteCapture(out);
    // Both settings are applied on each status request, so the sender has to repeat its bits to
    // keep them. The second bit is inverted: flags 0 means profiler off and limiter on, flags 3
    // means profiler on and limiter off.
    Profiler_SetEnabled((flags & 1) != 0);
    Run_SetFrameLimiter((flags & 2) == 0);
    std::vector<uint8_t> profile;
    Profiler_WriteToBuffer(profile);
    // The report is appended without a length word from here, so it has to stay the last part of
    // the answer.
    out.Raw(profile.data(), profile.size());
}


void DataStructures(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const uint32_t kind = in.U32();
        const uint32_t index = in.U32();
        const int32_t start = in.S32();
        if (in.Short()) return false;
        // Shared by both forms, so a missing structure and one that did not fit still echo which
        // page was asked for.
        const auto head = [&] {
            out.U32(kind);
            out.U32(index);
            // Echoes a negative start as 0, the position the page really begins at. The page
            // writer below gets the unchanged start, because there a negative one asks for the
            // whole structure.
            out.U32(static_cast<uint32_t>(std::max(0, start)));
        };
        out.Entry(
            [&] {
                head();
                Debug_WriteDsPage(out, static_cast<int32_t>(kind), static_cast<int32_t>(index), start);
            },
            [&] {
                head();
                out.U32(kDebugMissing);
            });
        return true;
    });
}

void Buffers(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const int32_t index = in.S32();
        const uint32_t page = in.U32();
        if (in.Short()) return false;
        // Serves twice: directly for a buffer that does not exist, and as the short form when the
        // page does not fit.
        const auto missing = [&] {
            out.U32(static_cast<uint32_t>(index));
            out.U32(kDebugMissing);
        };
        const IBuffer* buffer = Buffer_Get(index);
        if (!buffer || !buffer->data) {
            missing();
            // True means the entry was answered, so the loop goes on to the next one; false would
            // end the list.
            return true;
        }
        out.Entry(
            [&] {
                const int64_t size = buffer->size;
                // Widened before multiplying, since a large page number times 1024 does not fit in
                // 32 bits.
                int64_t offset = static_cast<int64_t>(page) * kDebugBufferPage;
                // A page past the end falls back to the last one: for 2500 bytes, page 5 would
                // start at 5120, so the offset becomes 2499 / 1024 * 1024 = 2048 and 452 bytes
                // follow. An empty buffer gives offset 0 and no bytes.
                if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferPage * kDebugBufferPage : 0;
                const int64_t bytes =
                    std::max<int64_t>(0, std::min<int64_t>(kDebugBufferPage, size - offset));
                out.U32(static_cast<uint32_t>(index));
                out.U32(static_cast<uint32_t>(size));
                out.U32(static_cast<uint32_t>(buffer->type));
                out.U32(static_cast<uint32_t>(buffer->alignment));
                out.U32(static_cast<uint32_t>(buffer->position));
                // This is the offset actually used, which lets the reader notice that it got
                // another page than it asked for.
                out.U32(static_cast<uint32_t>(offset));
                out.U32(static_cast<uint32_t>(bytes));
                out.Raw(buffer->data + offset, static_cast<size_t>(bytes));
            },
            missing);
        return true;
    });
}

// Sets one cell of a data structure and answers 1 or 0. The value's kind decides how the remaining
// bytes are read: a string for VALUE_STRING, an f64 for anything else.
void SetEntry(DebugRequest& in, DebugAnswer& out) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t position = in.S32();
    const int32_t second = in.S32();
    const uint32_t valueKind = in.U32();
    RValue value{};
    // Starts out undefined so the value holds nothing when a setter writes over it.
    value.kind = VALUE_UNDEFINED;
    if (valueKind == VALUE_STRING) RValue_SetString(&value, in.String().c_str());
    else RValue_SetReal(&value, in.F64());
    // Short is tested after the value has been read, and before the call, so a truncated request
    // never stores a half-read value.
    const bool set = !in.Short() && Ds_DebugSet(static_cast<int32_t>(kind), index, position, second, &value);
    // Released whether or not the cell was set; a string made above would leak otherwise.
    RValue_FreeToUndefined(&value);
    out.U32(set ? 1 : 0);
}

// The pixels of a texture page, or false. The GL context is the main thread's: on the link's service
// thread (while a dialog blocks the main thread) no pixels can be read. A texture whose pixels would
// take the answer past its cap is not read back.
bool WriteTexture(DebugAnswer& out, int32_t textureId, int32_t surfaceId) {
    if (!Thread_IsMainThread()) return false;
    const TexturePage* page = Texture_GetPage(textureId);
    if (!page || !page->texture || page->width <= 0 || page->height <= 0) return false;
    // Four bytes per pixel, multiplied in 64 bits so that large sides cannot wrap: 256 by 128
    // needs 131072 bytes.
    const uint64_t size = static_cast<uint64_t>(page->width) * static_cast<uint64_t>(page->height) * 4u;
    // The 20 is the five 4-byte words written ahead of the pixels; adding a field means raising
    // it. Nothing has been written up to here, so on false the caller can still put its own answer
    // in place.
    if (size > UINT32_MAX || !out.Room(20 + size)) return false;
    // Drawing still waiting in the batch has to be submitted first, or the pixels read back would
    // lack it.
    VertexBatch_Flush();
    uint32_t* pixels = Texture_ReadPixelsForward(page->texture, 0, 0, page->width, page->height);
    if (!pixels) return false;
    const auto bytes = static_cast<uint32_t>(size);
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(static_cast<uint32_t>(page->width));
    out.U32(static_cast<uint32_t>(page->height));
    out.U32(bytes);
    out.Raw(pixels, bytes);
    // The pixel block belongs to this function once the read succeeds, and goes back to the memory
    // manager it came from.
    MemoryManager_Free(pixels);
    return true;
}

void Surfaces(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const int32_t id = in.S32();
        const uint32_t isTexture = in.U32();
        if (in.Short()) return false;
        // An id names either a texture or a surface. A texture is used as it is, with surface id
        // -1; a surface is looked up for its texture, and an unknown one leaves the texture at -1.
        int32_t textureId = id;
        int32_t surfaceId = -1;
        if (!isTexture) {
            const SurfaceRecord* surface = Surface_Get(id);
            textureId = surface ? surface->texture : -1;
            surfaceId = id;
        }
        out.Entry(
            [&] {
                // The single -1 takes the place of the whole entry. A successful entry begins with
                // a texture id of 0 or more, so the first word tells the two apart.
                if (textureId < 0 || !WriteTexture(out, textureId, surfaceId)) out.S32(-1);
            },
            [&] { out.S32(-1); });
        return true;
    });
}

} // namespace

// The heap bytes of the memory manager's blocks leave out the debug server's buffers (its datagram
// buffer, the answers and the output capture live on the C++ heap, not in those blocks), so nothing of
// theirs is taken off. Then the bytes of the memory manager's pools.
void Debug_WriteMemoryFigures(DebugAnswer& out) {
    const MemoryTotals totals = MemoryManager_GetTotals();
    // Held at 0 because a negative total would turn into a huge number in the cast to u32.
    out.U32(static_cast<uint32_t>(std::max<int64_t>(0, totals.heapBytesInUse)));
    out.U64(MemoryManager_PoolBytesInUse() + MemoryManager_CellBytes());
}

void Debug_WriteCapture(DebugAnswer& out) {
    const std::string capture = Debugger_TakeCapture();
    // The length counts the closing byte too: the text abc is announced as 4, and empty output as
    // 1.
    out.U32(static_cast<uint32_t>(capture.size() + 1));
    out.Raw(capture.data(), capture.size());
    out.Raw("", 1);
}

// The numbers are part of the protocol. Each one must stay with the handler whose field order the
// debugger expects for it.
void DebuggerRequests_Install() {
    Debugger_SetReadHandler(1, Status);
    Debugger_SetReadHandler(2, Debug_WriteGameData);
    Debugger_SetReadHandler(7, DebugRequest_Instances);
    Debugger_SetReadHandler(8, DebugRequest_Objects);
    Debugger_SetReadHandler(10, DebugRequest_Watches);
    Debugger_SetReadHandler(11, DebugRequest_PausedState);
    Debugger_SetReadHandler(12, DebugRequest_ObjectSlots);
    Debugger_SetReadHandler(13, DataStructures);
    Debugger_SetReadHandler(16, Buffers);
    Debugger_SetReadHandler(17, SetEntry);
    Debugger_SetReadHandler(18, Surfaces);
}
