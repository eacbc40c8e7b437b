// The debugger link's request reader: random request packets run against a link with a few bytecode
// scripts, data structures of every kind, a buffer, and a struct and an array in globals whose ids
// (1 and 2) are handed out at the start. Watch code runs with a budget of branches, so that a watch
// that loops ends. The first byte of an input picks the command,
// the rest is the packet's data (the header is written around it, so the reader's fields are what
// is fuzzed); an input that starts with 0xFF goes in as the whole packet, header included. Inputs of
// odd length run as for a game in version-2 mode (breakpoints with conditions, the status's samples
// and message log). Inputs whose length has bit 1 set run with an answer cap of 2 KiB, so that the
// entries past it take their failure forms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_object_ids.h"
#include "engine/debug/debugger_requests.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/net/debugger_link.h"
#include "engine/storage/buffer_table.h"
#include "tests/support/bytecode_assembler.h"

namespace {

size_t g_answerBytes = 0;
int32_t g_turns = 0;

// About a million branches per input.
void Budget(VMState* st) {
    if (++g_turns > 256) VM_Error(st, "fuzz budget");
}

void CountAnswer(void*, const uint8_t*, size_t count) { g_answerBytes += count; }

template <typename T>
void Make(DsIndexTable<T>& table, T* structure, int32_t values) {
    const int32_t index = table.NewIndex();
    table.Store(index, structure);
    for (int32_t k = 0; k < values; ++k) {
        const RValue v = RValue_MakeReal(k);
        if constexpr (requires { structure->Add(&v); }) structure->Add(&v);
        else if constexpr (requires { structure->Push(&v); }) structure->Push(&v);
        else if constexpr (requires { structure->Enqueue(&v); }) structure->Enqueue(&v);
    }
}

void Setup() {
    Script_Init();
    bc::Assembler callee;
    callee.Line(1).PushI(7).Ret(vm::kTypeInt32);
    const int32_t id = bc::AddScript("callee", callee);
    bc::Assembler main;
    main.Line(1).Call(id, 0).PopZ(vm::kTypeValue).Line(2).PushI(3).Ret(vm::kTypeInt32);
    bc::AddScript("main", main);
    Make(g_DsListTable, new CDS_List(), 120);
    Make(g_DsStackTable, new CDS_Stack(), 60);
    Make(g_DsQueueTable, new CDS_Queue(), 3);
    Make(g_DsGridTable, new CDS_Grid(4, 4), 0);
    Make(g_DsGridTable, new CDS_Grid(30, 30), 0);
    Make(g_DsPriorityTable, new CDS_Priority(), 0);
    {
        DsMutexLock lock;
        Make(g_DsMapTable, new CDS_Map(), 0);
    }
    Variable_CreateGlobalObject(8);
    PLObjectBase* plain = PLObjectBase_Create(2, VALUE_UNSET, OBJECT_TYPE_PLAIN, true);
    RValue v = RValue_MakeObject(plain);
    Variable_SetGlobal(100001, kNoIndex, &v);
    plain->AddReal("hp", 5, 0);
    const double items[] = {1, 2, 3};
    RValue array = RValue_MakeUndefined();
    Array_SetRealsResult(array, items, 3);
    Variable_SetGlobal(100002, kNoIndex, &array);
    DebugLink_ObjectId(plain);
    DebugLink_ObjectId(array.arr);
    RValue_FreeToUndefined(&array);
    VM_SetTurnHook(Budget);
    const int32_t buffer = Buffer_Create(3000, 1, 1);
    Buffer_WriteRaw(buffer, reinterpret_cast<const uint8_t*>("debugger"), 8);
    DebuggerRequests_Install();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size == 0) return 0;
    std::vector<uint8_t> packet;
    if (data[0] == 0xFF) {
        packet.assign(data + 1, data + size);
    } else {
        const uint32_t words[4] = {kDebugTag, 44, static_cast<uint32_t>(16 + size - 1), static_cast<uint32_t>(data[0])};
        packet.assign(reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 16);
        packet.insert(packet.end(), data + 1, data + size);
    }
    g_turns = 0;
    GameHeader_Facts().versionTwo = (size & 1) != 0;
    Debugger_SetAnswerCap((size & 2) != 0 ? 2048 : 0);
    ProcessDebugPacket(packet.data(), packet.size(), CountAnswer, nullptr);
    // Leave the link as the next input expects it: running, no breakpoints, no step.
    Debugger_SetPaused(false);
    Breakpoints_RemoveAll();
    Debugger_TakeLog();
    return 0;
}
