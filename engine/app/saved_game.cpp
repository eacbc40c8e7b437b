// Saved games: the writer, the loader and the load queue (format in saved_game.h).
//
// A room record: string caption; s32 width, height, speed, persistent; u32 colour; s32 show colour;
// string creation code text; 8 backgrounds {s32 visible, foreground, background; f32 x, y; s32 htiled,
// vtiled; f32 hspeed, vspeed, xscale, yscale; s32 blend; f32 alpha}; s32 enable views; 8 views {s32
// enabled, view x, y, width, height (truncated), port x, y, width, height; f32 angle; s32 border h,
// border v, hspeed, vspeed, object, surface id, camera id}; s32 tile count and the tiles {f32 x, y; s32
// background, source left, top, width, height; f32 depth; s32 id; f32 xscale, yscale; s32 blend; f32
// alpha; s32 visible}; s32 layer count and the layer blocks (Layer_WriteState); s32 active instance
// count and their records (Instance_Serialise) in list order; the same for the deactivated instances.
#include "engine/app/saved_game.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_variables.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/ref_string.h"
#include "engine/core/script_array.h"
#include "engine/core/runtime_error.h"
#include "engine/input/virtual_keys.h"
#include "engine/net/debugger_link.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/save_area.h"
#include "engine/storage/saved_values.h"
#include "engine/world/camera.h"
#include "engine/world/physics_room.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "engine/world/room_layers.h"
#include "engine/world/room_names.h"

