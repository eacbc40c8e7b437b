// Vertex formats: element offsets, strides and masks, usage indices of the input elements, the builder's
// refusals, the user format table and the three built-in layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/vertex_formats.h"

namespace {

// Checks the vertex format code directly, without the script layer: the builder, the table of user
// formats and the fixed built-in layouts. The builder holds one open format at a time, so the
// calls must run Begin, then Add or AddCustom, then End, which hands out the id that
// VertexFormat_Find accepts. The table is shared by the whole process, so the fixture frees it
// before and after each test. Tests of plain lookups, which need no user formats, do without the
// fixture.
class VertexFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { VertexFormat_FreeAll(); }
    void TearDown() override { VertexFormat_FreeAll(); }
};

// Kept in the order type, usage, the same order as VertexFormat_Add takes them, so the brace lists
// below read like the calls.
struct Element {
    uint32_t type, usage;
};

// Runs one whole Begin, Add, End cycle and returns the new id, or 0 if End writes none. It uses
// EXPECT because the ASSERT macros of GoogleTest return without a value and so only compile in
// functions returning void.
int32_t Build(const std::vector<Element>& elements) {
    EXPECT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
    for (const Element& e : elements)
        EXPECT_EQ(VertexFormat_Add(e.type, e.usage), VertexFormatResult::Ok);
    int32_t id = 0;
    EXPECT_EQ(VertexFormat_End(&id), VertexFormatResult::Ok);
    return id;
}

