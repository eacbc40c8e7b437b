// The vertex_format_* built-ins: registration order, what each add puts in the format, and the
// refusals with their messages.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Error;
using builtincall::Real;

// Drives the vertex_format_* built-ins by name through the call helpers, the way a game script
// reaches them, and checks the formats that come out. The fixture empties the built-in table,
// registers only these functions and frees the formats around each test, so what a test finds is
// its own work. A format is opened by begin, grown by the adds and closed by end, whose numeric id
// is then cast and looked up with VertexFormat_Find to inspect the stored elements. Refusals are
// checked by searching the error text for the expected message.
class VertexFormatBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Code_Function_FreeAll();
        VertexFormat_RegisterFunctions();
        VertexFormat_FreeAll();
    }
    void TearDown() override {
        VertexFormat_FreeAll();
        Code_Function_FreeAll();
    }
};

TEST_F(VertexFormatBuiltinsTest, RegisteredInOrderWithArgumentCounts) {
    // The vector comparison covers order, names, argument counts and length together, so a newly
    // registered built-in has to be added here at its place. Reading from entry 0 works because
    // SetUp emptied the table before registering.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"vertex_format_begin", 0},          {"vertex_format_delete", 1},
        {"vertex_format_end", 0},            {"vertex_format_add_position", 0},
        {"vertex_format_add_position_3d", 0}, {"vertex_format_add_colour", 0},
        {"vertex_format_add_color", 0},      {"vertex_format_add_normal", 0},
        {"vertex_format_add_textcoord", 0},  {"vertex_format_add_texcoord", 0},
        {"vertex_format_add_custom", 2}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

// Each add built-in on its own format: the element's type and usage as stored.
TEST_F(VertexFormatBuiltinsTest, EachAddStoresItsTypeAndUsage) {
    // The spelling pairs colour/color and textcoord/texcoord must store the same element. The
    // custom rows show usages 5 and 6 being turned into texture coordinates, while usage 12 is
    // kept as given.
    struct Case {
        const char* name;
        std::vector<double> args;
        uint32_t type, usage;
    } const cases[] = {
        {"vertex_format_add_position", {}, kVertexFloat2, kUsagePosition},
        {"vertex_format_add_position_3d", {}, kVertexFloat3, kUsagePosition},
        {"vertex_format_add_colour", {}, kVertexColour, kUsageColour},
        {"vertex_format_add_color", {}, kVertexColour, kUsageColour},
        {"vertex_format_add_normal", {}, kVertexFloat3, kUsageNormal},
        {"vertex_format_add_textcoord", {}, kVertexFloat2, kUsageTexCoord},
        {"vertex_format_add_texcoord", {}, kVertexFloat2, kUsageTexCoord},
        {"vertex_format_add_custom", {1, 5}, kVertexFloat1, kUsageTexCoord}, // blend weight
        {"vertex_format_add_custom", {6, 6}, kVertexUByte4, kUsageTexCoord}, // blend indices
        {"vertex_format_add_custom", {4, 12}, kVertexFloat4, 12},
    };
    for (const Case& c : cases) {
        // Each case opens and closes its own format; otherwise a second begin would be refused and
        // the single-element check below would not hold.
        EXPECT_EQ(Real("vertex_format_begin", {}), -1.0);
        builtincall::CallReals(c.name, c.args);
        const double id = Real("vertex_format_end", {});
        const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(id));
        // A fatal check, because the lines after it dereference the pointer and index the first
        // element.
        ASSERT_NE(f, nullptr) << c.name;
        ASSERT_EQ(f->elements.size(), 1u) << c.name;
        EXPECT_EQ(f->elements[0].type, c.type) << c.name;
        EXPECT_EQ(f->elements[0].usage, c.usage) << c.name;
    }
}

