// Paths and the path table: the polyline each kind of path derives from its points (straight, smooth,
// open, closed, degenerate), lookups along it, edits and whole-path transformations, and the table's
// slots, names and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/world/path.h"
#include "engine/world/path_table.h"
#include "tests/support/error_of.h"

namespace {

struct P {
    float x, y, s;
};

CPath Make(uint32_t kind, bool closed, int32_t precision, std::vector<P> points) {
    CPath path;
    std::vector<PathPoint> read;
    for (const P& p : points) read.push_back({p.x, p.y, p.s});
    path.Load(kind, closed, precision, read);
    return path;
}

std::vector<P> Polyline(const CPath& path) {
    std::vector<P> out;
    for (const PathPolylinePoint& v : path.Polyline()) out.push_back({v.x, v.y, v.speed});
    return out;
}

std::vector<P> Points(const CPath& path) {
    std::vector<P> out;
    for (const PathPoint& v : path.Points()) out.push_back({v.x, v.y, v.speed});
    return out;
}

void ExpectPoints(const std::vector<P>& got, const std::vector<P>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4);
        EXPECT_NEAR(got[i].s, want[i].s, 1e-4);
    }
}

P Mid(P a, P b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.s + b.s) / 2}; }
P Curve(P a, P b, P c) { return {(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.s + 2 * b.s + c.s) / 4}; }

TEST(Path, PolylinesOfEachKind) {
    const P a{0, 0, 100}, b{30, 40, 50}, c{90, 40, 80};
    struct Case {
        const char* name;
        uint32_t kind;
        bool closed;
        int32_t precision;
        std::vector<P> points;
        std::vector<P> polyline;
        float length;
    };
    const Case cases[] = {
        {"empty", 0, true, 4, {}, {}, 0},
        {"empty smooth", 1, false, 4, {}, {}, 0},
        {"open straight, one point", 0, false, 4, {a}, {a}, 0},
        {"closed straight, one point", 0, true, 4, {b}, {b, b}, 0},
        {"open straight A-B", 0, false, 4, {a, b}, {a, b}, 50},
        {"closed straight A-B returns to A", 0, true, 4, {a, b}, {a, b, a}, 100},
        {"open smooth, one point", 1, false, 4, {b}, {b, b}, 0},
        {"open smooth, two points whatever the precision", 1, false, 8, {a, b}, {a, b}, 50},
        {"open smooth, three points, precision 1", 1, false, 1, {a, b, c}, {a, Curve(Mid(a, b), b, Mid(b, c)), c}, -1},
        {"open smooth, precision 0: the ends only", 1, false, 0, {a, b, c}, {a, c}, -1},
        {"closed smooth, precision 0: the first point alone", 1, true, 0, {a, b, c}, {a}, 0},
        {"kind 2 from the data is drawn straight", 2, false, 4, {a, b, c}, {a, b, c}, 110},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CPath path = Make(k.kind, k.closed, k.precision, k.points);
        ExpectPoints(Polyline(path), k.polyline);
        if (k.length >= 0) {
            EXPECT_FLOAT_EQ(path.GetLength(), k.length);
        }
        EXPECT_EQ(path.GetKind(), k.kind);
        // Every lookup stays on the polyline, whatever it holds.
        for (float t : {-3.0f, 0.0f, 0.3f, 0.5f, 1.0f, 7.0f}) (void)path.GetPosition(t);
    }
}