TEST(VertexTypesTest, SizesComponentsAndNames) {
    struct Case {
        uint32_t type;
        int size, components;
    };
    // Types 1 to 4 are one to four floats, so the size is 4 bytes times the components. Types 5
    // and 6 pack their data into 4 bytes and count as one component. 0 and 7 lie on either side of
    // the valid range and give 0 for both.
    const Case cases[] = {{0, 0, 0},  {1, 4, 1}, {2, 8, 2}, {3, 12, 3},
                          {4, 16, 4}, {5, 4, 1}, {6, 4, 1}, {7, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(VertexType_Size(c.type), c.size) << c.type;
        EXPECT_EQ(VertexType_Components(c.type), c.components) << c.type;
    }
    // Usages outside 1 to 14 still yield a printable name, "INVALID", tried here at both ends with
    // 0 and 15.
    EXPECT_STREQ(VertexUsage_Name(0), "INVALID");
    EXPECT_STREQ(VertexUsage_Name(kUsageColour), "COLOR");
    EXPECT_STREQ(VertexUsage_Name(kUsageTexCoord), "TEXCOORD");
    EXPECT_STREQ(VertexUsage_Name(14), "SAMPLE");
    EXPECT_STREQ(VertexUsage_Name(15), "INVALID");
}

TEST_F(VertexFormatsTest, OffsetsStrideMasksAndUsageIndices) {
    // Offsets and usage indices have one entry per element, in the order of adding; the loop below
    // walks the three lists with one index.
    struct Case {
        const char* what;
        std::vector<Element> elements;
        std::vector<int32_t> offsets;
        std::vector<uint32_t> usageIndices;
        uint32_t stride, usageMask, elementMask;
    };
    // Offsets are running sums of the sizes. In the third row 4, 16, 4 and 4 bytes give offsets 0,
    // 4, 20, 24 and stride 28. The usage index counts earlier elements of the same usage, so its
    // second colour gets 1 even with a normal in between. The usage mask sets a repeated usage's
    // bit once: colour 2, normal 3 and usage 8 give 4 + 8 + 256 = 0x10c. The element mask still
    // counts all four: 15.
    const Case cases[] = {
        {"position, colour, texcoord",
         {{kVertexFloat2, kUsagePosition}, {kVertexColour, kUsageColour}, {kVertexFloat2, kUsageTexCoord}},
         {0, 8, 12},
         {0, 0, 0},
         20,
         22,
         7},
        {"two texcoords",
         {{kVertexFloat3, kUsagePosition}, {kVertexFloat2, kUsageTexCoord}, {kVertexFloat2, kUsageTexCoord}},
         {0, 12, 20},
         {0, 0, 1},
         28,
         18,
         7},
        {"two colours between others",
         {{kVertexColour, kUsageColour},
          {kVertexFloat4, kUsageNormal},
          {kVertexColour, kUsageColour},
          {kVertexUByte4, 8}},
         {0, 4, 20, 24},
         {0, 0, 1, 0},
         28,
         0x10c,
         15},
        {"empty", {}, {}, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VertexFormat* format = VertexFormat_Find(Build(c.elements));
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->stride, c.stride);
        EXPECT_EQ(format->usageMask, c.usageMask);
        EXPECT_EQ(format->elementMask, c.elementMask);
        // Holds for the empty format too, so an empty input list does not by itself mean that the
        // inputs were not built.
        ASSERT_TRUE(format->hasInputs);
        // Both sizes are fatal checks because the loop below indexes the two lists by the expected
        // count.
        ASSERT_EQ(format->elements.size(), c.offsets.size());
        ASSERT_EQ(format->inputs.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(format->elements[i].offset, c.offsets[i]) << i;
            // The element mask above is these bits put together: three elements have bits 1, 2 and
            // 4, which make 7.
            EXPECT_EQ(format->elements[i].bit, 1u << i) << i;
            EXPECT_EQ(format->inputs[i].offset, c.offsets[i]) << i;
            EXPECT_EQ(format->inputs[i].usage, c.elements[i].usage) << i;
            EXPECT_EQ(format->inputs[i].type, c.elements[i].type) << i;
            EXPECT_EQ(format->inputs[i].usageIndex, c.usageIndices[i]) << i;
        }
    }
}

TEST_F(VertexFormatsTest, CustomElementsAreCheckedAndBlendUsagesBecomeTexCoords) {
    // Type and usage are signed here, unlike in Element, so that the last row can pass -1.
    struct Case {
        int32_t type, usage;
        VertexFormatResult result;
        uint32_t storedUsage;
    };
    // Usages 5 and 6 are stored as texture coordinates and the others as given. In the last row
    // both arguments are wrong and the type is reported, so the type is checked before the usage.
    // The stored usage is 0 in the refused rows, where it is not compared.
    const Case cases[] = {
        {1, 5, VertexFormatResult::Ok, kUsageTexCoord},
        {4, 6, VertexFormatResult::Ok, kUsageTexCoord},
        {6, 14, VertexFormatResult::Ok, 14},
        {5, 1, VertexFormatResult::Ok, kUsagePosition},
        {0, 1, VertexFormatResult::IllegalType, 0},
        {7, 1, VertexFormatResult::IllegalType, 0},
        {1, 0, VertexFormatResult::IllegalUsage, 0},
        {1, 15, VertexFormatResult::IllegalUsage, 0},
        {-1, -1, VertexFormatResult::IllegalType, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << ", " << c.usage);
        ASSERT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
        EXPECT_EQ(VertexFormat_AddCustom(c.type, c.usage), c.result);
        int32_t id = 0;
        // A refused element leaves the format open, so End succeeds and gives a format with no
        // elements.
        ASSERT_EQ(VertexFormat_End(&id), VertexFormatResult::Ok);
        const VertexFormat* format = VertexFormat_Find(id);
        ASSERT_NE(format, nullptr);
        if (c.result == VertexFormatResult::Ok) {
            ASSERT_EQ(format->elements.size(), 1u);
            EXPECT_EQ(format->elements[0].usage, c.storedUsage);
            // With a single element the stride is just the size of its type.
            EXPECT_EQ(format->stride, static_cast<uint32_t>(VertexType_Size(static_cast<uint32_t>(c.type))));
        } else {
            EXPECT_TRUE(format->elements.empty());
        }
    }
}

TEST_F(VertexFormatsTest, TheBuilderRefusesOutOfOrderCalls) {
    int32_t id = 0;
    EXPECT_EQ(VertexFormat_Add(kVertexFloat2, kUsagePosition), VertexFormatResult::NotStarted);
    EXPECT_EQ(VertexFormat_AddCustom(1, 1), VertexFormatResult::NotStarted);
    // With nothing begun, End must leave the caller's id alone; it is still 0 afterwards.
    EXPECT_EQ(VertexFormat_End(&id), VertexFormatResult::NotStarted);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
    // The second Begin is refused without dropping the open format, which the adds below go on
    // filling.
    EXPECT_EQ(VertexFormat_Begin(), VertexFormatResult::StillBuilding);
    for (int i = 0; i < kVertexFormatMaxElements; ++i)
        ASSERT_EQ(VertexFormat_Add(kVertexFloat1, kUsageTexCoord), VertexFormatResult::Ok);
    // The elements refused here are valid in themselves; only the full format stands in the way,
    // for Add and AddCustom alike.
    EXPECT_EQ(VertexFormat_Add(kVertexFloat1, kUsageTexCoord), VertexFormatResult::TooManyElements);
    EXPECT_EQ(VertexFormat_AddCustom(1, 1), VertexFormatResult::TooManyElements);
    ASSERT_EQ(VertexFormat_End(&id), VertexFormatResult::Ok);
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->elements.size(), 32u);
    // 32 single floats of 4 bytes make 128. With 32 elements each bit of the 32-bit element mask
    // is taken, and the last texcoord has index 31 because counting starts at 0.
    EXPECT_EQ(format->stride, 128u);
    EXPECT_EQ(format->elementMask, 0xFFFFFFFFu);
    EXPECT_EQ(format->inputs.back().usageIndex, 31u);
    // Ended: a new format may begin, and adding to nothing is refused again.
    EXPECT_EQ(VertexFormat_Add(kVertexFloat1, kUsageTexCoord), VertexFormatResult::NotStarted);
    // This format is left open, so a later test in the same run can only Begin with Ok if the
    // FreeAll calls between tests drop it too.
    EXPECT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
}

