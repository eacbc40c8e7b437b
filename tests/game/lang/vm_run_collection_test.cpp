// Collections inside long runs: with the automatic collection on, a run that makes and drops objects
// collects them while it goes on, so its memory follows its live data, and what it keeps survives.
// Memory is read from the collector's object table and the allocator's heap totals at the start of
// every collection (the highest point of each cycle) and at the run's end.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "game/lang/vm.h"
#include "tests/game/lang/compiler_fixture.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;

// How the collector frees what a collection finds dead.
enum class Freeing { MainThread, CollectorThread };

class RunCollection : public langtest::CompilerTest, public ::testing::WithParamInterface<Freeing> {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        langtest::MoveAllToOldestGeneration();
        GC_AddRootHook(&RunCollection::AtCollection, this);
        savedEnabled = GCEnabled;
        savedMultithreaded = GCMultithreaded;
        GCMultithreaded = GetParam() == Freeing::CollectorThread;
        if (GetParam() == Freeing::CollectorThread) GC_StartThread();
        GCEnabled = true;
    }
    void TearDown() override {
        GCEnabled = savedEnabled;
        GC_RemoveRootHook(&RunCollection::AtCollection, this);
        if (GetParam() == Freeing::CollectorThread) {
            GC_RunDecrefList();
            GC_StopThread();
        }
        GCMultithreaded = savedMultithreaded;
        vm.reset();
        CompilerTest::TearDown();
    }

    // Compiles and runs a program with the time limit out of the way; what it printed, joined by "|".
    std::string Run(const std::string& source) {
        const ScriptValue function = CompileSource(source);
        if (function.Kind() != VALUE_OBJECT) return "(no compile)";
        vm = std::make_unique<VirtualMachine>();
        vm->Init(Field(compiler, v_globals), Field(compiler, v_globalNames));
        vm->SetRunTimeLimit(1e9);
        const size_t before = ConsoleLines().size();
        baseObjects = GCObjectTable::LiveCount();
        baseBytes = MemoryManager_GetTotals().heapBytesInUse;
        peakObjects = baseObjects;
        peakBytes = baseBytes;
        collections = 0;
        freed = 0;
        lastDepth = -1;
        const int64_t outcome = vm->Execute(function);
        Sample();
        freed += CollectedByLast();
        if (outcome != kRunOk) return "(runtime error)";
        // The console list holds the newest line first.
        const std::vector<std::string> lines = ConsoleLines();
        std::string out;
        for (size_t i = lines.size() - before; i-- > 0;) {
            std::string line = lines[i];
            if (!line.empty() && line.back() == ' ') line.pop_back();
            out += (out.empty() ? "" : "|") + line;
        }
        return out;
    }

    std::unique_ptr<VirtualMachine> vm;
    int64_t baseObjects = 0;
    int64_t baseBytes = 0;
    int64_t peakObjects = 0;
    int64_t peakBytes = 0;
    int collections = 0;
    int64_t freed = 0; // objects the run's collections freed

private:
    void Sample() {
        peakObjects = std::max<int64_t>(peakObjects, GCObjectTable::LiveCount());
        peakBytes = std::max(peakBytes, MemoryManager_GetTotals().heapBytesInUse);
    }
    // Objects freed by the run's last collection (0 before its first), read from the record of that
    // collection's depth before another collection of the same depth sweeps.
    int64_t CollectedByLast() const { return lastDepth >= 0 ? GC_GetGeneration(lastDepth)->lastFreed : 0; }
    // Every collection starts by gathering its roots: the compiler stays alive (as the game's own
    // variables keep what the game holds), and the memory in use is at its highest then.
    static void AtCollection(void* test) {
        RunCollection& t = *static_cast<RunCollection*>(test);
        GC_QueueValue(&t.compiler.Raw());
        t.freed += t.CollectedByLast();
        t.lastDepth = GCLastDepth; // the depth of the collection starting
        t.Sample();
        ++t.collections;
    }

    int lastDepth = -1; // the depth of the run's last collection, -1 before its first
    bool savedEnabled = false;
    bool savedMultithreaded = true;
};

INSTANTIATE_TEST_SUITE_P(Freeing, RunCollection, ::testing::Values(Freeing::MainThread, Freeing::CollectorThread),
                         [](const ::testing::TestParamInfo<Freeing>& info) {
                             return info.param == Freeing::CollectorThread ? "CollectorThread" : "MainThread";
                         });

