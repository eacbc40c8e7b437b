// The profiler: a call tree of timed sections (built-ins, code records, engine stages) with call
// counts and times in microseconds, frame and step totals, and the report that -profiledump writes
// and the data the debugger fetches.
//
// A section is opened with Profiler_Push (kind, id) and closed with Profiler_Pop; both do nothing
// unless the profiler records the current frame (Profiler_Active). The profiler's own time is
// measured and kept out of the figures.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


enum ProfileKind : int32_t { kProfileBuiltin = 0, kProfileCode = 1, kProfileStage = 6 };
// The engine stages (kind 6), by the number reports and the debugger name them by (their names in
// brackets in the report), and who opens each.
inline constexpr int32_t kProfileCollisionEventsStage = 0;   // "HandleCollision": the collision-event pass
inline constexpr int32_t kProfileInstanceCollisionStage = 1; // "Collision_Instance": one instance against another
inline constexpr int32_t kProfileBoundingBoxStage = 2;       // "Compute_BoundingBox": an instance's box
inline constexpr int32_t kProfilePreciseCollisionStage = 3;  // "PreciseCollision": a sprite's masks against another's
inline constexpr int32_t kProfileStepEventsStage = 4;        // "HandleStep": a pump of step events
inline constexpr int32_t kProfilePhysicsStage = 6;           // "PhysicsWorldUpdate": the room's physics frame
inline constexpr int32_t kProfilePendingChangesStage = 7;    // "UpdateActiveLists": the queued instance changes
inline constexpr int32_t kProfileMouseEventsStage = 9;       // "HandleMouse": the mouse events
inline constexpr int32_t kProfileParticlesStage = 11;        // "ParticleSystem_UpdateAll"
inline constexpr int32_t kProfileDrawFrameStage = 12;        // "DrawRoom": the draw pass
inline constexpr int32_t kProfileDrawViewStage = 13;         // "DrawTheRoom": one view of the draw pass
inline constexpr int32_t kProfileSpriteDrawStage = 15;       // "SpriteDraw": a sprite drawn transformed
inline constexpr int32_t kProfileSimpleSpriteDrawStage = 16; // "SpriteDrawSimple": a sprite drawn untransformed
inline constexpr int32_t kProfileFrameWaitStage = 20;        // "RoomSpeedSync": the frame loop's wait
inline constexpr int32_t kProfileStepStage = 21;             // "DoAStep": the frame loop's step
inline constexpr int32_t kProfileStartFrameStage = 25;       // "Start_Frame": opening the frame's scene
inline constexpr int32_t kProfileEndFrameStage = 26;         // "End_Frame": closing and presenting it

struct ProfileNode {
    uint32_t key = 0;
    uint64_t calls = 0;
    uint64_t total = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameTime = 0;
};

// Starts the profiler: with a report path it is enabled at once and writes its report every
// `interval` seconds and at the end; without one it waits for the debugger to enable it.
void Profiler_Start(const char* path, int32_t interval);
// The game file named on the report's first line.
void Profiler_SetGameFile(const std::string& path);
// Switching off or suspending also ends the recording of the current frame.
void Profiler_SetEnabled(bool enabled);
void Profiler_SetSuspended(bool suspended);
bool Profiler_Started();

// Opens the frame's recording; returns the profiler's own time (µs) in the frame that ends, which
// the frame loop leaves out of its measured frame time (0 when the new frame is not recorded).
uint64_t Profiler_FrameBegin();
void Profiler_StepBegin();
void Profiler_StepEnd();
void Profiler_FrameEnd();

// The profiler's clock in microseconds (null restores Timing_Time); tests give it one of their own.
void Profiler_SetClock(int64_t (*clock)());

// True while the current frame is recorded.
extern bool g_profilingActive;
inline bool Profiler_Active() { return g_profilingActive; }
void Profiler_Push(int32_t kind, int32_t id);
void Profiler_Pop();

// A section for a scope (nothing while the profiler does not record).
class ProfileScope {
public:
    ProfileScope(int32_t kind, int32_t id) : m_open(Profiler_Active()) {
        if (m_open) Profiler_Push(kind, id);
    }
    ~ProfileScope() {
        if (m_open && Profiler_Active()) Profiler_Pop();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_open;
};

// The report's text (what Profiler_Dump writes).
std::string Profiler_Report();
// Writes the report to the dump file; false when it cannot be opened.
bool Profiler_Dump();
// The debugger's data: s32 0 while a frame is open or none was measured; else s32 frames, f32 frame,
// step and wall totals in ms, s32 node count and per node (when more than one) u32 kind * 100000 + id,
// u32 calls, u32 total µs, s32 first child, s32 next sibling; then u32 1 and the sample words since
// the last fetch when samples are collected (started without a report path, for games before the
// second generation), else u32 0. Little-endian bytes appended to `out`. After a fetch with data the
// frame count, totals and tree start over.
//
// A frame's samples: s32 frame time, s32 step time (µs), s32 node count, and with more than the root
// per node: s32 kind * 100000 + id, s32 its time in that frame, s32 next sibling * 65536 + (first
// child & 0xFFFF).
void Profiler_WriteToBuffer(std::vector<uint8_t>& out);
const std::vector<ProfileNode>& Profiler_Nodes();
int32_t Profiler_FrameCount();

// At game end: a last report when dumping to a file. At shutdown: everything freed.
void Profiler_Finish();
void Profiler_Free();