TEST_F(VertexFormatsTest, IdsAreSerialAndNeverReused) {
    const int32_t first = Build({{kVertexFloat2, kUsagePosition}});
    // Ids are compared with the first one, not with fixed numbers, because the serial carries on
    // from formats built by earlier tests.
    EXPECT_EQ(first & kVertexFormatUserBit, kVertexFormatUserBit);
    const int32_t second = Build({{kVertexFloat3, kUsagePosition}});
    EXPECT_EQ(second, first + 1);
    VertexFormat_Delete(static_cast<uint32_t>(second));
    // The same layout as the deleted format still gets a fresh id, so a stale id cannot come to
    // mean a newer format.
    const int32_t third = Build({{kVertexFloat3, kUsagePosition}});
    EXPECT_EQ(third, first + 2);
    VertexFormat_FreeAll();
    // Freeing the table does not restart the serial, and a format without elements uses up a
    // number like the others.
    EXPECT_EQ(Build({}), first + 3);
}

TEST_F(VertexFormatsTest, FindAndDelete) {
    const int32_t a = Build({{kVertexFloat2, kUsagePosition}});
    const int32_t b = Build({{kVertexFloat3, kUsagePosition}});
    ASSERT_NE(VertexFormat_Find(a), nullptr);
    EXPECT_EQ(VertexFormat_Find(a)->stride, 8u);
    EXPECT_EQ(VertexFormat_Find(b)->stride, 12u);
    EXPECT_EQ(VertexFormat_Find(a)->id, a);
    // Built-in ids are not in the table.
    EXPECT_EQ(VertexFormat_Find(kVertexFormatTextured), nullptr);
    // The cached format must not survive its deletion.
    ASSERT_NE(VertexFormat_Find(a), nullptr);
    VertexFormat_Delete(static_cast<uint32_t>(a));
    EXPECT_EQ(VertexFormat_Find(a), nullptr);
    VertexFormat_Delete(static_cast<uint32_t>(a)); // twice: nothing
    // No format has this id. The call must do nothing, and the other format is still found
    // afterwards.
    VertexFormat_Delete(0xFFFFFFFFu);
    ASSERT_NE(VertexFormat_Find(b), nullptr);
    VertexFormat_FreeAll();
    EXPECT_EQ(VertexFormat_Find(b), nullptr);
}

TEST(VertexBuiltInFormatsTest, FixedLayouts) {
    struct Case {
        int32_t id;
        std::vector<Element> elements;
        std::vector<int32_t> offsets;
        uint32_t usageMask;
    };
    // The expected offsets follow from the sizes; in the lit layout 12, 12 and 4 bytes put the
    // elements at 0, 12, 24 and 28.
    const Case cases[] = {
        {kVertexFormatColoured,
         {{kVertexFloat3, kUsagePosition}, {kVertexColour, kUsageColour}},
         {0, 12},
         kUsageMaskColoured},
        {kVertexFormatTextured,
         {{kVertexFloat2, kUsageTexCoord}, {kVertexColour, kUsageColour}, {kVertexFloat3, kUsagePosition}},
         {0, 8, 12},
         kUsageMaskTextured},
        {kVertexFormatLit,
         {{kVertexFloat3, kUsagePosition},
          {kVertexFloat3, kUsageNormal},
          {kVertexColour, kUsageColour},
          {kVertexFloat2, kUsageTexCoord}},
         {0, 12, 24, 28},
         kUsageMaskLit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const VertexFormat* format = VertexFormat_BuiltIn(c.id);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->id, c.id);
        // A built-in format's id is also its stride: coloured 12 + 4 = 16, textured 8 + 4 + 12 =
        // 24, lit 12 + 12 + 4 + 8 = 36.
        EXPECT_EQ(format->stride, static_cast<uint32_t>(c.id));
        EXPECT_EQ(format->usageMask, c.usageMask);
        ASSERT_EQ(format->inputs.size(), c.elements.size());
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(format->inputs[i].type, c.elements[i].type) << i;
            EXPECT_EQ(format->inputs[i].usage, c.elements[i].usage) << i;
            EXPECT_EQ(format->inputs[i].offset, c.offsets[i]) << i;
        }
    }
    // Ids that name no built-in layout give null, including 20 and 32, which lie between the real
    // strides, and the bare user bit.
    for (int32_t id : {0, 20, 32, kVertexFormatUserBit})
        EXPECT_EQ(VertexFormat_BuiltIn(id), nullptr) << id;
}

} // namespace