struct LongRun {
    const char* name;
    const char* source;
    const char* output;      // what the kept structure reads at the end
    int64_t minimumFreed;    // objects the run must have made and dropped
    int64_t objectBound;     // live objects above the run's start, at most, at any collection and at its end
    int64_t byteBound;       // heap bytes above the run's start, at most
    int maximumCollections;  // collections the run may take at most (0: any number)
};

// A list of nodes and a few strings kept across the whole run, grown while everything else is made
// and dropped: instances, closures with two captured variables, small arrays and strings.
constexpr const char* kMixed = R"(
class Node { init(v, next) { this.v = v; this.next = next; this.tag = "n" + v; this.spare = nil; } }
fun counter() { var a = 0; var b = 0; fun step() { a = a + 1; b = b + a; return b; } return step; }
var keep = nil;
var names = array(0);
for (var i = 0; i < 200000; i = i + 1) {
  var node = Node(i, nil);
  var step = counter(); step(); step();
  var small = array(3, i);
  var text = "s" + i;
  if (i % 1000 == 0) { keep = Node(i, keep); push(names, text); }
}
var sum = 0; var count = 0; var at = keep;
while (at != nil) { sum = sum + at.v; count = count + 1; at = at.next; }
print count; print sum; print keep.tag; print length(names); print get(names, 7);
)";

// Large arrays, each far more memory than its one object: the heap bytes, not the object count,
// call for their collection.
constexpr const char* kLargeArrays = R"(
var kept = array(0);
for (var i = 0; i < 20000; i = i + 1) {
  var big = array(1000, i);
  if (i % 2000 == 0) push(kept, big);
}
print length(kept); print get(get(kept, 9), 999);
)";

// Garbage made while a large structure stays live: the allowance between collections grows with what
// survives, so the structure is not traced again every few thousand objects.
constexpr const char* kLargeLiveSet = R"(
class Cell { init(v, next) { this.v = v; this.next = next; } }
var live = nil;
for (var i = 0; i < 100000; i = i + 1) live = Cell(i, live);
for (var i = 0; i < 300000; i = i + 1) { var dropped = Cell(i, nil); var pair = array(2, i); }
var count = 0; var at = live;
while (at != nil) { count = count + 1; at = at.next; }
print count; print live.v;
)";

// A large structure built, kept while garbage is made, then dropped for a new one, round after
// round: whatever collection promoted a dropped structure, what is left of it in the older
// generations must not count as live data that widens the allowance.
constexpr const char* kReplacedStructures = R"(
class Cell { init(v, next) { this.v = v; this.next = next; } }
var live = nil;
for (var round = 0; round < 5; round = round + 1) {
  live = nil;
  for (var i = 0; i < 50000; i = i + 1) live = Cell(i, live);
  for (var i = 0; i < 100000; i = i + 1) { var dropped = Cell(i, nil); }
}
var count = 0; var at = live;
while (at != nil) { count = count + 1; at = at.next; }
print count; print live.v;
)";

TEST_P(RunCollection, LongRunsStayWithinAFixedBoundAndKeepTheirLiveData) {
    const LongRun runs[] = {
        // 200 nodes kept: v = 0, 1000, ..., 199000. About 0.8 million objects made (a closure keeps
        // its two captured values in itself: one object).
        {"mixed", kMixed, "200|19900000|n199000|200|s7000", 750000, 250000, int64_t(64) << 20, 0},
        // 20000 arrays of 16 KB made: 320 MB without collections.
        {"large arrays", kLargeArrays, "10|18000", 15000, 250000, int64_t(96) << 20, 0},
        // 100000 cells live while 300000 cells and as many arrays are dropped.
        {"large live set", kLargeLiveSet, "100000|99999", 500000, 700000, int64_t(64) << 20, 20},
    };
    for (const LongRun& run : runs) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(Run(run.source), run.output);
        EXPECT_GT(collections, 0);
        EXPECT_GE(freed, run.minimumFreed);
        EXPECT_LE(peakObjects - baseObjects, run.objectBound);
        // The heap bytes in use at the start (the game data's among them) may be allocated again.
        EXPECT_LE(peakBytes - baseBytes, baseBytes + run.byteBound);
        if (run.maximumCollections > 0) {
            EXPECT_LE(collections, run.maximumCollections);
        }
    }
}

