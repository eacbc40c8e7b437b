// Fuzz target for the built-in function table: every registered built-in, called by index through
// Builtin_CallByIndex with arguments whose kinds and payloads come from the input, as a script's
// arguments would (a script's arguments are outside input to the runtime).
//
// Start-up registers every built-in family and loads a small game (tests/fuzz/fuzz_game.h), so that
// script ids, script method values and constructors exist. Each input is a sequence of calls:
//
//   call      := flags:u8  index:u16  count:u8  value{argc}
//   value     := kind:u8 payload      (kind % 16 picks the kind, see Decoder::Value)
//
// argc is count % (n + 2) for a built-in registered with n arguments (zero up to one past n), else
// count % 9. The body gets the arguments as a call by the table gives them (Builtin_CallByIndex): a
// block of exactly max(argc, n, 1) values, those not passed undefined, so that a body reading past its
// arguments reads past the block (and the address sanitizer sees it).
//
// Values are reals (raw bits, or picked from a table of edge cases: NaN, infinities, huge, the int32
// limits), small integers (data-structure handles, indices), int32 and int64 (raw or edge cases),
// strings (bytes of the input, or names and texts from a table), undefined, null, bools, pointers with
// any address (as ptr(n) makes them), fresh arrays (nested up to three deep), fresh structs, method
// values of built-ins and scripts, and the results of earlier calls of the same input (the last 16),
// which is how handles, arrays, method values and iterators that built-ins made reach other built-ins.
// flags picks self (the global object, a struct standing in for an instance, or an earlier result's
// object); with bit 7 set, a frame step comes first: a complete collection runs with the earlier
// results and the instance stand-in as its roots, as a game's values are reachable from its instances
// and globals between frames (for-in iterators, which live only inside one script, end there). The
// harness runs headless, where the collector is off; it runs the collections itself.
//
// A runtime error raised by a built-in is a script exception: it is caught after each call. Calls
// that a script may make legitimately but that would exhaust memory or time are skipped (SkipCall; each
// built-in's rule is looked up by index, found by name once at start-up). Between inputs every data
// structure is destroyed, every socket freed, the paths and timelines an input added deleted, the state
// built-ins change (seed, precisions, time zone, collector settings, unhandled-exception handler) reset
// and the garbage collected; the global object with the standard objects, and the small world below,
// are made again after an input that changed them (ResetState), so that every input runs from the
// same state.
//
// Only what the built-ins run counts as coverage: this file is compiled without it (decoding, skip
// rules, frame steps and digests would only tell how an input was decoded), as are the collector and
// its marking (tests/fuzz/coverage_ignore.txt), and the engine code the reset runs counts none
// (tests/fuzz/fuzz_coverage_pause.h). The target runs with a lower rarity threshold for libFuzzer's
// entropic schedule (tests/fuzz/CMakeLists.txt).
//
// The matrix family runs in version-2 mode (the game's header mode is set again after it loads), with
// the matrix stack, the gpu_ state and the lighting built-ins. Between inputs the GPU state (its stack
// emptied), the matrices, the matrix stack and the light table go back to their start values.
//
// Graphics run on a back end without an API (tests/fuzz/fuzz_gpu_backend.h) that checks every buffer
// write, upload and draw against the objects it made, so that vertex submits, frozen buffers and the
// vertex batch take their real paths to the draw call. A frame step also ends the batch's frame. Between
// inputs every vertex buffer and format is destroyed, the batch released and made again when the input
// drew (its ring of buffers, shaders and layouts), the open user primitive dropped and the draw state
// reset, every surface freed and its stack emptied, every sprite deleted (the small game has none), the
// draw built-ins' switches and the layer built-ins' target room reset, and the window's settings, the
// display's size, the vsync and anti-aliasing switches, the pacing and the sleep margin go back to
// their start. Vertex format ids are not reset: they keep counting for the whole run,
// as in a game.
//
// The file and buffer built-ins work in private temporary folders (tests/fuzz/fuzz_save_area.h), so no
// input reaches the user's files. Between inputs every file is closed, every buffer and pending
// request freed and both folders emptied.
//
// The Interaction family runs headless: its dialogs show nothing and answer at once (an input with its
// default text, a question No, an asynchronous one Cancel), and its synthetic key presses find no
// event queue. Between inputs the input state, the key map, NumLock and
// the high-score table go back to their start.
//
// The game family and the object and room built-ins act on a small world made at start-up and made
// again after an input that changed it: three objects (the second a child of the first, the third of the second) and
// two rooms, the first current with one instance of each object; instance results are the instances
// themselves (the prototype object model), so that instances reach other built-ins and act as self. A
// frame step also applies the step's instance changes, frees the destroyed instances and goes to a
// room that was asked for. Between inputs the room-change code, the exit code and the scheduler
// resolution go back to their start.
//
// Past the built-ins, the index picks one of the object runtime's operations
// (tests/fuzz/object_runtime_operations.h), called with the object-runtime flag on; the standard
// objects are made at start-up and again with every fresh global object.
//
// The gamepad built-ins find twelve slots with no device. Between inputs every slot's threshold, dead
// zone, motor speeds and mapping go back to their start, and the mapping database is loaded again when
// an input added mappings to it (gamepad_add_hardware_mapping_from_file).
//
// The sequence-element built-ins find one sequence (MakeSequences), made again with every fresh world;
// a frame step also runs the sequence update of the current room.
//
// The particle and effect built-ins act on the small world's rooms (systems on their layers). A frame
// step also runs the particle update (a particle that would make its own type raises, which is caught).
// The live particles are limited to 16,384 (types that make each other every step reach the limit in one
// update, which at the program's limit costs time, not coverage). Between inputs every particle system
// and type is destroyed.
//
// The sequence and animation-curve built-ins make sequences, tracks, keyframes, keys, curves, channels
// and points, which reach the property operations as structs. The sequence and curve tables go back
// to the world's with the world (track ids keep counting for the whole run, as in a game).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/world/particle_rooms.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_world.h"
#include "engine/sequence/sequence.h"
#include "engine/world/physics_room.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/game_header.h"
#include "engine/core/script/runtime_setup.h"
#include "tests/fuzz/object_runtime_operations.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/argument_readers.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/audio/audio_buffer_sounds.h"
#include "engine/audio/audio_emitters.h"
#include "engine/base/settings.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/instance.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/struct_object.h"
#include "engine/render/text.h"
#include "engine/platform/window_appearance.h"
#include "engine/audio/audio_voices.h"
#include "engine/input/virtual_keys.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/base/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_compare.h"
#include "engine/library/async_request.h"
#include "engine/library/buffer_async.h"
#include "engine/library/date_builtins.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/file_builtins.h"
#include "engine/library/file_io_builtins.h"
#include "engine/library/ini_builtins.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/matrix_stack.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_state.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/primitives.h"
#include "engine/render/surfaces.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_parents.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/timelines.h"
#include "engine/net/socket_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "engine/world/sequence_playback.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/app/run_state.h"
#include "engine/app/scheduler_resolution.h"
#include "engine/core/instance_selection.h"
#include "engine/storage/buffer_table.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/input/gamepad_xinput.h"
#include "engine/input/input_state.h"
#include "engine/library/hiscore.h"
#include "engine/platform/dialog_caption.h"
#include "engine/platform/keyboard_direct.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "tests/fuzz/builtin_families.h"
#include "tests/fuzz/fuzz_collect.h"
#include "tests/fuzz/fuzz_coverage_pause.h"
#include "tests/fuzz/fuzz_dictionary.h"
#include "tests/fuzz/fuzz_game.h"
#include "tests/fuzz/fuzz_gpu_backend.h"
#include "tests/fuzz/fuzz_object_digest.h"
#include "tests/fuzz/fuzz_save_area.h"
#include "tests/fuzz/fuzz_world_digest.h"


