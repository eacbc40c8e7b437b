// The vertex_* built-ins: registration order, what the writers put in a buffer, the refusals with their
// messages, submitting through the batch (in pieces when large), freezing, the fast set, and buffers made
// from byte buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/vertex_select.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Call;
using builtincall::CallReals;
using builtincall::Error;
using builtincall::ErrorOfReals;
using builtincall::Real;

using Elements = std::vector<std::pair<uint32_t, uint32_t>>; // (type, usage)
// Eight bytes of position and four of colour make 12 bytes a vertex, so two element writes
// complete one.
const Elements kPosColour = {{kVertexFloat2, kUsagePosition}, {kVertexColour, kUsageColour}};
// 24 bytes a vertex.
const Elements kPos3ColourTex = {
    {kVertexFloat3, kUsagePosition}, {kVertexColour, kUsageColour}, {kVertexFloat2, kUsageTexCoord}};

// One built-in call with the buffer index left out. Run puts the index in front, so the same step
// can be tried on whichever buffer a case names.
struct Step {
    const char* name;
    std::vector<double> args; // after the buffer
};

// Fixture that gives each test a recording device and freshly registered vertex functions. The
// tests check exact slot numbers, table sizes and argument tables, so buffers, formats, byte
// buffers and functions are all released again in TearDown.
class VertexBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        // The function table is emptied before registering so that the vertex functions start at
        // entry 0, which the registration test relies on when it reads from there.
        Code_Function_FreeAll();
        Vertex_RegisterFunctions();
        // The flush comes before the clear: vertices still waiting in the batch turn into draws
        // first, and the clear then drops them, so a test starts with no recorded draws.
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        // Vertex buffers go while the device is still up, because a frozen one holds a GPU buffer.
        VertexBuffer_FreeAll();
        GR_Shutdown();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
        Code_Function_FreeAll();
    }
    // Declares a format through the begin, add, end sequence and returns its id. Elements are
    // added in list order, and that order fixes the places the writers fill. The checks are EXPECT
    // because an ASSERT cannot be used in a function that returns a value; after a failure the id
    // may still be 0.
    static int32_t Format(const Elements& elements) {
        EXPECT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
        for (auto [type, usage] : elements) EXPECT_EQ(VertexFormat_Add(type, usage), VertexFormatResult::Ok);
        int32_t id = 0;
        EXPECT_EQ(VertexFormat_End(&id), VertexFormatResult::Ok);
        return id;
    }
    // Calls a writer (or any built-in) on the buffer; the error it raises, or "".
    static std::string Run(double buffer, const Step& s) {
        // The buffer index goes first because each of the built-ins run this way takes it as its
        // first argument.
        std::vector<double> args{buffer};
        args.insert(args.end(), s.args.begin(), s.args.end());
        const std::string e = ErrorOfReals(s.name, args);
        // The helper reports success as a marker text. It becomes an empty string here, so callers
        // of Run compare with "", while direct calls to Error compare with "<no error>".
        return e == "<no error>" ? "" : e;
    }
    // A begun buffer of the format.
    static int32_t Begun(int32_t format) {
        const double b = Real("vertex_create_buffer", {});
        EXPECT_EQ(Error("vertex_begin", {b, static_cast<double>(format)}), "<no error>");
        return static_cast<int32_t>(b);
    }
    // An ended buffer of n vertices of the 24-byte format, made from a byte buffer.
    int32_t Filled(int32_t format, int n) {
        // Each vertex is 24 bytes, so the format passed in has to be of that size for the vertex
        // count to come out as n.
        bytes.assign(static_cast<size_t>(n) * 24, 0);
        // The vertex number is stored as a raw integer over the first four bytes of its position,
        // the rest staying zero. Tests read it back to tell which vertex landed where; vertex 5,
        // for example, has its number at byte 120.
        for (int i = 0; i < n; ++i) std::memcpy(bytes.data() + static_cast<size_t>(i) * 24, &i, 4);
        const int32_t source = Buffer_CreateFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), false, 0, 1);
        const double made = Real("vertex_create_buffer_from_buffer", {double(source), double(format)});
        // The byte buffer is dropped before the vertex buffer is handed back, so whatever a test
        // reads or draws later has to come from the vertex buffer itself.
        Buffer_Free(source);
        return static_cast<int32_t>(made);
    }
    // Copies only the written part of the block, not its full size. A missing buffer and one whose
    // block is gone, as after freezing, both give an empty result, so a test that must tell them
    // apart has to look at the buffer directly.
    static std::vector<uint8_t> Used(int32_t index) {
        const VertexBuffer* b = VertexBuffer_Get(index);
        return b && b->data ? std::vector<uint8_t>(b->data, b->data + b->used) : std::vector<uint8_t>{};
    }
    // Vertex count of each recorded draw, in order. The flush is needed because submitted vertices
    // can still be waiting in the batch. Draws pile up in the backend until a test clears them, so
    // a test that submits several times clears the list before each submit.
    std::vector<int> DrawCounts() {
        VertexBatch_Flush();
        std::vector<int> counts;
        for (const auto& d : backend.draws) counts.push_back(d.count);
        return counts;
    }

    // The device is given the address of this object, so it has to live until GR_Shutdown in
    // TearDown; fixture members are destroyed only after that.
    RecordingBackend backend;
    // Source memory for Filled, overwritten by each call.
    std::vector<uint8_t> bytes;
};

