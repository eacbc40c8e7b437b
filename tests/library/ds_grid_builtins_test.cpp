// The grid built-ins called through the built-in table: single cells with their bounds line, the
// checked and fast bodies of ds_grid_get / ds_grid_set, rectangles, disks, regions of other grids,
// queries, sorting, the text form and the handle errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/base/console_sinks.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_tables.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Arg;
using valuetext::Owned;

// The values stay with the caller: only their addresses travel, so whatever owns them must outlive
// the call.
Owned CallList(const char* name, const std::vector<const RValue*>& values) { return builtincall::CallValues(name, values); }

Owned Call(const char* name, std::initializer_list<Arg> args) { return builtincall::CallArgs(name, args); }

using builtincall::CallReals;
using builtincall::ErrorOfReals;

// A result as text: "u" undefined, the number for reals, 's:' and the text for strings.
std::string Show(const RValue& v) {
    // Makes results comparable as plain text with the kind included: real 5 gives "5" and the
    // string "5" gives "s:5", so a wrong kind fails a comparison just as a wrong value does.
    switch (v.Kind()) {
    case VALUE_UNDEFINED: return "u";
    case VALUE_REAL: {
        // std::to_string writes six decimals, so 0.5 arrives as "0.500000" and leaves as "0.5",
        // while 11 becomes "11." and then "11". The point stops the trimming, which is why 100
        // keeps its zeros. Differences beyond the sixth decimal do not show.
        std::string s = std::to_string(v.real);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    case VALUE_STRING: return std::string("s:") + RValue_GetTextOrEmpty(&v);
    // Integers, booleans and arrays land here, so an int32 5 does not pass for the real "5".
    default: return "kind " + std::to_string(v.Kind());
    }
}
std::string Show(const Owned& v) { return Show(v.v); }

// Captures what goes to the output console.
class CapturedOutput {
public:
    // Redirects the global console for the lifetime of the object. The previous pointer is put
    // back by the destructor, also when an exception leaves the scope; otherwise the global would
    // keep pointing at a sink that no longer exists. Nested captures unwind in reverse order.
    CapturedOutput() : m_saved(ErrorConsole) { ErrorConsole = &m_sink; }
    ~CapturedOutput() { ErrorConsole = m_saved; }
    std::string Text() const { return m_sink.text; }

private:
    TErrStreamConsole m_sink;
    tagIConsole* m_saved;
};

// The word "writing" is part of the line for reads too: the tests expect the same text from
// ds_grid_get. Five int32 values of at most 11 characters each plus the fixed text stay well under
// 160 characters.
std::string BoundsLine(int32_t grid, int32_t x, int32_t y, int32_t w, int32_t h) {
    char line[160];
    std::snprintf(line, sizeof line, "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", grid, x, y, w, h);
    return line;
}

// Shared by handles that were destroyed, were not created or are negative; the tests compare the
// whole message.
constexpr const char* kBadIndex = "Data structure with index does not exist.";

// Gives each test a function table filled by the grid registration alone, and removes the grids
// the test made. Tests can therefore leave grids behind, even when an assertion ends them early.
class DsGridBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembers which slots were in use before the test, so that TearDown can tell the test's
        // own grids from those that were already there.
        for (int32_t i = 0; i < g_DsGridTable.count; ++i) liveBefore.push_back(g_DsGridTable.IsLive(i));
        // Emptying the table first matters to the test that walks every entry and expects each one
        // to be a grid built-in.
        Code_Function_FreeAll();
        DsGrid_RegisterFunctions();
    }
    void TearDown() override {
        // A live slot belongs to the test if it lies past the remembered range or was free at the
        // start. Take hands the grid out of the table before it is deleted, so no slot is left
        // pointing at it.
        for (int32_t i = 0; i < g_DsGridTable.count; ++i)
            if (g_DsGridTable.IsLive(i) && (i >= static_cast<int32_t>(liveBefore.size()) || !liveBefore[i]))
                delete g_DsGridTable.Take(i);
        Code_Function_FreeAll();
        // The precision is global state; a test that widens it would otherwise change the
        // comparisons of the tests that run after it.
        DS_SetPrecision(kDefaultDsPrecision);
    }

    // A new w x h grid whose cell (x, y) holds x + w * y.
    static int32_t Counting(int32_t w, int32_t h) {
        // The value of a cell equals its position in row order, so a moved cell shows where it
        // came from: on a 4 x 3 grid, cell (3, 2) holds 3 + 4 * 2 = 11.
        const int32_t g = static_cast<int32_t>(CallReals("ds_grid_create", {double(w), double(h)}).v.real);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) CallReals("ds_grid_set", {double(g), double(x), double(y), double(x + w * y)});
        return g;
    }

    // The cells of a grid row by row, as Show writes them.
    static std::vector<std::string> Cells(int32_t g) {
        // Reads the container directly instead of through ds_grid_get, so the check does not
        // depend on the built-ins under test and writes nothing to the console. The handle must be
        // live, as the pointer is used without a check.
        const CDS_Grid* grid = g_DsGridTable.Get(g);
        std::vector<std::string> out;
        for (int64_t i = 0; i < grid->CellCount(); ++i) out.push_back(Show(grid->cells[i]));
        return out;
    }

    // Builds the expected text with Show as well, so both sides of a comparison are formatted
    // alike.
    static std::vector<std::string> Numbers(std::initializer_list<double> reals) {
        std::vector<std::string> out;
        for (double r : reals) out.push_back(Show(valuetext::Real(r)));
        return out;
    }

    std::vector<bool> liveBefore;
};

