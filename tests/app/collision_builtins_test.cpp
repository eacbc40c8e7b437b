// The geometry built-ins of the collision family: points and rectangles against rectangles, circles
// and triangles, on their edges and corners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/collision_builtins.h"
#include "engine/core/rvalue.h"

namespace {

// Each row of the table goes through one lookup: the built-in is found by name among the
// registered bodies and called directly, with null for the two pointers between the result and the
// argument count. Its arguments are passed as reals and its answer is read back as a double: 0 for
// apart, 1 for inside and, from the rectangle built-ins, 2 for a partial overlap.
double Call(const std::string& name, std::vector<double> args) {
    for (const BuiltinBody& body : CollisionBuiltins_Bodies()) {
        if (name != body.name) continue;
        std::vector<RValue> values;
        for (double a : args) values.push_back(RValue_MakeReal(a));
        RValue result = RValue_MakeUndefined();
        body.function(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
        return result.real;
    }
    // An unknown name is recorded as a failure without ending the test, and -1 matches no expected
    // value in the table.
    ADD_FAILURE() << name << " has no body";
    return -1;
}

TEST(GeometryBuiltins, EdgesCornersAndOrder) {
    struct Row {
        const char* what;
        const char* builtin;
        // The tested shape comes first, then the one it is tested against: {3, 4, 0, 0, 5} is the
        // point (3, 4) and a circle round (0, 0) of radius 5. As 9 + 16 = 25, the point lies
        // exactly on the circle.
        std::vector<double> args;
        double expected;
    };
    // Edges do not all count alike: (5, 0) on the triangle's first edge is inside, (5, 5) on its
    // slanted edge is not.
    const Row rows[] = {
        {"on the rectangle's edge", "point_in_rectangle", {10, 5, 0, 0, 10, 10}, 1},
        {"x1 > x2 is never inside", "point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},
        {"on the circle", "point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"just outside the circle", "point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"vertex 1 of the triangle", "point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"on the edge from vertex 1 to 2", "point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"the middle of the edge from vertex 2 to 3", "point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"inside the triangle", "point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"the same rectangle is inside", "rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"reversed corners are normalised", "rectangle_in_rectangle", {10, 10, 2, 2, 0, 0, 10, 10}, 1},
        {"sharing only an edge overlaps", "rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2},
        {"a cross with no corner inside overlaps", "rectangle_in_rectangle", {-5, 4, 15, 6, 4, -5, 6, 15}, 2},
        {"apart", "rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"inside the circle", "rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"crossing the circle", "rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"beside the circle", "rectangle_in_circle", {6, 6, 10, 10, 0, 0, 5}, 0},
        {"inside the triangle", "rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"a corner inside the triangle", "rectangle_in_triangle", {2, 2, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
        {"round the triangle, no corner inside", "rectangle_in_triangle", {-5, -5, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
        {"touching only along the edge line is apart", "rectangle_in_triangle", {-5, -5, -1, 10, -1, 0, 10, 0, -1, 10}, 0},
        {"beyond the slanted edge", "rectangle_in_triangle", {8, 8, 12, 12, 0, 0, 10, 0, 0, 10}, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(Call(row.builtin, row.args), row.expected) << row.builtin << ": " << row.what;
}

} // namespace