TEST(Path, SmoothCornersOfShortLegsGetOneCurvePoint) {
    // Neighbouring points at most 8 apart: each control leg is 4 or shorter, so no corner subdivides.
    for (int32_t precision = 1; precision <= 8; ++precision) {
        SCOPED_TRACE(precision);
        const CPath open = Make(1, false, precision, {{0, 0, 100}, {8, 0, 100}, {8, 8, 100}, {0, 8, 100}});
        EXPECT_EQ(open.Polyline().size(), 4u); // first, two corners, last
        const CPath closed = Make(1, true, precision, {{0, 0, 100}, {8, 0, 100}, {8, 8, 100}, {0, 8, 100}});
        EXPECT_EQ(closed.Polyline().size(), 5u); // four corners and the copy of the first
    }
    // A long leg subdivides with the precision.
    const CPath longer = Make(1, false, 3, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_EQ(longer.Polyline().size(), 2u + 7u);
}

TEST(Path, LookupsAlongThePath) {
    const CPath path = Make(0, false, 4, {{0, 0, 100}, {100, 0, 50}, {100, 50, 0}});
    struct Case {
        float t;
        P at;
    };
    const Case cases[] = {
        {-3, {0, 0, 100}},  {0, {0, 0, 100}},     {0.2f, {30, 0, 85}}, {2.0f / 3, {100, 0, 50}},
        {0.8f, {100, 20, 30}}, {1, {100, 50, 0}}, {7, {100, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const PathPosition at = path.GetPosition(c.t);
        EXPECT_NEAR(at.x, c.at.x, 1e-3);
        EXPECT_NEAR(at.y, c.at.y, 1e-3);
        EXPECT_NEAR(at.speed, c.at.s, 1e-3);
    }
    // A closed path ends on the copy of its first point; an empty one answers (0, 0) at speed 100.
    const CPath closed = Make(0, true, 4, {{10, 10, 100}, {50, 10, 100}});
    EXPECT_EQ(closed.GetX(7), 10);
    const CPath empty;
    const PathPosition none = empty.GetPosition(0.5f);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(none.speed, 100);
    // A one-point path answers that point everywhere.
    const CPath one = Make(0, false, 4, {{7, 9, 40}});
    EXPECT_EQ(one.GetX(0.5f), 7);
    EXPECT_EQ(one.GetSpeed(0.5f), 40);
}

TEST(Path, SettingsAreClampedAndPointsOutOfRangeAreConstant) {
    CPath path;
    EXPECT_EQ(path.GetKind(), 0u);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    path.SetKind(2);
    EXPECT_EQ(path.GetKind(), 0u);
    path.SetKind(1);
    EXPECT_EQ(path.GetKind(), 1u);
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-1);
    EXPECT_EQ(path.GetPrecision(), 0);
    for (int32_t index : {-1, 0, 5}) {
        const PathPoint p = path.GetPoint(index);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.speed, 1);
    }
}

// A precision read from a file is kept as given, but corners are subdivided no deeper than the
// setter allows: a huge one made a point at infinity recurse until the stack ran out, and far-apart
// points double with every level.
TEST(Path, FilePrecisionPastTheLimitSubdividesAsTheLimit) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const std::vector<P>& points : {std::vector<P>{{0, 0, 1}, {inf, 0, 1}, {0, 5, 1}},
                                         std::vector<P>{{0, 0, 1}, {3e38f, 3e38f, 1}, {-3e38f, 3e38f, 1}}}) {
        const CPath limit = Make(1, true, CPath::kMaxPrecision, points);
        for (int32_t precision : {CPath::kMaxPrecision + 1, 1 << 30}) {
            SCOPED_TRACE(precision);
            const CPath path = Make(1, true, precision, points);
            EXPECT_EQ(path.GetPrecision(), precision);
            EXPECT_EQ(path.Polyline().size(), limit.Polyline().size());
        }
    }
}

TEST(Path, PointEdits) {
    const P a{1, 1, 100}, b{2, 2, 100}, c{3, 3, 100}, d{4, 4, 100};
    struct Case {
        const char* name;
        void (*edit)(CPath&);
        std::vector<P> points;
    };
    const Case cases[] = {
        {"insert at the count appends", [](CPath& p) { p.InsertPoint(3, 4, 4, 100); }, {a, b, c, d}},
        {"insert past the count is ignored", [](CPath& p) { p.InsertPoint(4, 4, 4, 100); }, {a, b, c}},
        {"insert at -1 is ignored", [](CPath& p) { p.InsertPoint(-1, 4, 4, 100); }, {a, b, c}},
        {"insert at 1", [](CPath& p) { p.InsertPoint(1, 4, 4, 100); }, {a, d, b, c}},
        {"change", [](CPath& p) { p.ChangePoint(2, 4, 4, 100); }, {a, b, d}},
        {"change out of range", [](CPath& p) { p.ChangePoint(3, 4, 4, 100); }, {a, b, c}},
        {"delete", [](CPath& p) { p.DeletePoint(0); }, {b, c}},
        {"delete out of range", [](CPath& p) { p.DeletePoint(3); }, {a, b, c}},
        {"clear", [](CPath& p) { p.ClearPoints(); }, {}},
        {"append itself doubles", [](CPath& p) { p.Append(&p); }, {a, b, c, a, b, c}},
        {"append nothing", [](CPath& p) { p.Append(nullptr); }, {a, b, c}},
        {"reverse three", [](CPath& p) { p.Reverse(); }, {c, b, a}},
        {"reverse four",
         [](CPath& p) {
             p.AddPoint(4, 4, 100);
             p.Reverse();
         },
         {d, c, b, a}},
        {"shift", [](CPath& p) { p.Shift(1, 1); }, {b, c, d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CPath path = Make(0, false, 4, {a, b, c});
        k.edit(path);
        ExpectPoints(Points(path), k.points);
        // The polyline follows every edit.
        EXPECT_EQ(path.Polyline().size(), k.points.size());
    }
    CPath path = Make(0, false, 4, {a});
    EXPECT_EQ(path.AddPoint(5, 5, 100), 1);
    EXPECT_NEAR(path.GetLength(), std::sqrt(32.0f), 1e-4);
}

TEST(Path, TransformationsTurnAboutTheBoxCentre) {
    // Box (0, 0)-(40, 20): centre (20, 10).
    const std::vector<P> start = {{0, 0, 100}, {40, 0, 50}, {40, 20, 10}};
    struct Case {
        const char* name;
        void (*edit)(CPath&);
        std::vector<P> points;
    };
    const Case cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{40, 0, 100}, {0, 0, 50}, {0, 20, 10}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 20, 100}, {40, 20, 50}, {40, 0, 10}}},
        // 90 degrees counter-clockwise on a screen with y down: (x, y) about the centre -> (y, -x).
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{10, 30, 100}, {10, -10, 50}, {30, -10, 10}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{-20, 5, 100}, {60, 5, 50}, {60, 15, 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CPath path = Make(0, false, 4, start);
        k.edit(path);
        ExpectPoints(Points(path), k.points);
    }
    // An empty path turns about (0, 0) and stays empty.
    CPath empty;
    empty.Rotate(45);
    EXPECT_EQ(empty.GetNumber(), 0);
}

