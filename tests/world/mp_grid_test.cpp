// Motion-planning grids: the cells rectangles reach, the table's ids, refused sizes, and searches:
// the route found, routes that do not exist, corners that are never cut, and cells left free after
// every search.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/world/mp_grid.h"
#include "engine/world/path.h"

namespace {

struct Pt {
    float x, y;
};

// The speed check is non-fatal, so a point whose speed is not 100 is reported and the points after
// it are still collected.
std::vector<Pt> PointsOf(const CPath& path) {
    std::vector<Pt> out;
    for (const PathPoint& p : path.Points()) {
        EXPECT_EQ(p.speed, 100);
        out.push_back({p.x, p.y});
    }
    return out;
}

// The size check is an ASSERT because the loop indexes both vectors by `got.size()`. It returns
// from this helper only, so the calling test carries on. Exact float comparison works here because
// the coordinates are small whole numbers.
void ExpectRoute(const CPath& path, const std::vector<Pt>& want) {
    const std::vector<Pt> got = PointsOf(path);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].x, want[k].x) << k;
        EXPECT_EQ(got[k].y, want[k].y) << k;
    }
    EXPECT_EQ(path.GetKind(), CPath::kStraight);
    EXPECT_FALSE(path.GetClosed());
}

// No cell holds a wave value after a search.
void ExpectNoWave(int32_t id) {
    // `id` must name a live grid, since the pointer is used without a test.
    const CGrid* grid = MPGrid_Get(id);
    // At rest a cell is 0 when free and -1 when blocked, so any other value was left behind by a
    // search.
    for (int32_t v : grid->cells) EXPECT_TRUE(v == 0 || v == -1) << v;
}

class MPGridTest : public ::testing::Test {
protected:
    // The grid table outlives a single test. Emptying it here also frees grids that a test left
    // behind or abandoned at a failed ASSERT, and lets the tests that expect id 0 or no live grids
    // run in any order.
    void TearDown() override { MPGrid_FreeAll(); }
    // A 3 x 3 grid of 32-pixel cells at (0, 0) with the given cells blocked.
    static int32_t Grid3(std::vector<std::pair<int32_t, int32_t>> blocked = {}) {
        const int32_t id = MPGrid_Create(0, 0, 3, 3, 32, 32);
        for (auto [i, j] : blocked) MPGrid_AddCell(id, i, j);
        return id;
    }
};

TEST_F(MPGridTest, RoutesThroughCellCentres) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> blocked;
        int32_t xs, ys, xg, yg;
        bool diagonal;
        std::vector<Pt> route;
    };
    // The route keeps the exact start and goal and uses cell centres, 32 * index + 16, in between.
    // From (5, 5) to (90, 5) the columns are 0 and 2, so the one middle point is the centre of
    // cell (1, 0), (48, 16). A single blocked corner is enough to refuse a diagonal: with (1, 0)
    // blocked, the step from (0, 0) to (1, 1) goes through (0, 1), centre (16, 48).
    const Case cases[] = {
        {"open grid, straight along the top", {}, 5, 5, 90, 5, false, {{5, 5}, {48, 16}, {90, 5}}},
        {"same cell: the two points", {}, 5, 5, 20, 30, false, {{5, 5}, {20, 30}}},
        {"round a wall", {{1, 0}, {1, 1}}, 5, 5, 90, 5, false,
         {{5, 5}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {80, 48}, {90, 5}}},
        {"a free diagonal is taken", {}, 5, 5, 40, 40, true, {{5, 5}, {40, 40}}},
        {"one blocked corner: round it", {{1, 0}}, 5, 5, 40, 40, true, {{5, 5}, {16, 48}, {40, 40}}},
        {"the other blocked corner: round it", {{0, 1}}, 5, 5, 40, 40, true, {{5, 5}, {48, 16}, {40, 40}}},
        {"diagonals across the grid", {}, 5, 5, 90, 90, true, {{5, 5}, {48, 48}, {90, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Grid3(c.blocked);
        CPath path;
        ASSERT_TRUE(MPGrid_Path(id, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal));
        ExpectRoute(path, c.route);
        ExpectNoWave(id);
        MPGrid_Destroy(id);
    }
}

TEST_F(MPGridTest, SearchesThatFindNoRouteLeaveThePathAndTheCells) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> blocked;
        int32_t xs, ys, xg, yg;
        bool diagonal;
    };
    // The grid covers pixels 0 to 95, so 96 is the first coordinate outside. The start at -1 must
    // be refused explicitly, because -1 / 32 truncates to 0 in C++ and would pass for column 0.
    const Case cases[] = {
        {"start left of the grid", {}, -1, 5, 90, 5, false},
        {"goal below the grid", {}, 5, 5, 90, 96, false},
        {"goal right of the grid", {}, 5, 5, 96, 5, false},
        {"start on a blocked cell", {{0, 0}}, 5, 5, 90, 5, false},
        {"goal on a blocked cell", {{2, 0}}, 5, 5, 90, 5, false},
        {"goal walled off", {{1, 0}, {1, 1}, {1, 2}}, 5, 5, 90, 5, true},
        {"both corners blocked: no diagonal squeeze", {{1, 0}, {0, 1}}, 5, 5, 40, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Grid3(c.blocked);
        CPath path;
        // A marker point shows that a failed search neither clears the path nor appends to it.
        path.AddPoint(1, 2, 3);
        EXPECT_FALSE(MPGrid_Path(id, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal));
        EXPECT_EQ(path.GetNumber(), 1);
        EXPECT_EQ(path.GetPoint(0).x, 1);
        ExpectNoWave(id);
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                bool blocked = false;
                for (auto [bi, bj] : c.blocked) blocked |= bi == i && bj == j;
                EXPECT_EQ(MPGrid_GetCell(id, i, j), blocked ? -1 : 0);
            }
        MPGrid_Destroy(id);
    }
    CPath path;
    EXPECT_FALSE(MPGrid_Path(99, &path, 5, 5, 6, 6, false));
    EXPECT_FALSE(MPGrid_Path(Grid3(), nullptr, 5, 5, 6, 6, false));
}