namespace {

constexpr int kMaxCalls = 48;
constexpr int kMaxArguments = 8;
constexpr int kPoolSize = 16;
constexpr int kMaxDepth = 3;
// Limits of the skip rules: element counts and string sizes beyond these are legitimate requests
// that only cost memory and time.
constexpr int64_t kMaxElements = 1 << 12;
constexpr int64_t kMaxGridCells = 1 << 14;
constexpr int64_t kMaxMapBuckets = 1 << 16;
constexpr size_t kMaxTextBytes = 1 << 20;
constexpr int64_t kMaxBufferBytes = 1 << 20;

// ---------------------------------------------------------------------------------------------------
// Start-up state

DummyConsole g_silent;
bool g_started = false;
int32_t g_builtinCount = 0;
int32_t g_echoScriptId = -1;
int32_t g_globalSlots = 0;
int64_t g_startArrayOwner = 0;
int64_t g_startTargetFrameTime = 0;
bool g_startLocalTime = true;
const GamepadMapping* g_startMappings = nullptr;
MainWindowState g_startWindow;
DisplayState g_startDisplay;
int32_t g_startSleepMargin = 0;
std::string g_startDialogCaption;
PLObjectBase* g_global = nullptr;
// The digests of the standard objects and of the world as last made (see ResetState), and the id
// counters the world's instances and tiles are numbered from.
fuzzdigest::Walk g_walk;
uint64_t g_standardDigest = 0;
uint64_t g_worldDigest = 0;
int32_t g_startInstanceId = 0;
int32_t g_startTileId = 0;
FuzzGpuBackend g_gpu;
// View, projection and world matrices after start-up.
float g_startMatrices[3][16];

int32_t IdOf(const char* name) {
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

bool Named(int32_t index, const char* name) {
    const BuiltinFunction* entry = Code_Function_GetEntry(index);
    return entry && std::strcmp(entry->name, name) == 0;
}

// ---------------------------------------------------------------------------------------------------
// Values owned by the harness

struct Owned {
    RValue v;
    Owned() { RValue_SetUndefinedRaw(&v); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { RValue_FreeToUndefined(&v); }
};
// An array of Owned is an array of values (the skip rules read arguments by index).
static_assert(sizeof(Owned) == sizeof(RValue));

// The results of earlier calls of the input.
struct Pool {
    Owned slots[kPoolSize];
    int next = 0;

    // Takes the value over (the source becomes undefined).
    void Keep(RValue* value) {
        RValue_FreeToUndefined(&slots[next].v);
        slots[next].v = *value;
        RValue_SetUndefinedRaw(value);
        next = (next + 1) % kPoolSize;
    }
    void Clear() {
        for (Owned& o : slots) RValue_FreeToUndefined(&o.v);
        next = 0;
    }
};

Pool g_pool;
// Handles of the for-in iterators the input's calls made (freed between inputs).
std::vector<uint32_t> g_iterators;

// ---------------------------------------------------------------------------------------------------
// Decoding

class Decoder {
public:
    Decoder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool More() const { return m_at < m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    uint64_t U64() { return static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32); }

    // Writes a raw destination.
    void Value(RValue* out, PLObjectBase* self, int depth) {
        RValue_SetUndefinedRaw(out);
        switch (U8() % 16) {
        case 0: {
            const uint64_t bits = U64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            *out = RValue_MakeReal(d);
            break;
        }
        case 1: *out = RValue_MakeReal(SpecialReal(U8())); break;
        case 2: *out = RValue_MakeReal(static_cast<int8_t>(U8())); break;
        case 3: *out = RValue_MakeInt32(static_cast<int32_t>(U32())); break;
        case 4: *out = RValue_MakeInt32(SpecialInt(U8())); break;
        case 5: *out = RValue_MakeInt64(static_cast<int64_t>(U64())); break;
        case 6: {
            const size_t length = U8() % 24;
            std::string text;
            for (size_t i = 0; i < length && More(); ++i) text += static_cast<char>(U8());
            RValue_InitString(out, text.c_str());
            out->flags = 0;
            break;
        }
        case 7:
            RValue_InitString(out, SpecialText(U8()));
            out->flags = 0;
            break;
        case 8: break; // undefined
        case 9: out->kind = VALUE_NULL; break;
        case 10:
            out->i64 = 0;
            out->real = U8() & 1 ? 1.0 : 0.0;
            out->kind = VALUE_BOOL;
            break;
        case 11: {
            // ptr(n): a pointer value with flags 0 and any address.
            const uint8_t how = U8();
            out->ptr = reinterpret_cast<void*>(how & 1 ? static_cast<uintptr_t>(U64()) : static_cast<uintptr_t>(how));
            out->kind = VALUE_PTR;
            break;
        }
        case 12: {
            // A fresh array; its elements are decoded in turn (arrays nest up to kMaxDepth).
            const int length = depth < kMaxDepth ? U8() % 6 : 0;
            out->arr = Array_Create();
            out->kind = VALUE_ARRAY;
            out->arr->owner = Array_GetCurrentOwner();
            for (int i = length - 1; i >= 0; --i) {
                Owned element;
                Value(&element.v, self, depth + 1);
                Array_SetValue(out, &element.v, self, i);
            }
            break;
        }
        case 13: {
            // A fresh struct with up to three members.
            PLObjectBase* object = RValue_NewStruct(out);
            const int members = depth < kMaxDepth ? U8() % 4 : 0;
            GCRootScope root(object);
            for (int i = 0; i < members; ++i) {
                Owned member;
                const char* name = SpecialText(U8() % 6 + 1);
                Value(&member.v, self, depth + 1);
                object->AddValue(name, &member.v, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
            }
            break;
        }
        case 14: {
            // A method value: a built-in, or a script (or an empty slot), bound to the global object or
            // unbound.
            const uint16_t pick = U16();
            const bool bound = pick & 1;
            int32_t id = pick >> 1;
            id = id < g_builtinCount ? id : kFirstScriptFunctionId + (id - g_builtinCount) % 6;
            if (id < g_builtinCount && SkippedAlways(id)) id = g_echoScriptId;
            RValue target = RValue_MakeUndefined();
            if (bound) target = RValue_MakeObject(g_global);
            if (!Method_MakeFromFunctionId(out, &target, id)) RValue_SetUndefinedRaw(out);
            break;
        }
        default: {
            // An earlier result (a counted copy).
            const RValue& earlier = g_pool.slots[U8() % kPoolSize].v;
            RValue_Copy(out, &earlier);
            break;
        }
        }
    }

    // Built-ins skipped whatever their arguments (see SkipCall).
    static bool SkippedAlways(int32_t index);

private:
    static int32_t SpecialInt(uint8_t pick) {
        static const int32_t kInts[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 2, 100000, 100004, 500000, 1 << 28, 65536};
        return kInts[pick % (sizeof kInts / sizeof kInts[0])];
    }
    static double SpecialReal(uint8_t pick) {
        static const double kReals[] = {
            0.0, -0.0, 0.5, 1.0, -1.0, 2.0, 3.0, 13.0, 100000.0, 100001.0, 100004.0, 500000.0, 0.1, -0.5,
            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), -1e300, 1e15,
            2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0, 4294967296.0, 268435456.0, 65536.0,
            9223372036854775807.0, -9223372036854775808.0, 1.8446744073709552e19, 45000.5, -45000.5,
        };
        return kReals[pick % (sizeof kReals / sizeof kReals[0])];
    }
    static const char* SpecialText(uint8_t pick) {
        static const char* const kTexts[] = {
            "", "x", "y", "total", "a", "b", "toString", "0", "1", "-3", "1.5e3", "NaN", "inf", "0x40", "$ff",
            "DEADBEEF", "ds_map_create", "twc_Script_echo", "echo", "Pair", "fail", "compare", "%d%s%n",
            "\xff\xfe\xc3", "\xc3\xa9t\xc3\xa9", "[ 1, 2 ]", "{ \"a\": 1 }", "#", "\\#", "9999999999999999999",
        };
        return kTexts[pick % (sizeof kTexts / sizeof kTexts[0])];
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// ---------------------------------------------------------------------------------------------------
// Skip rules

// Built-ins never called: they change nothing a later call could go wrong on, and make a run depend
// on the clock. (Nothing here blocks: the dialogs of the Interaction family show nothing in headless
// mode.)
const char* const kSkippedNames[] = {
    "randomize", "randomise", // seed from the clock: a run would not repeat
    // Transfers over the network, on threads of their own.
    "http_get", "http_get_file", "http_post_string", "http_request",
    // The machine's capture devices: what they are (and whether one opens) differs from run to run.
    "audio_get_recorder_count", "audio_get_recorder_info", "audio_start_recording",
    "sleep", // blocks for as long as it is asked (up to the longest sleep)
    // Loads a native library from the program folder and calls into it as the input declares.
    "external_define",
    // Servers listen on the any-address, connects and sends reach whatever host the input names, and
    // resolving a name asks the resolver: nothing of that belongs in a fuzzing run.
    "network_create_socket_ext", "network_create_server", "network_create_server_raw", "network_connect",
    "network_connect_raw", "network_connect_async", "network_connect_raw_async", "network_send_packet",
    "network_send_raw", "network_send_broadcast", "network_send_udp", "network_send_udp_raw", "network_resolve",
};

std::vector<bool> g_skipped;

bool Decoder::SkippedAlways(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_skipped.size()) && g_skipped[static_cast<size_t>(index)];
}

// The int32 a built-in reads from argument i (0 for arguments not passed), read with errors suppressed.
int64_t IntArg(int argc, RValue* values, int i) {
    if (i >= argc) return 0;
    ErrorSuppressionScope quiet;
    const int64_t n = Arg_GetInt32(values, i);
    g_ErrorPending = false;
    return n;
}

// The same for a uint32 argument.
int64_t UnsignedArg(int argc, RValue* values, int i) {
    if (i >= argc) return 0;
    ErrorSuppressionScope quiet;
    const int64_t n = Arg_GetUint32(values, i);
    g_ErrorPending = false;
    return n;
}

size_t TextArgLength(int argc, RValue* values, int i) {
    if (i >= argc) return 0;
    ErrorSuppressionScope quiet;
    const size_t length = std::strlen(Arg_GetString(values, i));
    g_ErrorPending = false;
    CallStack_Reset();
    return length;
}

// Whether a method value names a built-in that is skipped or takes sizes (a sort comparator calls it).
bool IsRiskyMethod(const RValue& value);

// Whether the particle group physics_particle_group_end would make holds more than kMaxElements
// particles (one per stride of the particle spacing across the shape).
bool PhysicsGroupTooBig() {
    PhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    const PhysicsParticles& particles = world->Particles();
    const PhysicsParticleGroupDef& d = particles.groupDef;
    double reach = d.radius;
    for (const auto& [x, y] : d.points) reach = std::max(reach, std::hypot(static_cast<double>(x), static_cast<double>(y)));
    const double across = 2 * reach / std::max(1.5 * static_cast<double>(particles.radius), 1e-4);
    return !(across * across <= static_cast<double>(kMaxElements));
}

// The skip rule of each built-in, looked up by index: which check SkipCall makes and on which
// arguments. They are found by name once at start-up (FindSkipRules), not at every call.
enum class Skip : uint8_t {
    Never,
    ScriptExecute,    // judged as the call it passes on
    ScriptExecuteExt, // the same, with the arguments from an array slice
    BigCount,         // an element count or index (args) above kMaxElements
    ParticleGroup,    // the particle group physics_particle_group_end would make
    Grid,             // width and height from args[0]: more than kMaxGridCells
    Map,              // a bucket count above kMaxMapBuckets that the map accepts
    StringRepeat,     // text length times count above kMaxTextBytes
    Sort,             // a comparator (args[0]) that is a risky method
    UnsignedBytes,    // a uint32 byte count (args[0]) above kMaxBufferBytes
    Pixels,           // width and height from args[0], args[1] bytes a pixel: above kMaxBufferBytes
    VertexBytes,      // vertex count times the format's stride above kMaxBufferBytes
    SpriteMerge,      // the merged sprite's frames above kMaxBufferBytes
    ByteCount,        // a size, offset or position (args) above kMaxBufferBytes
};

struct SkipRule {
    Skip kind = Skip::Never;
    int8_t args[2] = {-1, -1};
};

struct NamedSkipRule {
    const char* name;
    SkipRule rule;
};

const NamedSkipRule kSkipRules[] = {
    // script_execute and script_execute_ext call any built-in by id: the call they pass on is judged as
    // if it were made directly (the arguments after the id, or the array slice they select).
    {"script_execute", {Skip::ScriptExecute}},
    {"script_execute_ext", {Skip::ScriptExecuteExt}},
    {"array_create", {Skip::BigCount, {0, -1}}},
    // A physics frame's time grows with its sub-steps and iterations, a particle group with its area.
    {"physics_world_update_speed", {Skip::BigCount, {0, -1}}},
    {"physics_world_update_iterations", {Skip::BigCount, {0, -1}}},
    {"physics_particle_group_end", {Skip::ParticleGroup}},
    {"array_resize", {Skip::BigCount, {1, -1}}},
    {"array_insert", {Skip::BigCount, {1, -1}}},
    {"array_set", {Skip::BigCount, {1, -1}}},
    {"array_set_pre", {Skip::BigCount, {1, -1}}},
    {"array_set_post", {Skip::BigCount, {1, -1}}},
    {"ds_list_set", {Skip::BigCount, {1, -1}}},
    {"ds_list_set_pre", {Skip::BigCount, {1, -1}}},
    {"ds_list_set_post", {Skip::BigCount, {1, -1}}},
    {"array_set_2D", {Skip::BigCount, {1, 2}}},
    {"array_set_2D_pre", {Skip::BigCount, {1, 2}}},
    {"array_set_2D_post", {Skip::BigCount, {1, 2}}},
    {"array_copy", {Skip::BigCount, {1, -1}}},
    {"ds_grid_create", {Skip::Grid, {0, -1}}},
    {"ds_grid_resize", {Skip::Grid, {1, -1}}},
    // Counts above the map's limit must be refused by the map itself: only the huge counts it makes
    // are skipped.
    {"ds_map_create", {Skip::Map}},
    {"string_repeat", {Skip::StringRepeat}},
    {"string_format", {Skip::BigCount, {1, 2}}},
    // Particles are made one by one (up to the limit of live particles): large counts only cost time.
    {"part_particles_create", {Skip::BigCount, {4, -1}}},
    {"part_particles_create_color", {Skip::BigCount, {5, -1}}},
    {"part_particles_create_colour", {Skip::BigCount, {5, -1}}},
    {"part_emitter_burst", {Skip::BigCount, {3, -1}}},
    {"part_emitter_stream", {Skip::BigCount, {3, -1}}},
    {"array_sort", {Skip::Sort, {1, -1}}},
    {"vertex_create_buffer_ext", {Skip::UnsignedBytes, {0, -1}}},
    // Read-backs and saves of a surface take its whole size in memory.
    {"surface_create", {Skip::Pixels, {0, 4}}},
    {"surface_create_ext", {Skip::Pixels, {0, 4}}},
    {"surface_resize", {Skip::Pixels, {1, 4}}},
    // Each frame added to a recording takes its whole size several times over.
    {"gif_open", {Skip::Pixels, {0, 8}}},
    // The client size a display reset gives the back buffer and the frame texture.
    {"window_set_size", {Skip::Pixels, {0, 4}}},
    {"window_set_rectangle", {Skip::Pixels, {2, 4}}},
    // count vertices of the format's stride.
    {"vertex_create_buffer_from_buffer_ext", {Skip::VertexBytes}},
    // Each merge appends the source's frames: merging a sprite with itself doubles it.
    {"sprite_merge", {Skip::SpriteMerge}},
    // Sizes, offsets and positions that make a buffer, a file or a pass over one that big (a grow buffer
    // grows to a written offset; a binary file to a written position).
    {"buffer_create", {Skip::ByteCount, {0, -1}}},
    {"buffer_resize", {Skip::ByteCount, {1, -1}}},
    {"buffer_poke", {Skip::ByteCount, {1, -1}}},
    {"buffer_seek", {Skip::ByteCount, {2, -1}}},
    {"buffer_fill", {Skip::ByteCount, {1, 4}}},
    {"buffer_copy", {Skip::ByteCount, {2, 4}}},
    {"buffer_load_ext", {Skip::ByteCount, {2, -1}}},
    {"buffer_load_partial", {Skip::ByteCount, {3, 4}}},
    {"buffer_load_async", {Skip::ByteCount, {2, -1}}},
    {"buffer_base64_decode_ext", {Skip::ByteCount, {2, -1}}},
    {"buffer_get_surface", {Skip::ByteCount, {2, -1}}},
    {"buffer_copy_from_vertex_buffer", {Skip::ByteCount, {4, -1}}},
    {"file_bin_seek", {Skip::ByteCount, {1, -1}}},
    // A wrap buffer's region goes round it as often as the size asks: hashing or encoding 2 GiB.
    {"buffer_md5", {Skip::ByteCount, {2, -1}}},
    {"buffer_sha1", {Skip::ByteCount, {2, -1}}},
    {"buffer_crc32", {Skip::ByteCount, {2, -1}}},
    {"buffer_base64_encode", {Skip::ByteCount, {2, -1}}},
    {"buffer_compress", {Skip::ByteCount, {2, -1}}},
    {"buffer_save_ext", {Skip::ByteCount, {3, -1}}},
    {"buffer_save_async", {Skip::ByteCount, {3, -1}}},
};

// Built-ins that, given to another as a method value (a sort comparator, script_execute_ext's
// function), make it risky: those skipped always, those that take sizes and those that call whatever
// built-in their first argument names.
const char* const kSizeTaking[] = {
    "array_create", "array_resize", "array_insert", "array_set", "array_set_pre", "array_set_post",
    "array_set_2D", "array_set_2D_pre", "array_set_2D_post", "array_copy", "ds_list_set",
    "ds_list_set_pre", "ds_list_set_post", "ds_grid_create", "ds_grid_resize", "ds_map_create",
    "string_repeat", "string_format", "array_sort", "vertex_create_buffer_ext",
    "vertex_create_buffer_from_buffer_ext", "script_execute", "script_execute_ext"};

std::vector<SkipRule> g_skipRules;
// The bodies of the risky built-ins (see kSizeTaking).
std::vector<BuiltinFunctionPtr> g_riskyBodies;

// Fills g_skipped, g_skipRules and g_riskyBodies from the names above.
void FindSkipRules() {
    g_skipped.assign(static_cast<size_t>(g_builtinCount), false);
    for (const char* name : kSkippedNames) {
        const int32_t id = IdOf(name);
        if (id >= 0 && id < g_builtinCount) g_skipped[static_cast<size_t>(id)] = true;
    }
    // Every entry of a name (a name may be registered more than once).
    g_skipRules.assign(static_cast<size_t>(g_builtinCount), SkipRule{});
    for (int32_t i = 0; i < g_builtinCount; ++i)
        for (const NamedSkipRule& named : kSkipRules)
            if (Named(i, named.name)) g_skipRules[static_cast<size_t>(i)] = named.rule;
    g_riskyBodies.clear();
    for (int32_t i = 0; i < g_builtinCount; ++i) {
        bool risky = Decoder::SkippedAlways(i) || g_skipRules[static_cast<size_t>(i)].kind == Skip::ByteCount;
        for (const char* sized : kSizeTaking) risky = risky || Named(i, sized);
        const BuiltinFunctionPtr body = Code_Function_GetEntry(i)->function;
        if (risky && body) g_riskyBodies.push_back(body);
    }
    std::sort(g_riskyBodies.begin(), g_riskyBodies.end());
}

// Calls a script may make and that would exhaust memory or time: huge element counts, indices that
// grow an array or list, huge grids and maps, huge string repeats and widths.
bool SkipCall(int32_t index, int argc, RValue* values) {
    if (Decoder::SkippedAlways(index)) return true;
    const SkipRule& rule = g_skipRules[static_cast<size_t>(index)];
    auto over = [&](int64_t limit) {
        for (int i : rule.args)
            if (i >= 0 && IntArg(argc, values, i) > limit) return true;
        return false;
    };
    auto area = [&](int first, int64_t bytesPerCell, int64_t limit) {
        const int64_t w = IntArg(argc, values, first), h = IntArg(argc, values, first + 1);
        return w > 0 && h > 0 && static_cast<double>(w) * static_cast<double>(h) * bytesPerCell > limit;
    };

    switch (rule.kind) {
    case Skip::Never: return false;
    case Skip::ScriptExecute: {
        const int64_t target = IntArg(argc, values, 0);
        return target >= 0 && target < g_builtinCount &&
               SkipCall(static_cast<int32_t>(target), std::max(argc - 1, 0), values + 1);
    }
    case Skip::ScriptExecuteExt: {
        if (argc > 0 && IsRiskyMethod(values[0])) return true;
        const int64_t target = IntArg(argc, values, 0);
        if (target < 0 || target >= g_builtinCount) return false;
        RefDynamicArrayOfRValue* array = argc > 1 ? RValue_GetArray(&values[1]) : nullptr;
        RValue* items = array ? array->items : nullptr;
        int64_t n = array ? array->length : 0;
        const int64_t offset = argc > 2 ? IntArg(argc, values, 2) : 0;
        if (offset < 0 || offset > n) return false; // raises before calling anything
        n -= offset;
        if (argc > 3) n = std::clamp<int64_t>(IntArg(argc, values, 3), 0, n);
        return SkipCall(static_cast<int32_t>(target), static_cast<int>(n), n > 0 ? items + offset : nullptr);
    }
    case Skip::BigCount: return over(kMaxElements);
    case Skip::ParticleGroup: return PhysicsGroupTooBig();
    case Skip::Grid: return area(rule.args[0], 1, kMaxGridCells);
    case Skip::Map: {
        const int64_t buckets = IntArg(argc, values, 0);
        return buckets > kMaxMapBuckets && buckets <= CDS_Map::kMaxBuckets;
    }
    case Skip::StringRepeat:
        return static_cast<double>(TextArgLength(argc, values, 0)) * static_cast<double>(IntArg(argc, values, 1)) >
               static_cast<double>(kMaxTextBytes);
    case Skip::Sort: return argc > rule.args[0] && IsRiskyMethod(values[rule.args[0]]);
    case Skip::UnsignedBytes: return UnsignedArg(argc, values, rule.args[0]) > kMaxBufferBytes;
    case Skip::Pixels: return area(rule.args[0], rule.args[1], kMaxBufferBytes);
    case Skip::VertexBytes: {
        const VertexFormat* format = VertexFormat_Find(static_cast<int32_t>(IntArg(argc, values, 1)));
        return format && IntArg(argc, values, 3) * static_cast<int64_t>(format->stride) > kMaxBufferBytes;
    }
    case Skip::SpriteMerge: {
        const CSprite* to = Sprite_Data(static_cast<int32_t>(IntArg(argc, values, 0)));
        const CSprite* from = Sprite_Data(static_cast<int32_t>(IntArg(argc, values, 1)));
        return to && from &&
               (int64_t{to->frameCount} + from->frameCount) * std::max(to->width, from->width) *
                       std::max(to->height, from->height) * 4 >
                   kMaxBufferBytes;
    }
    case Skip::ByteCount: return over(kMaxBufferBytes);
    }
    return false;
}

bool IsRiskyMethod(const RValue& value) {
    if (value.Kind() != VALUE_OBJECT || !value.obj || value.obj->objectType != OBJECT_TYPE_METHOD) return false;
    const BuiltinFunctionPtr fn = static_cast<const CScriptRef*>(value.obj)->builtinFn;
    return fn && std::binary_search(g_riskyBodies.begin(), g_riskyBodies.end(), fn);
}

// The argument count of a call: zero up to one past the registered count (up to kMaxArguments for a
// built-in of any count and for the object runtime's operations), so that calls short of the count
// and calls with one argument too many both come up.
int ArgumentCount(int32_t index, uint8_t pick) {
    const BuiltinFunction* entry = index < g_builtinCount ? Code_Function_GetEntry(index) : nullptr;
    const int most = entry && entry->argumentCount >= 0 ? entry->argumentCount + 1 : kMaxArguments;
    return pick % (most + 1);
}

// ---------------------------------------------------------------------------------------------------
// State between inputs

// Drawing reaches the back end: a rectangle and a submitted vertex buffer are drawn.
void CheckDrawing() {
    const uint64_t before = g_gpu.draws;
    Draw_Rectangle(0.0f, 0.0f, 10.0f, 10.0f, false);
    VertexBatch_Flush();
    int32_t format = 0;
    VertexFormat_Begin();
    VertexFormat_Add(kVertexFloat2, kUsagePosition);
    VertexFormat_Add(kVertexColour, kUsageColour);
    VertexFormat_End(&format);
    const int32_t buffer = VertexBuffer_Create(kVertexBufferMinBytes);
    VertexBuffer* b = VertexBuffer_Get(buffer);
    VertexBuffer_Begin(buffer, format);
    const uint32_t white = 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        const float xy[2] = {static_cast<float>(i), 1.0f};
        VertexBuffer_WriteElement(b, kUsagePosition, kVertexFloat2, "vertex_position", xy);
        VertexBuffer_WriteElement(b, kUsageColour, kVertexColour, "vertex_argb", &white);
    }
    VertexBuffer_End(buffer);
    VertexBuffer_Submit(b, kPrimitiveTriangleList, nullptr);
    VertexBatch_Flush();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    if (g_gpu.draws != before + 2) {
        std::fprintf(stderr, "drawing does not reach the graphics back end\n");
        std::abort();
    }
}

void MarkHarnessValues(void*);
void NoteState();

// The world of the game family's built-ins (see the top of the file), made afresh: whatever an earlier
// input left (instances, objects added, deleted or given other parents, rooms added or changed) goes
// first.
constexpr int kWorldObjects = 3;

// One sequence in the table for the sequence-element built-ins: an instance track of object 0, a
// graphic track and a sequence track that plays the sequence itself, looping over 20 frames.
void MakeSequences() {
    SequenceInstance_FreeAll();
    Sequence_FreeAll();
    CSequence* sequence = Sequence_Create();
    sequence->length = 20;
    sequence->loopmode = 1;
    auto keyed = [&](int32_t type, CTrackKeyBase* key) {
        CSequenceBaseTrack* track = SequenceTrack_Create(type);
        KeyChannelMap keys;
        key->channel = 0;
        keys.Set(0, key);
        track->GetKeyframeStore()->AddKeyframe(0, 10, false, false, keys);
        sequence->AddTrackFront(track);
    };
    auto* instanceKey = new CInstanceTrackKey();
    instanceKey->objectIndex = 0;
    keyed(kTrackInstance, instanceKey);
    auto* graphicKey = new CGraphicTrackKey();
    graphicKey->spriteIndex = 0;
    keyed(kTrackGraphic, graphicKey);
    auto* nestedKey = new CSequenceTrackKey();
    nestedKey->sequence = sequence->index;
    keyed(kTrackSequence, nestedKey);
}

void MakeWorld() {
    Game_EndAll();
    // The new world's instances and tiles get the ids the first one's got.
    Room_SetLastInstanceId(g_startInstanceId);
    Room_SetLastTileId(g_startTileId);
    Room_InitGlobals();
    World_Clear();
    Object_Init();
    ObjectLists_FreeAll();
    for (int i = 0; i < kWorldObjects; ++i) Object_Add();
    for (int i = 1; i < kWorldObjects; ++i) Object_SetParent(i, i - 1);
    const int32_t first = Room_Add();
    Room_SetOrder({first, Room_Add()});
    for (int i = 0; i < kWorldObjects; ++i)
        Room_AddInstanceRecord(first, static_cast<float>(16 * i), static_cast<float>(8 * i), i);
    Run_SetRoomChangeCode(kRoomChangeNone);
    Game_StartFirstRoom();
    Physics_CreateRoomWorld(Room_GetCurrent(), 0.1f, 60); // the physics built-ins find a world
    MakeSequences();
}

void StartUp() {
    DebugConsole = &g_silent;
    ErrorConsole = &g_silent;
    Particle_LowerLiveLimit(1 << 14);
    GR_Init(&g_gpu, 64, 48, 0);
    for (int slot = 0; slot < 3; ++slot) Matrix_Get(slot, g_startMatrices[slot]);
    CheckDrawing();
    FuzzSaveArea_Make();
    GCEnabled = true;
    GCMultithreaded = false;
    GC_AddRootHook(MarkHarnessValues, nullptr);
    Fuzz_RegisterEveryBuiltin();
    Sprite_SetUrlLoader(nullptr); // sprites named by URL would reach the network
    fuzzgame::FuzzGame_Install();
    const auto seeds = fuzzgame::FuzzGame_Seeds();
    std::string error;
    if (!GameData_Load(seeds[0].second.data(), seeds[0].second.size(), &error) || !Script_Prepare()) {
        std::fprintf(stderr, "the fuzz game does not load: %s\n", error.c_str());
        std::abort();
    }
    GameHeader_SetVersionTwoMode(true);
    Run_SetPrototypeObjectModel(true);
    // The standard objects and the shared prototypes (instances', structs', method values' and the
    // sequence objects') are made as a game's load makes them: in the oldest generation, which the
    // collections of a playing game (and of a frame step) leave alone.
    GC_SetNewGeneration(kGCOldestGeneration);
    JS_InitPrototypes(true);
    Instance_GetPrototype();
    StructObject_GetPrototype();
    Method_GetPrototype();
    MakeSequences();
    GC_SetNewGeneration(0);
    g_startInstanceId = Room_GetLastInstanceId();
    g_startTileId = Room_GetLastTileId();
    MakeWorld();
    g_builtinCount = Code_Function_GetCount();
    FindSkipRules();
    if (Path_Number() > 0 || TimeLine_Number() > 0) {
        std::fprintf(stderr, "the fuzz game has paths or timelines: the reset would delete them\n");
        std::abort();
    }
    g_echoScriptId = Script_FindId("echo");
    g_globalSlots = fuzzgame::kSlotCount;
    g_startArrayOwner = Array_GetCurrentOwner();
    g_startTargetFrameTime = GCTargetFrameTime;
    g_startLocalTime = Date_UseLocalTime;
    g_startMappings = GamepadMapping_Head();
    g_startWindow = Window_State();
    g_startDisplay = GR_Display();
    g_startSleepMargin = Timing_SleepMargin();
    g_startDialogCaption = DialogCaption_Get();
    g_global = Variable_GetGlobalObject();
    g_started = true;
    // The sequences made first (for their prototypes) go, and the state as made is recorded.
    FuzzCollect_All();
    NoteState();
}

// Calls a built-in with plain values, catching the runtime error it may raise.
void CallQuietly(const char* name, std::vector<RValue> args) {
    const int32_t id = IdOf(name);
    if (id < 0) return;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    Owned result;
    try {
        Builtin_CallByIndex(g_global, g_global, result.v, static_cast<int>(pointers.size()), id, pointers.data());
    } catch (const ScriptRuntimeError&) {
    }
    CallStack_Reset();
}

template <typename T>
void DestroyAll(const DsIndexTable<T>& table, const char* destroy) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.IsLive(i)) CallQuietly(destroy, {RValue_MakeReal(i)});
}

void FreeIterators() {
    for (uint32_t handle : g_iterators) {
        RValue iterator = RValue_MakeUndefined();
        iterator.word = handle;
        iterator.kind = VALUE_ITERATOR;
        CallQuietly("@@ForInIteratorDelete@@", {iterator});
    }
    g_iterators.clear();
}

// The instance stand-in of the input being run (null between inputs).
const RValue* g_instance = nullptr;

// Roots of every collection the harness runs: the earlier results and the instance stand-in.
void MarkHarnessValues(void*) {
    for (const Owned& o : g_pool.slots) GC_QueueValue(&o.v);
    if (g_instance) GC_QueueValue(g_instance);
}

// A complete collection of what a playing game collects (every generation but the game data's), freed
// memory handed back at once: the harness runs headless (for the Interaction family), where the
// collector is off and the shutdown collection does nothing.
void Collect() {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_StressCollect();
    GCEnabled = enabled;
}

// The collector runs between frames, with the earlier results and the instance stand-in as roots.
void FrameStep() {
    FreeIterators();
    Physics_StepWorld(60, false);
    try {
        Particles_Update();
    } catch (const ScriptRuntimeError&) {
        // A particle that would make its own type.
    }
    try {
        SequenceManager_UpdateRoom(Room_GetCurrent());
    } catch (const ScriptRuntimeError&) {
        // An instance that a sequence made raised in its create event.
    }
    CallStack_Reset();
    PendingChanges_Apply();
    Room_PurgeDeleted();
    const int code = Run_GetRoomChangeCode();
    Run_SetRoomChangeCode(kRoomChangeNone);
    if (code >= 0 && Room_Exists(code)) Room_Goto(code);
    VertexBatch_Flush();
    VertexBatch_EndFrame();
    Collect();
}

// The digest of the world: its tables and every live collectable object that the standard objects'
// walk (just made, in g_walk) did not reach.
uint64_t WorldDigest() {
    fuzzdigest::Hash h;
    h.Mix(fuzzdigest::OtherObjects(g_walk));
    h.Mix(fuzzworld::Tables());
    return h.Value();
}

// Records the standard objects and the world as they are now (as made).
void NoteState() {
    g_standardDigest = fuzzdigest::StandardObjects(g_walk);
    g_worldDigest = WorldDigest();
}

// A fresh global object with fresh standard objects, made as a game's load makes them: in the oldest
// generation, the global container stored on it and the global object a root of every collection.
// The earlier ones go with the next collection of every generation (remaking the world runs one).
void RemakeStandardObjects() {
    if (g_global != Variable_GetGlobalObject()) std::abort(); // nothing but this harness replaces it
    // A value an input kept (an exception in flight, say) may still reach it.
    GameData_DropGlobalRoot(g_global);
    GC_SetNewGeneration(kGCOldestGeneration);
    g_global = Variable_CreateGlobalObject(g_globalSlots);
    JS_InitPrototypes(true);
    GC_SetNewGeneration(0);
    if (GCObjectContainer* container = ObjectContainer_GetGlobal()) g_global->AddObject("ObjectContainer", container, 0);
    GC_AddExtraRoot(GC_GetGeneration(kGCOldestGeneration), g_global);
}

// Puts back what the input changed. What is cheap to put back goes back after every input; the
// standard objects with the global object, and the world, are made again only when their digests
// (tests/fuzz/fuzz_object_digest.h, tests/fuzz/fuzz_world_digest.h) say the input changed them:
// remaking them is most of a reset's time, and most inputs leave them as they were. None of it
// counts as the input's coverage.
void ResetState() {
    FuzzCoveragePause uncounted;
    // The changes the input queued are applied before anything is collected, as the frame loop applies
    // them before its collection: a queue may name an instance that has left the room, which only the
    // earlier results still reach.
    PendingChanges_Apply();
    g_pool.Clear();
    // A throw no handler took: its value is a root of every collection and would carry what it reaches
    // into the next input.
    RValue_FreeToUndefined(&CurrentException.value);
    CurrentException.inFlight = false;
    CurrentException.resumePending = false;
    CurrentException.handlingRun = nullptr;
    CurrentException.resumeStack = nullptr;
    FreeIterators();
    DestroyAll(g_DsMapTable, "ds_map_destroy");
    DestroyAll(g_DsListTable, "ds_list_destroy");
    DestroyAll(g_DsStackTable, "ds_stack_destroy");
    DestroyAll(g_DsQueueTable, "ds_queue_destroy");
    DestroyAll(g_DsGridTable, "ds_grid_destroy");
    DestroyAll(g_DsPriorityTable, "ds_priority_destroy");
    CallQuietly("exception_unhandled_handler", {RValue_MakeUndefined()});

    // Files, buffers and requests; then the files the input wrote.
    File_CloseAll();
    FileTables_Reset();
    FileFind_Reset();
    Ini_ResetCurrent();
    BufferAsync_Reset();
    AsyncRequest_FreeAll();
    Buffer_FreeAll();
    FuzzSaveArea_Reset();
    PhysicsFixture_FreeAll(); // the physics worlds go with the rooms (MakeWorld)
    // The sockets the input made, and the paths and timelines it added (the small game has none).
    Network_FreeAllSockets();
    if (Path_Number() > 0) Path_FreeAll();
    if (TimeLine_Number() > 0) TimeLine_Init();

    // The window's requests and settings, the display as it started (a display-mode built-in resets
    // it at once with the size the input asked for), the presentation switches, pacing and the sleep
    // margin. First, as a display reset sets the render state and the matrices again.
    const bool displayChanged = GR_Display().backBufferWidth != g_startDisplay.backBufferWidth ||
                                GR_Display().backBufferHeight != g_startDisplay.backBufferHeight ||
                                GR_Display().frameWidth != g_startDisplay.frameWidth ||
                                GR_Display().frameHeight != g_startDisplay.frameHeight;
    Window_State() = g_startWindow;
    if (displayChanged) {
        Window_State().requestedWidth = g_startDisplay.backBufferWidth;
        Window_State().requestedHeight = g_startDisplay.backBufferHeight;
        Display_Reset();
        if (GR_Display().frameWidth != g_startDisplay.frameWidth ||
            GR_Display().frameHeight != g_startDisplay.frameHeight) {
            GR_Display().frameWidth = g_startDisplay.frameWidth;
            GR_Display().frameHeight = g_startDisplay.frameHeight;
            FrameTexture_Recreate(g_startDisplay.frameWidth, g_startDisplay.frameHeight);
            Graphics_SetScreenSize(g_startDisplay.backBufferWidth, g_startDisplay.backBufferHeight);
        }
        Window_State() = g_startWindow;
    }
    DialogCaption_Set(g_startDialogCaption.c_str()); // window_set_caption titles the dialogs too
    GPU_SetVSync(g_startDisplay.vsync);
    GPU_SetAntialiasLevel(g_startDisplay.antialiasLevel);
    FramePacer_Reset();
    Scheduler_Release();
    StartupSettings_SetSleepMargin(g_startSleepMargin);

    // The GPU state with its stack emptied, the matrix stack and the light table.
    while (GPU_State().Depth() > 0) GPU_State().Pop();
    GPU_State().Reset();
    MatrixStack_Clear();
    Lights_ResetTable();
    // The matrices are set again only when they changed (setting them flushes the batch and marks the
    // GPU state).
    bool matricesChanged = false;
    for (int slot = 0; slot < 3; ++slot) {
        float m[16];
        Matrix_Get(slot, m);
        matricesChanged = matricesChanged || std::memcmp(m, g_startMatrices[slot], sizeof m) != 0;
    }
    if (matricesChanged)
        Matrix_SetAll(g_startMatrices[kMatrixWorld], g_startMatrices[kMatrixView], g_startMatrices[kMatrixProjection]);

    // Vertex buffers and formats, the batch, the open user primitive and the draw state. The batch is
    // made again only when the input drew: a request, a draw or a ring buffer are all it can leave.
    VertexBatch_Flush();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    if (VertexBatch_Stats().requests > 0 || VertexBatch_Stats().drawCalls > 0 || VertexBatch_RingBuffer(0))
        VertexBatch_CreateBuiltinShaders();
    Draw_PrimitiveBegin(0, -1);
    Draw_ResetState();
    Draw_ResetBuiltinSwitches();
    Surface_ResetAll();
    Sprite_FreeAll();
    Layer_SetTargetRoomIndex(-1);

    // The keyboard and mouse state, the key map, NumLock and the high scores.
    IO_ResetState();
    IO_UnsetKeyMap();
    Keyboard_SetNumLock(false);
    HighScore_Clear();

    // The gamepad slots' settings and mappings, and the mapping database as it started.
    for (int32_t slot = 0; slot < Gamepad_GetCount(); ++slot) {
        if (Gamepad* pad = Gamepad_Get(slot)) {
            pad->SetButtonThreshold(0.5f);
            pad->SetAxisDeadZone(0.0f);
            pad->SetVibration(0.0f, 0.0f);
            pad->RemoveMapping();
        }
    }
    if (GamepadMapping_Head() != g_startMappings) {
        GamepadMapping_FreeAll();
        GamepadMapping_AddFromText(kGamepadBuiltinMappings, std::strlen(kGamepadBuiltinMappings));
        XInput_AddControllerDatabase();
        g_startMappings = GamepadMapping_Head();
    }

    // The audio engine's run-time sounds and settings (no engine runs: nothing else is kept).
    Audio_FreeRuntimeSounds();
    Audio_SetListenerMask(1);
    Audio_SetFalloffModel(0);
    g_Settings.overlayFlags = 0;

    // What ending the game puts back and the world does not hold: the cursor, the voices, the text
    // drawing state and the virtual keys.
    Window_ResetCursor();
    Audio_StopAll(true);
    Text_ResetDrawState();
    IO_ClearVirtualKeys();

    // The collector's settings first: the reset collects.
    GCEnabled = true;
    GCTargetFrameTime = g_startTargetFrameTime;

    // The particle systems (off the room's layers) and types, the room-change code and the exit code.
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Run_SetRoomChangeCode(kRoomChangeNone);
    g_ExitCode = 0;

    Random_Seed(0);
    DS_SetPrecision(kDefaultDsPrecision);
    MathEpsilon = kDefaultMathEpsilon;
    Date_UseLocalTime = g_startLocalTime;
    Array_SetCurrentOwner(g_startArrayOwner);
    g_ErrorsSuppressed = false;
    g_ErrorPending = false;

    // What the input made and left unreachable goes (with the collector's reuse lists, so that an
    // input ends with no more heap blocks than it started with: libFuzzer runs an input again and
    // checks for leaks when it does); what stays is what the digests look at.
    FuzzCollect_Playing();
    const bool standardChanged = fuzzdigest::StandardObjects(g_walk) != g_standardDigest;
    const bool changed = standardChanged || WorldDigest() != g_worldDigest;
    if (changed) {
        if (standardChanged) RemakeStandardObjects();
        MakeWorld(); // ends the game, which collects every generation
        FuzzCollect_Playing();
        NoteState();
    }
    CallStack_Reset();
}


// The dictionary: a call of each built-in with its registered count (flags 0), of each of the object
// runtime's operations with one and two arguments, and each built-in's name as a string argument
// (those that fit a string value's length).
void FillDictionary(fuzzdict::Dictionary& dictionary) {
    StartUp();
    const int32_t calls = g_builtinCount + objrtfuzz::kOperationCount;
    for (int32_t index = 0; index < calls; ++index) {
        const BuiltinFunction* entry = index < g_builtinCount ? Code_Function_GetEntry(index) : nullptr;
        for (const int argc : {entry ? std::max(entry->argumentCount, 0) : 1, entry ? -1 : 2}) {
            if (argc < 0) continue;
            const char call[] = {0, static_cast<char>(index & 0xFF), static_cast<char>(index >> 8), static_cast<char>(argc)};
            dictionary.Add(call, sizeof call);
        }
        if (!entry) continue;
        const size_t length = std::strlen(entry->name);
        if (length < 24) dictionary.Add(std::string{6, static_cast<char>(length)} + entry->name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdict::WriteIfAsked(FillDictionary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_started) StartUp();

    Decoder in(data, size);
    {
        // The instance stand-in: a struct with the game's slots set.
        Owned instanceHolder;
        PLObjectBase* instance = RValue_NewStruct(&instanceHolder.v);
        g_instance = &instanceHolder.v;
        ScriptEntry::Set(instance, fuzzgame::v_x.id, 1);
        ScriptEntry::Set(instance, fuzzgame::v_y.id, "y");

        for (int call = 0; call < kMaxCalls && in.More(); ++call) {
            const uint8_t flags = in.U8();
            const int32_t index =
                static_cast<int32_t>(in.U16() % static_cast<uint32_t>(g_builtinCount + objrtfuzz::kOperationCount));
            const int argc = ArgumentCount(index, in.U8());

            if (flags & 0x80) FrameStep();

            PLObjectBase* self = g_global;
            if ((flags & 3) == 2) self = instance;
            if ((flags & 3) == 3) {
                const RValue& earlier = g_pool.slots[(flags >> 2) % kPoolSize].v;
                if (earlier.Kind() == VALUE_OBJECT && earlier.obj) self = earlier.obj;
            }

            // The arguments in a block of exactly the size a call by the table gives the body: the
            // values passed, then undefined up to the registered count (one for a built-in of any
            // count, which may read its first). A body reading past it reads past the block.
            const BuiltinFunction* entry = index < g_builtinCount ? Code_Function_GetEntry(index) : nullptr;
            const int slots = entry ? std::max({argc, entry->argumentCount, 1}) : argc;
            std::unique_ptr<Owned[]> values(new Owned[static_cast<size_t>(slots)]);
            RValue* const args = &values[0].v;
            for (int i = 0; i < argc; ++i) in.Value(&values[i].v, self, 0);
            bool skip = false;
            const BuiltinFunctionPtr operation =
                index >= g_builtinCount ? objrtfuzz::kOperations[index - g_builtinCount] : nullptr;
            try {
                skip = operation ? objrtfuzz::TooBig(operation, argc, args, kMaxElements)
                                 : SkipCall(index, argc, args);
            } catch (const ScriptRuntimeError&) {
                // Reading an argument raised (a struct's toString, say): the call itself raises too.
            }
            CallStack_Reset();
            if (skip || (entry && !entry->function)) continue;

            Owned result;
            try {
                if (operation) {
                    g_HeaderObjectRuntime = true;
                    operation(result.v, self, self, argc, argc ? args : nullptr);
                } else {
                    // As the interpreter calls a built-in: the body gets the block itself (one that
                    // acts on its arguments in place releases or replaces them there; the block owns
                    // whatever it holds afterwards).
                    CurrentBuiltinScope current(entry);
                    entry->function(result.v, self, self, argc, args);
                }
            } catch (const ScriptRuntimeError&) {
                // A runtime error or a script throw: the script's try/catch or the unhandled handler
                // would take it.
            }
            CallStack_Reset();
            g_ErrorsSuppressed = false;
            g_HeaderObjectRuntime = false;
            if (result.v.Kind() == VALUE_ITERATOR) g_iterators.push_back(result.v.word);
            // A string result may hold no text at all (a null record).
            if (result.v.Kind() == VALUE_STRING) {
                const char* text = RValue_GetCString(&result.v);
                if (text && std::strlen(text) > kMaxTextBytes) continue;
            }
            g_pool.Keep(&result.v);
        }
        g_instance = nullptr;
    }
    ResetState();
    return 0;
}