// Points added one by one at the end of an open straight path give the polyline a full rebuild gives.
TEST(Path, GrowingAtTheEndMatchesARebuild) {
    const std::vector<P> points = {{0, 0, 100}, {3, 4, 50}, {3, 4, 50}, {10, -2, 0}, {0.1f, 0.7f, 30}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        CPath grown;
        grown.SetClosed(closed);
        for (const P& p : points) grown.AddPoint(p.x, p.y, p.s);
        const CPath built = Make(0, closed, 4, points);
        ASSERT_EQ(grown.Polyline().size(), built.Polyline().size());
        for (size_t k = 0; k < built.Polyline().size(); ++k) EXPECT_EQ(grown.Polyline()[k].distance, built.Polyline()[k].distance);
        EXPECT_EQ(grown.GetLength(), built.GetLength());
    }
}

TEST(Path, AssignCopiesSettingsAndPoints) {
    const CPath source = Make(1, false, 2, {{0, 0, 100}, {50, 0, 100}, {50, 50, 100}});
    CPath target;
    target.Assign(source);
    EXPECT_EQ(target.GetKind(), 1u);
    EXPECT_FALSE(target.GetClosed());
    EXPECT_EQ(target.GetPrecision(), 2);
    EXPECT_EQ(target.GetNumber(), 3);
    EXPECT_EQ(target.GetLength(), source.GetLength());
}

// ---- The table ---------------------------------------------------------------------------------------

class PathTable : public ::testing::Test {
protected:
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override { Path_FreeAll(); }
    // Three loaded slots: paths 0 and 2 (both named "dup"), slot 1 empty.
    static void LoadThree() {
        Path_ResetSlots(3);
        Path_FillSlot(0, std::make_unique<CPath>(), "dup");
        Path_FillSlot(2, std::make_unique<CPath>(), "dup");
    }
};

TEST_F(PathTable, SlotsNamesAndCounts) {
    LoadThree();
    EXPECT_EQ(Path_Number(), 3);
    EXPECT_EQ(Path_CountLive(), 2);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Data(1), nullptr);
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    EXPECT_STREQ(Path_GetName(3), "<undefined>");
    EXPECT_EQ(Path_Find("dup"), 0); // the lower of two
    EXPECT_EQ(Path_Find("Dup"), -1);

    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_EQ(Path_Find("dup"), 2);
    EXPECT_EQ(Path_Add(), 4); // index 0 is not reused
    EXPECT_EQ(Path_Number(), 5);
    EXPECT_EQ(Path_CountLive(), 3);
}

TEST_F(PathTable, DuplicateAndAssign) {
    LoadThree();
    Path_Data(2)->AddPoint(5, 6, 100);
    EXPECT_EQ(Path_Duplicate(1), -1);
    const int32_t copy = Path_Duplicate(2);
    EXPECT_EQ(copy, 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_EQ(Path_Data(3)->GetNumber(), 1);

    EXPECT_EQ(ErrorOf([] { Path_Assign(2, 2); }), "ERROR: Can not assign a path to itself!");
    EXPECT_FALSE(Path_Assign(5, 2)); // beyond the table, no error
    EXPECT_FALSE(Path_Assign(0, 1)); // no source
    // An empty slot is refilled, and its path gets a name look-ups can use.
    EXPECT_TRUE(Path_Assign(1, 2));
    EXPECT_EQ(Path_Data(1)->GetNumber(), 1);
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_TRUE(Path_Assign(0, 2));
    EXPECT_STREQ(Path_GetName(0), "__newpath0");
    EXPECT_EQ(Path_Find("__newpath0"), 0);
}

} // namespace
