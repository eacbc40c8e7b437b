/*
 * Calls the collector's script functions through the registered table and compares what they
 * return with the collector's own globals and generation records. Garbage is made with tagged
 * structs, which stay alive only if the root reaches them, and a collection step is then driven by
 * hand. Asking for a collection from script only leaves a request and a depth behind; the next
 * step carries it out. The statistics struct is itself a collected object, so it is hung on the
 * root while a test reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/gc_builtins.h"
#include "tests/core/gc_test_support.h"
#include "tests/library/builtin_call_support.h"

namespace {

using valuetext::Owned;

// The collector fixture (collector on, single-threaded, everything older than the test rooted) with the
// collector built-ins registered; the request, the next depth and the budget are restored afterwards.
class GCBuiltins : public gc_test::CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        // The values are saved after the base has set up, so they are the state the base leaves,
        // not the one before it.
        m_requested = GCCollectRequested;
        m_nextDepth = GCNextDepth;
        Code_Function_FreeAll();
        GC_RegisterFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        GCCollectRequested = m_requested;
        CollectorFixture::TearDown();
        // Restored after the base's tear-down, so nothing done there can overwrite the saved
        // depth.
        GCNextDepth = m_nextDepth;
    }

    // The vector borrows the addresses of values the caller still owns, so the arguments must
    // outlive the call, as local Owned variables do.
    static Owned Call(const char* name, std::initializer_list<const Owned*> arguments = {}) {
        std::vector<const RValue*> values;
        for (const Owned* a : arguments) values.push_back(a->get());
        return builtincall::CallValues(name, values);
    }

    // A member of a struct value; fails the test when absent.
    static const RValue* Member(const Owned& object, const char* name) {
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and null returned; callers have to check for it.
        EXPECT_EQ(object.v.Kind(), VALUE_OBJECT);
        if (object.v.Kind() != VALUE_OBJECT || !object.v.obj) return nullptr;
        const int32_t id = Code_Variable_Lookup(name);
        // A name that was never registered as a variable gives a negative id and must not be used
        // to look up a slot.
        const RValue* cell = id >= 0 ? object.v.obj->PeekSlot(id) : nullptr;
        EXPECT_NE(cell, nullptr) << name;
        return cell;
    }
    static double RealMember(const Owned& object, const char* name) {
        const RValue* cell = Member(object, name);
        if (!cell) return -1;
        EXPECT_EQ(cell->Kind(), VALUE_REAL) << name;
        return cell->real;
    }

    // The statistics struct is kept alive by the fixture's root while the test reads it.
    Owned Stats() {
        Owned stats = Call("gc_get_stats");
        if (stats.v.Kind() == VALUE_OBJECT) StoreProperty(root, "gc_builtins_stats", stats.v.obj);
        return stats;
    }

private:
    bool m_requested = false;
    int32_t m_nextDepth = 0;
};

TEST_F(GCBuiltins, RegistersTheFamilyInOrder) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"gc_collect", 0},           {"gc_enable", 1},
        {"gc_is_enabled", 0},        {"gc_get_stats", 0},
        {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1},
    };
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

TEST_F(GCBuiltins, StatsStructHoldsEveryFigure) {
    for (int i = 0; i < 4; ++i) NewStruct(i);
    // Counted before the statistics are asked for. The generation counts must add up to exactly
    // this number, so the struct and array built for the answer are not included in their own
    // figures.
    const int live = GCObjectTable::LiveCount();
    Owned stats = Stats();
    ASSERT_EQ(stats.v.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(stats.v.obj->className, "Object");

    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected", "num_generations"}) {
        const RValue* cell = Member(stats, name);
        if (cell) {
            EXPECT_EQ(cell->Kind(), VALUE_REAL) << name;
        }
    }
    EXPECT_EQ(RealMember(stats, "num_generations"), 5);
    EXPECT_EQ(RealMember(stats, "gc_frame"), GCFrameCount);
    EXPECT_EQ(RealMember(stats, "generation_collected"), GCLastDepth);
    EXPECT_EQ(RealMember(stats, "collection_time"), GCLastFreeTime.load());

    const RValue* counts = Member(stats, "num_objects_in_generation");
    // These checks are fatal because the loop below dereferences the array and indexes it up to
    // the generation count.
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(counts->Kind(), VALUE_ARRAY);
    ASSERT_EQ(counts->arr->length, kGCGenerationCount);
    double sum = 0;
    for (int g = 0; g < kGCGenerationCount; ++g) {
        EXPECT_EQ(counts->arr->items[g].Kind(), VALUE_REAL);
        sum += counts->arr->items[g].real;
    }
    EXPECT_EQ(sum, live);
    // New objects start in generation 0, so the four structs made above must be among its count.
    EXPECT_GE(counts->arr->items[0].real, 4);
}

// The figures of the last collection are reported only while the latest step completed it.
TEST_F(GCBuiltins, LastCollectionFiguresOnlyAfterACompletedStep) {
    // Three young structs the root reaches (marked) and ten that nothing reaches (freed).
    for (int i = 0; i < 3; ++i) StoreProperty(root, ("gc_builtins_kept" + std::to_string(i)).c_str(), NewStruct(i));
    // Nothing keeps these ten, so a collection of depth 2 must free at least them; the check below
    // is a minimum because other garbage may go too.
    for (int i = 0; i < 10; ++i) NewStruct(i);
    GC_CollectGenerations(2);
    ASSERT_TRUE(GCLastCollectionComplete);
    // A reference to the live record, not a copy. That is how the end of the test can show that
    // the record keeps its figures after the struct has stopped reporting them.
    const GCGeneration& record = *GC_GetGeneration(2);
    ASSERT_GT(record.lastMarked, 0);
    ASSERT_GE(record.lastFreed, 10);
    {
        Owned stats = Stats();
        EXPECT_EQ(RealMember(stats, "objects_touched"), record.lastMarked);
        EXPECT_EQ(RealMember(stats, "objects_collected"), record.lastFreed);
        EXPECT_EQ(RealMember(stats, "traversal_time"), static_cast<double>(record.markTime));
        EXPECT_EQ(RealMember(stats, "generation_collected"), 2);
    }

    // A step that completes nothing (collection off, none requested) clears the figures.
    GCEnabled = false;
    const int32_t frame = GCFrameCount;
    // An argument of -1 names no depth and leaves the choice to the collector. With collection off
    // and no request the step is skipped: the frame count does not advance and the last depth
    // stays 2, but the completion flag is cleared and the three figures read 0.
    GC_CollectGenerations(-1);
    ASSERT_FALSE(GCLastCollectionComplete);
    Owned stats = Stats();
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time"})
        EXPECT_EQ(RealMember(stats, name), 0) << name;
    EXPECT_EQ(RealMember(stats, "gc_frame"), frame);
    EXPECT_EQ(RealMember(stats, "generation_collected"), 2);
    EXPECT_GT(record.lastMarked, 0); // the record itself still holds them
}

TEST_F(GCBuiltins, CollectWhileDisabledRunsExactlyOneCollectionAtTheNextStep) {
    Owned off = valuetext::Bool(0);
    Call("gc_enable", {&off});
    EXPECT_FALSE(GCEnabled);
    EXPECT_EQ(Call("gc_is_enabled").v.real, 0);

    NewStruct(1);
    Call("gc_collect");
    // The request overrides the disabled state for one step, and the depth to use is left in
    // GCNextDepth. The object must still exist at this point, or its absence after the step would
    // prove nothing.
    EXPECT_TRUE(GCCollectRequested);
    EXPECT_EQ(GCNextDepth, 3);
    ASSERT_NE(FindByTag(1), nullptr); // nothing collected on the spot

    const int32_t frame = GCFrameCount;
    GC_CollectGenerations(-1);
    // The step ran although collection is off: it advanced the frame count, used the stored depth
    // 3, freed the struct and consumed the request. The two further steps below find no request,
    // so the count stays where it is and struct 2 survives.
    EXPECT_EQ(GCFrameCount, frame + 1);
    EXPECT_EQ(GCLastDepth, 3);
    EXPECT_FALSE(GCCollectRequested);
    EXPECT_EQ(FindByTag(1), nullptr);

    // Automatic steps stay off afterwards.
    NewStruct(2);
    GC_CollectGenerations(-1);
    GC_CollectGenerations(-1);
    EXPECT_EQ(GCFrameCount, frame + 1);
    EXPECT_NE(FindByTag(2), nullptr);

    Owned on = valuetext::Bool(1);
    Call("gc_enable", {&on});
    EXPECT_TRUE(GCEnabled);
    EXPECT_EQ(Call("gc_is_enabled").v.real, 1);
}

TEST_F(GCBuiltins, TargetFrameTime) {
    struct Case {
        Owned (*make)(double);
        double given;
        int64_t stored;
    };
    // The lambdas capture nothing, so the unary plus in the table can turn them into the plain
    // function pointers that Case holds.
    auto real = [](double d) { return valuetext::Real(d); };
    auto int64 = [](double d) { return valuetext::Int64(static_cast<int64_t>(d)); };
    // Negative times are stored as 0 and fractions are cut off, so 7.9 becomes 7. The value 5e9
    // does not fit in 32 bits and shows that the full 64-bit integer is kept. Reading back gives a
    // 64-bit integer even when a real was stored.
    const Case cases[] = {
        {+real, -5, 0}, {+real, 250, 250}, {+real, 0, 0}, {+real, 7.9, 7}, {+int64, 5e9, 5000000000}, {+int64, -1, 0},
    };
    for (const Case& c : cases) {
        Owned argument = c.make(c.given);
        Call("gc_target_frame_time", {&argument});
        EXPECT_EQ(GCTargetFrameTime, c.stored) << c.given;
        Owned read = Call("gc_get_target_frame_time");
        EXPECT_EQ(read.v.Kind(), VALUE_INT64) << c.given;
        EXPECT_EQ(read.v.i64, c.stored) << c.given;
    }
}

} // namespace
