// The grid container: cell operations, rectangles and disks, region copies within one grid, queries,
// sorting, resizing, and grids without cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/library/release_mode.h"
#include "engine/base/console_sinks.h"
#include "engine/base/random.h"
#include "engine/core/runtime_error.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_grid.h"
#include "tests/library/ds_test_support.h"

namespace {

using ds_test::Str;

std::string Text(const RValue* v) { return RValue_GetTextOrEmpty(v); }

// Captures what goes to the output console.
class CapturedOutput {
public:
    // Points the global console at the sink until the destructor restores the saved one. This also
    // holds when a test leaves the scope by an exception, so no later output reaches a dead
    // object.
    CapturedOutput() : m_saved(ErrorConsole) { ErrorConsole = &m_sink; }
    ~CapturedOutput() { ErrorConsole = m_saved; }
    std::string Text() const { return m_sink.text; }

private:
    TErrStreamConsole m_sink;
    tagIConsole* m_saved;
};

// Fills a grid with reals, row by row.
void Fill(CDS_Grid& grid, const std::vector<double>& reals) {
    // Writes past the bounds checks, so there must be no more numbers than cells.
    for (size_t i = 0; i < reals.size(); ++i) RValue_SetReal(&grid.cells[i], reals[i]);
}

std::vector<double> Reals(const CDS_Grid& grid) {
    // An int32 or a string cell also turns into -999, so a comparison with plain numbers checks
    // the kind of each cell too.
    std::vector<double> out;
    for (int64_t i = 0; i < grid.CellCount(); ++i) out.push_back(grid.cells[i].kind == VALUE_REAL ? grid.cells[i].real : -999.0); // -999: not a real
    return out;
}

// Random draws a call makes: the generator is reseeded, the call run, and the next output compared
// with the seeded sequence.
template <typename F>
int CountDraws(F&& call) {
    // After the call the next output is kept, then the same seed is replayed until that output
    // turns up. Its index is the number of draws: a call that draws 32 numbers leaves output 32,
    // counted from 0, as the next one.
    Random_Seed(12345);
    call();
    const uint32_t next = Random_Next();
    Random_Seed(12345);
    // Sets the upper limit for what can be measured; the largest count expected here is 192. The
    // result relies on the value not occurring earlier in the sequence, which would give too small
    // a count.
    for (int n = 0; n < 1000; ++n)
        if (Random_Next() == next) return n;
    return -1;
}

TEST(DsGrid, NewGridIsRealZeroAndRowsAreContiguous) {
    CDS_Grid grid(3, 2);
    ASSERT_EQ(grid.CellCount(), 6);
    for (int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(grid.cells[i].kind, VALUE_REAL);
        EXPECT_EQ(grid.cells[i].real, 0.0);
    }
    // Rows lie one after the other: 2 + 1 * 3 = 5.
    EXPECT_EQ(grid.Cell(2, 1), &grid.cells[5]);
    // Column 3 would be flat position 3, the existing cell (0, 1), so null shows that x is checked
    // against the width by itself.
    EXPECT_EQ(grid.Cell(3, 0), nullptr);
}

TEST(DsGrid, SizesOfZeroOrBelowLeaveNoCellsAndEveryOperationFindsNothing) {
    struct Size {
        // Two negative sizes multiply to a positive number, -3 * -3 = 9, so the signs have to be
        // tested one by one and not on the product. 4 times INT32_MIN wraps to 0 in 32 bits.
        int32_t w, h;
    } sizes[] = {{0, 0}, {0, 5}, {5, 0}, {-3, -3}, {-1, 4}, {4, -1}, {4, INT32_MIN}, {INT32_MIN, INT32_MIN}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        CDS_Grid grid(s.w, s.h);
        EXPECT_EQ(grid.cells, nullptr);
        // The requested sizes are kept as they are, even negative ones, so later code must not
        // take width and height as proof that cells exist.
        EXPECT_EQ(grid.width, s.w);
        EXPECT_EQ(grid.height, s.h);
        // A shuffle without cells must not use up random numbers, or it would shift what later
        // calls draw.
        EXPECT_EQ(CountDraws([&] { grid.Shuffle(); }), 0);

        const RValue one = RValue_MakeReal(1);
        grid.Clear(&one);
        grid.RegionOp(kDsGridOpAdd, -10, -10, 10, 10, &one);
        grid.DiskOp(kDsGridOpSet, 0, 0, 100, &one);
        grid.Sort(0, 1);
        // A marker value: the extremes leave the result untouched when no cell is covered, while
        // the sum writes 0 and the search writes -1.
        RValue out = RValue_MakeReal(42);
        grid.GetMax(&out, 0, 0, 10, 10);
        grid.GetDiskMin(&out, 0, 0, 10);
        EXPECT_EQ(out.real, 42);
        grid.GetSum(&out, 0, 0, 10, 10);
        EXPECT_EQ(out.real, 0);
        grid.ValueX(&out, 0, 0, 10, 10, &one);
        EXPECT_EQ(out.real, -1);
        {
            CapturedOutput captured;
            grid.CellOp(7, kDsGridOpSet, 0, 0, &one);
            EXPECT_NE(captured.Text().find("Grid 7, index out of bounds"), std::string::npos);
        }
        CDS_Grid full(2, 2);
        Fill(full, {1, 2, 3, 4});
        // The empty grid is used once as the destination and once as the source; neither direction
        // may touch the cells of the full one.
        grid.GridRegionOp(kDsGridOpSet, &full, 0, 0, 1, 1, 0, 0);
        full.GridRegionOp(kDsGridOpSet, &grid, 0, 0, 1, 1, 0, 0);
        EXPECT_EQ(Reals(full), (std::vector<double>{1, 2, 3, 4}));
        // Assigning a grid without cells releases the old ones instead of keeping the 2 x 2
        // contents.
        full.Assign(&grid);
        EXPECT_EQ(full.cells, nullptr);

        // Having no cells is not a final state: a valid size brings the grid back with real zeros.
        EXPECT_TRUE(grid.Resize(2, 1));
        EXPECT_EQ(Reals(grid), (std::vector<double>{0, 0}));
    }
}

TEST(DsGrid, CellCountsBeyondInt32AreRefused) {
    // 65536 x 65537 wraps to 65536 in 32 bits; 46341 x 46341 to a negative count.
    struct Size {
        // INT32_MAX squared wraps to 1 and INT32_MAX * 2 to -2 in 32 bits. A small positive result
        // is the dangerous one, as it would allocate far fewer cells than width and height
        // promise.
        int32_t w, h;
    } sizes[] = {{65536, 65537}, {46341, 46341}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 2}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        CDS_Grid grid(s.w, s.h);
        EXPECT_EQ(grid.cells, nullptr);
        // Here both sizes become 0, unlike sizes of zero or below, which are stored as requested.
        EXPECT_EQ(grid.width, 0);
        EXPECT_EQ(grid.height, 0);

        CDS_Grid resized(2, 2);
        // A string in the old cells gives the refused resize something that has to be released.
        RValue str = Str("kept?");
        resized.CellOp(0, kDsGridOpSet, 0, 0, &str);
        str.Free();
        // A refused size does not leave the grid as it was: the old cells are gone and the size is
        // 0. The false result is the caller's only sign of that.
        EXPECT_FALSE(resized.Resize(s.w, s.h));
        EXPECT_EQ(resized.cells, nullptr);
        EXPECT_EQ(resized.width, 0);
        // Shows that a grid emptied by a refusal can be used again, and gives the refused Reset
        // cells to drop.
        EXPECT_TRUE(resized.Reset(1, 1));
        EXPECT_FALSE(resized.Reset(s.w, s.h));
        EXPECT_EQ(resized.height, 0);
    }
}

