/*
 * Times nested sections of a frame and gathers them in a call tree that lasts across frames.
 * FrameBegin decides whether the frame is recorded; Push then finds or adds a child of the current
 * node, and Pop adds the elapsed time to it and returns to the parent. One shared state holds the
 * tree, the open sections and the overhead, which is the time spent on finding nodes and is
 * subtracted from the measured spans. The results leave as a text report, which keeps the figures,
 * or as a binary fetch, which starts them over.
 */
#include "engine/core/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/platform/timing.h"

bool g_profilingActive = false;

namespace {

// Indexed by stage id, so the order must match the stage constants in the header; a stage without
// a constant still holds its place.
const char* const kStageNames[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};
constexpr int32_t kStageCount = static_cast<int32_t>(sizeof kStageNames / sizeof kStageNames[0]);

// The start is already reduced by the overhead known when the section opened, so it can only be
// compared with a time reduced in the same way.
struct StackEntry {
    int32_t node;
    uint64_t start;
};

struct Profiler {
    bool started = false;
    bool enabled = false;
    bool suspended = false;
    bool frameOpen = false;
    std::string dumpFile;
    std::string gameFile;
    int32_t interval = 0;
    // Microseconds spent looking up nodes since the frame began; it only grows within a frame.
    uint64_t overhead = 0;
    // Zero means that no recorded frame has ended yet, so the dump interval has not begun to run.
    uint64_t lastDump = 0;
    int32_t frameCount = 0;
    uint64_t frameStart = 0, frameTotal = 0, wallTotal = 0;
    // stepStart is reduced by the overhead so far, unlike frameStart, which is taken when the
    // overhead is zero.
    uint64_t stepStart = 0, stepTime = 0, stepTotal = 0;
    // Index of the node that new sections go under; 0 is the root, which stands for the frame and
    // is never timed itself.
    int32_t current = 0;
    std::vector<StackEntry> stack;
    std::vector<ProfileNode> tree;
    bool collectSamples = false;
    std::vector<int32_t> samples;
};

// Room reserved at the start, not a limit: the vector grows past it when fetches are far apart.
constexpr size_t kSampleCapacity = 32768;

// The object is never deleted, so sections that close during static destruction still find it.
Profiler& P() {
    static auto* p = new Profiler();
    return *p;
}

// Kept outside the Profiler state, so neither Profiler_Start nor Profiler_Free resets a clock that
// was set.
int64_t (*g_clock)() = nullptr;

uint64_t Now() { return static_cast<uint64_t>(g_clock ? g_clock() : Timing_Time()); }

int32_t FindChild(int32_t kind, int32_t id) {
    Profiler& p = P();
    // The kind takes the top 4 bits and the id the lower 28: kind 6 with id 21 gives 0x60000015.
    const uint32_t key = (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
    int32_t last = -1;
    for (int32_t c = p.tree[static_cast<size_t>(p.current)].firstChild; c >= 0; c = p.tree[static_cast<size_t>(c)].nextSibling) {
        if (p.tree[static_cast<size_t>(c)].key == key) return c;
        last = c;
    }
    ProfileNode node;
    node.key = key;
    // Adding a node may move the whole tree in memory, which is why nodes are linked and passed on
    // by index and not by pointer.
    p.tree.push_back(node);
    const int32_t index = static_cast<int32_t>(p.tree.size()) - 1;
    // New nodes go to the end of the sibling chain, so siblings stand in the order in which they
    // were first opened.
    if (last < 0) p.tree[static_cast<size_t>(p.current)].firstChild = index;
    else p.tree[static_cast<size_t>(last)].nextSibling = index;
    return index;
}

std::string NameOf(uint32_t key) {
    const int32_t kind = static_cast<int32_t>(key >> 28);
    const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFFu);
    if (kind == kProfileStage && id < kStageCount) return std::string("[") + kStageNames[id] + "]";
    if (kind == kProfileCode) {
        for (CCode* code = Code_GetListHead(); code; code = code->next)
            if (code->index == id && code->name) return code->name;
    }
    if (kind == kProfileBuiltin) {
        if (const BuiltinFunction* entry = Code_Function_GetEntry(id)) return entry->name;
    }
    return "<?>";
}

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    // A longer line is cut to 1022 characters by vsnprintf; the newline is added afterwards and so
    // is never lost.
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += "\n";
}