// Raw memory of the floats followed by that of the words, four bytes each in the machine's own
// order. All floats come before all words, so a vertex with a word in the middle is put together
// from two calls: Bytes({1, 1}, {7}) + Bytes({2, 3, 4, 5}) gives 12 + 16 = 28 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<float> floats, std::initializer_list<uint32_t> words = {}) {
    std::vector<uint8_t> out;
    for (float f : floats) out.insert(out.end(), reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + 4);
    for (uint32_t w : words) out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
    return out;
}

// Joins two byte runs; the left one is taken by value, so the caller's vector is left as it was.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(VertexBuiltinsTest, RegisteredInOrderWithArgumentCounts) {
    // The counts include the buffer argument, so vertex_position has 3 for the buffer, x and y.
    // The vectors are compared entry by entry, which makes a swapped pair fail as well as a
    // missing name. A new built-in has to be added here at the place where it is registered.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"vertex_create_buffer", 0},
        {"vertex_create_buffer_ext", 1},
        {"vertex_delete_buffer", 1},
        {"vertex_begin", 2},
        {"vertex_end", 1},
        {"vertex_position", 3},
        {"vertex_position_3d", 4},
        {"vertex_colour", 3},
        {"vertex_color", 3},
        {"vertex_argb", 2},
        {"vertex_texcoord", 3},
        {"vertex_normal", 4},
        {"vertex_float1", 2},
        {"vertex_float2", 3},
        {"vertex_float3", 4},
        {"vertex_float4", 5},
        {"vertex_ubyte4", 5},
        {"vertex_submit", 3},
        {"vertex_freeze", 1},
        {"vertex_get_number", 1},
        {"vertex_get_buffer_size", 1},
        {"vertex_create_buffer_from_buffer", 2},
        {"vertex_create_buffer_from_buffer_ext", 4},
    };
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

