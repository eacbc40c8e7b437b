// Text and binary files: line ends, byte-order marks, number reading and writing, the file tables'
// limits, where files are read from and written to, and the runtime errors of wrong file numbers.
#include "engine/library/file_io_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/file_builtin_fixture.h"
#include "tests/support/recording_console.h"

namespace {

using FileIoTest = FileBuiltinFixture;

// One file is read from start to end, each call going on where the last one stopped: 12, then "
// ab", then the line end. The order of the calls is therefore part of the test.
TEST_F(FileIoTest, ReadingNumbersStringsAndLines) {
    Put(program + "t.txt", "12 ab\r\n");
    const double f = Num("file_text_open_read", {"t.txt"});
    // File numbers start at 1. The ASSERT ends the test if the open failed, since the calls below
    // need the number.
    ASSERT_EQ(f, 1);
    EXPECT_EQ(Num("file_text_read_real", {f}), 12);
    EXPECT_EQ(Num("file_text_eoln", {f}), 0);
    // The number stopped before the space. The string stops before the line end without taking it,
    // which is why file_text_eoln gives 1 next.
    EXPECT_EQ(Str("file_text_read_string", {f}), " ab");
    EXPECT_EQ(Num("file_text_eoln", {f}), 1);
    // file_text_readln takes the rest of the line together with its end, here just the two
    // line-end bytes as they stand in the file.
    EXPECT_EQ(Str("file_text_readln", {f}), "\r\n");
    EXPECT_EQ(Num("file_text_eof", {f}), 1);
    // Nothing left to read: the empty string, again and again.
    EXPECT_EQ(Str("file_text_readln", {f}), "");
    EXPECT_EQ(Str("file_text_readln", {f}), "");
    EXPECT_EQ(Str("file_text_read_string", {f}), "");
    // At the end of the text a number reads as 0, just as a 0 in the file would, so the caller
    // needs file_text_eof to tell them apart.
    EXPECT_EQ(Num("file_text_read_real", {f}), 0);
    Do("file_text_close", {f});
    // Closing a file opened for reading writes nothing.
    EXPECT_FALSE(Exists(save + "t.txt"));
}

// After the listed numbers the rest is read as a string, which shows where the last number
// stopped.
TEST_F(FileIoTest, ReadRealForms) {
    struct Case {
        const char* text;
        std::vector<double> numbers;
        const char* rest; // what file_text_read_string gives afterwards
    };
    // Blanks, tabs and line ends before a number are skipped, and a sign or a bare leading dot is
    // accepted. "abc" gives 0 and stays unread. "0x10" is read as hexadecimal, giving 16. In "1e"
    // the e has no digits after it, so the number is 1 and the e is left over.
    const std::vector<Case> cases = {
        {"  -1.5e3\t+2 .25", {-1500, 2, 0.25}, ""},
        {"3x", {3}, "x"},
        {"abc", {0}, "abc"},
        {"\n\n7\n", {7}, ""},
        {"0x10 1e", {16, 1}, "e"},
    };
    for (const Case& c : cases) {
        const double f = Num("file_text_open_from_string", {c.text});
        for (double n : c.numbers) EXPECT_EQ(Num("file_text_read_real", {f}), n) << c.text;
        EXPECT_EQ(Str("file_text_read_string", {f}), c.rest) << c.text;
        Do("file_text_close", {f});
    }
}

// EF BB BF is the UTF-8 byte-order mark. It is dropped from the start of a file, but a string
// handed over by the caller keeps it as text.
TEST_F(FileIoTest, ByteOrderMarkIsSkippedOnlyInFiles) {
    Put(save + "bom.txt", "\xEF\xBB\xBFhello\nworld");
    const double f = Num("file_text_open_read", {"bom.txt"});
    EXPECT_EQ(Str("file_text_readln", {f}), "hello\n");
    // The last line has no line end, so it comes back without one and the file is then at its end.
    EXPECT_EQ(Str("file_text_readln", {f}), "world");
    EXPECT_EQ(Num("file_text_eof", {f}), 1);
    const double s = Num("file_text_open_from_string", {"\xEF\xBB\xBFhi"});
    EXPECT_EQ(Str("file_text_read_string", {s}), "\xEF\xBB\xBFhi");
}

TEST_F(FileIoTest, WrittenTextGetsCrLfLineEnds) {
    struct Case {
        std::vector<std::string> writes; // "<ln>" is file_text_writeln, "<real>x" writes the number x
        std::string bytes;
    };
    // A lone line feed gains a carriage return, and a pair that is complete stays as it is. This
    // looks no further back than one write: "x\r" followed by "\ny" gives \r\r\n. Numbers are
    // written with six significant digits and a space after each, so 123456789 becomes
    // 1.23457e+08.
    const std::vector<Case> cases = {
        {{"a\nb"}, "a\r\nb"},
        {{"a\r\nb"}, "a\r\nb"},
        {{"\n\r\n"}, "\r\n\r\n"},
        {{"x\r", "\ny"}, "x\r\r\ny"},
        {{"one", "<ln>", "two", "<ln>"}, "one\r\ntwo\r\n"},
        {{"<real>0.1", "<real>1000000", "<real>2", "<real>-0.5", "<real>123456789"},
         "0.1 1e+06 2 -0.5 1.23457e+08 "},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        // The folder "out" is missing for the first case and has to be made; later cases find it,
        // since the loop removes just the file.
        const double f = Num("file_text_open_write", {"out/w.txt"});
        ASSERT_GE(f, 1);
        for (const std::string& w : c.writes) {
            if (w == "<ln>") {
                Do("file_text_writeln", {f});
            } else if (w.rfind("<real>", 0) == 0) {
                // The tag <real> is six characters long, so the number starts at index 6.
                Do("file_text_write_real", {f, std::stod(w.substr(6))});
            } else {
                Do("file_text_write_string", {f, w});
            }
        }
        // Nothing reaches the disk before the close.
        EXPECT_FALSE(Exists(save + "out/w.txt"));
        Do("file_text_close", {f});
        EXPECT_EQ(Get(save + "out/w.txt"), c.bytes);
        // Without this the next case would find the old file and fail its check that nothing is on
        // disk before the close.
        std::filesystem::remove(save + "out/w.txt");
    }
}

// The two copies of both.txt differ, so the text read tells which one was opened. The second name
// shows the step to the program folder when the save area has no such file.
TEST_F(FileIoTest, ReadingLooksInTheSaveAreaFirst) {
    Put(program + "both.txt", "program");
    Put(save + "both.txt", "save");
    Put(program + "only.txt", "program only");
    const double a = Num("file_text_open_read", {"both.txt"});
    EXPECT_EQ(Str("file_text_readln", {a}), "save");
    const double b = Num("file_text_open_read", {"only.txt"});
    EXPECT_EQ(Str("file_text_readln", {b}), "program only");
}

// The append starts from the program folder's bytes but writes the result to the save area, so the
// original stays as it was.
TEST_F(FileIoTest, AppendCopiesAProgramFolderFileIntoTheSaveArea) {
    Put(program + "log.txt", "one\r\n");
    const double f = Num("file_text_open_append", {"log.txt"});
    ASSERT_GE(f, 1);
    Do("file_text_write_string", {f, "two"});
    Do("file_text_close", {f});
    EXPECT_EQ(Get(save + "log.txt"), "one\r\ntwo");
    EXPECT_EQ(Get(program + "log.txt"), "one\r\n");
    // This time log.txt is found in the save area, so the append goes on from "one\r\ntwo".
    // Starting from the program folder again would lose "two".
    const double g = Num("file_text_open_append", {"log.txt"});
    Do("file_text_writeln", {g});
    Do("file_text_close", {g});
    EXPECT_EQ(Get(save + "log.txt"), "one\r\ntwo\r\n");
}

// The console texts are compared by position, so the calls and the expected list must stay in the
// same order.
TEST_F(FileIoTest, OpenFailures) {
    CapturingConsole console;
    EXPECT_EQ(Num("file_text_open_read", {"missing.txt"}), -1);
    // A number in place of the text gives -1 and a console message, not an error.
    EXPECT_EQ(Num("file_text_open_from_string", {3.0}), -1);
    // Names the save area refuses open nothing.
    EXPECT_EQ(Num("file_text_open_write", {"../escape.txt"}), -1);
    EXPECT_EQ(Num("file_text_open_append", {"../escape.txt"}), -1);
    EXPECT_EQ(Num("file_bin_open", {"../escape.bin", 1}), -1);
    EXPECT_EQ(Num("file_bin_open", {"../escape.bin", 2}), -1);
    EXPECT_FALSE(Exists(root + "/escape.txt"));
    // The message shows the resolved path: "../escape.txt", taken from the save area, comes out as
    // a file directly in root.
    const std::string refused = "Error! not allowing file operation with filename '" + root + "/escape.";
    const std::vector<std::string> expected = {
        "ERROR!!! :: Failed to open file: missing.txt\n",
        "ERROR!!! :: wrong type for filename\n",
        refused + "txt'.\n",
        "ERROR!!! :: Failed to open file: ../escape.txt\n",
        refused + "txt'.\n",
        "ERROR!!! :: Failed to open file: ../escape.txt\n",
    };
    // The binary opens add pieces after these six, hence "at least". The ASSERT also keeps the
    // loop from indexing past the end.
    ASSERT_GE(console.pieces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(console.pieces[i], expected[i]) << i;
    EXPECT_EQ(console.pieces.back(), "Error opening binary file ../escape.bin\n");
    // Failed opens leave their slots free.
    EXPECT_EQ(Num("file_text_open_from_string", {"x"}), 1);
    // Text and binary files are numbered apart, so both opens can give 1.
    EXPECT_EQ(Num("file_bin_open", {"b.bin", 1}), 1);
}

// Each table holds 31 files, numbered from 1. The text table is still full while the binary one
// fills up, so neither takes room from the other.
TEST_F(FileIoTest, ThirtySecondOpenIsRefused) {
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Num("file_text_open_from_string", {"x"}), i);
    // A full table raises an error, whereas an open that fails because of its name gives -1.
    EXPECT_EQ(Err("file_text_open_from_string", {"x"}), "Cannot open another file (maximum exceeded).");
    EXPECT_EQ(Err("file_text_open_write", {"w.txt"}), "Cannot open another file (maximum exceeded).");
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Num("file_bin_open", {"b" + std::to_string(i), 1}), i);
    EXPECT_EQ(Err("file_bin_open", {"b32", 1}), "Cannot open another file (maximum exceeded).");
    // This makes 7 the one free number, so the next open has to get it.
    Do("file_bin_close", {7});
    EXPECT_EQ(Num("file_bin_open", {"again", 1}), 7);
    Do("file_text_close", {30});
    // The open fails while 30 is the one free slot. Had it kept the slot, the next open would be
    // refused instead of getting 30.
    EXPECT_EQ(Num("file_text_open_read", {"missing"}), -1);
    EXPECT_EQ(Num("file_text_open_from_string", {"y"}), 30);
}

