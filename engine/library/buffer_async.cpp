/*
 * Queues buffer saves and loads as entries and turns them into requests that touch the disk later.
 * A save or load call checks its arguments, appends an entry to the list of its direction and,
 * with no group open, starts a request at once; otherwise the group's end starts it. StartRequest
 * moves the entries into a SaveLoadRequest, whose Work handles the files and whose Complete builds
 * the event's map. A queued load holds one reference on its buffer, and each path that drops the
 * entry has to give it back.
 */
#include "engine/library/buffer_async.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/save_area.h"

namespace {

// Buffers are kept by index, not by pointer, so a load looks its buffer up again when the work is
// done.
struct Entry {
    int32_t buffer = -1;       // loads: the buffer to fill
    std::string name;          // the file name given
    std::vector<uint8_t> data; // saves: the bytes copied at the call
    int32_t size = 0;          // saves: bytes copied; loads: file bytes to take (-1: all)
    int32_t offset = 0;        // saves: where they were copied from; loads: where they go
};

// Oldest first; the work goes newest first.
std::vector<Entry> g_PendingSaves;
// At most one of the two lists holds entries: each call refuses to queue while the other direction
// has any, and StartRequest empties both.
std::vector<Entry> g_PendingLoads;
// Set from group begin to group end. An unset value, not an empty name, means that no group is
// open.
std::optional<std::string> g_Group;

// Stored options (nothing in this system reads them).
struct GroupOptions {
    // Apart from accountIndex, which goes back to -1 at each successful group end, the options
    // keep their values from one group to the next until BufferAsync_Reset.
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0;
    int32_t slotSize = 0;
    int32_t outOfSpaceMessage = 0;
    int32_t accountIndex = -1;
} g_Options;

// Recognises a drive prefix such as "C:/x" and a leading slash such as "/tmp". Names of one or two
// characters count as relative, which also keeps the reads of name[1] and name[2] in range.
bool IsAbsolute(const std::string& name) {
    if (name.size() <= 2) return false;
    return (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) || name[0] == '\\' || name[0] == '/';
}

// Lowers the reference count of a load's buffer, with the debug lines of a bad index.
void ReleaseLoadBuffer(int32_t index) {
    if (index < 0 || index >= Buffer_TableCapacity()) {
        DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    buffer->ReleaseRef();
}

// One request for a whole group, in a single direction. Complete goes to the base class as the
// completion callback and Work is installed as the step; both are static and cast the base pointer
// back, so they may only ever be given a SaveLoadRequest.
class SaveLoadRequest : public AsyncRequest {
public:
    SaveLoadRequest(std::vector<Entry> entries, std::string group, bool save)
        : AsyncRequest(nullptr, 0, Complete, nullptr, nullptr, false),
          m_entries(std::move(entries)),
          m_group(std::move(group)),
          m_save(save) {
        step = Work;
    }

private:
    static void Work(AsyncRequest* base) {
        auto* request = static_cast<SaveLoadRequest*>(base);
        // A further step after the work is done must not write or load the files again.
        if (request->state.load() == kRequestFinished) return;
        // With a, b and c queued, c is done first and a last, so where two loads fill the same
        // bytes the one queued first has the final say.
        for (auto entry = request->m_entries.rbegin(); entry != request->m_entries.rend(); ++entry) {
            // One failure sets the status to 0 for the whole request but does not stop the loop;
            // the remaining files are still tried.
            if (request->m_save ? !request->Save(*entry) : !request->Load(*entry)) request->m_status = 0;
        }
        request->state = kRequestFinished;
    }

    bool Save(const Entry& entry) const {
        std::string folder;
        // Only whether the folder comes back empty matters here. If it does not, group "default"
        // and name "a.sav" give the relative path "default/a.sav"; otherwise the name is used
        // alone, as it is for absolute names.
        LoadSave_SavePath(folder, m_group.c_str());
        const std::string path = IsAbsolute(entry.name) || folder.empty() ? entry.name : m_group + "/" + entry.name;
        return LoadSave_WriteSaveFile(path.c_str(), entry.data.data(), entry.data.size());
    }

    // The save area is asked first, so a saved file hides a program-folder file of the same path.
    // The caller frees the returned block.
    static uint8_t* Read(const std::string& path, int32_t* size) {
        return LoadSave_SaveFileExists(path.c_str()) ? LoadSave_ReadSaveFile(path.c_str(), size)
                                                      : LoadSave_ReadBundleFile(path.c_str(), size);
    }

    bool Load(const Entry& entry) const {
        const std::string path =
            IsAbsolute(entry.name) || m_group.empty() ? entry.name : m_group + "/" + entry.name;
        int32_t length = 0;
        uint8_t* bytes = Read(path, &length);
        // The second try drops the group: for group "slots" and file "a.bin" the order is
        // "slots/a.bin" in the save area or program folder, then "a.bin" in the same two places.
        if (!bytes) bytes = Read(entry.name, &length);
        if (!bytes) return false;
        // If the buffer is gone by now, the bytes are thrown away and the load still counts as
        // done.
        if (IBuffer* buffer = Buffer_Get(entry.buffer))
            Buffer_CopyRegion(buffer, bytes, length, 0, entry.size, entry.offset, true, false, false);
        MemoryManager_Free(bytes);
        return true;
    }

    static int32_t Complete(AsyncRequest* base, void*, int32_t* mapOut) {
        auto* request = static_cast<SaveLoadRequest*>(base);
        // Entries whose file failed are released too, since the reference was taken when they were
        // queued, not when they were read.
        if (!request->m_save)
            for (const Entry& entry : request->m_entries) ReleaseLoadBuffer(entry.buffer);
        const DsMapPair pairs[] = {
            {"id", static_cast<double>(request->id), nullptr},
            {"status", static_cast<double>(request->m_status), nullptr},
            {"error", static_cast<double>(request->m_error), nullptr},
        };
        *mapOut = DsMap_CreateFromPairs(3, pairs);
        return kAsyncSaveLoad;
    }

    std::vector<Entry> m_entries;
    std::string m_group;
    bool m_save;
    int32_t m_status = 1;
    int32_t m_error = 0;
};

// Gives back the references of loads that will never run, silently skipping buffers that no longer
// exist. Clearing the list keeps a second call from lowering the counts twice.
void DropLoads(std::vector<Entry>& loads) {
    for (const Entry& entry : loads)
        if (IBuffer* buffer = Buffer_Get(entry.buffer)) buffer->ReleaseRef();
    loads.clear();
}

// Starts a request with the pending entries of one direction; the request id, or -1 when a load group
// mixes program-folder and save-area files (raised as an error).
int32_t StartRequest(bool save, const std::string& group) {
    // The entries leave the global lists before anything can be refused, so a rejected group
    // leaves nothing behind for the next one. The explicit clear is needed because a moved-from
    // vector has no guaranteed content.
    std::vector<Entry> entries = std::move(save ? g_PendingSaves : g_PendingLoads);
    g_PendingSaves.clear();
    g_PendingLoads.clear();
    if (!save && entries.size() > 1) {
        int32_t bundled = 0;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            DebugConsole->Output("LOAD: checking file %s\n", entry->name.c_str());
            // The name is checked as given, without the group. Of three files, 0 or 3 found in the
            // bundle pass, while 1 or 2 are refused; a file that exists nowhere counts as not
            // bundled.
            if (LoadSave_BundleFileExists(entry->name.c_str())) ++bundled;
        }
        const int32_t files = static_cast<int32_t>(entries.size());
        DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundled);
        if (bundled != 0 && bundled != files) {
            // No request will be made, so Complete will never lower these counts.
            DropLoads(entries);
            Error_Runtime("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* request = new SaveLoadRequest(std::move(entries), group, save);
    return request->id;
}

void SetResult(RValue& result, double value) {
    // Whatever the result held is released before it is overwritten. Afterwards it is a real,
    // which is why the callers may assign result.real directly.
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(value);
}

// The buffer of argument 0; null after raising "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) Error_Runtime("Illegal Buffer Index %d", index);
    return buffer;
}

} // namespace

void F_BufferSaveAsync(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetResult(result, -1);
    if (!g_PendingLoads.empty()) {
        Error_Runtime("mixing async save and loads in the same group");
        return;
    }
    IBuffer* buffer = BufferArg(args);
    if (!buffer) return;
    Entry entry;
    entry.name = Arg_GetString(args, 1);
    entry.offset = Arg_GetInt32(args, 2);
    entry.size = Arg_GetInt32(args, 3);
    // The sum is taken in 64 bits, because an offset of 2147483647 plus a size of 1 would overflow
    // int32_t and slip past the check. A size of 0 at the very end of the buffer is accepted.
    if (entry.offset < 0 || entry.size < 0 || static_cast<int64_t>(entry.offset) + entry.size > buffer->size) {
        DebugConsole->Output("buffer_save_async: %d bytes from offset %d lie outside the buffer (size %d)\n",
                             entry.size, entry.offset, buffer->size);
        return;
    }
    // With size 0 the data stays empty, yet the entry is still queued and the file written.
    if (entry.size > 0) entry.data.assign(buffer->data + entry.offset, buffer->data + entry.offset + entry.size);
    g_PendingSaves.push_back(std::move(entry));
    if (!g_Group) result.real = StartRequest(true, "default");
}

void F_BufferLoadAsync(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetResult(result, -1);
    if (!g_PendingSaves.empty()) {
        Error_Runtime("mixing async save and loads in the same group");
        return;
    }
    IBuffer* buffer = BufferArg(args);
    if (!buffer) return;
    Entry entry;
    entry.buffer = Arg_GetInt32(args, 0);
    entry.name = Arg_GetString(args, 1);
    entry.offset = Arg_GetInt32(args, 2);
    entry.size = Arg_GetInt32(args, 3);
    // One reference per entry: two loads into the same buffer raise the count by two, and Complete
    // lowers it by two. It is taken only once the entry is certain to be queued.
    buffer->AddRef();
    g_PendingLoads.push_back(std::move(entry));
    if (!g_Group) result.real = StartRequest(false, "default");
}

void F_BufferAsyncGroupBegin(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (g_Group) {
        Error_Runtime("only one buffer group at a time");
        return;
    }
    const char* name = Arg_GetString(args, 0);
    // The name becomes a single folder in "<group>/<name>", so a slash would change the depth of
    // the path.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        Error_Runtime("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_Group = name;
}

void F_BufferAsyncGroupEnd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    SetResult(result, -1);
    if (!g_Group) {
        Error_Runtime("no matching buffer_group_begin");
        return;
    }
    // Copied because g_Group is reset before the name is handed to StartRequest.
    const std::string group = *g_Group;
    // This return comes before the reset, so an empty group stays open and can still be filled and
    // ended.
    if (g_PendingLoads.empty() && g_PendingSaves.empty()) {
        Error_Runtime("no content in group to save");
        return;
    }
    // The group closes whether or not the request is refused.
    g_Options.accountIndex = -1;
    g_Group.reset();
    // One list is known to be non-empty and the other empty, so having no loads means that this is
    // a group of saves.
    result.real = StartRequest(g_PendingLoads.empty(), group);
}