template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// One frame's samples: its time, the step's time and the node count, then (with more than the root)
// per node its key as kind * 100000 + id, its time in this frame (reset for the next) and its links,
// the next sibling in the high half and the first child in the low half of a word.
void AppendSamples(Profiler& p, uint64_t frameTime) {
    std::vector<int32_t>& s = p.samples;
    s.push_back(static_cast<int32_t>(frameTime));
    s.push_back(static_cast<int32_t>(p.stepTime));
    s.push_back(static_cast<int32_t>(p.tree.size()));
    if (p.tree.size() <= 1) return;
    for (ProfileNode& node : p.tree) {
        // Kind 6 with id 21 becomes 600021.
        s.push_back(static_cast<int32_t>((node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu)));
        s.push_back(node.frameTime);
        node.frameTime = 0;
        // A missing link is -1 and shows as 0xFFFF in its half: next sibling 3 without a child
        // gives 0x0003FFFF.
        s.push_back(static_cast<int32_t>((static_cast<uint32_t>(node.nextSibling) << 16) | (static_cast<uint32_t>(node.firstChild) & 0xFFFFu)));
    }
}

// After the debugger's fetch: the counts, totals and tree start over.
void Reset(Profiler& p) {
    p.frameCount = 0;
    p.frameTotal = p.stepTotal = p.wallTotal = 0;
    // Open entries hold indices into the old tree, so they have to go along with it.
    p.stack.clear();
    p.tree.assign(1, ProfileNode{});
    p.current = 0;
}

} // namespace

void Profiler_Start(const char* path, int32_t interval) {
    Profiler& p = P();
    // Copied first because the next line wipes the state, and the game file may have been set
    // before the start.
    const std::string gameFile = p.gameFile;
    p = Profiler{};
    g_profilingActive = false;
    p.gameFile = gameFile;
    p.started = true;
    p.interval = interval;
    // The root must exist before the first Push, since FindChild reads the current node without a
    // check.
    p.tree.push_back(ProfileNode{});
    // The debugger's per-frame samples, for games before the second generation.
    p.collectSamples = !(path && *path) && !GameHeader_IsVersionTwoMode();
    if (p.collectSamples) p.samples.reserve(kSampleCapacity);
    if (path && *path) {
        p.enabled = true;
        p.dumpFile = path;
    }
}

void Profiler_SetGameFile(const std::string& path) { P().gameFile = path; }

void Profiler_SetEnabled(bool enabled) {
    // Enabling takes effect at the next FrameBegin, so a frame is never recorded from its middle;
    // disabling stops the recording at once.
    P().enabled = enabled && P().started;
    if (!enabled) g_profilingActive = false;
}

void Profiler_SetSuspended(bool suspended) {
    P().suspended = suspended;
    if (suspended) g_profilingActive = false;
}
bool Profiler_Started() { return P().started; }
const std::vector<ProfileNode>& Profiler_Nodes() { return P().tree; }
int32_t Profiler_FrameCount() { return P().frameCount; }

void Profiler_SetClock(int64_t (*clock)()) { g_clock = clock; }

uint64_t Profiler_FrameBegin() {
    Profiler& p = P();
    if (!p.enabled || p.suspended) {
        g_profilingActive = false;
        // Clearing the start keeps the unrecorded stretch out of the wall total once recording
        // resumes.
        p.frameStart = 0;
        p.overhead = 0;
        return 0;
    }
    g_profilingActive = true;
    p.frameOpen = true;
    const uint64_t overhead = p.overhead;
    p.overhead = 0;
    // Sections left open when the last recording was cut short are dropped here.
    p.stack.clear();
    p.current = 0;
    const uint64_t t = Now();
    // Wall time runs from one frame's begin to the next, so it includes waits and the profiler's
    // own time.
    if (p.frameStart != 0) p.wallTotal += t - p.frameStart;
    p.frameStart = t;
    return overhead;
}

