/*
 * Runs the debug commands that scripts send as text, and switches the frame-rate overlay. A text
 * goes to the attached debugger first, then is matched against a table of known commands, whose
 * actions flip engine-wide flags or print counts to the debug console. An unknown text runs no
 * action but is still sent, so scripts can pass their own messages this way.
 */
#include "engine/library/debug_event.h"

#include <cstring>

#include "engine/audio/audio_emitters.h"
#include "engine/core/code/game_header.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/core/argument_readers.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/library/ds_tables.h"
#include "engine/net/debugger_link.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"
#include "engine/world/room.h"
#include "engine/world/timelines.h"

// The BreakOnError command sets this, and no command in the table clears it again.
bool g_DebugBreakOnError = false;

namespace {

constexpr uint32_t kOverlayFrameRate = 1u << 1;

int32_t RoomsLoaded() {
    int32_t n = 0;
    // Room_Count is only the upper bound of the ids; ids without a room add nothing.
    for (int32_t i = 0; i < Room_Count(); ++i) n += Room_Exists(i);
    return n;
}

void PrintResourceCounts() {
    tagIConsole* out = DebugConsole;
    out->Output("Resource Counts\n");
    out->Output("DS Lists: %d\n", DsList_LiveCount());
    out->Output("DS Maps: %d\n", DsMap_LiveCount());
    out->Output("DS Queues: %d\n", DsQueue_LiveCount());
    out->Output("DS Grids: %d\n", DsGrid_LiveCount());
    out->Output("DS Priority: %d\n", DsPriority_LiveCount());
    out->Output("DS Stacks: %d\n", DsStack_LiveCount());
    out->Output("MP Grids: %d\n", MPGrid_CountLive());
    // The line is left out when no room is current, because the count is of the room's active
    // instances.
    if (Room_GetCurrent()) out->Output("Instances: %d\n", InstanceList_Count(InstanceListKind::RoomActive));
    out->Output("Sprites: %d\n", Sprite_CountUsed());
    out->Output("Surfaces: %d\n", Surface_Count());
    out->Output("Paths: %d\n", Path_CountLive());
    out->Output("Buffers: %d\n", Buffer_CountLive());
    out->Output("Fonts: %d\n", Font_CountLoaded());
    out->Output("Rooms: %d\n", RoomsLoaded());
    out->Output("Timelines: %d\n", TimeLine_CountUsed());
    out->Output("Audio Emitters: %d\n", Audio_CountEmitters());
    out->Output("Particle Systems: %d\n", ParticleSystem_Count());
    out->Output("Particle Types: %d\n", ParticleType_Count());
    out->Output("Particle Emitters: %d\n", ParticleEmitter_LiveCount());
}

// A command matches on its first `compared` characters, so text after them is ignored.
struct DebugCommand {
    const char* text;
    size_t compared;
    void (*act)();
};

// Tried from the top, and the first match wins. The lengths must keep the On and Off pairs apart:
// MultithreadGCOn and MultithreadGCOff first differ at character 15, so 15 is just enough.
// DumpMemory needs only its first 6 characters, "DumpMe".
const DebugCommand kCommands[] = {
    {"DumpMemory", 6, [] { MemoryManager_DumpTotals(); }},
    {"VMTraceOn", 9, [] {}},
    {"VMTraceOff", 10, [] {}},
    {"VMBadRefsIgnore", 15, [] { g_VMBadRefsIgnore = true; }},
    {"VMBadRefsCrash", 14, [] { g_VMBadRefsIgnore = false; }},
    {"MultithreadGCOn", 15, [] { GCMultithreaded = true; }},
    {"MultithreadGCOff", 15, [] { GCMultithreaded = false; }},
    {"OutputDebugOn", 13, [] { g_Settings.debugOutputString = true; }},
    {"OutputDebugOff", 14, [] { g_Settings.debugOutputString = false; }},
    {"BreakOnError", 12, [] { g_DebugBreakOnError = true; }},
    {"ResourceCounts", 14, PrintResourceCounts},
};

void F_DebugEvent(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // A null text becomes an empty one, since strncmp needs a real string.
    DebugEvent_Run(text ? text : "");
}

void F_ShowDebugOverlay(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (Arg_GetBool(args, 0)) {
        // Only this bit changes; the other overlay flags keep their state.
        g_Settings.overlayFlags |= kOverlayFrameRate;
    } else {
        g_Settings.overlayFlags &= ~kOverlayFrameRate;
    }
}

} // namespace

void DebugEvent_Run(const char* text) {
    Debugger_SendEvent(text);
    for (const DebugCommand& c : kCommands) {
        // The comparison is case-sensitive and starts at the first character, so a leading space
        // prevents a match.
        if (std::strncmp(text, c.text, c.compared) == 0) {
            c.act();
            break;
        }
    }
    // The text goes in as an argument of "%s", so percent signs in it are not read as format
    // codes.
    if (GameHeader_IsVersionTwoMode() && GameHeader_GetDebugByte() == 0) Debugger_LogMessage(1, "%s", text);
}

void Misc_RegisterDebugEventFunction() { Code_Function_Add("debug_event", F_DebugEvent, 1); }
void Misc_RegisterDebugOverlayFunction() { Code_Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1); }