TEST_F(VertexFormatBuiltinsTest, PositionColourTexcoordFormat) {
    Real("vertex_format_begin", {});
    builtincall::Call("vertex_format_add_position", {});
    builtincall::Call("vertex_format_add_colour", {});
    builtincall::Call("vertex_format_add_texcoord", {});
    const double id = Real("vertex_format_end", {});
    // The top byte of a user format's id is 1, which leaves the low 24 bits for the serial number.
    EXPECT_EQ(static_cast<int32_t>(id) & 0xFF000000, 0x1000000);
    const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(id));
    ASSERT_NE(f, nullptr);
    // Two floats, a packed colour and two floats: 8 + 4 + 8 = 20 bytes.
    EXPECT_EQ(f->stride, 20u);
    // One bit per usage, 1 << usage: position 1, colour 2 and texcoord 4 give 2 + 4 + 16 = 22.
    EXPECT_EQ(f->usageMask, 22u);
    // One bit per element in order of adding, so three elements give 1 + 2 + 4 = 7.
    EXPECT_EQ(f->elementMask, 7u);
    // Deleted twice: the second does nothing; the next format gets the next serial.
    builtincall::Call("vertex_format_delete", {id});
    builtincall::Call("vertex_format_delete", {id});
    EXPECT_EQ(VertexFormat_Find(static_cast<int32_t>(id)), nullptr);
    Real("vertex_format_begin", {});
    EXPECT_EQ(Real("vertex_format_end", {}), id + 1);
}

TEST_F(VertexFormatBuiltinsTest, AddsWithNothingBegunReportTheirOwnNames) {
    // The two lists differ only for the alternative spellings: add_color reports itself as
    // add_colour, and add_texcoord as add_textcoord.
    struct Case {
        const char* name;
        const char* reported;
    } const cases[] = {
        {"vertex_format_add_position", "vertex_format_add_position"},
        {"vertex_format_add_position_3d", "vertex_format_add_position_3d"},
        {"vertex_format_add_colour", "vertex_format_add_colour"},
        {"vertex_format_add_color", "vertex_format_add_colour"},
        {"vertex_format_add_normal", "vertex_format_add_normal"},
        {"vertex_format_add_textcoord", "vertex_format_add_textcoord"},
        {"vertex_format_add_texcoord", "vertex_format_add_textcoord"},
    };
    // The "(" after the name matters in this substring search: without it, add_position would also
    // match a message from add_position_3d.
    for (const Case& c : cases)
        EXPECT_NE(Error(c.name, {}).find(std::string(c.reported) + "(): haven't started a new format."),
                  std::string::npos)
            << c.name;
    EXPECT_NE(Error("vertex_format_end", {}).find("vertex_format_end(): Can't end format, you haven't started one yet."),
              std::string::npos);
    // Type 1 and usage 1 are both valid, so the missing begin is the only reason left to refuse.
    EXPECT_NE(Error("vertex_format_add_custom", {1, 1}).find("vertex_format_add_custom(): haven't started a new format."),
              std::string::npos);
}

TEST_F(VertexFormatBuiltinsTest, RefusalsWhileBuilding) {
    // This format stays open until the end of the test, and the refusals below must leave it
    // usable.
    Real("vertex_format_begin", {});
    EXPECT_NE(Error("vertex_format_begin", {}).find("Can't start a new format, still creating another one."),
              std::string::npos);
    EXPECT_NE(Error("vertex_format_begin", {1}).find("vertex_format_begin(): Illegal argument count"),
              std::string::npos);
    // The values sit just outside the accepted ranges: types run from 1 to 6, usages from 1 to 14.
    struct Case {
        double type, usage;
        const char* message;
    } const customs[] = {{0, 1, "illegal types"}, {7, 1, "illegal types"}, {1, 0, "illegal usage"},
                         {1, 15, "illegal usage"}};
    for (const Case& c : customs)
        EXPECT_NE(Error("vertex_format_add_custom", {c.type, c.usage}).find(c.message), std::string::npos)
            << c.type << " " << c.usage;
    // Fills the open format to its limit of 32 elements, so one more add of either kind is
    // refused.
    for (int i = 0; i < 32; ++i) builtincall::Call("vertex_format_add_normal", {});
    EXPECT_NE(Error("vertex_format_add_position", {}).find("vertex_format_add_position(): Too many elements"),
              std::string::npos);
    EXPECT_NE(Error("vertex_format_add_custom", {1, 1}).find("vertex_format_add_custom(): Too many elements"),
              std::string::npos);
    // The open format still ends normally, and its count of 32 shows that the adds refused for
    // being too many stored nothing.
    const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(Real("vertex_format_end", {})));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elements.size(), 32u);
}

} // namespace