TEST_F(MPGridTest, RectanglesReachTheCellsTheyTouch) {
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        std::vector<std::pair<int32_t, int32_t>> blocked;
    };
    // Cell indices here match division that truncates toward zero: -20 / 32 and -5 / 32 give 0, so
    // cell (0, 0) is touched, while -40 / 32 and -33 / 32 give -1 and touch nothing. In the
    // swapped-corner case x 33 to 40 stays in column 1 and y 33 to 70 spans rows 1 and 2.
    const Case cases[] = {
        {"less than a cell outside the grid touches cell 0", -20, -20, -5, -5, {{0, 0}}},
        {"corners in any order", 40, 70, 33, 33, {{1, 1}, {1, 2}}},
        {"clamped to the grid", -100, 40, 500, 40, {{0, 1}, {1, 1}, {2, 1}}},
        {"wholly past the grid", 100, 100, 200, 200, {}},
        {"a whole cell away to the left", -40, 0, -33, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Grid3();
        MPGrid_AddRectangle(id, c.x1, c.y1, c.x2, c.y2);
        int32_t count = 0;
        for (int32_t v : MPGrid_Get(id)->cells) count += v == -1;
        // The total together with the per-cell checks below pins the exact set: no listed cell is
        // missing and no extra one is blocked.
        EXPECT_EQ(count, static_cast<int32_t>(c.blocked.size()));
        for (auto [i, j] : c.blocked) EXPECT_EQ(MPGrid_GetCell(id, i, j), -1) << i << "," << j;
        MPGrid_ClearRectangle(id, c.x1, c.y1, c.x2, c.y2);
        for (int32_t v : MPGrid_Get(id)->cells) EXPECT_EQ(v, 0);
        MPGrid_Destroy(id);
    }
}