// Whole vertices written with the checked set: the bytes they leave, the vertex count, and the
// out-of-order warnings.
TEST_F(VertexBuiltinsTest, CheckedWritersFillVerticesInFormatPlaces) {
    const std::string kOutOfOrder = "warning - vertex_colour - vertex buffer is being filled out of order, should be "
                                    "filled in same order as format declaration\n";
    // Each case writes the elements of exactly one vertex. In the colour cases the alpha argument
    // replaces the top byte of the colour: 0.5 of 255 is 127.5 and is cut to 0x7F, so 0xAABBCCDD
    // becomes 0x7FBBCCDD. The ubyte4 case keeps the low byte of each value: 1, 258, -1 and 0x7F
    // are stored as 01 02 FF 7F, which reads as the word 0x7FFF0201.
    struct Case {
        const char* what;
        Elements format;
        std::vector<Step> steps;
        // Bytes in format order, whatever order the steps were called in; the colour-first case
        // still expects the position in front.
        std::vector<uint8_t> expected;
        // The exact pieces printed during the case, so an empty list also demands silence.
        std::vector<std::string> warnings;
    } const cases[] = {
        {"in order", kPosColour, {{"vertex_position", {1, 2}}, {"vertex_colour", {0xAABBCCDD, 0.5}}},
         Bytes({1, 2}, {0x7FBBCCDD}), {}},
        {"colour first warns once", kPosColour, {{"vertex_colour", {0x123456, 1}}, {"vertex_position", {3, 4}}},
         Bytes({3, 4}, {0xFF123456}), {kOutOfOrder}},
        {"alpha above 1 saturates", kPosColour, {{"vertex_position", {0, 0}}, {"vertex_color", {0x10, 2}}},
         Bytes({0, 0}, {0xFF000010}), {}},
        {"negative alpha is 0", kPosColour, {{"vertex_position", {0, 0}}, {"vertex_color", {0x10, -3}}},
         Bytes({0, 0}, {0x00000010}), {}},
        {"argb unchanged", kPosColour, {{"vertex_position", {0, 0}}, {"vertex_argb", {0x80112233}}},
         Bytes({0, 0}, {0x80112233}), {}},
        {"two texture coordinates in turn",
         {{kVertexFloat2, kUsagePosition}, {kVertexColour, kUsageColour}, {kVertexFloat2, kUsageTexCoord},
          {kVertexFloat2, kUsageTexCoord}},
         {{"vertex_position", {1, 1}}, {"vertex_argb", {7}}, {"vertex_texcoord", {2, 3}}, {"vertex_texcoord", {4, 5}}},
         Bytes({1, 1}, {7}) + Bytes({2, 3, 4, 5}), {}},
        {"3d position and normal",
         {{kVertexFloat3, kUsagePosition}, {kVertexFloat3, kUsageNormal}},
         {{"vertex_position_3d", {1, 2, 3}}, {"vertex_normal", {0, 0, 1}}}, Bytes({1, 2, 3, 0, 0, 1}), {}},
        {"typed writers take any usage",
         {{kVertexFloat4, kUsageTexCoord}, {kVertexUByte4, 7}, {kVertexFloat1, kUsageNormal}},
         {{"vertex_float4", {1, 2, 3, 4}}, {"vertex_ubyte4", {1, 258, -1, 0x7F}}, {"vertex_float1", {9}}},
         Bytes({1, 2, 3, 4}, {0x7FFF0201}) + Bytes({9}), {}},
    };
    for (const Case& c : cases) {
        // A new console for each case keeps the warnings of one from being counted in the next.
        CapturingConsole console;
        const int32_t b = Begun(Format(c.format));
        for (const Step& s : c.steps) EXPECT_EQ(Run(b, s), "") << c.what << ": " << s.name;
        EXPECT_EQ(Run(b, {"vertex_end", {}}), "") << c.what;
        // The count rises when the last missing element arrives, whichever element that is, so
        // writing out of order still gives one vertex.
        EXPECT_EQ(Real("vertex_get_number", {double(b)}), 1.0) << c.what;
        EXPECT_EQ(Used(b), c.expected) << c.what;
        EXPECT_EQ(console.pieces, c.warnings) << c.what;
    }
}