// Mode 1 drops the old bytes at once: opening and closing without a write leaves an empty file.
TEST_F(FileIoTest, BinaryWriteModeStartsEmpty) {
    Put(save + "data.bin", "existing");
    const double f = Num("file_bin_open", {"data.bin", 1});
    Do("file_bin_close", {f});
    EXPECT_EQ(Get(save + "data.bin"), "");

    const double g = Num("file_bin_open", {"sub/seek.bin", 1});
    // Seeking past the end is allowed. The write at 10 fills bytes 0 to 9 with zeros, so the size
    // and the position are both 11.
    Do("file_bin_seek", {g, 10});
    // The value is too large for a byte; its low eight bits, 0xFF, are written.
    Do("file_bin_write_byte", {g, 0x1FF});
    EXPECT_EQ(Num("file_bin_size", {g}), 11);
    EXPECT_EQ(Num("file_bin_position", {g}), 11);
    // A position below zero becomes 0.
    Do("file_bin_seek", {g, -4});
    EXPECT_EQ(Num("file_bin_position", {g}), 0);
    // The file has 11 bytes and the position is 0, so it is mode 1 that refuses the read, not the
    // end of the file.
    EXPECT_EQ(Err("file_bin_read_byte", {g}), "Error reading byte.");
    Do("file_bin_close", {g});
    EXPECT_EQ(Get(save + "sub/seek.bin"), std::string(10, '\0') + "\xFF");
}