TEST_F(DsGridBuiltins, WholeGridOperations) {
    const double g = CallReals("ds_grid_create", {4, 3}).v.real;
    EXPECT_EQ(Show(CallReals("ds_grid_width", {g})), "4");
    EXPECT_EQ(Show(CallReals("ds_grid_height", {g})), "3");
    EXPECT_EQ(Cells(int32_t(g)), std::vector<std::string>(12, "0"));

    Call("ds_grid_clear", {g, "x"});
    EXPECT_EQ(Cells(int32_t(g)), std::vector<std::string>(12, "s:x"));

    // Cell (1, 0) gets a value of its own so that the resize can be followed: from 4 x 3 to 2 x 2
    // the cells keep their coordinates, not their flat positions. Cell (0, 1) moves from position
    // 4 to position 2.
    CallReals("ds_grid_set", {g, 1, 0, 5});
    CallReals("ds_grid_resize", {g, 2, 2});
    EXPECT_EQ(Cells(int32_t(g)), (std::vector<std::string>{"s:x", "5", "s:x", "s:x"}));

    // Starts at another size than its source, which shows that the copy takes over the dimensions
    // along with the cells.
    const double h = CallReals("ds_grid_create", {1, 1}).v.real;
    CallReals("ds_grid_copy", {h, g});
    EXPECT_EQ(Show(CallReals("ds_grid_width", {h})), "2");
    EXPECT_EQ(Cells(int32_t(h)), Cells(int32_t(g)));
    // The copy is independent of its source.
    CallReals("ds_grid_set", {h, 0, 0, 9});
    EXPECT_EQ(Show(CallReals("ds_grid_get", {g, 0, 0})), "s:x");

    CallReals("ds_grid_destroy", {h});
    // The first destroy released the slot, so the same handle must now raise instead of deleting
    // twice.
    EXPECT_EQ(ErrorOfReals("ds_grid_destroy", {h}), kBadIndex);
}

TEST_F(DsGridBuiltins, CheckedCellAccessOutsideTheGridWritesTheBoundsLineAndChangesNothing) {
    const int32_t g = Counting(4, 3);
    const double gd = g;
    {
        // The last cell of the grid, 3 + 4 * 2 = 11, is still inside and must stay silent.
        CapturedOutput out;
        EXPECT_EQ(Show(CallReals("ds_grid_get", {gd, 3, 2})), "11");
        EXPECT_EQ(out.Text(), "");
    }
    const std::vector<std::string> before = Cells(g);
    // Covers each side of the grid and each of the single-cell built-ins. The pair (4, 0) matters
    // most: its flat position is 4, which is the valid cell (0, 1), so a guard on the flat
    // position alone would let it through.
    struct Case {
        const char* name;
        double x, y;
    } cases[] = {
        {"ds_grid_get", 4, 0},      {"ds_grid_get", 0, 3},          {"ds_grid_get", -1, 0},
        {"ds_grid_set", 0, -1},     {"ds_grid_set", 4, 2},          {"ds_grid_set_pre", 4, 0},
        {"ds_grid_set_post", 0, 3}, {"ds_grid_add", -1, -1},        {"ds_grid_multiply", 10, 1},
    };
    for (const Case& c : cases) {
        CapturedOutput out;
        const bool isGet = std::string(c.name) == "ds_grid_get";
        // The getter takes no value; the storing forms get 100, a number that no cell holds, so a
        // stray write would show up in the comparison below.
        Owned result = isGet ? CallReals(c.name, {gd, c.x, c.y}) : CallReals(c.name, {gd, c.x, c.y, 100});
        EXPECT_EQ(Show(result), "u") << c.name;
        // The capture is new for each case, so the comparison also proves that exactly one line
        // was written, with the requested coordinates and not clipped ones.
        EXPECT_EQ(out.Text(), BoundsLine(g, int32_t(c.x), int32_t(c.y), 4, 3)) << c.name;
        EXPECT_EQ(Cells(g), before) << c.name;
    }
}

