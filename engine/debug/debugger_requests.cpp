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
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/ds_debug_set.h"
#include "engine/net/debugger_link.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// Requests name at most this many entries; a larger count is taken as this many (the request's
// fields run out long before).
constexpr uint32_t kMaxEntries = 1u << 16;

// A counted list of entries: a u32 count, patched with the number of entries written. `entry` reads
// one entry's fields and writes its answer; it returns false, writing nothing, when the fields run out.
template <typename Entry>
void Entries(DebugRequest& in, DebugAnswer& out, Entry entry) {
    const uint32_t count = std::min(in.U32(), kMaxEntries);
    const size_t at = out.Size();
    out.U32(0);
    uint32_t written = 0;
    while (written < count && entry()) ++written;
    out.PatchU32(at, written);
}

void WriteMemory(DebugAnswer& out) {
    const MemoryTotals totals = MemoryManager_GetTotals();
    out.U32(static_cast<uint32_t>(std::max<int64_t>(0, totals.heapBytesInUse)));
    out.U64(0);
}

void WriteCapture(DebugAnswer& out) {
    const std::string capture = Debugger_TakeCapture();
    out.U32(static_cast<uint32_t>(capture.size() + 1));
    out.Raw(capture.data(), capture.size());
    out.Raw("", 1);
}

void Status(DebugRequest& in, DebugAnswer& out) {
    const uint32_t echo = in.U32();
    const int32_t flags = in.S32();
    out.U32(Debugger_IsPaused() ? 1 : 0);
    out.U32(echo);
    const std::vector<float> samples = Debugger_TakeFrameSamples();
    const bool versionTwo = GameHeader_IsVersionTwoMode();
    if (versionTwo) {
        out.U32(static_cast<uint32_t>(samples.size()));
        for (float f : samples) out.F32(f);
        out.S32(Debugger_FrameCountLastSecond());
    } else {
        double sum = 0;
        for (float f : samples) sum += f;
        out.S32(samples.empty() ? 0 : static_cast<int32_t>(sum / static_cast<double>(samples.size())));
    }
    WriteMemory(out);
    if (versionTwo) {
        const std::vector<DebugLogEntry> log = Debugger_TakeLog();
        out.U16(static_cast<uint16_t>(log.size()));
        for (const DebugLogEntry& entry : log) {
            out.U16(static_cast<uint16_t>(entry.level));
            out.String(entry.text.c_str());
        }
    }
    WriteCapture(out);
    Profiler_SetEnabled((flags & 1) != 0);
    std::vector<uint8_t> profile;
    Profiler_WriteToBuffer(profile);
    out.Raw(profile.data(), profile.size());
}

void Instances(DebugRequest& in, DebugAnswer& out) {
    Entries(in, out, [&] {
        const int32_t id = in.S32();
        if (in.Short()) return false;
        out.U32(static_cast<uint32_t>(id));
        PLObjectBase* instance = CInstance_Find(id);
        out.U32(instance ? 1 : 0);
        if (instance) DebugLink_WriteInstance(out, instance);
        return true;
    });
}

void PausedState(DebugRequest& in, DebugAnswer& out) {
    const int32_t flags = in.S32();
    const bool paused = Debugger_IsPaused();
    out.U32(paused ? 1 : 0);
    if (paused) {
        WriteMemory(out);
        if (const VMState* st = VM_CurrentState()) {
            const int32_t offset = VM_CurrentOffset(st);
            out.U64(DebugLink_CodeAddress(st->code, offset));
            out.U32(static_cast<uint32_t>(offset));
        } else {
            out.U64(~0ull);
        }
    }
    Debug_WriteDsCounts(out);
    Debug_WriteInstanceList(out, (flags & 1) != 0);
    if (paused) {
        WriteCapture(out);
        out.String(Debugger_TakeErrorText().c_str());
    }
}

void DataStructures(DebugRequest& in, DebugAnswer& out) {
    Entries(in, out, [&] {
        const uint32_t kind = in.U32();
        const uint32_t index = in.U32();
        const int32_t start = in.S32();
        if (in.Short()) return false;
        out.U32(kind);
        out.U32(index);
        out.U32(static_cast<uint32_t>(std::max(0, start)));
        Debug_WriteDsPage(out, static_cast<int32_t>(kind), static_cast<int32_t>(index), start);
        return true;
    });
}