// Mode 2 both reads and writes, starting from the bytes already there. The first half shows that
// reading and closing leave them as they were.
TEST_F(FileIoTest, ReadWriteModeKeepsTheFilesBytes) {
    Put(save + "rw.bin", "abcdef");
    const double f = Num("file_bin_open", {"rw.bin", 2});
    EXPECT_EQ(Num("file_bin_read_byte", {f}), 'a');
    EXPECT_EQ(Num("file_bin_size", {f}), 6);
    Do("file_bin_close", {f});
    EXPECT_EQ(Get(save + "rw.bin"), "abcdef");

    const double g = Num("file_bin_open", {"rw.bin", 2});
    Do("file_bin_seek", {g, 1});
    Do("file_bin_write_byte", {g, 'X'});
    // Reads and writes share one position: the write at 1 moved it to 2, where the c is.
    EXPECT_EQ(Num("file_bin_read_byte", {g}), 'c');
    // The file has six bytes, so writing at 7 leaves a gap at 6 that is filled with a zero, for
    // eight bytes in all.
    Do("file_bin_seek", {g, 7});
    Do("file_bin_write_byte", {g, 'Z'});
    Do("file_bin_close", {g});
    // The length is passed because the text holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(Get(save + "rw.bin"), std::string("aXcdef\0Z", 8));
}

