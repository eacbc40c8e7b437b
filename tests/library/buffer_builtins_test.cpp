// The buffer built-ins through the built-in table: registration, arguments, results and the exact
// error texts, with files in a temporary save area.
#include "engine/library/buffer_builtins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Real;
using builtincall::Text;

// The tests drive the buffer built-ins by name and compare results, positions and exact error
// texts. A call goes through the built-in table to a buffer in the global buffer table, and the
// tests often look at that buffer directly to set or check what the built-ins do not show. File
// tests write into a temporary save area and read the files back. Both tables are emptied around
// each test, so the first buffer made has index 0 and the small indexes used as dead ones really
// are dead.
class BufferBuiltins : public SaveAreaFixture {
protected:
    // Clearing the function table before registering puts the first buffer built-in at index 0,
    // which the registration test depends on.
    void SetUp() override {
        SaveAreaFixture::SetUp();
        Buffer_FreeAll();
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        Buffer_FreeAll();
        SaveAreaFixture::TearDown();
    }
    // The index comes back as a real and is cast; a refused creation stays -1.
    static int32_t Create(int32_t size, int32_t type, int32_t alignment) {
        return static_cast<int32_t>(Real("buffer_create", {double(size), double(type), double(alignment)}));
    }
    static std::string Error(const char* name, std::initializer_list<Arg> args) { return ErrorOfArgs(name, args); }
};