TEST_P(RunCollection, GarbageLeftInOlderGenerationsDoesNotWidenTheAllowance) {
    // 750000 objects made (an instance keeps its fields in itself), 50000 of them live at most (one
    // structure): the table never holds much more than twice that.
    EXPECT_EQ(Run(kReplacedStructures), "50000|49999");
    EXPECT_GE(freed, 600000);
    EXPECT_LE(peakObjects - baseObjects, 125000);
}

TEST_P(RunCollection, ARunOverUncollectedGarbageDoesNotCountItAsLiveData) {
    // 300000 arrays dropped while the collection is off, then a run that makes 150000 more: what the
    // table holds at the run's start is no measure of what survives.
    GCEnabled = false;
    EXPECT_EQ(Run("for (var i = 0; i < 150000; i = i + 1) { var a = array(1, i); var b = array(1, i); } print 1;"),
              "1");
    GCEnabled = true;
    EXPECT_EQ(Run("var n = 0; for (var i = 0; i < 75000; i = i + 1) { var a = array(1, i); var b = array(1, i);"
                  " n = n + 1; } print n;"),
              "75000");
    EXPECT_GT(collections, 0);
    EXPECT_GE(freed, 300000);
    EXPECT_LE(peakObjects - baseObjects, 120000);
}

// Instances that older collections moved out of the young generation, given new fields (their
// first writes, each into a new cell) holding new objects that nothing else keeps: the collections
// of the young generation that follow must keep those objects.
TEST_P(RunCollection, NewFieldsOfOlderInstancesKeepTheirYoungObjects) {
    EXPECT_EQ(Run("class N { init(v) { this.v = v; } } var kept = array(0);"
                  " for (var i = 0; i < 2000; i = i + 1) push(kept, N(i));"
                  " for (var k = 0; k < 300000; k = k + 1) N(k);"
                  " for (var i = 0; i < 2000; i = i + 1) { var n = get(kept, i); n.w = N(i * 3); n.x = N(i); }"
                  " for (var k = 0; k < 300000; k = k + 1) N(-k);"
                  " var t = 0; for (var i = 0; i < 2000; i = i + 1) { var n = get(kept, i); t = t + n.w.v - n.x.v; }"
                  " print t;"),
              "3998000");
    EXPECT_GT(collections, 2);
    EXPECT_GE(freed, 500000);
}

// Older instances and an older array whose fields and items take new objects again and again, as a
// simulation's state is replaced step after step: the young collections keep what they hold now and
// free what they let go of, so the table stays near the live data plus the allowance.
TEST_P(RunCollection, ObjectsThatOlderHoldersLetGoOfDieInYoungCollections) {
    EXPECT_EQ(Run("class V { init(x) { this.x = x; } } class P { init(v) { this.v = v; } }"
                  " var ps = array(0); for (var i = 0; i < 100; i = i + 1) push(ps, P(V(i)));"
                  " var vs = array(100, nil);"
                  " for (var k = 0; k < 100000; k = k + 1) V(k);"
                  " for (var s = 0; s < 3000; s = s + 1) for (var i = 0; i < 100; i = i + 1) {"
                  "   var p = get(ps, i); p.v = V(p.v.x + 1); set(vs, i, V(s + i)); }"
                  " var t = 0; for (var i = 0; i < 100; i = i + 1) t = t + get(ps, i).v.x + get(vs, i).x;"
                  " print t;"),
              "609800");
    EXPECT_GE(freed, 600000);
    // About 400 objects live; each holder takes a new object three times or more between two
    // collections, and what it took before must not stay.
    EXPECT_LE(peakObjects - baseObjects, 12000);
}

TEST_P(RunCollection, NothingIsCollectedInsideARunWhileTheCollectionIsOff) {
    GCEnabled = false;
    const int32_t frames = GCFrameCount;
    EXPECT_EQ(Run("var n = 0; for (var i = 0; i < 100000; i = i + 1) { var a = array(3, i); n = n + 1; } print n;"),
              "100000");
    EXPECT_EQ(collections, 0);
    EXPECT_EQ(GCFrameCount, frames);
    EXPECT_GE(peakObjects - baseObjects, 100000);
}

} // namespace