TEST_F(FileIoTest, BinaryFilesFromTheProgramFolderAreWrittenToTheSaveArea) {
    Put(program + "p.bin", "PQ");
    const double r = Num("file_bin_open", {"p.bin", 0});
    EXPECT_EQ(Num("file_bin_read_byte", {r}), 'P');
    Do("file_bin_write_byte", {r, 'z'}); // mode 0: nothing
    // The ignored write left the position alone as well; had it moved on, this read would have hit
    // the end.
    EXPECT_EQ(Num("file_bin_read_byte", {r}), 'Q');
    EXPECT_EQ(Err("file_bin_read_byte", {r}), "Error reading byte.");
    Do("file_bin_close", {r});
    // Closing in mode 0 writes nothing back, so no copy appears in the save area.
    EXPECT_FALSE(Exists(save + "p.bin"));

    const double w = Num("file_bin_open", {"p.bin", 2});
    // R replaces the P at position 0 and the Q stays, so mode 2 started from the program folder's
    // bytes.
    Do("file_bin_write_byte", {w, 'R'});
    Do("file_bin_close", {w});
    EXPECT_EQ(Get(save + "p.bin"), "RQ");
    EXPECT_EQ(Get(program + "p.bin"), "PQ");
}

// Rewriting puts the bytes so far on disk and then empties the file under the same number. The
// disk is read before any close, so the two bytes can have come from the rewrite alone.
TEST_F(FileIoTest, RewriteWritesBackAndStartsAfresh) {
    const double f = Num("file_bin_open", {"re.bin", 2});
    Do("file_bin_write_byte", {f, 1});
    Do("file_bin_write_byte", {f, 2});
    Do("file_bin_rewrite", {f});
    EXPECT_EQ(Get(save + "re.bin"), "\x01\x02");
    EXPECT_EQ(Num("file_bin_size", {f}), 0);
    EXPECT_EQ(Err("file_bin_read_byte", {f}), "Error reading byte."); // now mode 1
    Do("file_bin_write_byte", {f, 3});
    Do("file_bin_close", {f});
    // The close replaces what the rewrite had written, so the first two bytes are gone.
    EXPECT_EQ(Get(save + "re.bin"), "\x03");
}