TEST_F(BufferBuiltins, RegistersTheFortyBuiltinsInOrder) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"buffer_create", 3},
        {"buffer_delete", 1},
        {"buffer_write", 3},
        {"buffer_read", 2},
        {"buffer_poke", 4},
        {"buffer_peek", 3},
        {"buffer_seek", 3},
        {"buffer_save", 2},
        {"buffer_save_ext", 4},
        {"buffer_load", 1},
        {"buffer_load_ext", 3},
        {"buffer_load_partial", 5},
        {"buffer_save_async", 4},
        {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1},
        {"buffer_async_group_end", 0},
        {"buffer_async_group_option", 2},
        {"buffer_copy", 5},
        {"buffer_exists", 1},
        {"buffer_get_type", 1},
        {"buffer_get_alignment", 1},
        {"buffer_fill", 5},
        {"buffer_get_size", 1},
        {"buffer_tell", 1},
        {"buffer_resize", 2},
        {"buffer_md5", 3},
        {"buffer_sha1", 3},
        {"buffer_crc32", 3},
        {"buffer_base64_encode", 3},
        {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1},
        {"buffer_get_address", 1},
        {"buffer_get_surface", 3},
        {"buffer_set_surface", 3},
        {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5},
        {"buffer_copy_from_vertex_buffer", 5},
        {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    // Compares names, argument counts and order together, from the first table entry on.
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

TEST_F(BufferBuiltins, CreateChecksSizeAlignmentAndType) {
    const int32_t empty = Create(0, eBuffer_Grow, 1);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(Real("buffer_get_size", {double(empty)}), 0);
    EXPECT_EQ(Real("buffer_get_type", {double(empty)}), eBuffer_Grow);
    // An alignment of 3 is not kept: it is rounded up to the next power of two, 4. This call also
    // leaves a second live buffer behind, which the count below includes.
    EXPECT_EQ(Real("buffer_get_alignment", {double(Create(4, eBuffer_Fixed, 3))}), 4);

    const std::pair<std::vector<double>, const char*> errors[] = {
        {{-1, eBuffer_Fixed, 1}, "buffer_create: Illegal size -1"},
        {{double(INT32_MAX), eBuffer_Fixed, 1}, "buffer_create: Illegal size 2147483647"},
        {{10, 7, 1}, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer"},
        {{10, eBuffer_Fixed, 0}, "buffer_create: Illegal alignment size 0"},
        {{10, eBuffer_Fixed, 1025}, "buffer_create: Illegal alignment size 1025"},
    };
    for (const auto& [args, message] : errors) {
        EXPECT_EQ(builtincall::ErrorOfReals("buffer_create", args), message);
        // Still the two buffers made above: a refused creation must not leave one in the table.
        EXPECT_EQ(Buffer_CountLive(), 2) << message;
        // With errors silenced the call runs through to its result of -1. The scope ends with each
        // round, so the next message can be caught again.
        ErrorSuppressionScope quiet;
        EXPECT_EQ(builtincall::CallReals("buffer_create", args).v.real, -1) << message;
    }
}

TEST_F(BufferBuiltins, DeleteIgnoresDeadIndexesAndRefusesBuffersInUse) {
    const int32_t b = Create(4, eBuffer_Fixed, 1);
    EXPECT_EQ(Error("buffer_delete", {-1}), "<no error>");
    EXPECT_EQ(Error("buffer_delete", {5}), "<no error>");
    // Two references taken by hand stand in for other users of the buffer; the error text reports
    // that number.
    Buffer_Get(b)->AddRef();
    Buffer_Get(b)->AddRef();
    EXPECT_EQ(Error("buffer_delete", {b}), "Cannot delete buffer, it's in use by 2 others");
    Buffer_Get(b)->ReleaseRef();
    Buffer_Get(b)->ReleaseRef();
    EXPECT_EQ(Error("buffer_delete", {b}), "<no error>");
    EXPECT_EQ(Buffer_Get(b), nullptr);
    EXPECT_EQ(Create(1, eBuffer_Fixed, 1), b); // the index comes back first
}

TEST_F(BufferBuiltins, TypedAccessAndPosition) {
    const int32_t b = Create(8, eBuffer_Fixed, 4);
    // Type 14 is unknown and gives -1 without moving the position, so the next write still starts
    // at 0.
    EXPECT_EQ(Real("buffer_write", {double(b), 14, 1}), -1);
    EXPECT_EQ(Real("buffer_write", {double(b), eBuffer_U8, 200}), 0);
    // The first byte leaves the position at 1. The alignment of 4 moves this write to offset 4,
    // and its two bytes end at 6.
    EXPECT_EQ(Real("buffer_write", {double(b), eBuffer_S16, -300}), 0);
    EXPECT_EQ(Real("buffer_tell", {double(b)}), 6);
    // The position goes from 6 up to 8, where four more bytes do not fit in a buffer of 8, hence
    // -2.
    EXPECT_EQ(Real("buffer_write", {double(b), eBuffer_U32, 1}), -2);
    EXPECT_EQ(Real("buffer_tell", {double(b)}), 8); // aligned before the refusal
    EXPECT_EQ(Real("buffer_seek", {double(b), eBuffer_SeekStart, 0}), 0);
    builtincall::Owned first = builtincall::Call("buffer_read", {double(b), eBuffer_U8});
    EXPECT_EQ(first.v.Kind(), VALUE_INT32);
    EXPECT_EQ(first.v.i32, 200);
    // Reading aligns the same way as writing, so after the byte at 0 this finds the value at
    // offset 4.
    EXPECT_EQ(builtincall::Call("buffer_read", {double(b), eBuffer_S16}).v.i32, -300);
    EXPECT_EQ(builtincall::Call("buffer_peek", {double(b), 4, eBuffer_S16}).v.i32, -300);
    // 7 + 2 = 9 passes the end at 8. A peek outside a fixed buffer gives undefined and raises no
    // error.
    EXPECT_EQ(builtincall::Call("buffer_peek", {double(b), 7, eBuffer_S16}).v.Kind(), VALUE_UNDEFINED);
    CallArgs("buffer_poke", {b, 1, eBuffer_String, "hi"});
    EXPECT_EQ(Text("buffer_peek", {double(b), 1, eBuffer_String}), "hi");
    EXPECT_EQ(Real("buffer_sizeof", {eBuffer_F64}), 8);
    // Text has no fixed size, so it reports 0.
    EXPECT_EQ(Real("buffer_sizeof", {eBuffer_Text}), 0);

    builtincall::Owned address = builtincall::Call("buffer_get_address", {double(b)});
    EXPECT_EQ(address.v.Kind(), VALUE_PTR);
    // The address is that of the buffer's own storage, not of a copy.
    EXPECT_EQ(address.v.ptr, Buffer_Get(b)->data);

    CallArgs("buffer_resize", {b, 12});
    EXPECT_EQ(Real("buffer_get_size", {double(b)}), 12);
    // A negative size is ignored and the buffer stays as it is.
    CallArgs("buffer_resize", {b, -4});
    EXPECT_EQ(Real("buffer_get_size", {double(b)}), 12);
    CallArgs("buffer_fill", {b, 0, eBuffer_U16, 0x0101, 12});
    // The fill honours the alignment of 4: each two-byte value is followed by two bytes of zero.
    // Four bytes read at offset 8 are therefore 0x0101 and not 0x01010101.
    EXPECT_EQ(builtincall::Call("buffer_peek", {double(b), 8, eBuffer_U32}).v.i64, 0x0101);
}

// Both buffers hold one byte and two are asked for. The fixed kind raises an error and the fast
// kind stays silent, but both yield 0.
TEST_F(BufferBuiltins, ReadOutsideTheBuffer) {
    const int32_t fixed = Create(1, eBuffer_Fixed, 1);
    const int32_t fast = Create(1, eBuffer_Fast, 1);
    EXPECT_EQ(builtincall::Error("buffer_read", {double(fixed), eBuffer_U16}),
              "Attempting to read from outside the buffer, returning 0");
    {
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Real("buffer_read", {double(fixed), eBuffer_U16}), 0);
    }
    EXPECT_EQ(builtincall::Error("buffer_read", {double(fast), eBuffer_U16}), "<no error>");
    EXPECT_EQ(Real("buffer_read", {double(fast), eBuffer_U16}), 0);
    // Seeking 0 from the end gives the size, 1, so the read that follows starts past the last
    // byte.
    EXPECT_EQ(Real("buffer_seek", {double(fast), eBuffer_SeekEnd, 0}), 1);
    EXPECT_EQ(Real("buffer_read", {double(fast), eBuffer_U8}), 0);
    EXPECT_EQ(Real("buffer_read", {double(fixed), 99}), 0); // unknown type: 0 without error
    // A fast buffer answers an outside peek with 0, where a fixed one gives undefined.
    EXPECT_EQ(Real("buffer_peek", {double(fast), 5, eBuffer_U8}), 0);
}

TEST_F(BufferBuiltins, ExistsTypeAndAlignmentNeverRaise) {
    const int32_t b = Create(4, eBuffer_Wrap, 16);
    // The flag is global. It is cleared first so that the check in the loop sees only what these
    // three built-ins set.
    g_ErrorPending = false;
    struct Case {
        Arg argument;
        bool exists;
    };
    // The buffer has index 0, so the text "0" converts to a live index. Text that is no number and
    // an undefined value count as no buffer, without an error.
    const Case cases[] = {{b, true}, {"0", true}, {-1, false}, {7, false}, {"abc", false},
                          {builtincall::Owned(), false}};
    for (const Case& c : cases) {
        builtincall::Owned exists = CallArgs("buffer_exists", {Arg(c.argument.value)});
        EXPECT_EQ(exists.v.Kind(), VALUE_BOOL);
        EXPECT_EQ(exists.v.real != 0, c.exists);
        // Without a buffer, type and alignment are both -1, a value no real type or alignment here
        // has.
        EXPECT_EQ(CallArgs("buffer_get_type", {Arg(c.argument.value)}).v.real, c.exists ? eBuffer_Wrap : -1);
        EXPECT_EQ(CallArgs("buffer_get_alignment", {Arg(c.argument.value)}).v.real, c.exists ? 16 : -1);
        EXPECT_FALSE(g_ErrorPending);
    }
}

TEST_F(BufferBuiltins, InvalidIndexesRaiseIllegalBufferIndex) {
    const char* names[] = {"buffer_write",    "buffer_read",    "buffer_poke",        "buffer_peek",
                           "buffer_seek",     "buffer_tell",    "buffer_get_size",    "buffer_get_address",
                           "buffer_resize",   "buffer_fill",    "buffer_save",        "buffer_save_ext",
                           "buffer_load_ext", "buffer_load_partial", "buffer_md5",    "buffer_sha1",
                           "buffer_crc32",    "buffer_base64_encode", "buffer_base64_decode_ext",
                           "buffer_get_surface", "buffer_set_surface"};
    for (const char* name : names) {
        int32_t count = 0;
        int32_t id = builtincall::IdOf(name);
        // The argument count is taken from the table, so each call has the right number of
        // arguments and fails on the index rather than on the count.
        Code_Function_GetEx(id, nullptr, nullptr, &count);
        std::vector<double> args(static_cast<size_t>(count), 1.0);
        // All the names listed take the buffer first. No buffer exists in this test, so 9 is dead,
        // and the index must be checked before the other arguments are used.
        args[0] = 9;
        EXPECT_EQ(builtincall::ErrorOfReals(name, args), "Illegal Buffer Index 9") << name;
    }
    // These two word the error differently and leave out the index; both texts name
    // buffer_compress().
    EXPECT_EQ(builtincall::Error("buffer_compress", {9, 0, -1}), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(builtincall::Error("buffer_decompress", {9}), "Error in buffer_compress(): Illegal Buffer Index");
}

TEST_F(BufferBuiltins, CopyChecksBothIndexes) {
    const int32_t a = Create(4, eBuffer_Fixed, 1);
    const int32_t b = Create(4, eBuffer_Grow, 1);
    // Each of the first two calls has a single dead index, so the message shows which side was
    // checked. The third has a live buffer on both sides, but the same one.
    EXPECT_EQ(builtincall::Error("buffer_copy", {9, 0, 1, double(b), 0}), "Illegal Source Buffer Index 9");
    EXPECT_EQ(builtincall::Error("buffer_copy", {double(a), 0, 1, 9, 0}), "Illegal Destination Buffer Index 9");
    EXPECT_EQ(builtincall::Error("buffer_copy", {double(a), 0, 1, double(a), 0}),
              "Source and Destination buffers can't be the same");
    Buffer_Get(a)->WriteBytes("wxyz", 1, 4);
    // Three bytes from offset 1, "xyz", go to offset 2. That needs 2 + 3 = 5 bytes, so the growing
    // destination is enlarged from 4 to 5.
    EXPECT_EQ(Real("buffer_copy", {double(a), 1, 3, double(b), 2}), 0);
    EXPECT_EQ(Real("buffer_get_size", {double(b)}), 5);
    EXPECT_EQ(Text("buffer_peek", {double(b), 2, eBuffer_Text}), "xyz");
}

TEST_F(BufferBuiltins, SaveAndLoadRawFiles) {
    const int32_t b = Create(16, eBuffer_Fixed, 1);
    CallArgs("buffer_write", {b, eBuffer_String, "saved"});
    EXPECT_EQ(CallArgs("buffer_save", {b, "dir/file.dat"}).v.real, 0);
    // Only the used part is saved: five letters and the closing zero, 6 bytes of the 16. The
    // length is spelled out so that the zero is compared too.
    EXPECT_EQ(Get(save + "dir/file.dat"), std::string("saved\0", 6));
    // Offset 1 and size 3 cut "ave" out of "saved".
    CallArgs("buffer_save_ext", {b, "ext.dat", 1, 3});
    EXPECT_EQ(Get(save + "ext.dat"), "ave");

    const int32_t loaded = static_cast<int32_t>(CallArgs("buffer_load", {"dir/file.dat"}).v.real);
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Real("buffer_get_size", {double(loaded)}), 6);
    EXPECT_EQ(Real("buffer_tell", {double(loaded)}), 0);
    // The file stores raw bytes and no kind: a fixed buffer was saved, and a growing one comes
    // back.
    EXPECT_EQ(Real("buffer_get_type", {double(loaded)}), eBuffer_Grow);
    EXPECT_EQ(Text("buffer_read", {double(loaded), eBuffer_String}), "saved");

    const int32_t into = Create(8, eBuffer_Fixed, 1);
    // The three letters fill offsets 2 to 4, and the untouched zero at 5 ends the string read
    // below.
    CallArgs("buffer_load_ext", {into, "ext.dat", 2});
    EXPECT_EQ(Text("buffer_peek", {double(into), 2, eBuffer_String}), "ave");
    // Two bytes from file offset 1 go to offset 6 and fill the buffer to its end. No zero follows
    // them, so they are read as text, which runs to the end, and not as a string.
    CallArgs("buffer_load_partial", {into, "dir/file.dat", 1, 2, 6});
    EXPECT_EQ(Text("buffer_peek", {double(into), 6, eBuffer_Text}), "av");
    CallArgs("buffer_load_ext", {into, "missing.dat", 0}); // silent

    // An empty buffer saves an empty file, which loads as a buffer of size 0.
    const int32_t nothing = Create(4, eBuffer_Fixed, 1);
    CallArgs("buffer_save", {nothing, "empty.dat"});
    EXPECT_EQ(Get(save + "empty.dat"), "");
    const int32_t emptyLoaded = static_cast<int32_t>(CallArgs("buffer_load", {"empty.dat"}).v.real);
    ASSERT_GE(emptyLoaded, 0);
    EXPECT_EQ(Real("buffer_get_size", {double(emptyLoaded)}), 0);
}

TEST_F(BufferBuiltins, LoadOfAMissingFileLogsAndReturnsMinusOne) {
    const int32_t live = Buffer_CountLive();
    CapturingConsole console;
    EXPECT_EQ(CallArgs("buffer_load", {"nowhere.dat"}).v.real, -1);
    EXPECT_EQ(Buffer_CountLive(), live);
    // A failed load leaves no trace: the table has not even grown to make room for a buffer.
    EXPECT_EQ(Buffer_TableCapacity(), 0);
    ASSERT_FALSE(console.pieces.empty());
    EXPECT_EQ(console.pieces.back(), "ERROR!!! :: Failed to open file: nowhere.dat for buffer_load()\n");
}

TEST_F(BufferBuiltins, DigestsAndBase64) {
    const int32_t b = Create(3, eBuffer_Fixed, 1);
    Buffer_Get(b)->WriteBytes("abc", 1, 3);
    EXPECT_EQ(Text("buffer_md5", {double(b), 0, -1}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("buffer_sha1", {double(b), 0, -1}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // This checksum lacks the usual final inversion. The standard CRC-32 of "abc" is 891568578,
    // and 4294967295 - 891568578 = 3403398717. The value is above the signed 32-bit range, so it
    // must be returned as unsigned.
    EXPECT_EQ(Real("buffer_crc32", {double(b), 0, -1}), 3403398717.0);
    EXPECT_EQ(Text("buffer_base64_encode", {double(b), 0, -1}), "YWJj");
    // An empty buffer has no digest: the result is undefined, not the digest of zero bytes.
    EXPECT_EQ(builtincall::Call("buffer_md5", {double(Create(0, eBuffer_Grow, 1)), 0, -1}).v.Kind(), VALUE_UNDEFINED);

    const int32_t decoded = static_cast<int32_t>(CallArgs("buffer_base64_decode", {"Zm9vYmFy"}).v.real);
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Real("buffer_get_size", {double(decoded)}), 6);
    EXPECT_EQ(Text("buffer_read", {double(decoded), eBuffer_Text}), "foobar");
    // The text decodes to "zz", written from offset 1 on, so the "a" at offset 0 stays.
    CallArgs("buffer_base64_decode_ext", {b, "eno=", 1});
    EXPECT_EQ(Text("buffer_peek", {double(b), 0, eBuffer_Text}), "azz");

    const int32_t live = Buffer_CountLive();
    // Empty text holds no bytes, and a single character carries only 6 bits, less than one byte.
    // Both give -1 and must not leave a buffer behind.
    EXPECT_EQ(CallArgs("buffer_base64_decode", {""}).v.real, -1);
    EXPECT_EQ(CallArgs("buffer_base64_decode", {"Q"}).v.real, -1);
    EXPECT_EQ(Buffer_CountLive(), live);
}

TEST_F(BufferBuiltins, CompressKeepsTheKindAndDecompressRefusesJunk) {
    for (int32_t kind : {eBuffer_Fast, eBuffer_Fixed, eBuffer_Wrap}) {
        const int32_t b = Create(64, kind, 1);
        // An alignment of 1 leaves no gaps, so 64 writes fill the 64 bytes with the repeating
        // pattern 0, 1, 2, 3.
        for (int i = 0; i < 64; ++i) Real("buffer_write", {double(b), eBuffer_U8, double(i % 4)});
        const int32_t packed = static_cast<int32_t>(Real("buffer_compress", {double(b), 0, -1}));
        ASSERT_GE(packed, 0) << kind;
        IBuffer* p = Buffer_Get(packed);
        EXPECT_EQ(p->type, kind);
        EXPECT_EQ(p->usedSize, p->size);
        // The fast kind ends with its position behind the data, the others at 0. Code that reads a
        // packed fast buffer has to seek to the start first.
        EXPECT_EQ(p->position, kind == eBuffer_Fast ? p->size : 0);
        const int32_t unpacked = static_cast<int32_t>(Real("buffer_decompress", {double(packed)}));
        ASSERT_GE(unpacked, 0) << kind;
        EXPECT_EQ(Real("buffer_get_size", {double(unpacked)}), 64);
        // Equal digests stand for equal contents, so packing and unpacking lost nothing.
        EXPECT_EQ(Text("buffer_md5", {double(unpacked), 0, -1}), Text("buffer_md5", {double(b), 0, -1}));
    }
    const int32_t junk = Create(8, eBuffer_Fixed, 1);
    Buffer_Get(junk)->WriteBytes("junkjunk", 1, 8);
    CapturingConsole console;
    EXPECT_EQ(Real("buffer_decompress", {double(junk)}), -1);
    // The buffer has a size of 8 but nothing was written to it. Compression works on the used
    // bytes, and with none it returns -1.
    EXPECT_EQ(Real("buffer_compress", {double(Create(8, eBuffer_Fixed, 1)), 0, -1}), -1); // nothing used
}

// A stream that inflates past the bound gives -1 like junk does, whatever its own size: here a run of
// zeros packed to a few dozen bytes, against a bound lowered so that crossing it takes little memory.
TEST_F(BufferBuiltins, DecompressStopsAtTheOutputBound) {
    constexpr int32_t kBound = 20000; // more than one growth step of the output block
    // A failed ASSERT leaves the test at once. The destructor resets the limit even then, so later
    // tests do not run under the lowered one.
    struct Restore {
        ~Restore() { Buffer_SetDecompressLimitForTest(0); }
    } restore;
    const struct {
        // The bound itself is still allowed: 19999 and 20000 bytes are given back, 20001 and
        // 1280000 are refused.
        int32_t unpacked;
        bool given;
    } cases[] = {{kBound - 1, true}, {kBound, true}, {kBound + 1, false}, {64 * kBound, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unpacked);
        const int32_t zeros = Create(c.unpacked, eBuffer_Fixed, 1);
        // New buffers start with nothing used, and then there would be nothing to compress.
        Buffer_Get(zeros)->usedSize = c.unpacked;
        const int32_t packed = static_cast<int32_t>(Real("buffer_compress", {double(zeros), 0, -1}));
        ASSERT_GE(packed, 0);
        // The packed stream is far smaller than the bound of 20000, so a refusal can only come
        // from the size of the output.
        EXPECT_LT(Buffer_Get(packed)->size, 2000);
        Buffer_SetDecompressLimitForTest(kBound);
        CapturingConsole console;
        const double unpacked = Real("buffer_decompress", {double(packed)});
        // Reset before the checks, because the refused stream is inflated once more below and must
        // then succeed.
        Buffer_SetDecompressLimitForTest(0);
        if (c.given) {
            ASSERT_GE(unpacked, 0);
            EXPECT_EQ(Real("buffer_get_size", {unpacked}), c.unpacked);
            EXPECT_EQ(Text("buffer_md5", {unpacked, 0, -1}), Text("buffer_md5", {double(zeros), 0, -1}));
            EXPECT_TRUE(console.pieces.empty());
        } else {
            EXPECT_EQ(unpacked, -1);
            EXPECT_EQ(console.pieces, std::vector<std::string>{"inflate failed with error:-4 output too large\n"});
            // The same stream inflates in full under the stated bound.
            EXPECT_GE(Real("buffer_decompress", {double(packed)}), 0);
        }
    }
}

TEST_F(BufferBuiltins, MissingSurfacesAndVertexBuffersRaise) {
    const int32_t b = Create(8, eBuffer_Fixed, 1);
    // The buffer is valid, so the call gets past the buffer check and fails on the surface.
    EXPECT_EQ(builtincall::Error("buffer_get_surface", {double(b), 3, 0}), "surface does not exist 3");
    EXPECT_EQ(builtincall::Error("buffer_set_surface", {double(b), 4, 0}), "surface does not exist 4");
    EXPECT_EQ(builtincall::Error("buffer_create_from_vertex_buffer", {0, eBuffer_Fixed, 1}),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(builtincall::Error("buffer_create_from_vertex_buffer_ext", {0, eBuffer_Fixed, 1, 0, 1}),
              "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.");
    // The vertex buffer is the first argument here and the destination buffer the fourth. The
    // destination is live, so the error can only be about the vertex buffer.
    EXPECT_EQ(builtincall::Error("buffer_copy_from_vertex_buffer", {0, 0, 1, double(b), 0}),
              "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
    {
        // With errors silenced, the creation returns -1, the same failure value that buffer_create
        // gives.
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Real("buffer_create_from_vertex_buffer", {0, eBuffer_Fixed, 1}), -1);
    }
}

} // namespace