TEST_F(MPGridTest, CellsOutsideAndIdsThatNameNoGrid) {
    const int32_t id = Grid3();
    EXPECT_EQ(MPGrid_GetCell(id, 3, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(id, 0, -1), -1);
    // Cell (3, 0) would map to index 3 * 3 + 0 = 9, one past the nine cells, so writes outside the
    // grid have to be dropped.
    MPGrid_ClearCell(id, 3, 0);
    MPGrid_AddCell(id, 3, 0);
    for (int32_t v : MPGrid_Get(id)->cells) EXPECT_EQ(v, 0);
    MPGrid_AddCell(id, 2, 1);
    EXPECT_EQ(MPGrid_GetCell(id, 2, 1), -1);
    // Index 2 * 3 + 1 = 7 is column times rows plus row; row-major order would put this cell at 5.
    EXPECT_EQ(MPGrid_Get(id)->cells[2 * 3 + 1], -1); // column-major
    MPGrid_ClearAll(id);
    EXPECT_EQ(MPGrid_GetCell(id, 2, 1), 0);
    EXPECT_EQ(MPGrid_GetCell(id + 1, 0, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(-1, 0, 0), -1);
    // These calls have no result to check; they must simply return when the id names no grid.
    MPGrid_Destroy(-1);
    MPGrid_Destroy(id + 1);
    MPGrid_AddRectangle(id + 1, 0, 0, 10, 10);
}

TEST_F(MPGridTest, IdsAreReusedAfterDestroy) {
    EXPECT_EQ(Grid3(), 0);
    EXPECT_EQ(Grid3(), 1);
    EXPECT_EQ(MPGrid_CountLive(), 2);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_Get(0), nullptr);
    EXPECT_EQ(MPGrid_CountLive(), 1);
    // The freed slot 0 is taken before the table grows; id 1 is still live, so the next grid gets
    // 2.
    EXPECT_EQ(Grid3(), 0);
    EXPECT_EQ(Grid3(), 2);
}

TEST_F(MPGridTest, SizesThatCannotMakeAGridAreRefused) {
    struct Case {
        const char* name;
        int32_t columns, rows, width, height;
    };
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the cell count has to be checked in
    // wider arithmetic.
    const Case cases[] = {
        {"cell width 0", 3, 3, 0, 32},       {"cell height 0", 3, 3, 32, 0},
        {"negative cell width", 3, 3, -4, 32}, {"negative columns", -3, 3, 32, 32},
        {"negative rows", 3, -1, 32, 32},    {"more cells than an array holds", 65536, 65536, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MPGrid_Create(0, 0, c.columns, c.rows, c.width, c.height), -1);
    }
    EXPECT_EQ(MPGrid_CountLive(), 0);
    // An empty grid is made; no point lies inside it.
    const int32_t empty = MPGrid_Create(0, 0, 0, 0, 8, 8);
    ASSERT_GE(empty, 0);
    CPath path;
    EXPECT_FALSE(MPGrid_Path(empty, &path, 0, 0, 0, 0, false));
    MPGrid_AddRectangle(empty, -10, -10, 10, 10);
}

TEST_F(MPGridTest, CoordinatesFarFromTheGridDoNotOverflow) {
    // The grid spans -2000000000 to 1999999999 in four cells per axis. The offset of the far edge,
    // 3999999999, exceeds INT32_MAX, so subtracting the origin needs 64 bits; divided by the cell
    // size it gives column 3.
    const int32_t id = MPGrid_Create(-2000000000, -2000000000, 4, 4, 1000000000, 1000000000);
    ASSERT_GE(id, 0);
    MPGrid_AddRectangle(id, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    for (int32_t v : MPGrid_Get(id)->cells) EXPECT_EQ(v, -1);
    MPGrid_ClearAll(id);
    CPath path;
    EXPECT_TRUE(MPGrid_Path(id, &path, -2000000000, -2000000000, 1999999999, 1999999999, true));
    EXPECT_EQ(path.GetNumber(), 4); // the ends and the centres of the two diagonal cells between
}

// A wave wider than the queue's first capacity: the queue grows and keeps its order.
TEST_F(MPGridTest, AWideWaveGrowsTheSearchQueue) {
    // One-pixel cells make coordinates equal to cell indices. From the middle cell a wave without
    // diagonals is widest at 1200 steps, 4 * 1200 = 4800 cells, and a corner lies 1200 + 1200
    // steps away.
    const int32_t id = MPGrid_Create(0, 0, 2401, 2401, 1, 1);
    ASSERT_GE(id, 0);
    CPath path;
    ASSERT_TRUE(MPGrid_Path(id, &path, 1200, 1200, 0, 0, false));
    // A shortest route without diagonals: 2400 steps, a point per cell between the ends.
    EXPECT_EQ(path.GetNumber(), 2401);
    EXPECT_EQ(path.GetPoint(0).x, 1200);
    EXPECT_EQ(path.GetPoint(2400).x, 0);
    ExpectNoWave(id);
}

} // namespace