TEST_F(FileIoTest, WrongFileNumbersRaise) {
    // These two take text numbers 1 and 2 and are open, each for one direction, so the cases can
    // use them the wrong way round.
    const double r = Num("file_text_open_from_string", {"x"});
    const double w = Num("file_text_open_write", {"w.txt"});
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // The wrong numbers lie outside 1 to 31, belong to no open file, or are open for the other
    // direction. Number 1 is an open text file, yet the binary built-ins call it unopened. The
    // last case differs: closing 20, in range but not open, raises nothing.
    const std::vector<Case> cases = {
        {"file_bin_close", {1}, "Trying to close unopened file."},
        {"file_bin_rewrite", {0}, "Trying to rewrite unopened file."},
        {"file_bin_position", {32}, "File is not opened."},
        {"file_bin_size", {-1}, "File is not opened."},
        {"file_bin_seek", {3, 0}, "File is not opened."},
        {"file_bin_read_byte", {1}, "File is not opened."},
        {"file_bin_write_byte", {1, 0}, "File is not opened."},
        {"file_text_eof", {w}, "File is not opened for reading."},
        {"file_text_eoln", {9}, "File is not opened for reading."},
        {"file_text_readln", {w}, "File is not opened for reading."},
        {"file_text_read_string", {0}, "File is not opened for reading."},
        {"file_text_read_real", {w}, "File is not opened for reading."},
        {"file_text_writeln", {r}, "File not opened for writing."},
        {"file_text_write_string", {r, 1}, "File not opened for writing."},
        {"file_text_write_real", {12, 1}, "File not opened for writing."},
        {"file_text_close", {0}, "Trying to close text file that has not been opened."},
        {"file_text_close", {32}, "Trying to close text file that has not been opened."},
        {"file_text_close", {20}, "<no error>"},
    };
    for (const Case& c : cases) EXPECT_EQ(builtincall::ErrorOfReals(c.name, c.args), c.message) << c.name;
}

// Both opens get number 1 a second time although neither file was closed, so registering has freed
// the slots.
TEST_F(FileIoTest, RegistrationEmptiesTheTables) {
    EXPECT_EQ(Num("file_text_open_from_string", {"x"}), 1);
    EXPECT_EQ(Num("file_bin_open", {"a.bin", 1}), 1);
    File_RegisterFunctions();
    EXPECT_EQ(Num("file_text_open_from_string", {"x"}), 1);
    EXPECT_EQ(Num("file_bin_open", {"a.bin", 1}), 1);
}

// Bytes of an open binary file are put on disk, while text that was never closed is dropped.
TEST_F(FileIoTest, CloseAllWritesBinaryFilesButNotTextFiles) {
    const double b = Num("file_bin_open", {"b.bin", 1});
    Do("file_bin_write_byte", {b, 'b'});
    const double t = Num("file_text_open_write", {"t.txt"});
    Do("file_text_write_string", {t, "t"});
    File_CloseAll();
    EXPECT_EQ(Get(save + "b.bin"), "b");
    EXPECT_FALSE(Exists(save + "t.txt"));
    // Number 1 is given out again, so the slot of b.bin has been freed too.
    EXPECT_EQ(Num("file_bin_open", {"c.bin", 1}), 1);
}

} // namespace