void Profiler_Push(int32_t kind, int32_t id) {
    Profiler& p = P();
    if (!g_profilingActive) return;
    const uint64_t t0 = Now();
    const int32_t node = FindChild(kind, id);
    p.current = node;
    const uint64_t t1 = Now();
    p.overhead += t1 - t0;
    // Subtracting the overhead here lets Pop remove just what nested sections add later. With t1 =
    // 100 and overhead 5 the start is 95; if a nested Push adds 3, a Pop at 150 gets 150 - 8 - 95
    // = 47, the 50 elapsed less those 3.
    p.stack.push_back({node, t1 - p.overhead});
}

void Profiler_Pop() {
    Profiler& p = P();
    if (!g_profilingActive || p.stack.empty()) return;
    const uint64_t t = Now();
    const StackEntry entry = p.stack.back();
    p.stack.pop_back();
    const int32_t e = static_cast<int32_t>(t - p.overhead - entry.start);
    ProfileNode& node = p.tree[static_cast<size_t>(entry.node)];
    node.calls += 1;
    // The total includes the time of nested sections. A negative span counts as 0, since the sum
    // is unsigned.
    node.total += static_cast<uint64_t>(e < 0 ? 0 : e);
    node.frameTime += e;
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void Profiler_StepBegin() {
    Profiler& p = P();
    if (!g_profilingActive) return;
    // Taken before the Push, whose lookup time goes to the overhead and so drops out again in
    // StepEnd.
    p.stepStart = Now() - p.overhead;
    p.stepTime = 0;
    Profiler_Push(kProfileStage, kProfileStepStage);
}

void Profiler_StepEnd() {
    Profiler& p = P();
    if (!g_profilingActive) return;
    // This closes whatever section is on top, so those opened during the step must have been
    // closed by now.
    Profiler_Pop();
    p.stepTime = Now() - p.overhead - p.stepStart;
    p.stepTotal += p.stepTime;
}

void Profiler_FrameEnd() {
    Profiler& p = P();
    // Cleared even when recording was switched off during the frame; otherwise a fetch would go on
    // finding a frame open.
    p.frameOpen = false;
    if (!g_profilingActive) return;
    p.frameCount += 1;
    const uint64_t frameTime = Now() - p.overhead - p.frameStart;
    p.frameTotal += frameTime;
    if (p.collectSamples) AppendSamples(p, frameTime);
    if (!p.dumpFile.empty() && p.interval > 0) {
        const uint64_t now = Now();
        if (p.lastDump == 0) p.lastDump = now;
        // The interval is in seconds and the clock in microseconds: 5 means more than 5000000 must
        // pass. The first recorded frame only sets the starting point.
        if (now - p.lastDump > static_cast<uint64_t>(p.interval) * 1000000u) {
            Profiler_Dump();
            p.lastDump = now;
        }
    }
}

std::string Profiler_Report() {
    const Profiler& p = P();
    // At least 1, so a report without frames does not divide by zero.
    const double frames = p.frameCount > 0 ? p.frameCount : 1;
    struct Aggregate {
        uint32_t key;
        uint64_t calls = 0;
        uint64_t total = 0;
    };
    std::vector<Aggregate> aggregates;
    std::map<uint32_t, size_t> byKey;
    // Nodes with the same key are merged wherever they stand in the tree, so a section called from
    // several places gets one line. The root at index 0 is left out.
    for (size_t k = 1; k < p.tree.size(); ++k) {
        const ProfileNode& node = p.tree[k];
        auto [it, added] = byKey.emplace(node.key, aggregates.size());
        if (added) aggregates.push_back({node.key});
        aggregates[it->second].calls += node.calls;
        aggregates[it->second].total += node.total;
    }
    // Longest total first; equal totals keep the order in which they were met. The indices in
    // byKey no longer fit after this.
    std::stable_sort(aggregates.begin(), aggregates.end(), [](const Aggregate& a, const Aggregate& b) { return a.total > b.total; });
    std::string out;
    Append(out, "%s (%s)", p.gameFile.c_str(), "Linux");
    Append(out, "%-30s %d", "Frame Count:", p.frameCount);
    Append(out, "%-30s %d", "Frame total ms:", static_cast<int32_t>(p.frameTotal / 1000));
    Append(out, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(static_cast<float>(p.frameTotal / 1000.0 / frames)));
    Append(out, "%-30s %.2f", "Average step time(ms):", static_cast<double>(static_cast<float>(p.stepTotal / 1000.0 / frames)));
    out += "\n";
    Append(out, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    constexpr float kMilli = 0.001f;
    for (const Aggregate& a : aggregates) {
        // With 6000 µs in 12 calls over 3 frames, the line reads 2.000 ms per frame, 0.500 ms per
        // call and 4.000 calls per frame.
        const float perFrame = static_cast<float>(static_cast<double>(a.total) / frames * kMilli);
        const float perCall = static_cast<float>(a.calls ? static_cast<double>(a.total) / static_cast<double>(a.calls) * kMilli : 0.0);
        const float callsPerFrame = static_cast<float>(static_cast<double>(a.calls) / frames);
        Append(out, "%-50s %-12.3f %-12.3f %.3f", NameOf(a.key).c_str(), static_cast<double>(perFrame), static_cast<double>(perCall),
               static_cast<double>(callsPerFrame));
    }
    return out;
}

bool Profiler_Dump() {
    const Profiler& p = P();
    DebugConsole->Output("Dumping profile data to %s\n", p.dumpFile.c_str());
    // Mode "w" replaces the previous report; the figures are not reset by a dump, so the new one
    // covers those frames too.
    FILE* file = p.dumpFile.empty() ? nullptr : std::fopen(p.dumpFile.c_str(), "w");
    if (!file) {
        DebugConsole->Output("...FAILED to open file\n");
        return false;
    }
    const std::string report = Profiler_Report();
    std::fwrite(report.data(), 1, report.size(), file);
    std::fclose(file);
    return true;
}

void Profiler_WriteToBuffer(std::vector<uint8_t>& out) {
    Profiler& p = P();
    // The tree is still changing while a frame is open, so the reader gets a lone 0 and the
    // figures are kept for a later fetch.
    if (p.frameOpen || p.frameCount == 0) {
        Put<int32_t>(out, 0);
        return;
    }
    Put<int32_t>(out, p.frameCount);
    Put<float>(out, static_cast<float>(p.frameTotal / 1000.0));
    Put<float>(out, static_cast<float>(p.stepTotal / 1000.0));
    Put<float>(out, static_cast<float>(p.wallTotal / 1000.0));
    Put<int32_t>(out, static_cast<int32_t>(p.tree.size()));
    if (p.tree.size() > 1) {
        for (const ProfileNode& node : p.tree) {
            Put<uint32_t>(out, (node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu));
            Put<uint32_t>(out, static_cast<uint32_t>(node.calls));
            Put<uint32_t>(out, static_cast<uint32_t>(node.total));
            Put<int32_t>(out, node.firstChild);
            Put<int32_t>(out, node.nextSibling);
        }
    }
    Put<uint32_t>(out, p.collectSamples ? 1u : 0u);
    if (p.collectSamples) {
        // No word count precedes the samples; each frame's node count tells how many words belong
        // to it.
        for (int32_t word : p.samples) Put<int32_t>(out, word);
        p.samples.clear();
    }
    Reset(p);
}

void Profiler_Finish() {
    // Does not depend on the interval, so a report is written here even when periodic dumps are
    // off.
    if (!P().dumpFile.empty()) Profiler_Dump();
}

void Profiler_Free() {
    P() = Profiler{};
    g_profilingActive = false;
}