namespace {

// The growable buffer game_save writes into.
constexpr int32_t kSaveBufferSize = 131072;

// The queued load: a buffer index (-1 none) and whether the load frees it (a file's buffer).
struct LoadQueue {
    // -1 marks the queue as empty, so assigning a default LoadQueue clears it.
    int32_t buffer = -1;
    bool ownsBuffer = false;
};
// Holds a single load; a second request is refused by AlreadyQueued and does not replace the
// first.
LoadQueue g_queue;

void WriteF64(IBuffer* buffer, double n) { Buffer_WriteNumber(buffer, eBuffer_F64, n); }
// Takes four bytes, like the other s32 values; ReadBool accepts any non-zero number as true.
void WriteBool(IBuffer* buffer, bool on) { Buffer_WriteS32(buffer, on ? 1 : 0); }
void WriteText(IBuffer* buffer, const char* text) { buffer->WriteString(text ? text : ""); }

// The returned pointer belongs to the caption record, so use it before the caption is changed.
const char* CaptionText(GameCaption which) {
    const RefString* caption = Game_GetCaption(which);
    return caption && caption->text ? caption->text : "";
}

// The texts a reader takes (the memory manager's copies, freed here).
std::string ReadText(IBuffer* buffer) {
    char* text = buffer->ReadString();
    std::string out = text ? text : "";
    MemoryManager_Free(text);
    return out;
}
double ReadF64(IBuffer* buffer) { return Buffer_ReadNumber(buffer, eBuffer_F64); }
bool ReadBool(IBuffer* buffer) { return Buffer_ReadS32(buffer) != 0; }

void SetCaption(GameCaption which, const std::string& text) {
    RefString* record = RefString::Create(text.c_str());
    Game_SetCaption(which, record);
    // Gives up the reference that Create returned; after the hand-over this helper keeps no claim
    // on the record.
    RefString_Release(record);
}

// ---- Game state --------------------------------------------------------------------------------------

void WriteGameState(IBuffer* b) {
    // The values carry no tags or names, so their order and types here must match ReadGameState
    // exactly. A field added on one side alone shifts everything after it.
    const GameStatus& s = Game_Status();
    Buffer_WriteS32(b, kSavedGameVersion);
    Buffer_WriteS32(b, static_cast<int32_t>(GameHeader_GetGameId()));
    Buffer_WriteS32(b, Room_GetCurrentIndex());
    Buffer_WriteS32(b, Run_GetRoomChangeCode());
    Buffer_WriteS32(b, s.transitionKind);
    Buffer_WriteS32(b, s.score);
    WriteBool(b, s.showScore);
    WriteBool(b, s.scoreDisplaySet);
    WriteText(b, CaptionText(GameCaption::Score));
    Buffer_WriteS32(b, s.lives);
    WriteBool(b, s.showLives);
    WriteText(b, CaptionText(GameCaption::Lives));
    WriteF64(b, s.health);
    WriteBool(b, s.showHealth);
    WriteText(b, CaptionText(GameCaption::Health));
    Buffer_WriteS32(b, s.cursorSprite);
    Buffer_WriteS32(b, Run_GetRoomStepCount());
    WriteBool(b, Run_IsDrawEnabled());
}

// Returns the saved room index.
int32_t ReadGameState(IBuffer* b) {
    // Writes straight into the live status with no way back, so it may run only on a buffer that
    // has passed Game_CheckSave.
    GameStatus& s = Game_Status();
    // This read and the next one only move the position past values that are not needed here.
    Buffer_ReadS32(b); // version, checked
    Buffer_ReadS32(b); // game id
    // Handed back instead of applied, because the room states it refers to are not read until
    // ReadRooms.
    const int32_t room = Buffer_ReadS32(b);
    Run_SetRoomChangeCode(Buffer_ReadS32(b));
    s.transitionKind = Buffer_ReadS32(b);
    s.score = Buffer_ReadS32(b);
    s.showScore = ReadBool(b);
    s.scoreDisplaySet = ReadBool(b);
    SetCaption(GameCaption::Score, ReadText(b));
    s.lives = Buffer_ReadS32(b);
    s.showLives = ReadBool(b);
    SetCaption(GameCaption::Lives, ReadText(b));
    s.health = ReadF64(b);
    s.showHealth = ReadBool(b);
    SetCaption(GameCaption::Health, ReadText(b));
    s.cursorSprite = Buffer_ReadS32(b);
    Run_SetRoomStepCount(Buffer_ReadS32(b));
    Run_SetDrawEnabled(ReadBool(b));
    return room;
}

// ---- Globals -----------------------------------------------------------------------------------------

void WriteGlobals(IBuffer* b) {
    PLObjectBase* global = Variable_GetGlobalObject();
    const int32_t count = Code_Variable_GetGlobalNameCount();
    Buffer_WriteS32(b, count);
    RValue unset;
    // Stands in for a global without a value, so that the record at position k still belongs to
    // slot k. With three globals of which only the second is set, the output is unset, value,
    // unset.
    RValue_SetUnset(&unset);
    for (int32_t k = 0; k < count; ++k) {
        const RValue* value = global ? global->PeekSlot(kFirstUserVariableId + k) : nullptr;
        RValue_WriteToBuffer(value ? value : &unset, b);
    }
    const int32_t marks = Variable_GetFlagCount();
    Buffer_WriteS32(b, marks);
    // The marks use the same numbering as the globals: mark k belongs to variable id
    // kFirstUserVariableId + k.
    for (int32_t k = 0; k < marks; ++k) Buffer_WriteS32(b, Variable_GetFlag(kFirstUserVariableId + k));
}

void ReadGlobals(IBuffer* b) {
    PLObjectBase* global = Variable_GetGlobalObject();
    const int32_t count = Buffer_ReadS32(b); // the game's count, checked
    for (int32_t k = 0; k < count; ++k) {
        // Receives the value when there is no global object, so its bytes are still consumed and
        // the next record is read from the right place.
        RValue dropped = RValue_MakeUndefined();
        RValue* cell = global ? global->FindOrAddSlot(kFirstUserVariableId + k) : &dropped;
        // The old value has to be let go before the slot is overwritten, or whatever it refers to
        // would be lost without a release.
        cell->Free();
        RValue_ReadFromBuffer(cell, b);
        // The array was placed directly in the slot, so the collector has to be told that the
        // global object now refers to it.
        if (global && cell->Kind() == VALUE_ARRAY) GC_WriteBarrier(global, cell->arr);
        dropped.Free();
    }
    const int32_t marks = Buffer_ReadS32(b);
    // Sized before the loop so that each mark has a place to go.
    Variable_ResizeFlags(marks);
    for (int32_t k = 0; k < marks; ++k)
        Variable_SetFlag(kFirstUserVariableId + k, static_cast<uint8_t>(Buffer_ReadS32(b)));
}

// ---- Rooms -------------------------------------------------------------------------------------------

void WriteInstances(IBuffer* b, const std::vector<PLObjectBase*>& instances) {
    Buffer_WriteS32(b, static_cast<int32_t>(instances.size()));
    for (PLObjectBase* i : instances) Instance_Serialise(static_cast<CInstance*>(i), b);
}

// Copies the world's list into a vector, so that WriteInstances can serve both the current room
// and kept rooms.
std::vector<PLObjectBase*> ListItems(InstanceListKind list) {
    std::vector<PLObjectBase*> items;
    for (int32_t k = 0; k < InstanceList_Count(list); ++k) items.push_back(InstanceList_At(list, k));
    return items;
}

void WriteRoom(IBuffer* b, const CRoom& room) {
    WriteText(b, room.caption.c_str());
    for (int32_t n : {room.width, room.height, room.speed}) Buffer_WriteS32(b, n);
    WriteBool(b, room.persistent);
    // The colour travels as its raw 32 bits; ReadRoom casts it back to the signed field.
    Buffer_WriteU32(b, static_cast<uint32_t>(room.colour));
    WriteBool(b, room.showColour);
    WriteText(b, room.creationCode ? room.creationCode->text : "");
    for (const RoomBackground& g : room.backgrounds) {
        WriteBool(b, g.visible);
        WriteBool(b, g.foreground);
        Buffer_WriteS32(b, g.background);
        Buffer_WriteF32(b, g.x);
        Buffer_WriteF32(b, g.y);
        WriteBool(b, g.htiled);
        WriteBool(b, g.vtiled);
        // Both speeds come before both scales, and ReadRoom lists its pointers in the same order.
        for (float f : {g.hspeed, g.vspeed, g.xscale, g.yscale}) Buffer_WriteF32(b, f);
        Buffer_WriteS32(b, g.blend);
        Buffer_WriteF32(b, g.alpha);
    }
    WriteBool(b, room.enableViews);
    for (const RoomView& v : room.views) {
        WriteBool(b, v.enabled);
        // The view rectangle loses its fraction in a save: a viewX of 12.75 is written as 12 and
        // comes back as 12.0.
        for (float f : {v.viewX, v.viewY, v.viewWidth, v.viewHeight}) Buffer_WriteS32(b, Real_TruncateToInt32(f));
        for (int32_t n : {v.portX, v.portY, v.portWidth, v.portHeight}) Buffer_WriteS32(b, n);
        Buffer_WriteF32(b, v.angle);
        for (int32_t n : {v.borderH, v.borderV, v.hspeed, v.vspeed, v.object, v.surfaceId, v.cameraId})
            Buffer_WriteS32(b, n);
    }
    Buffer_WriteS32(b, static_cast<int32_t>(room.tiles.size()));
    for (const RoomTile& t : room.tiles) {
        Buffer_WriteF32(b, t.x);
        Buffer_WriteF32(b, t.y);
        for (int32_t n : {t.background, t.sourceLeft, t.sourceTop, t.width, t.height}) Buffer_WriteS32(b, n);
        Buffer_WriteF32(b, t.depth);
        Buffer_WriteS32(b, t.id);
        Buffer_WriteF32(b, t.xscale);
        Buffer_WriteF32(b, t.yscale);
        Buffer_WriteS32(b, t.blend);
        Buffer_WriteF32(b, t.alpha);
        WriteBool(b, t.visible);
    }
    // layerCount must equal the number of layers linked from firstLayer, because the reader calls
    // Layer_ReadState exactly that many times.
    Buffer_WriteS32(b, room.layerCount);
    for (const CLayer* layer = room.firstLayer; layer; layer = layer->next) Layer_WriteState(layer, b);
    // The current room's instances are in the world's lists; a kept room holds its own.
    std::vector<PLObjectBase*> active, deactivated;
    if (&room == Room_GetCurrent()) {
        active = ListItems(InstanceListKind::RoomActive);
        deactivated = ListItems(InstanceListKind::RoomDeactivated);
    } else {
        // A kept room has one list for both kinds, so the deactivated flag sorts the instances
        // into the two groups the format wants.
        for (CInstance* i : room.kept) ((i->flags & kInstanceFlagDeactivated) ? deactivated : active).push_back(i);
    }
    // Each group is written with its own count, even when it is empty, and the active one comes
    // first.
    WriteInstances(b, active);
    WriteInstances(b, deactivated);
}

void WriteRooms(IBuffer* b) {
    const int32_t count = Room_StateCount();
    Buffer_WriteS32(b, count);
    Buffer_WriteS32(b, Room_GetLastInstanceId());
    Buffer_WriteS32(b, Room_GetLastTileId());
    for (int32_t k = 0; k < count; ++k) {
        const CRoom* room = Room_State(k);
        // An empty slot is written as a lone 0, so a record's position still gives its room index.
        // With slots 0 and 2 filled, the output is 1, record, 0, 1, record.
        WriteBool(b, room != nullptr);
        if (room) WriteRoom(b, *room);
    }
}

// Instances read into the room's kept list (the current room's enter the world when it is taken over).
void ReadInstances(IBuffer* b, CRoom* room) {
    const int32_t count = Buffer_ReadS32(b);
    for (int32_t k = 0; k < count; ++k) {
        // Created as an empty shell at 0, 0 with a placeholder object index; Instance_Deserialise
        // then fills it from the record.
        auto* instance = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        Instance_Deserialise(instance, b, false);
        // These flags describe ties that held when the game was saved. The new instance is not yet
        // on a layer or in the collision tree, so leaving them set would claim a membership it
        // does not have. The deactivated flag is not cleared here.
        instance->flags &= ~(kInstanceFlagOnLayer | kInstanceFlagInCollisionTree | kInstanceFlagObjectChanged |
                             kInstanceFlagCarried);
        ObjectContainer_Add(instance);
        room->kept.push_back(instance);
    }
}

// A room state of slot `index` (whose room exists, checked); what the record does not hold comes from
// the room's resource.
CRoom* ReadRoom(IBuffer* b, int32_t index) {
    const CRoom& resource = *Room_Data(index);
    // The caller receives the new state and passes it on to Room_ReplaceStates.
    auto* room = new CRoom();
    room->name = resource.name;
    room->creationCode = resource.creationCode;
    room->viewClear = resource.viewClear;
    room->clearDisplay = resource.clearDisplay;
    room->physics = resource.physics;
    room->gravityX = resource.gravityX;
    room->gravityY = resource.gravityY;
    room->pixelsToMetres = resource.pixelsToMetres;
    // From here the reads follow WriteRoom value by value; the fields set above are not taken from
    // the record.
    room->caption = ReadText(b);
    room->width = Buffer_ReadS32(b);
    room->height = Buffer_ReadS32(b);
    room->speed = Buffer_ReadS32(b);
    room->persistent = ReadBool(b);
    room->colour = static_cast<int32_t>(Buffer_ReadU32(b));
    room->showColour = ReadBool(b);
    ReadText(b); // the creation code is the resource's
    for (RoomBackground& g : room->backgrounds) {
        g.visible = ReadBool(b);
        g.foreground = ReadBool(b);
        g.background = Buffer_ReadS32(b);
        g.x = Buffer_ReadF32(b);
        g.y = Buffer_ReadF32(b);
        g.htiled = ReadBool(b);
        g.vtiled = ReadBool(b);
        for (float* f : {&g.hspeed, &g.vspeed, &g.xscale, &g.yscale}) *f = Buffer_ReadF32(b);
        g.blend = Buffer_ReadS32(b);
        g.alpha = Buffer_ReadF32(b);
    }
    room->enableViews = ReadBool(b);
    for (RoomView& v : room->views) {
        v.enabled = ReadBool(b);
        // Saved as whole numbers, so they have to be read as s32 and then converted; an f32 read
        // would misinterpret the bytes.
        for (float* f : {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight}) *f = static_cast<float>(Buffer_ReadS32(b));
        for (int32_t* n : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *n = Buffer_ReadS32(b);
        v.angle = Buffer_ReadF32(b);
        for (int32_t* n : {&v.borderH, &v.borderV, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.cameraId})
            *n = Buffer_ReadS32(b);
    }
    const int32_t tiles = Buffer_ReadS32(b);
    // The cast relies on the earlier check of the counts: a negative number would turn into a huge
    // size here.
    room->tiles.resize(static_cast<size_t>(tiles));
    for (RoomTile& t : room->tiles) {
        t.x = Buffer_ReadF32(b);
        t.y = Buffer_ReadF32(b);
        for (int32_t* n : {&t.background, &t.sourceLeft, &t.sourceTop, &t.width, &t.height}) *n = Buffer_ReadS32(b);
        t.depth = Buffer_ReadF32(b);
        t.id = Buffer_ReadS32(b);
        t.xscale = Buffer_ReadF32(b);
        t.yscale = Buffer_ReadF32(b);
        t.blend = Buffer_ReadS32(b);
        t.alpha = Buffer_ReadF32(b);
        t.visible = ReadBool(b);
    }
    const int32_t layers = Buffer_ReadS32(b);
    for (int32_t k = 0; k < layers; ++k) Layer_ReadState(room, b);
    // Both groups end up in the one kept list, active instances first, each call reading its own
    // count.
    ReadInstances(b, room); // the active ones
    ReadInstances(b, room); // the deactivated ones
    return room;
}

void ReadRooms(IBuffer* b, int32_t currentRoom) {
    const int32_t count = Buffer_ReadS32(b);
    Room_SetLastInstanceId(Buffer_ReadS32(b));
    // Has to be read here to keep the position right but is applied only after the rooms, so the
    // saved number stands whatever reading them did to the counter.
    const int32_t lastTileId = Buffer_ReadS32(b);
    // Filled with null beforehand, so a slot marked as absent simply stays empty.
    std::vector<CRoom*> states(static_cast<size_t>(count), nullptr);
    for (int32_t k = 0; k < count; ++k)
        if (ReadBool(b)) states[static_cast<size_t>(k)] = ReadRoom(b, k);
    Room_SetLastTileId(lastTileId);
    // The states are swapped in together once all are read, so the world does not see a partly
    // filled array.
    Room_ReplaceStates(std::move(states), currentRoom);
}

// ---- Loading -----------------------------------------------------------------------------------------

// A fixed copy of the buffer's bytes at its alignment, read from its start.
struct Staging {
    // Made as large as the source's whole size, not just its used part. Reading the copy leaves
    // the source's position alone.
    explicit Staging(const IBuffer& source) : copy(source.size, eBuffer_Fixed, source.alignment) {
        if (copy.size > 0 && source.data) std::memcpy(copy.data, source.data, static_cast<size_t>(copy.size));
        // memcpy goes around the buffer's own write methods, so the used size has to be set by
        // hand.
        copy.usedSize = copy.size;
    }
    IBuffer copy;
};

void Refused(const std::string& why) { DebugConsole->Output("WARNING: Game load failed, %s\n", why.c_str()); }

void Load(IBuffer* buffer) {
    Staging staging(*buffer);
    IBuffer* b = &staging.copy;
    std::string why;
    // Queue has already checked the buffer, but it stays reachable between queueing and the start
    // of the frame and may have changed since. Checking the copy that is about to be read closes
    // that gap.
    if (!Game_CheckSave(b, &why)) {
        Refused(why);
        return;
    }
    // The check reads through the same copy and moves its position, so reading starts over from 0.
    b->Seek(eBuffer_SeekStart, 0);
    // The sections have no markers, so these calls must keep the order used in Game_SaveBuffer.
    // The room index from the first one is needed by ReadRooms.
    const int32_t room = ReadGameState(b);
    ReadGlobals(b);
    CameraManager().ReadSave(b);
    ReadRooms(b, room);
    InputTable_ReadSave(b);
    // Reading took place on the copy, so the original is moved to the end of the saved game as if
    // it had been read directly.
    buffer->Seek(eBuffer_SeekStart, b->position);
}

// Takes a buffer into the queue after checking it; false (with a warning) when it cannot be loaded.
bool Queue(int32_t index, bool ownsBuffer) {
    // Used without a null test: callers must make sure that the index names a buffer, as Game_Load
    // and Game_LoadBuffer do.
    IBuffer* buffer = Buffer_Get(index);
    Staging staging(*buffer);
    std::string why;
    if (!Game_CheckSave(&staging.copy, &why)) {
        Refused(why);
        return false;
    }
    // Held for as long as the load is queued; TakeQueued gives the reference back.
    buffer->AddRef();
    g_queue = {index, ownsBuffer};
    if (Run_IsDebuggerLogOn()) Debugger_LogMessage(2, "Load game");
    return true;
}

// True, with the console warning, when a load is queued already.
bool AlreadyQueued() {
    if (g_queue.buffer < 0) return false;
    DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return true;
}

// Takes the queued buffer off the queue (null when none); *owned tells whether the load frees it.
IBuffer* TakeQueued(int32_t* index, bool* owned) {
    *index = g_queue.buffer;
    *owned = g_queue.ownsBuffer;
    // Emptied before the load runs, so a refused load is not tried again on the next frame.
    g_queue = {};
    IBuffer* buffer = Buffer_Get(*index);
    if (buffer) buffer->ReleaseRef();
    return buffer;
}

// The constructor of this global object runs at program start and hands the frame loop its load
// step, so no explicit setup call is needed.
struct InstallLoadQueue {
    InstallLoadQueue() { Run_SetLoadQueueStep(Game_ProcessLoadQueue); }
} g_installLoadQueue;

} // namespace

bool Game_SaveBuffer(IBuffer* buffer) {
    if (!buffer) return false;
    // All room states are tested before the first byte is written, which is why a refusal leaves
    // the buffer untouched.
    for (int32_t k = 0; k < Room_StateCount(); ++k) {
        if (Physics_RoomHasWorld(Room_State(k))) {
            Error_Runtime("ERROR: game_save unavailable for rooms using physics");
            return false;
        }
    }
    // Load reads the five sections in this same order, so a change here needs the same change
    // there and in Game_CheckSave.
    WriteGameState(buffer);
    WriteGlobals(buffer);
    CameraManager().WriteSave(buffer);
    WriteRooms(buffer);
    InputTable_WriteSave(buffer);
    if (Run_IsDebuggerLogOn()) Debugger_LogMessage(2, "Save game");
    return true;
}

bool Game_Save(const char* name) {
    // The alignment of 1 means no padding between values; Game_Load creates its buffer with the
    // same alignment, so the offsets agree.
    IBuffer buffer(kSaveBufferSize, eBuffer_Grow, 1);
    if (!Game_SaveBuffer(&buffer)) return false;
    // The position marks how much was written, while the buffer itself starts at 131072 bytes: a
    // save of 5000 bytes gives a file of 5000 bytes.
    return LoadSave_WriteSaveFile(name, buffer.data, static_cast<size_t>(buffer.position));
}

bool Game_Load(const char* name) {
    if (!name) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    // Tested before any file access, so a refused request neither reads the file nor creates a
    // buffer.
    if (AlreadyQueued()) return false;
    int32_t size = 0;
    // A file in the save area takes precedence over one of the same name shipped with the program.
    uint8_t* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size)
                                                   : LoadSave_ReadBundleFile(name, &size);
    if (!bytes) {
        std::string path;
        // The warning shows the save-area path, even though the program folder was tried as well.
        LoadSave_SavePath(path, name);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return false;
    }
    const int32_t index = Buffer_Create(size, eBuffer_Grow, 1);
    if (IBuffer* buffer = Buffer_Get(index); buffer && size > 0) std::memcpy(buffer->data, bytes, static_cast<size_t>(size));
    // The buffer has its own copy by now, and the file's bytes are released even if no buffer
    // could be created.
    MemoryManager_Free(bytes);
    if (!Buffer_Get(index)) return false;
    // On success the queue takes over the duty to free the buffer. On a refusal nothing else knows
    // the index, so it is freed here.
    if (Queue(index, true)) return true;
    Buffer_Free(index);
    return false;
}

bool Game_LoadBuffer(int32_t index) {
    if (AlreadyQueued()) return false;
    if (!Buffer_Get(index)) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    // The buffer was made by the script, so neither loading nor clearing the queue frees it.
    return Queue(index, false);
}

void Game_ProcessLoadQueue() {
    int32_t index = -1;
    bool owned = false;
    IBuffer* buffer = TakeQueued(&index, &owned);
    if (!buffer) return;
    Load(buffer);
    // Runs whether Load accepted or refused the data, so a file's buffer is not left behind after
    // a failed load.
    if (owned) Buffer_Free(index);
}

bool Game_IsLoadQueued() { return g_queue.buffer >= 0; }

void Game_ClearLoadQueue() {
    int32_t index = -1;
    bool owned = false;
    // TakeQueued comes first in the condition because it must run in either case: it empties the
    // queue and gives back the reference, even for a script's buffer that is not freed.
    if (TakeQueued(&index, &owned) && owned) Buffer_Free(index);
}
