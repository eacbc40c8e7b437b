/*
 * Serialises the loaded game's tables into one debugger answer. The section writers append to the
 * same DebugAnswer, so the order of their calls and writes is the wire format. Counts known
 * beforehand are written directly; the others are reserved as zero and patched by a LateCount when
 * its scope ends. Code is named by a reference pair taken from a link address, which lets a reader
 * match references to the names in the code section by id.
 */
#include "engine/debug/debug_game_data.h"

#include <algorithm>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/debug/debug_views.h"
#include "engine/net/debugger_link.h"
#include "engine/world/events.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/timelines.h"

namespace {

constexpr uint32_t kTagVersion = 0x5645525Fu; // VER_
constexpr uint32_t kTagCode = 0x434F4445u;    // CODE
constexpr uint32_t kTagObjects = 0x4F424A5Fu; // OBJ_
constexpr uint32_t kTagScripts = 0x53435254u; // SCRT
constexpr uint32_t kTagNames = 0x46554E43u;   // FUNC
constexpr uint32_t kTagCreation = 0x43434F44u; // CCOD
constexpr uint32_t kTagTimelines = 0x544D4C4Eu; // TMLN
constexpr uint32_t kFormatVersion = 13;
constexpr int32_t kEventTypes = 15;
constexpr uint32_t kObjectFlagsSent = kObjectFlagSolid | kObjectFlagVisible | kObjectFlagPersistent;

// A count written as 0 first and patched once its entries are written.
class LateCount {
public:
    // Remembers where the placeholder stands, so the entries that follow may have any length.
    explicit LateCount(DebugAnswer& out) : m_out(out), m_at(out.Size()) { out.U32(0); }
    // Patching in the destructor means that a continue or a normal scope end both leave the right
    // count. Nested counts patch their own positions, the inner one first.
    ~LateCount() { m_out.PatchU32(m_at, m_count); }
    LateCount(const LateCount&) = delete;
    LateCount& operator=(const LateCount&) = delete;
    void Add() { ++m_count; }

private:
    DebugAnswer& m_out;
    size_t m_at;
    uint32_t m_count = 0;
};

// Keeps the high word: address 0x0000000500000010 gives id 5.
uint32_t CodeId(uint64_t address) { return static_cast<uint32_t>(address >> 32); }

// The code's id and the address of its first instruction.
void WriteCodeReference(DebugAnswer& out, const CCode* code) {
    // The missing form takes 4 + 8 = 12 bytes like a real reference, so a reader stays in step.
    if (!code) {
        out.U32(kDebugMissing);
        out.U64(0);
        return;
    }
    const uint64_t start = DebugLink_CodeAddress(code, code->startOffset);
    out.U32(CodeId(start));
    out.U64(start);
}

const char* CodeName(const CCode* code) { return code ? code->name : nullptr; }

// The code of a script by id (100000 + index) or index; null when none.
const CCode* ScriptCode(int32_t id) {
    constexpr int32_t kFirstScriptId = 100000;
    // Both numberings lead to the same script: 100003 and 3 each look up index 3.
    const CScript* script = Script_Data(id >= kFirstScriptId ? id - kFirstScriptId : id);
    return script ? script->GetCode() : nullptr;
}

void WriteCode(DebugAnswer& out) {
    out.U32(kTagCode);
    // Kept beside the LateCount, whose total cannot be read back, for the console line below.
    uint32_t count = 0;
    {
        LateCount late(out);
        for (CCode* code = Code_GetListHead(); code; code = code->next) {
            out.U32(CodeId(DebugLink_CodeAddress(code, 0)));
            out.String(code->name);
            late.Add();
            ++count;
        }
    }
    DebugConsole->Output("%d code buffers added (%d)\n", static_cast<int32_t>(count), static_cast<int32_t>(out.Size()));
}

void WriteObjects(DebugAnswer& out) {
    out.U32(kTagObjects);
    LateCount objects(out);
    for (const CObjectResource* object : Object_IndexTable()) {
        // Empty slots are left out of the count, which is why the object's number is sent with it.
        if (!object) continue;
        out.U32(static_cast<uint32_t>(object->index));
        out.U32(object->flags & kObjectFlagsSent);
        out.U32(static_cast<uint32_t>(object->spriteIndex));
        out.U32(static_cast<uint32_t>(object->maskIndex));
        out.U32(static_cast<uint32_t>(object->depth));
        out.U32(static_cast<uint32_t>(object->parentIndex));
        out.String(object->name.c_str());
        // The map is ordered by type, then subtype; an inherited handler is sent with its own object.
        auto it = object->events.begin();
        // One iterator serves all the types, since the map's order matches the loop's. A key holds
        // the type in its high word and the subtype in its low word: 0x0000000300000001 is type 3,
        // subtype 1. A type without handlers still gets its count of 0, so the reader can tell
        // types apart by position.
        for (int32_t type = 0; type < kEventTypes; ++type) {
            LateCount events(out);
            for (; it != object->events.end() && (it->first >> 32) <= type; ++it) {
                const CEvent* event = it->second;
                // An event whose owner is another object is passed over uncounted; the loop header
                // still advances the iterator.
                if ((it->first >> 32) < type || !event || event->owner != object->index) continue;
                out.U32(static_cast<uint32_t>(it->first));
                WriteCodeReference(out, event->code);
                out.String(CodeName(event->code));
                events.Add();
            }
        }
        objects.Add();
    }
}

void WriteScripts(DebugAnswer& out) {
    out.U32(kTagScripts);
    LateCount scripts(out);
    const int32_t count = Script_GetCount();
    for (int32_t k = 0; k < count; ++k) {
        const CScript* script = Script_Data(k);
        const CCode* code = script ? script->GetCode() : nullptr;
        // The two forms differ in size: reference and end address take 12 + 8 = 20 bytes, the
        // missing form 4. A reader has to test the first word before it goes on. The name follows
        // in both cases, so an entry's position remains the script's index.
        if (code && code->vmBuffer) {
            WriteCodeReference(out, code);
            out.U64(DebugLink_CodeAddress(code, code->vmBuffer->length));
        } else {
            out.U32(kDebugMissing);
        }
        out.String(Script_GetName(k));
        scripts.Add();
    }
}

void WriteNames(DebugAnswer& out) {
    out.U32(kTagNames);
    // A negative count is raised to 0, because the cast below would turn -1 into 4294967295
    // announced entries.
    const int32_t builtins = std::max(0, Code_Function_GetCount());
    out.U32(static_cast<uint32_t>(builtins));
    for (int32_t k = 0; k < builtins; ++k) {
        const char* name = nullptr;
        Code_Function_GetEx(k, &name, nullptr, nullptr);
        out.String(name);
    }
    {
        LateCount variables(out);
        for (const auto& [id, name] : Code_Variable_UserNames()) {
            out.S32(id);
            out.String(name);
            variables.Add();
        }
    }
    const int32_t texts = std::max(0, VM_StringCount());
    out.U32(static_cast<uint32_t>(texts));
    for (int32_t k = 0; k < texts; ++k) out.StringCapped(VM_String(k));
}

void WriteCreationCode(DebugAnswer& out) {
    out.U32(kTagCreation);
    const int32_t rooms = std::max(0, Room_Count());
    out.U32(static_cast<uint32_t>(rooms));
    for (int32_t k = 0; k < rooms; ++k) {
        const CRoom* room = Room_Data(k);
        out.String(room ? room->name.c_str() : nullptr);
        // Absent code is a single word here, without the 64-bit zero that WriteCodeReference adds
        // for null.
        if (room && room->creationCode) WriteCodeReference(out, room->creationCode);
        else out.U32(kDebugMissing);
        // Built before the test for a missing room, so that such a room still gets an instance
        // count of 0.
        LateCount instances(out);
        if (!room) continue;
        for (const RoomInstanceRecord& record : room->instances) {
            if (!record.creationCode) continue;
            WriteCodeReference(out, record.creationCode);
            out.String(CodeName(record.creationCode));
            out.U32(static_cast<uint32_t>(record.id));
            instances.Add();
        }
    }
}

void WriteTimelines(DebugAnswer& out) {
    out.U32(kTagTimelines);
    const int32_t timelines = std::max(0, TimeLine_Number());
    out.U32(static_cast<uint32_t>(timelines));
    for (int32_t k = 0; k < timelines; ++k) {
        out.String(TimeLine_Name(k));
        const std::vector<TimelineMoment>* moments = TimeLine_Moments(k);
        // A slot without moments keeps its place in the list, with its name and a count of 0.
        if (!moments) {
            out.U32(0);
            continue;
        }
        out.U32(static_cast<uint32_t>(moments->size()));
        for (const TimelineMoment& moment : *moments) {
            out.U32(static_cast<uint32_t>(moment.time));
            // The event takes precedence; the script is looked up when there is no event. An event
            // without code gives the missing reference and does not fall back to the script.
            WriteCodeReference(out, moment.event ? moment.event->code : ScriptCode(moment.script));
        }
    }
}

} // namespace

void Debug_WriteGameData(DebugRequest& /*in*/, DebugAnswer& out) {
    out.U32(kTagVersion);
    out.U32(kFormatVersion);
    out.U32(0);
    WriteCode(out);
    WriteObjects(out);
    WriteScripts(out);
    WriteNames(out);
    WriteCreationCode(out);
    WriteTimelines(out);
}