TEST_F(DsGridBuiltins, StoreWithResultForms) {
    const double g = CallReals("ds_grid_create", {2, 2}).v.real;
    CallReals("ds_grid_set", {g, 1, 1, 5});
    // The post form returns what the cell held before the store, here 5, and the pre form returns
    // the value just stored, here 8. The reads in between show that both forms really store.
    EXPECT_EQ(Show(CallReals("ds_grid_set_post", {g, 1, 1, 7})), "5");
    EXPECT_EQ(Show(CallReals("ds_grid_get", {g, 1, 1})), "7");
    EXPECT_EQ(Show(CallReals("ds_grid_set_pre", {g, 1, 1, 8})), "8");
    EXPECT_EQ(Show(CallReals("ds_grid_get", {g, 1, 1})), "8");
    // The old string is handed out before the store releases the cell's reference.
    Call("ds_grid_set", {g, 0, 0, "old"});
    EXPECT_EQ(Show(Call("ds_grid_set_post", {g, 0, 0, "new"})), "s:old");
    EXPECT_EQ(Show(Call("ds_grid_set_pre", {g, 0, 1, "pre"})), "s:pre");
    // Row order: (0, 0), (1, 0), (0, 1), (1, 1).
    EXPECT_EQ(Cells(int32_t(g)), (std::vector<std::string>{"s:new", "0", "s:pre", "8"}));
    // Add and multiply on single cells; add joins strings.
    CallReals("ds_grid_add", {g, 1, 1, 2});
    CallReals("ds_grid_multiply", {g, 1, 0, 3});
    Call("ds_grid_add", {g, 0, 0, "er"});
    EXPECT_EQ(Cells(int32_t(g)), (std::vector<std::string>{"s:newer", "0", "s:pre", "10"}));
}