void Buffers(DebugRequest& in, DebugAnswer& out) {
    Entries(in, out, [&] {
        const int32_t index = in.S32();
        const uint32_t page = in.U32();
        if (in.Short()) return false;
        out.U32(static_cast<uint32_t>(index));
        const IBuffer* buffer = Buffer_Get(index);
        if (!buffer || !buffer->data) {
            out.U32(kDebugMissing);
            return true;
        }
        const int64_t size = buffer->size;
        int64_t offset = static_cast<int64_t>(page) * kDebugBufferPage;
        if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferPage * kDebugBufferPage : 0;
        const int64_t bytes = std::max<int64_t>(0, std::min<int64_t>(kDebugBufferPage, size - offset));
        out.U32(static_cast<uint32_t>(size));
        out.U32(static_cast<uint32_t>(buffer->type));
        out.U32(static_cast<uint32_t>(buffer->alignment));
        out.U32(static_cast<uint32_t>(buffer->position));
        out.U32(static_cast<uint32_t>(offset));
        out.U32(static_cast<uint32_t>(bytes));
        out.Raw(buffer->data + offset, static_cast<size_t>(bytes));
        return true;
    });
}

void SetEntry(DebugRequest& in, DebugAnswer& out) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t position = in.S32();
    const int32_t second = in.S32();
    const uint32_t valueKind = in.U32();
    RValue value{};
    value.kind = VALUE_UNDEFINED;
    if (valueKind == VALUE_STRING) RValue_SetString(&value, in.String().c_str());
    else RValue_SetReal(&value, in.F64());
    const bool set = !in.Short() && Ds_DebugSet(static_cast<int32_t>(kind), index, position, second, &value);
    RValue_FreeToUndefined(&value);
    out.U32(set ? 1 : 0);
}

// The pixels of a texture page, or false. The GL context is the main thread's: on the link's service
// thread (while a dialog blocks the main thread) no pixels can be read.
bool WriteTexture(DebugAnswer& out, int32_t textureId, int32_t surfaceId) {
    if (!Thread_IsMainThread()) return false;
    const TexturePage* page = Texture_GetPage(textureId);
    if (!page || !page->texture || page->width <= 0 || page->height <= 0) return false;
    VertexBatch_Flush();
    uint32_t* pixels = Texture_ReadPixelsForward(page->texture, 0, 0, page->width, page->height);
    if (!pixels) return false;
    const uint32_t bytes = static_cast<uint32_t>(page->width) * static_cast<uint32_t>(page->height) * 4u;
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(static_cast<uint32_t>(page->width));
    out.U32(static_cast<uint32_t>(page->height));
    out.U32(bytes);
    out.Raw(pixels, bytes);
    MemoryManager_Free(pixels);
    return true;
}

void Surfaces(DebugRequest& in, DebugAnswer& out) {
    Entries(in, out, [&] {
        const int32_t id = in.S32();
        const uint32_t isTexture = in.U32();
        if (in.Short()) return false;
        int32_t textureId = id;
        int32_t surfaceId = -1;
        if (!isTexture) {
            const SurfaceRecord* surface = Surface_Get(id);
            textureId = surface ? surface->texture : -1;
            surfaceId = id;
        }
        if (textureId < 0 || !WriteTexture(out, textureId, surfaceId)) out.S32(-1);
        return true;
    });
}

} // namespace

void DebuggerRequests_Install() {
    Debugger_SetReadHandler(1, Status);
    Debugger_SetReadHandler(2, Debug_WriteGameData);
    Debugger_SetReadHandler(7, Instances);
    Debugger_SetReadHandler(11, PausedState);
    Debugger_SetReadHandler(13, DataStructures);
    Debugger_SetReadHandler(16, Buffers);
    Debugger_SetReadHandler(17, SetEntry);
    Debugger_SetReadHandler(18, Surfaces);
}