// Refused calls: the message, and nothing written.
TEST_F(VertexBuiltinsTest, RefusedCallsRaiseTheirMessagesAndWriteNothing) {
    // The steps in before bring a new buffer to the state in which the refused call is tried, and
    // they must all succeed themselves.
    struct Case {
        Elements format;
        std::vector<Step> before; // on a begun buffer of the format
        Step refused;
        const char* message;
    } const cases[] = {
        {kPosColour, {{"vertex_position", {1, 2}}}, {"vertex_position", {3, 4}},
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {kPosColour, {}, {"vertex_normal", {1, 2, 3}}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {kPosColour, {}, {"vertex_float3", {1, 2, 3}}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {kPosColour, {}, {"vertex_position", {1}}, "VERTEX BUILDER: Illegal argument count"},
        {kPosColour, {{"vertex_position", {1, 2}}}, {"vertex_end", {}}, "Must finish writing vertex before end."},
        {kPosColour, {}, {"vertex_submit", {4, -1}}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {kPosColour, {}, {"vertex_freeze", {}}, "vertex_freeze: must end the vertex builder first"},
    };
    for (const Case& c : cases) {
        const int32_t b = Begun(Format(c.format));
        for (const Step& s : c.before) ASSERT_EQ(Run(b, s), "") << c.message;
        // Sixteen bytes are compared, four more than the 12-byte vertex, so a write that slipped
        // into the start of the next vertex would show too. What the bytes hold does not matter,
        // only that they stay the same.
        const std::vector<uint8_t> bytesBefore(VertexBuffer_Get(b)->data, VertexBuffer_Get(b)->data + 16);
        // The mask is remembered instead of being compared with a constant because the cases stop
        // at different points: some have the position written and others have nothing.
        const uint32_t mask = VertexBuffer_Get(b)->writtenMask;
        EXPECT_EQ(Run(b, c.refused), c.message);
        EXPECT_EQ(std::vector<uint8_t>(VertexBuffer_Get(b)->data, VertexBuffer_Get(b)->data + 16), bytesBefore)
            << c.message;
        EXPECT_EQ(VertexBuffer_Get(b)->writtenMask, mask) << c.message;
        // None of the cases gets both elements in, so a count other than 0 would mean the refused
        // call had completed a vertex.
        EXPECT_EQ(VertexBuffer_Get(b)->vertexCount, 0) << c.message;
    }
}

// Calls on buffers that do not exist, are not begun, or are frozen.
TEST_F(VertexBuiltinsTest, BuffersInTheWrongStateAreRefused) {
    const int32_t format = Format(kPosColour);
    // Only two buffers are created here, so index 40 belongs to none.
    const double missing = 40, unbegun = Real("vertex_create_buffer", {});
    const double frozen = Real("vertex_create_buffer", {});
    // Begin, end and freeze have to run in this order. No vertex is written in between, so this
    // also shows that an empty buffer can be frozen.
    ASSERT_EQ(Error("vertex_begin", {frozen, double(format)}), "<no error>");
    ASSERT_EQ(Error("vertex_end", {frozen}), "<no error>");
    ASSERT_EQ(Error("vertex_freeze", {frozen}), "<no error>");
    // The cases share the three buffers and run in order, so a refusal must also leave the state
    // alone: unbegun is first refused by vertex_begin twice and must still count as not begun when
    // vertex_position is tried. Primitive type 6 is refused here for a frozen buffer, while the
    // test of submitting in pieces passes it for an unfrozen one without an error.
    struct Case {
        double buffer;
        Step step;
        const char* message;
    } const cases[] = {
        {missing, {"vertex_begin", {double(format)}}, "Illegal vertex buffer specified"},
        {frozen, {"vertex_begin", {double(format)}}, "Illegal vertex buffer specified"},
        {unbegun, {"vertex_begin", {double(format + 1)}}, "Illegal vertex format specified"},
        {unbegun, {"vertex_begin", {16}}, "Illegal vertex format specified"},
        {missing, {"vertex_end", {}}, "Illegal vertex buffer specified."},
        {frozen, {"vertex_end", {}}, "Illegal vertex buffer specified."},
        {unbegun, {"vertex_position", {1, 2}}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {frozen, {"vertex_colour", {1, 1}}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {-1, {"vertex_float1", {1}}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {missing, {"vertex_submit", {4, -1}}, "vertex_submit: Illegal vertex buffer specified."},
        {unbegun, {"vertex_submit", {4, -1}}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {frozen, {"vertex_submit", {6, -1}}, "vertex_submit: Primitive type error."},
        {frozen, {"vertex_submit", {0, -1}}, "vertex_submit: Primitive type error."},
        {frozen, {"vertex_submit", {4}}, "vertex_submit: Illegal argument count"},
        {frozen, {"vertex_freeze", {}}, "vertex_freeze: Illegal vertex buffer specified."},
        {missing, {"vertex_freeze", {}}, "vertex_freeze: Illegal vertex buffer specified."},
        {missing, {"vertex_delete_buffer", {}}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {-1, {"vertex_delete_buffer", {}}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {missing, {"vertex_get_number", {}}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {missing, {"vertex_get_buffer_size", {}}, "Vertex Buffer index is out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.buffer, c.step), c.message) << c.step.name << " on " << c.buffer;
}

TEST_F(VertexBuiltinsTest, SubmitChecksTypeAndFormatBeforeDrawing) {
    // Position without colour is a valid format to build with, so the vertex can be written and
    // ended; only the submit turns it down.
    const int32_t noColour = Format({{kVertexFloat2, kUsagePosition}});
    const int32_t b = Begun(noColour);
    ASSERT_EQ(Run(b, {"vertex_position", {1, 2}}), "");
    ASSERT_EQ(Run(b, {"vertex_end", {}}), "");
    // Type 1 is a valid primitive type, so the refusal can only come from the format.
    EXPECT_EQ(Run(b, {"vertex_submit", {1, -1}}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
              "and colour)");
    const int32_t c = Filled(Format(kPos3ColourTex), 3);
    // The values just outside 1 to 6, and a negative one, on a buffer whose format is fine.
    for (double type : {0.0, 7.0, -1.0})
        EXPECT_EQ(Run(c, {"vertex_submit", {type, -1}}), "vertex_submit: Primitive type error.") << type;
    // The flush inside DrawCounts would bring out anything a refused submit had left in the batch.
    EXPECT_TRUE(DrawCounts().empty());
}

// What a submit sends to the batch: small buffers in one request, large lists in pieces of whole
// primitives, large strips and fans not at all.
TEST_F(VertexBuiltinsTest, SubmitCopiesIntoTheBatchInPieces) {
    const int32_t format = Format(kPos3ColourTex);
    // A piece holds at most 16384 vertices, rounded down to whole primitives. For type 4, with
    // three vertices each, 16384 leaves a remainder of 1, so the first piece is 16383 and the rest
    // 30000 - 16383 = 13617. Types 1 and 2 divide 16384 evenly and leave 13616. Types 3, 5 and 6
    // share vertices between neighbouring primitives and are not cut, so 30000 of them draw
    // nothing, while 16383 fit in one request.
    struct Case {
        int vertices, type;
        std::vector<int> draws;
    } const cases[] = {
        {3, 4, {3}},
        {30000, 4, {16383, 13617}},
        {30000, 1, {16384, 13616}},
        {30000, 2, {16384, 13616}},
        {30000, 5, {}},
        {30000, 3, {}},
        {30000, 6, {}},
        {16383, 5, {16383}},
    };
    for (const Case& c : cases) {
        const int32_t b = Filled(format, c.vertices);
        backend.draws.clear();
        // The result is -1 also for the large strips and fans that draw nothing, so it does not
        // tell a caller whether vertices were sent.
        EXPECT_EQ(Real("vertex_submit", {double(b), double(c.type), -1}), -1.0);
        EXPECT_EQ(DrawCounts(), c.draws) << c.vertices << " of type " << c.type;
        // The pieces follow each other: the first vertex of each is the next in the buffer.
        int first = 0;
        for (const auto& d : backend.draws) {
            int32_t number = -1;
            // Reads the number Filled stored in the first vertex of the draw. For 30000 vertices
            // of type 4 the two draws must start with 0 and 16383, so a repeated or skipped vertex
            // at the cut is caught.
            std::memcpy(&number, d.vertices.data(), 4);
            EXPECT_EQ(number, first);
            first += d.count;
        }
        Call("vertex_delete_buffer", {double(b)});
    }
}

TEST_F(VertexBuiltinsTest, FrozenBufferDrawsFromItsOwnBuffer) {
    const int32_t b = Filled(Format(kPos3ColourTex), 6);
    EXPECT_EQ(Real("vertex_freeze", {double(b)}), -1.0);
    const VertexBuffer* vb = VertexBuffer_Get(b);
    ASSERT_NE(vb, nullptr);
    EXPECT_TRUE(vb->frozen);
    // Freezing gives up the block in main memory, so the count checked next has to be kept apart
    // from the data.
    EXPECT_EQ(vb->data, nullptr);
    EXPECT_EQ(Real("vertex_get_number", {double(b)}), 6.0);
    EXPECT_EQ(Real("vertex_submit", {double(b), 4, -1}), -1.0);
    const std::vector<int> counts = DrawCounts();
    ASSERT_EQ(counts, std::vector<int>{6});
    // The draw must name the GPU buffer owned by the frozen vertex buffer, not one belonging to
    // the batch.
    EXPECT_EQ(backend.draws[0].buffer, vb->gpuBuffer->buffer);
    int32_t last = -1;
    // The sixth vertex starts at byte 5 * 24 = 120 and must carry number 5, which shows that the
    // contents reached the GPU buffer to the end.
    std::memcpy(&last, backend.draws[0].vertices.data() + 5 * 24, 4);
    EXPECT_EQ(last, 5);
}

// A format deleted under a buffer: writes and submits refuse it instead of reading a format that is gone.
TEST_F(VertexBuiltinsTest, DeletedFormatIsRefused) {
    const int32_t format = Format(kPosColour);
    // Two buffers share the format: this one is left halfway through a vertex, the other is
    // finished and ready to submit, so the deletion below meets both states.
    const int32_t building = Begun(format);
    ASSERT_EQ(Run(building, {"vertex_position", {1, 2}}), "");
    const int32_t ended = Begun(format);
    ASSERT_EQ(Run(ended, {"vertex_position", {1, 2}}), "");
    ASSERT_EQ(Run(ended, {"vertex_argb", {3}}), "");
    ASSERT_EQ(Run(ended, {"vertex_end", {}}), "");
    VertexFormat_Delete(static_cast<uint32_t>(format));
    EXPECT_EQ(Run(building, {"vertex_argb", {3}}), "VERTEX BUILDER: vertex format invalid\n\n");
    // The refused colour would have completed the vertex, so a count of 0 shows it was not taken.
    EXPECT_EQ(VertexBuffer_Get(building)->vertexCount, 0);
    EXPECT_EQ(Run(ended, {"vertex_submit", {4, -1}}), "vertex_submit: vertex format invalid");
    // The fast set gives no message for the same write, but it must not complete the vertex
    // either.
    Vertex_SelectBuiltins(false);
    EXPECT_EQ(Run(building, {"vertex_argb", {3}}), "");
    EXPECT_EQ(VertexBuffer_Get(building)->vertexCount, 0);
    Vertex_SelectBuiltins(true);
    EXPECT_TRUE(DrawCounts().empty());
}

TEST_F(VertexBuiltinsTest, SizesAndSlots) {
    // The size is what vertex_get_buffer_size reports right after creation. Requests below 256 are
    // raised to 256, as with 10 and 0, and 1000 is kept exactly.
    struct Case {
        const char* name;
        std::vector<double> args;
        double size;
    } const cases[] = {
        {"vertex_create_buffer", {}, 32768},
        {"vertex_create_buffer_ext", {10}, 256},
        {"vertex_create_buffer_ext", {0}, 256},
        {"vertex_create_buffer_ext", {1000}, 1000},
    };
    for (const Case& c : cases) {
        const double b = CallReals(c.name, c.args).v.real;
        EXPECT_EQ(Real("vertex_get_buffer_size", {b}), c.size) << c.name;
        // Each buffer is deleted so that the table is empty again and the 33 creations below get
        // indices 0 to 32.
        Call("vertex_delete_buffer", {b});
    }
    // A freed slot is taken again first; a full table doubles.
    std::vector<double> made;
    // One more than the 32 slots the table has before it doubles, so the last buffer gets index 32
    // and the table ends with 64.
    for (int i = 0; i < 33; ++i) made.push_back(Real("vertex_create_buffer_ext", {1}));
    EXPECT_EQ(made.back(), 32.0);
    EXPECT_EQ(VertexBuffer_TableSize(), 64);
    EXPECT_EQ(Real("vertex_delete_buffer", {5}), -1.0);
    // Slots 33 to 63 are empty as well, yet the new buffer must get 5.
    EXPECT_EQ(Real("vertex_create_buffer", {}), 5.0);
}

// Writing past the block's end grows it and keeps what was written, with either set.
TEST_F(VertexBuiltinsTest, BlocksGrowAsVerticesAreWritten) {
    const int32_t format = Format(kPosColour);
    for (bool checked : {true, false}) {
        // Chosen before the buffer is made, so that one set handles the whole run.
        Vertex_SelectBuiltins(checked);
        // The request for 20 is raised to 256 bytes, which hold 21 vertices of 12 bytes; the 22nd
        // no longer fits and forces the block to grow.
        const double b = Real("vertex_create_buffer_ext", {20});
        ASSERT_EQ(Error("vertex_begin", {b, double(format)}), "<no error>");
        for (int i = 0; i < 100; ++i) {
            Call("vertex_position", {b, double(i), 0});
            Call("vertex_argb", {b, double(i)});
        }
        ASSERT_EQ(Error("vertex_end", {b}), "<no error>");
        EXPECT_EQ(Real("vertex_get_number", {b}), 100.0) << checked;
        const std::vector<uint8_t> used = Used(static_cast<int32_t>(b));
        ASSERT_EQ(used.size(), 1200u) << checked;
        // The last 12 bytes are vertex 99: its x, its zero y and its colour word.
        EXPECT_EQ(std::vector<uint8_t>(used.end() - 12, used.end()), Bytes({99, 0}, {99})) << checked;
        // Only a lower bound, because how much the block grows by at a time is left open here.
        EXPECT_GE(Real("vertex_get_buffer_size", {b}), 1200.0) << checked;
    }
    Vertex_SelectBuiltins(true);
}

// The fast set appends in call order without messages, and ignores what it cannot write to.
TEST_F(VertexBuiltinsTest, FastSetAppendsWithoutChecks) {
    const int32_t format = Format(kPosColour);
    const double b = Real("vertex_create_buffer", {}), unbegun = Real("vertex_create_buffer", {});
    Vertex_SelectBuiltins(false);
    ASSERT_EQ(Error("vertex_begin", {b, double(format)}), "<no error>");
    EXPECT_EQ(Error("vertex_argb", {b, 5}), "<no error>");
    EXPECT_EQ(Error("vertex_argb", {b, 6}), "<no error>"); // the checked set refuses a repeat
    // The fast set counts elements, not which ones they are: two colour writes make up the
    // format's two elements and so count as one vertex, though they left only 8 of its 12 bytes.
    EXPECT_EQ(Real("vertex_get_number", {b}), 1.0);
    // A buffer that was never begun, an index without a buffer and a negative index. Writing and
    // freezing are silent for all three. Submitting still reports an error for the existing
    // buffer, which has no format yet, and says nothing for the other two.
    for (double other : {unbegun, 40.0, -1.0}) {
        EXPECT_EQ(Error("vertex_position", {other, 1, 2}), "<no error>");
        EXPECT_EQ(Error("vertex_submit", {other, 4, -1}), other == unbegun ? "vertex_submit: vertex format invalid"
                                                                           : "<no error>");
        EXPECT_EQ(Error("vertex_freeze", {other}), "<no error>");
    }
    EXPECT_EQ(Real("vertex_get_number", {unbegun}), 0.0);
    ASSERT_EQ(Error("vertex_end", {b}), "<no error>");
    EXPECT_EQ(Used(static_cast<int32_t>(b)), Bytes({}, {5, 6}));
    // Two elements counted as a vertex but fewer bytes than a whole one: nothing to draw.
    EXPECT_EQ(Real("vertex_submit", {b, 4, -1}), -1.0);
    EXPECT_TRUE(DrawCounts().empty());
    // Called twice because a repeated freeze is refused with a message by the checked set and must
    // stay silent here.
    EXPECT_EQ(Error("vertex_freeze", {b}), "<no error>");
    EXPECT_EQ(Error("vertex_freeze", {b}), "<no error>");
    // Elements larger than the format's vertex still land inside the block, which grows for them.
    const double small = Real("vertex_create_buffer_ext", {1});
    // The format has a single 4-byte element, but each call appends 16 bytes. Counted by the
    // format's size, 256 bytes would hold 64 vertices; with these writes they are full after 16
    // calls. Growth therefore has to go by the bytes actually written, and 100 calls must leave
    // 1600.
    ASSERT_EQ(Error("vertex_begin", {small, double(Format({{kVertexFloat1, kUsageTexCoord}}))}), "<no error>");
    for (int i = 0; i < 100; ++i) Call("vertex_float4", {small, 1, 2, 3, double(i)});
    const std::vector<uint8_t> wide = Used(static_cast<int32_t>(small));
    ASSERT_EQ(wide.size(), 1600u);
    EXPECT_EQ(std::vector<uint8_t>(wide.end() - 16, wide.end()), Bytes({1, 2, 3, 99}));
    // One element completes a vertex in this format, so the count follows the calls and not the
    // bytes.
    EXPECT_EQ(Real("vertex_get_number", {small}), 100.0);
    // Back to the checked set: the messages return.
    Vertex_SelectBuiltins(true);
    EXPECT_EQ(Error("vertex_freeze", {b}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_position", {Real("vertex_create_buffer", {}), 1, 2}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(VertexBuiltinsTest, BuffersMadeFromByteBuffers) {
    const int32_t format = Format(kPosColour); // 12 bytes a vertex
    std::vector<uint8_t> block(40);
    // Each byte holds its own offset, so a copied range shows where it was taken from.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    const double fixed = Buffer_CreateFromMemory(block.data(), 40, false, 0, 1);
    // Differs from the one above only in the fourth argument; reads from this one are expected to
    // continue at the start once they pass the end.
    const double wrap = Buffer_CreateFromMemory(block.data(), 40, false, 2, 1);
    // Expected bytes of n offsets beginning at from, going back to 0 after 39. For 30 and 24 that
    // is 30 to 39 followed by 0 to 13.
    auto range = [](int from, int n) {
        std::vector<uint8_t> v;
        for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>((from + i) % 40));
        return v;
    };
    // The plain call takes all 40 bytes, which make 3 whole vertices with 4 bytes over, in a block
    // of the usual minimum of 256. The longer form takes an offset in bytes and a number of
    // vertices, and its block is exactly as large as they need: 2 * 12 = 24, or 0 for none.
    struct Case {
        const char* name;
        std::vector<double> args;
        std::vector<uint8_t> used;
        double vertices, size;
    } const cases[] = {
        {"vertex_create_buffer_from_buffer", {fixed, double(format)}, range(0, 40), 3, 256},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format), 4, 2}, range(4, 24), 2, 24},
        {"vertex_create_buffer_from_buffer_ext", {wrap, double(format), 30, 2}, range(30, 24), 2, 24},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format), 0, 0}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const double b = CallReals(c.name, c.args).v.real;
        ASSERT_GE(b, 0.0) << c.name;
        EXPECT_EQ(Used(static_cast<int32_t>(b)), c.used) << c.name << " " << c.args[2];
        EXPECT_EQ(Real("vertex_get_number", {b}), c.vertices) << c.name;
        EXPECT_EQ(Real("vertex_get_buffer_size", {b}), c.size) << c.name;
    }
    // The two counts that cannot be met share one message: a negative one, and 2000000000, which
    // at 12 bytes a vertex comes to 24000000000 bytes, more than a 32-bit size can hold.
    struct Refusal {
        const char* name;
        std::vector<double> args;
        const char* message;
    } const refusals[] = {
        {"vertex_create_buffer_from_buffer", {fixed}, "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {99, double(format)},
         "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {fixed, 24},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format), 0},
         "vertex_create_buffer_from_buffer_ext: Illegal argument count"},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format + 5), 0, 1},
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format), 0, -1},
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
        {"vertex_create_buffer_from_buffer_ext", {fixed, double(format), 0, 2000000000},
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(ErrorOfReals(r.name, r.args), r.message) << r.name;
}

// The texture argument of a submit: a texture id, -1, or a texture handle given as a number or as a
// pointer value, reaches the batch as the texture drawn with; anything else draws untextured.
TEST_F(VertexBuiltinsTest, SubmitDrawsWithTheTextureItsValueNames) {
    TexturePageTable_Clear();
    std::vector<uint32_t> pixels(8 * 8, 0xFFFFFFFFu);
    const int first = Texture_CreateFromPixels(8, 8, pixels.data(), pixels.size() * 4);
    const int second = Texture_CreateFromPixels(8, 8, pixels.data(), pixels.size() * 4);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The last field names the second texture, so drawing through this entry's handle must not
    // give the same result as drawing with the first.
    const TexturePageEntry entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(second)};
    // A copy at its own address. Handles are made from the address of an entry, so this one can be
    // forgotten while the handle of the original keeps working.
    const TexturePageEntry forgotten = entry;
    const int64_t handle = TextureHandle_Of(&entry);
    const int64_t stale = TextureHandle_Of(&forgotten);
    TextureHandle_Forget(&forgotten);
    // Untextured draws are recognised by this texture being the one set.
    GRTexture* white = Texture_White();

    const int32_t format = Format(kPos3ColourTex);
    // The same vertices twice, one buffer to be drawn through the batch and one from its own GPU
    // buffer, because both ways have to pick the texture alike.
    const int32_t plain = Filled(format, 3);
    const int32_t frozen = Filled(format, 3);
    ASSERT_EQ(Real("vertex_freeze", {double(frozen)}), -1.0);
    // The last case adds 2^32 to a good handle, which leaves the low 32 bits unchanged. Passed as
    // a pointer it must not match, so the lookup has to consider the whole value and not a
    // shortened one.
    const struct {
        int64_t value;
        bool asPointer;
        GRTexture* texture;
        const char* what;
    } cases[] = {
        {first, false, Texture_GetGRTexture(first), "a texture id"},
        {second, true, Texture_GetGRTexture(second), "a texture id as a pointer"},
        {-1, false, white, "-1"},
        {handle, false, Texture_GetGRTexture(second), "a handle as a number"},
        {handle, true, Texture_GetGRTexture(second), "a handle as a pointer"},
        {stale, false, white, "a forgotten handle"},
        {16384, false, white, "a value that is neither"},
        {handle + (int64_t{1} << 32), true, white, "a handle plus 2^32 as a pointer"},
    };
    for (int32_t buffer : {plain, frozen}) {
        for (const auto& c : cases) {
            backend.draws.clear();
            // Arguments are built as values because the helpers used elsewhere pass only numbers
            // and could not send a pointer. The owners must stay alive until the call returns,
            // since get() hands over what they hold.
            const valuetext::Owned b = valuetext::Real(buffer), type = valuetext::Real(4);
            const valuetext::Owned texture = c.asPointer ? valuetext::Ptr(reinterpret_cast<void*>(static_cast<intptr_t>(c.value)))
                                              : valuetext::Real(static_cast<double>(c.value));
            const valuetext::Owned result = builtincall::CallValues("vertex_submit", {b.get(), type.get(), texture.get()});
            EXPECT_EQ(result.v.real, -1.0) << c.what;
            // This must come before the look at the texture stage: its flush is what carries out
            // the draw and sets the texture.
            ASSERT_EQ(DrawCounts(), std::vector<int>{3}) << c.what;
            EXPECT_EQ(backend.stages[0], c.texture->gpu) << c.what << (buffer == frozen ? ", frozen" : "");
        }
    }
    // The fixture's TearDown does not free texture pages, so the test does it itself.
    TexturePages_FreeAll();
}

} // namespace