TEST_F(DsGridBuiltins, StoringAnArrayAttachesACollectorProxyAndRealsNever) {
    const double g = CallReals("ds_grid_create", {2, 1}).v.real;
    // All three storing forms are tried, as each of them could attach a proxy on its own path. A
    // grid that holds only reals has nothing for the collector to trace.
    for (const char* name : {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post"}) CallReals(name, {g, 0, 0, 3});
    EXPECT_EQ(g_DsGridTable.Get(int32_t(g))->proxy, nullptr);
    Call("ds_grid_set", {g, 1, 0, valuetext::Array()});
    EXPECT_NE(g_DsGridTable.Get(int32_t(g))->proxy, nullptr);
    // Position 1 is cell (1, 0) on this grid of width 2.
    EXPECT_EQ(g_DsGridTable.Get(int32_t(g))->cells[1].Kind(), VALUE_ARRAY);
}

TEST_F(DsGridBuiltins, RectangleAndDiskOperations) {
    // Start: cell (x, y) = x + 4y on a 4 x 3 grid.
    struct Case {
        const char* name;
        // Rectangles take x1, y1, x2, y2 and the value; disks take the centre, the radius and the
        // value.
        std::vector<double> args; // after the grid
        // All twelve cells, so that changes outside the area are caught too. For the disk at (3,
        // 2) with radius 1.5, cell (2, 1) is about 1.41 away and counts: 6, 7, 10 and 11 are
        // doubled to 12, 14, 20 and 22.
        std::vector<double> expected;
    } cases[] = {
        // Corners in either order.
        {"ds_grid_set_region", {2, 2, 1, 1, 100}, {0, 1, 2, 3, 4, 100, 100, 7, 8, 100, 100, 11}},
        // Clipped to the grid.
        {"ds_grid_add_region", {-5, -5, 0, 10, 1}, {1, 1, 2, 3, 5, 5, 6, 7, 9, 9, 10, 11}},
        {"ds_grid_multiply_region", {3, 0, 3, 0, 2}, {0, 1, 2, 6, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"ds_grid_add_region", {5, 5, 9, 9, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"ds_grid_set_disk", {1, 1, 1, -1}, {0, -1, 2, 3, -1, -1, -1, 7, 8, -1, 10, 11}},
        {"ds_grid_add_disk", {0, 0, 0, 10}, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"ds_grid_multiply_disk", {3, 2, 1.5, 2}, {0, 1, 2, 3, 4, 5, 12, 14, 8, 9, 20, 22}},
        {"ds_grid_multiply_disk", {10, 10, 1, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        // Each case needs its own grid, since the operation changes the cells it is checked
        // against.
        const int32_t g = Counting(4, 3);
        std::vector<double> args{double(g)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Show(CallReals(c.name, args)), "u") << c.name;
        std::vector<std::string> expected;
        for (double e : c.expected) expected.push_back(Show(valuetext::Real(e)));
        // Some names appear in two cases, so the first argument is printed to tell them apart.
        EXPECT_EQ(Cells(g), expected) << c.name << " " << c.args[0];
        CallReals("ds_grid_destroy", {double(g)});
    }
}

TEST_F(DsGridBuiltins, RegionsOfOtherGrids) {
    // Shared by the cases and only read by them; the grids that receive the cells are made anew in
    // the loop.
    const int32_t source = Counting(2, 2); // 0 1 / 2 3
    struct Case {
        const char* name;
        // Makes the destination grid its own source, which is where the order of copying starts to
        // matter.
        bool fromSelf;
        std::vector<double> args; // x1, y1, x2, y2, xpos, ypos
        // In the add case the 2 x 2 source lands on 5, 6, 9 and 10, giving 5 + 0, 6 + 1, 9 + 2 and
        // 10 + 3. In the multiply case at -1 only the source's second column lands, on column 0: 0
        // * 1 = 0 and 4 * 3 = 12.
        std::vector<double> expected;
    } cases[] = {
        // Only the source's first cell lands inside.
        {"ds_grid_set_grid_region", false, {0, 0, 1, 1, 3, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        {"ds_grid_add_grid_region", false, {1, 1, 0, 0, 1, 1}, {0, 1, 2, 3, 4, 5, 7, 7, 8, 11, 13, 11}},
        // A negative position drops the source columns that would land left of the grid.
        {"ds_grid_multiply_grid_region", false, {0, 0, 1, 1, -1, 0}, {0, 1, 2, 3, 12, 5, 6, 7, 8, 9, 10, 11}},
        // Within one grid: row 0 moved one cell right, each cell read before it is overwritten.
        {"ds_grid_set_grid_region", true, {0, 0, 2, 0, 1, 0}, {0, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"ds_grid_set_grid_region", true, {1, 0, 3, 0, 0, 0}, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        const int32_t g = Counting(4, 3);
        // The destination comes first, then the source, then the source rectangle and the
        // position.
        std::vector<double> args{double(g), double(c.fromSelf ? g : source)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CallReals(c.name, args);
        std::vector<std::string> expected;
        for (double e : c.expected) expected.push_back(Show(valuetext::Real(e)));
        EXPECT_EQ(Cells(g), expected) << c.name << " at " << c.args[4] << "," << c.args[5];
        CallReals("ds_grid_destroy", {double(g)});
    }
}

TEST_F(DsGridBuiltins, Queries) {
    const double g = Counting(4, 3);
    Call("ds_grid_set", {g, 0, 2, "x"}); // a string in the bottom-left cell (8 before)
    // Most rows avoid the string cell at (0, 2). The disk at (1, 1) with radius 1 covers 1, 4, 5,
    // 6 and 9, hence sum 25, mean 5, minimum 1 and maximum 9. The rectangle sum over column 3 is
    // clipped at the bottom: 3 + 7 + 11 = 21.
    struct Case {
        const char* name;
        std::vector<double> args; // after the grid
        // An area that misses the grid gives undefined for the extremes. A search without a hit
        // gives 0 from the exists forms and -1 from the coordinate forms. The value 6 sits at (2,
        // 1), since 2 + 4 * 1 = 6.
        const char* expected;
    } cases[] = {
        {"ds_grid_get_sum", {1, 1, 2, 2}, "30"},
        {"ds_grid_get_sum", {3, 0, 3, 9}, "21"},
        {"ds_grid_get_max", {1, 0, 3, 2}, "11"},
        {"ds_grid_get_min", {3, 2, 1, 0}, "1"},
        {"ds_grid_get_mean", {0, 0, 1, 0}, "0.5"},
        {"ds_grid_get_max", {10, 10, 12, 12}, "u"},
        {"ds_grid_get_disk_sum", {1, 1, 1}, "25"},
        {"ds_grid_get_disk_max", {1, 1, 1}, "9"},
        {"ds_grid_get_disk_min", {1, 1, 1}, "1"},
        {"ds_grid_get_disk_mean", {1, 1, 1}, "5"},
        {"ds_grid_get_disk_min", {20, 20, 1}, "u"},
        {"ds_grid_value_exists", {0, 0, 3, 2, 6}, "1"},
        {"ds_grid_value_x", {0, 0, 3, 2, 6}, "2"},
        {"ds_grid_value_y", {0, 0, 3, 2, 6}, "1"},
        {"ds_grid_value_exists", {0, 0, 1, 1, 6}, "0"},
        {"ds_grid_value_x", {0, 0, 1, 1, 6}, "-1"},
        {"ds_grid_value_y", {0, 0, 1, 1, 6}, "-1"},
        {"ds_grid_value_disk_exists", {1, 1, 1, 9}, "1"},
        {"ds_grid_value_disk_x", {1, 1, 1, 9}, "1"},
        {"ds_grid_value_disk_y", {1, 1, 1, 9}, "2"},
        {"ds_grid_value_disk_exists", {1, 1, 1, 11}, "0"},
        {"ds_grid_value_disk_x", {1, 1, 1, 11}, "-1"},
        {"ds_grid_value_disk_y", {1, 1, 1, 11}, "-1"},
    };
    for (const Case& c : cases) {
        std::vector<double> args{g};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Show(CallReals(c.name, args)), c.expected) << c.name << " from " << c.args[0] << "," << c.args[1];
    }
    // Searches for a string and the extremes with a string cell in range.
    EXPECT_EQ(Show(Call("ds_grid_value_x", {g, 0, 0, 3, 2, "x"})), "0");
    EXPECT_EQ(Show(Call("ds_grid_value_y", {g, 0, 0, 3, 2, "x"})), "2");
    // The tolerance applies to searches.
    EXPECT_EQ(Show(CallReals("ds_grid_value_exists", {g, 0, 0, 3, 2, 6.3})), "0");
    // With a tolerance of 0.5, 6.3 matches the 6 in column 2 but not the 7 in column 3, which is
    // 0.7 away. TearDown puts the default back.
    DS_SetPrecision(0.5);
    EXPECT_EQ(Show(CallReals("ds_grid_value_x", {g, 0, 0, 3, 2, 6.3})), "2");
}

TEST_F(DsGridBuiltins, SortReordersRowsAndShuffleKeepsTheCells) {
    const double g = Counting(3, 3);
    // The last argument 0 sorts downwards. Column 1 holds 1, 4 and 7, so the row with the 7 comes
    // first and brings its other cells along.
    CallReals("ds_grid_sort", {g, 1, 0});
    EXPECT_EQ(Cells(int32_t(g)), Numbers({6, 7, 8, 3, 4, 5, 0, 1, 2}));
    // Ascending by column 2, which holds 8, 5 and 2 at this point, so the original order returns.
    CallReals("ds_grid_sort", {g, 2, 1});
    EXPECT_EQ(Cells(int32_t(g)), Numbers({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // A column outside the grid changes nothing.
    CallReals("ds_grid_sort", {g, 3, 0});
    EXPECT_EQ(Cells(int32_t(g)), Numbers({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    CallReals("ds_grid_shuffle", {g});
    std::vector<std::string> cells = Cells(int32_t(g));
    std::vector<std::string> sorted = Numbers({0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The order after a shuffle is random, so both sides are sorted and compared as collections: a
    // lost or duplicated cell would still show.
    std::sort(cells.begin(), cells.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(cells, sorted);
}

TEST_F(DsGridBuiltins, ReleaseModeKeepsTheIndicesAndStillGuardsCells) {
    const int32_t g = Counting(4, 3);
    const double gd = g;
    // Looked up before the switch, so that the comparison below can detect an id that moved.
    const int32_t getId = builtincall::IdOf("ds_grid_get");
    const int32_t setId = builtincall::IdOf("ds_grid_set");
    // Exchanges the bodies inside the existing table entries. Ids taken before the switch have to
    // stay valid, which rules out registering the two functions again under new ids.
    DsGrid_SelectBuiltins(false);
    EXPECT_EQ(builtincall::IdOf("ds_grid_get"), getId);
    EXPECT_EQ(builtincall::IdOf("ds_grid_set"), setId);
    EXPECT_EQ(Code_Function_GetEntry(getId)->function, DsGrid_GetFast);
    EXPECT_EQ(Code_Function_GetEntry(setId)->function, DsGrid_SetFast);

    // Inside the grid the fast bodies read and store as the checked ones do.
    EXPECT_EQ(Show(CallReals("ds_grid_get", {gd, 3, 2})), "11");
    Call("ds_grid_set", {gd, 1, 2, "fast"});
    // The x coordinate is given as the string "1": the fast getter still converts its coordinates
    // to numbers.
    EXPECT_EQ(Show(Call("ds_grid_get", {gd, "1", 2})), "s:fast");
    // Puts back the counting value, 1 + 4 * 2 = 9.
    Call("ds_grid_set", {gd, 1, 2, 9});

    // Outside the grid they neither read nor write, and write no line.
    const std::vector<std::string> before = Cells(g);
    // Besides the four edges this covers coordinates that endanger the arithmetic: 1e12 does not
    // fit an int32, and 2147483647 as the row would overflow a 32-bit y * width before any
    // comparison of positions.
    struct Coordinates {
        double x, y;
    } outside[] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {1e12, 0}, {2147483647, 2147483647}, {-2147483648.0, 1}};
    for (const Coordinates& c : outside) {
        CapturedOutput out;
        EXPECT_EQ(Show(CallReals("ds_grid_get", {gd, c.x, c.y})), "u") << c.x << "," << c.y;
        EXPECT_EQ(Show(CallReals("ds_grid_set", {gd, c.x, c.y, 77})), "u") << c.x << "," << c.y;
        EXPECT_EQ(Cells(g), before) << c.x << "," << c.y;
        // This silence is the visible difference from the checked bodies, which write the bounds
        // line for the same coordinates.
        EXPECT_EQ(out.Text(), "") << c.x << "," << c.y;
    }
    // A dead grid still raises.
    EXPECT_EQ(ErrorOfReals("ds_grid_get", {4000, 0, 0}), kBadIndex);
    EXPECT_EQ(ErrorOfReals("ds_grid_set", {4000, 0, 0, 1}), kBadIndex);
    EXPECT_EQ(ErrorOfReals("ds_grid_get", {-1, 0, 0}), kBadIndex);

    DsGrid_SelectBuiltins(true);
    EXPECT_EQ(Code_Function_GetEntry(getId)->function, DsGrid_GetChecked);
    EXPECT_EQ(Code_Function_GetEntry(setId)->function, DsGrid_SetChecked);
    CapturedOutput out;
    // A store just past the right edge shows through its console line that the checked body is
    // really the one being called again.
    CallReals("ds_grid_set", {gd, 4, 0, 1});
    EXPECT_EQ(out.Text(), BoundsLine(g, 4, 0, 4, 3));
}

TEST_F(DsGridBuiltins, EveryBuiltinRaisesForADeadGridAndCopiesForADeadSource) {
    const double live = CallReals("ds_grid_create", {2, 2}).v.real;
    const double dead = 4000;
    int checked = 0;
    // Walks the table itself instead of a list of names, so a newly registered built-in is tested
    // without a change here.
    for (int32_t id = 0; id < Code_Function_GetCount(); ++id) {
        const BuiltinFunction* entry = Code_Function_GetEntry(id);
        // The only one skipped: its arguments are sizes and not a handle, so it has no grid that
        // could be dead.
        if (std::string(entry->name) == "ds_grid_create") continue;
        // Each call gets as many arguments as its entry declares, all real 0 except the handle.
        // The entry must declare at least one argument, as args[0] is written without a check.
        std::vector<double> args(static_cast<size_t>(entry->argumentCount), 0.0);
        args[0] = dead;
        // The handle has to be checked before the other arguments are used: ds_grid_read, for one,
        // gets the number 0 here in the place of its text and must still report the grid.
        EXPECT_EQ(ErrorOfReals(entry->name, args), kBadIndex) << entry->name;
        ++checked;
    }
    // Guards against a loop that ran over too few entries or none. The number has to follow when a
    // built-in that takes a grid is added or removed.
    EXPECT_EQ(checked, 39);
    for (const char* name : {"ds_grid_copy", "ds_grid_set_grid_region", "ds_grid_add_grid_region",
                             "ds_grid_multiply_grid_region"}) {
        // The copy takes two handles; the region forms take two handles and six coordinates. The
        // destination is live here, so the error can only come from the source in second place.
        std::vector<double> args(std::string(name) == "ds_grid_copy" ? 2 : 8, 0.0);
        args[0] = live;
        args[1] = dead;
        EXPECT_EQ(ErrorOfReals(name, args), kBadIndex) << name;
    }
}

TEST_F(DsGridBuiltins, WriteAndReadRoundTrip) {
    const double g = CallReals("ds_grid_create", {2, 3}).v.real;
    // One string, one negative fraction and the untouched zeros, so that more than one kind of
    // cell goes through the text form.
    Call("ds_grid_set", {g, 1, 2, "text"});
    CallReals("ds_grid_set", {g, 0, 1, -2.5});
    Owned text = CallReals("ds_grid_write", {g});
    // Stops here if the result is no string, since the following steps would read an empty text
    // from it.
    ASSERT_EQ(text.v.Kind(), VALUE_STRING);
    // A different size on purpose: the read has to replace the dimensions and must not fill the
    // text into the old 5 x 5 cells.
    const double h = CallReals("ds_grid_create", {5, 5}).v.real;
    Call("ds_grid_read", {h, Owned(valuetext::Str(RValue_GetTextOrEmpty(&text.v)))});
    EXPECT_EQ(Show(CallReals("ds_grid_width", {h})), "2");
    EXPECT_EQ(Show(CallReals("ds_grid_height", {h})), "3");
    EXPECT_EQ(Cells(int32_t(h)), Cells(int32_t(g)));
}

TEST_F(DsGridBuiltins, ReadLegacyFlagNeedsExactlyThreeArgumentsAndAnInt32AboveZero) {
    // A 1 x 1 grid whose item is in the legacy layout (kind, real, string "hi"): read in the legacy
    // layout the cell is the string, in the version's own layout the real 0.
    const std::string text = "5B020000" "01000000" "01000000" "00000000" "0000000000000000" "02000000" "6869";
    struct Case {
        // The arguments after the grid and the text. With none the call has two arguments, and
        // with {1, 1} it has four; both are read in the version's own layout. 0.7 counts as no
        // flag because it is 0 as an int32, while 3 works as well as 1.
        std::vector<double> extra;
        const char* expected;
    } cases[] = {{{}, "0"}, {{0}, "0"}, {{0.7}, "0"}, {{1}, "s:hi"}, {{3}, "s:hi"}, {{1, 1}, "0"}};
    for (const Case& c : cases) {
        // Begins as 3 x 3, so a width of 1 afterwards proves that the text was accepted in either
        // layout.
        const double g = CallReals("ds_grid_create", {3, 3}).v.real;
        std::vector<Owned> owned;
        owned.push_back(valuetext::Real(g));
        owned.push_back(valuetext::Str(text.c_str()));
        for (double e : c.extra) owned.push_back(valuetext::Real(e));
        // The pointers are collected only after the last push_back to owned: a vector that grows
        // moves its elements and would leave earlier pointers dangling.
        std::vector<const RValue*> values;
        for (const Owned& o : owned) values.push_back(o.get());
        CallList("ds_grid_read", values);
        EXPECT_EQ(Show(CallReals("ds_grid_width", {g})), "1");
        EXPECT_EQ(Show(CallReals("ds_grid_get", {g, 0, 0})), c.expected) << c.extra.size() << " extra";
        CallReals("ds_grid_destroy", {g});
    }
}

} // namespace