void F_BufferAsyncGroupOption(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetResult(result, 0);
    const char* option = Arg_GetString(args, 0);
    if (!option) return;
    const std::string name = option;
    if (name == "subtitle") {
        g_Options.subtitle = Arg_GetString(args, 1);
        result.real = 1;
    } else if (name == "slottitle") {
        g_Options.slotTitle = Arg_GetString(args, 1);
        result.real = 1;
    } else if (name == "showdialog") {
        g_Options.showDialog = Arg_GetBool(args, 1);
        result.real = 1;
    } else if (name == "temprloc") {
        // Only a folder inside the save area is taken: a game cannot widen where it may write.
        SaveArea_AddWriteFolder(Arg_GetString(args, 1));
    } else if (name == "savepadindex") {
        g_Options.padIndex = Arg_GetInt32(args, 1);
    } else if (name == "saveslotsize") {
        g_Options.slotSize = Arg_GetInt32(args, 1);
    } else if (name == "vita_outofspace_msg") {
        g_Options.outOfSpaceMessage = Arg_GetInt32(args, 1);
    } else if (name == "accountindex") {
        g_Options.accountIndex = Arg_GetInt32(args, 1);
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

// Only entries not yet started are dropped. Saves own copies of their bytes and can simply be
// cleared, while loads must go through DropLoads; requests already created are not touched.
void BufferAsync_Reset() {
    g_Group.reset();
    g_PendingSaves.clear();
    DropLoads(g_PendingLoads);
    g_Options = GroupOptions();
}