TEST(DsGrid, CellOpOutsideTheGridWritesTheBoundsLineAndChangesNothing) {
    CDS_Grid grid(3, 2);
    const RValue v = RValue_MakeReal(9);
    CapturedOutput captured;
    // The 4 in the line is the id passed by the caller, since the grid does not know its own
    // handle. Coordinates are printed as requested, including the -1.
    grid.CellOp(4, kDsGridOpSet, 3, 0, &v);
    grid.CellOp(4, kDsGridOpSet, 0, -1, &v);
    EXPECT_EQ(captured.Text(), "Grid 4, index out of bounds writing [3,0] - size is [3,2]\n"
                               "Grid 4, index out of bounds writing [0,-1] - size is [3,2]\n");
    EXPECT_EQ(Reals(grid), std::vector<double>(6, 0.0));
    // Control: the last cell, 2 + 1 * 3 = 5, is still writable.
    grid.CellOp(4, kDsGridOpSet, 2, 1, &v);
    EXPECT_EQ(grid.cells[5].real, 9);
}

TEST(DsGrid, CellOperationsByKind) {
    // Joined, these make 5000 characters, far longer than the other texts in the table, to show
    // that the join cuts nothing off.
    const std::string longA(3000, 'a');
    const std::string longB(2000, 'b');
    struct Case {
        const char* name;
        int32_t op;
        // Both may own strings, and the loop releases them after the check; the grid keeps its own
        // reference meanwhile.
        RValue cell, value;
        const char* text; // expected string, or null for the expected real
        double real;
    };
    // For add, two strings join, two numbers sum up to a real, and a mix of string and number
    // simply takes the new value. For multiply, a string on either side leaves the cell as it was,
    // and so does an unknown operation.
    Case cases[] = {
        {"set", kDsGridOpSet, RValue_MakeReal(1), Str("s"), "s", 0},
        {"add reals", kDsGridOpAdd, RValue_MakeReal(1.5), RValue_MakeReal(2), nullptr, 3.5},
        {"add int32 to real", kDsGridOpAdd, RValue_MakeInt32(2), RValue_MakeReal(0.5), nullptr, 2.5},
        {"add bool", kDsGridOpAdd, ds_test::Bool(true), RValue_MakeInt64(4), nullptr, 5},
        {"add real to string replaces", kDsGridOpAdd, Str("ab"), RValue_MakeReal(2), nullptr, 2},
        {"add string to real replaces", kDsGridOpAdd, RValue_MakeReal(2), Str("ab"), "ab", 0},
        {"add strings joins", kDsGridOpAdd, Str("ab"), Str("cd"), "abcd", 0},
        {"add long strings joins", kDsGridOpAdd, Str(longA.c_str()), Str(longB.c_str()), nullptr, 0},
        {"multiply reals", kDsGridOpMultiply, RValue_MakeReal(3), RValue_MakeInt32(4), nullptr, 12},
        {"multiply string cell", kDsGridOpMultiply, Str("ab"), RValue_MakeReal(3), "ab", 0},
        {"multiply by string", kDsGridOpMultiply, RValue_MakeReal(3), Str("ab"), nullptr, 3},
        {"unknown op", 4, RValue_MakeReal(3), RValue_MakeReal(4), nullptr, 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDS_Grid grid(1, 1);
        DS_WrapValueForGrid(&grid, 0, 0, &c.cell);
        grid.CellOp(0, c.op, 0, 0, &c.value);
        const RValue* cell = grid.Cell(0, 0);
        // Picked out by name because the expected text is put together at run time. With its null
        // text the case would otherwise be checked as a real.
        if (std::string(c.name) == "add long strings joins") {
            EXPECT_EQ(Text(cell), longA + longB);
        } else if (c.text) {
            EXPECT_EQ(cell->kind, VALUE_STRING);
            EXPECT_EQ(Text(cell), c.text);
        } else {
            EXPECT_EQ(cell->kind, VALUE_REAL);
            EXPECT_EQ(cell->real, c.real);
        }
        c.cell.Free();
        c.value.Free();
    }
}

TEST(DsGrid, AddOfAnUndefinedCellRaisesTheConversionError) {
    CDS_Grid grid(1, 1);
    const RValue undef = RValue_MakeUndefined();
    // New cells are real 0, so the undefined value has to be stored first; adding to it raises
    // instead of counting it as 0.
    DS_WrapValueForGrid(&grid, 0, 0, &undef);
    const RValue one = RValue_MakeReal(1);
    EXPECT_THROW(grid.CellOp(0, kDsGridOpAdd, 0, 0, &one), ScriptRuntimeError);
}

TEST(DsGrid, DiskCoversCellsWithinTheRadiusIncludingTheBoundary) {
    struct Case {
        double xm, ym, r;
        // A cell counts if its squared distance to the centre is at most r * r. With radius 1.5 at
        // (0, 0), cell (1, 1) has 2 <= 2.25 and belongs, while (2, 0) has 4 and does not. Radius 0
        // leaves the centre cell alone.
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {2, 2, 1, {{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}},
        {2, 2, 0, {{2, 2}}},
        {0, 0, 1.5, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},  // clipped at the grid's edge
        {4.5, 4.5, 0.75, {{4, 4}}},                       // 0.5^2 + 0.5^2 <= 0.5625
        {100, 100, 2, {}},                                // outside the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xm) + "," + std::to_string(c.ym) + " r " + std::to_string(c.r));
        CDS_Grid grid(5, 5);
        const RValue one = RValue_MakeReal(1);
        grid.DiskOp(kDsGridOpSet, c.xm, c.ym, c.r, &one);
        std::vector<double> expected(25, 0.0);
        for (auto [x, y] : c.cells) expected[static_cast<size_t>(x + y * 5)] = 1;
        EXPECT_EQ(Reals(grid), expected);
        RValue sum = RValue_MakeUndefined();
        grid.GetDiskSum(&sum, c.xm, c.ym, c.r);
        // The covered cells hold 1 and the others 0, so the sum counts the cells. It also shows
        // that reading and storing pick the same disk, and that a disk outside the grid sums to 0.
        EXPECT_EQ(sum.real, static_cast<double>(c.cells.size()));
    }
}

TEST(DsGrid, RectangleCornersInAnyOrderAreClipped) {
    CDS_Grid grid(3, 3);
    const RValue two = RValue_MakeReal(2);
    // The corners sort to x 1..5 and y -4..1 and are then clipped to x 1..2 and y 0..1, which is
    // four cells.
    grid.RegionOp(kDsGridOpAdd, 5, 1, 1, -4, &two);
    EXPECT_EQ(Reals(grid), (std::vector<double>{0, 2, 2, 0, 2, 2, 0, 0, 0}));
    grid.RegionOp(kDsGridOpMultiply, 1, 1, 1, 1, &two);
    EXPECT_EQ(Reals(grid), (std::vector<double>{0, 2, 2, 0, 4, 2, 0, 0, 0}));
    // The distance between these corners does not fit an int32, so clipping has to work on the
    // corners and not on a computed width or height.
    grid.RegionOp(kDsGridOpSet, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, &two);
    EXPECT_EQ(Reals(grid), std::vector<double>(9, 2.0));
}

TEST(DsGrid, ExtremesTakeTheFirstInXOuterOrderAndWarnOnMixes) {
    CDS_Grid grid(2, 2); // (0,0) (1,0) / (0,1) (1,1)
    // Equal in value but different in kind, so the kind of the result tells which of the two cells
    // was taken.
    const RValue int5 = RValue_MakeInt32(5);
    const RValue real5 = RValue_MakeReal(5);
    const RValue one = RValue_MakeReal(1);
    DS_WrapValueForGrid(&grid, 0, 0, &one);
    DS_WrapValueForGrid(&grid, 1, 0, &real5);
    DS_WrapValueForGrid(&grid, 0, 1, &int5); // visited before (1, 0)
    DS_WrapValueForGrid(&grid, 1, 1, &one);
    RValue out = RValue_MakeUndefined();
    CapturedOutput captured;
    grid.GetMax(&out, 0, 0, 1, 1);
    // The walk goes down column 0 before it enters column 1, so the int32 at (0, 1) is met first.
    // The real 5 at (1, 0) is only equal, not greater, and does not replace it.
    EXPECT_EQ(out.kind, VALUE_INT32);
    grid.GetMin(&out, 1, 1, 0, 0);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.real, 1);
    EXPECT_EQ(captured.Text(), "");

    RValue a = Str("a");
    // Turns the last cell into a string, which makes the grid a mix of strings and numbers.
    DS_WrapValueForGrid(&grid, 1, 1, &a);
    a.Free();
    struct Case {
        // One of the two pointers is set in each case, and the loop calls whichever is not null.
        void (CDS_Grid::*rect)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
        void (CDS_Grid::*disk)(RValue*, double, double, double) const;
        const char* name;
    } cases[] = {
        {&CDS_Grid::GetMax, nullptr, "ds_grid_get_max"},
        {&CDS_Grid::GetMin, nullptr, "ds_grid_get_min"},
        {nullptr, &CDS_Grid::GetDiskMax, "ds_grid_get_max"},
        {nullptr, &CDS_Grid::GetDiskMin, "ds_grid_get_disk_min"},
    };
    for (const Case& c : cases) {
        for (bool checks : {true, false}) {
            // The warning depends on this global switch; with the checks off the same call has to
            // stay silent.
            EngineChecksEnabled = checks;
            // Nested inside the outer capture: when it ends, output goes back to the outer sink
            // and not to the real console.
            CapturedOutput warned;
            if (c.rect)
                (grid.*c.rect)(&out, 0, 0, 1, 1);
            else
                (grid.*c.disk)(&out, 0.5, 0.5, 1);
            // The disk at (0.5, 0.5) with radius 1 reaches all four cells, each at squared
            // distance 0.5, so it sees the same mix as the rectangle.
            const std::string expected =
                checks ? std::string("Warning:: ") + c.name + " called on grid with mix of strings and numerical values\n"
                       : "";
            EXPECT_EQ(warned.Text(), expected) << c.name;
        }
    }
    // Global state, put back for the tests that follow.
    EngineChecksEnabled = true;
    // The last result may be the string, which out then holds a reference to.
    out.Free();
}

TEST(DsGrid, MeanCountsPlainRealsAndSumReadsEveryCellAsANumber) {
    CDS_Grid grid(3, 1);
    const RValue two = RValue_MakeReal(2);
    const RValue four = RValue_MakeReal(4);
    RValue x = Str("x");
    DS_WrapValueForGrid(&grid, 0, 0, &two);
    DS_WrapValueForGrid(&grid, 1, 0, &four);
    DS_WrapValueForGrid(&grid, 2, 0, &x);
    x.Free();
    RValue out = RValue_MakeUndefined();
    // The string is left out of the total and of the count: (2 + 4) / 2 = 3, not 6 / 3.
    grid.GetMean(&out, 0, 0, 2, 0);
    EXPECT_EQ(out.real, 3);
    grid.GetDiskMean(&out, 1, 0, 1);
    EXPECT_EQ(out.real, 3);
    // The sum skips nothing, so a text that is no number raises an error.
    EXPECT_THROW(grid.GetSum(&out, 0, 0, 2, 0), ScriptRuntimeError);

    RValue numeric = Str("10");
    DS_WrapValueForGrid(&grid, 2, 0, &numeric);
    numeric.Free();
    const RValue i32 = RValue_MakeInt32(1);
    DS_WrapValueForGrid(&grid, 0, 0, &i32);
    // Int32 1, real 4 and the text "10" are all read as numbers: 1 + 4 + 10 = 15.
    grid.GetSum(&out, 0, 0, 2, 0);
    EXPECT_EQ(out.real, 15);
    grid.GetMean(&out, 0, 0, 2, 0);
    EXPECT_EQ(out.real, 4) << "only plain reals count towards the mean";
}

TEST(DsGrid, ValueSearchGivesTheSmallestXThenTheSmallestY) {
    CDS_Grid grid(3, 4);
    RValue v = Str("hit");
    // The two hits are placed so that the scan order matters: going row by row would meet (2, 0)
    // first, going column by column meets (1, 3).
    DS_WrapValueForGrid(&grid, 2, 0, &v);
    DS_WrapValueForGrid(&grid, 1, 3, &v);
    RValue out = RValue_MakeUndefined();
    grid.ValueX(&out, 0, 0, 2, 3, &v);
    EXPECT_EQ(out.real, 1);
    // Both coordinates must describe the same hit, so y is 3 here although a smaller y exists in
    // column 2.
    grid.ValueY(&out, 0, 0, 2, 3, &v);
    EXPECT_EQ(out.real, 3);
    grid.ValueExists(&out, 0, 0, 2, 3, &v);
    EXPECT_EQ(out.real, 1);
    grid.ValueExists(&out, 0, 0, 0, 3, &v);
    EXPECT_EQ(out.real, 0);
    // This disk covers (2, 0), (1, 1), (2, 1) and (2, 2), so only the hit at (2, 0) is in reach.
    grid.ValueDiskX(&out, 2, 1, 1, &v);
    EXPECT_EQ(out.real, 2);
    grid.ValueDiskY(&out, 2, 1, 1, &v);
    EXPECT_EQ(out.real, 0);
    grid.ValueDiskExists(&out, 0, 0, 1, &v);
    EXPECT_EQ(out.real, 0);
    v.Free();
}

TEST(DsGrid, RegionCopyWithinOneGridReadsEverySourceCellBeforeOverwritingIt) {
    struct Case {
        const char* name;
        int32_t w, h;
        // Source corners, then the destination of the top-left cell. "up" and "down" differ in
        // which end must be copied first: moving 1 2 3 4 one cell right from the left end would
        // spread the 1 and give 1 1 1 1 instead of 1 1 2 3.
        int32_t x1, y1, x2, y2, x, y;
        // In "down-left" the centre cell is both source and destination: its 5 has to reach (0, 2)
        // before the 3 from above replaces it. The rows must therefore go from the bottom up,
        // whatever the direction in x.
        std::vector<double> expected;
    } cases[] = {
        {"right", 4, 1, 0, 0, 2, 0, 1, 0, {1, 1, 2, 3}},
        {"left", 4, 1, 1, 0, 3, 0, 0, 0, {2, 3, 4, 4}},
        {"down", 1, 4, 0, 0, 0, 2, 0, 1, {1, 1, 2, 3}},
        {"up", 1, 4, 0, 3, 0, 1, 0, 0, {2, 3, 4, 4}},
        {"down-right", 3, 3, 0, 0, 1, 1, 1, 1, {1, 2, 3, 4, 1, 2, 7, 4, 5}},
        {"up-left", 3, 3, 1, 1, 2, 2, 0, 0, {5, 6, 3, 8, 9, 6, 7, 8, 9}},
        {"down-left", 3, 3, 1, 0, 2, 1, 0, 1, {1, 2, 3, 2, 3, 6, 5, 6, 9}},
        {"in place", 2, 2, 0, 0, 1, 1, 0, 0, {1, 2, 3, 4}},
        {"clipped at the far edge", 4, 1, 0, 0, 3, 0, 2, 0, {1, 2, 1, 2}},
        {"negative destination", 4, 1, 0, 0, 3, 0, -1, 0, {2, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDS_Grid grid(c.w, c.h);
        std::vector<double> start;
        for (int i = 1; i <= c.w * c.h; ++i) start.push_back(i);
        Fill(grid, start);
        // The grid is passed as its own source, so a write can destroy a value that is still to be
        // read.
        grid.GridRegionOp(kDsGridOpSet, &grid, c.x1, c.y1, c.x2, c.y2, c.x, c.y);
        EXPECT_EQ(Reals(grid), c.expected);
    }
}

TEST(DsGrid, RegionOpsBetweenGridsCarryStringsAndApplyTheOp) {
    CDS_Grid source(2, 1);
    RValue s = Str("s");
    DS_WrapValueForGrid(&source, 0, 0, &s);
    s.Free();
    const RValue three = RValue_MakeReal(3);
    DS_WrapValueForGrid(&source, 1, 0, &three);
    CDS_Grid dest(3, 1);
    Fill(dest, {1, 1, 1});
    dest.GridRegionOp(kDsGridOpAdd, &source, 0, 0, 1, 0, 1, 0);
    // Adding the string to the real 1 replaces the cell, while the real next to it becomes 1 + 3 =
    // 4.
    EXPECT_EQ(Text(dest.Cell(1, 0)), "s");
    EXPECT_EQ(dest.Cell(2, 0)->real, 4);
    // Source and destination share one string, each with its own reference.
    EXPECT_EQ(source.cells[0].str->count, 2);
}

TEST(DsGrid, SortMovesWholeRowsByOneColumn) {
    struct Case {
        int32_t column, direction;
        // Key and name of each row in one text, so a key separated from its name is noticed.
        std::vector<std::string> rows;
    } cases[] = {
        {0, -1, {"3b", "2c", "1a"}},
        {0, 1, {"1a", "2c", "3b"}},
        {1, -1, {"2c", "3b", "1a"}},
        {2, 1, {"1a", "3b", "2c"}},  // column outside: unchanged
        {-1, 1, {"1a", "3b", "2c"}},
    };
    for (const Case& c : cases) {
        CDS_Grid grid(2, 3);
        // The keys 1, 3, 2 go with the names a, b, c, so sorting by column 0 and by column 1 gives
        // different orders.
        const double keys[] = {1, 3, 2};
        const char* names[] = {"a", "b", "c"};
        for (int row = 0; row < 3; ++row) {
            const RValue k = RValue_MakeReal(keys[row]);
            RValue n = Str(names[row]);
            DS_WrapValueForGrid(&grid, 0, row, &k);
            DS_WrapValueForGrid(&grid, 1, row, &n);
            // Leaves the cell as the only holder, which the count check after the sort depends on.
            n.Free();
        }
        grid.Sort(c.column, c.direction);
        for (int row = 0; row < 3; ++row) {
            const std::string got = std::to_string(static_cast<int>(grid.Cell(0, row)->real)) + Text(grid.Cell(1, row));
            EXPECT_EQ(got, c.rows[static_cast<size_t>(row)]) << "column " << c.column << " direction " << c.direction;
            // The rows were moved and not copied: a surplus reference would leak the string, and a
            // missing one would free it too early.
            EXPECT_EQ(grid.Cell(1, row)->str->count, 1);
        }
    }
}

TEST(DsGrid, ResizeKeepsTheCellsThatFit) {
    CDS_Grid grid(2, 2);
    // Each name spells the x and y of its cell.
    const char* names[] = {"00", "10", "01", "11"};
    for (int i = 0; i < 4; ++i) {
        RValue s = Str(names[i]);
        DS_WrapValueForGrid(&grid, i % 2, i / 2, &s);
        s.Free();
    }
    // Wider and lower at once: row 0 stays, the new third cell starts as real 0, and the strings
    // of row 1 are released.
    ASSERT_TRUE(grid.Resize(3, 1));
    EXPECT_EQ(grid.width, 3);
    EXPECT_EQ(grid.height, 1);
    EXPECT_EQ(Text(grid.Cell(0, 0)), "00");
    EXPECT_EQ(Text(grid.Cell(1, 0)), "10");
    EXPECT_EQ(grid.Cell(2, 0)->kind, VALUE_REAL);
    // The old storage must not keep a reference after the cell has moved.
    EXPECT_EQ(grid.Cell(0, 0)->str->count, 1);

    ASSERT_TRUE(grid.Resize(1, 2));
    EXPECT_EQ(Text(grid.Cell(0, 0)), "00");
    // "01" does not come back: the first resize dropped it, so the row added here is new.
    EXPECT_EQ(grid.Cell(0, 1)->real, 0);
}

TEST(DsGrid, ShuffleDrawsFourNumbersPerStepAndKeepsEveryValue) {
    CDS_Grid single(1, 1);
    const RValue seven = RValue_MakeReal(7);
    DS_WrapValueForGrid(&single, 0, 0, &seven);
    // 1 * 1 cells times 8 steps times 4 draws. The count is part of the behaviour, since a shuffle
    // that drew more or fewer numbers would change the random sequence that follows it.
    EXPECT_EQ(CountDraws([&] { single.Shuffle(); }), 32);
    EXPECT_EQ(single.cells[0].real, 7);

    CDS_Grid grid(3, 2);
    Fill(grid, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(CountDraws([&] { grid.Shuffle(); }), 3 * 2 * 8 * 4);
    // Sorted before the comparison because only the set of values is fixed, not their order.
    std::vector<double> values = Reals(grid);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(DsGrid, AssignAndClearCopyValuesIncludingOneFromTheGridItself) {
    CDS_Grid source(2, 1);
    RValue s = Str("shared");
    DS_WrapValueForGrid(&source, 1, 0, &s);
    s.Free();
    // Larger than the source, so the assignment has to shrink the grid and drop its old cells.
    CDS_Grid copy(5, 5);
    copy.Assign(&source);
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.height, 1);
    EXPECT_EQ(Text(copy.Cell(1, 0)), "shared");
    EXPECT_EQ(source.cells[1].str->count, 2);

    // The value handed to Clear is a cell of the grid being cleared.
    source.Clear(source.Cell(1, 0));
    EXPECT_EQ(Text(source.Cell(0, 0)), "shared");
    EXPECT_EQ(Text(source.Cell(1, 0)), "shared");
    // Releasing the passed cell before its value is secured would lose the string, so the count
    // also shows that the value survived its own overwriting.
    EXPECT_EQ(source.cells[0].str->count, 3) << "two cells here and one in the copy";
}

} // namespace
