// The INI built-ins: the current INI's life, number and text forms, and the errors with no INI open.
#include "engine/library/ini_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/file_builtin_fixture.h"

namespace {

using IniBuiltinsTest = FileBuiltinFixture;

// Calls the INI built-ins by name and compares their results, error texts and the files left
// behind. They all work on one current INI, which an open call sets and ini_close gives back as
// text, so the order of calls within a test matters. Files are read from the program directory
// here, while changed ones are written to the save directory. The text given back lists the newest
// sections and keys first, quotes each value and ends lines with CRLF.
TEST_F(IniBuiltinsTest, ExampleThroughTheBuiltins) {
    Do("ini_open_from_string", {"[a]\r\nx=1\r\ny = \"two words\" ; note\r\n[b]\r\nz=3"});
    EXPECT_EQ(Str("ini_read_string", {"a", "y", ""}), "two words");
    EXPECT_EQ(Num("ini_read_real", {"a", "x", 0}), 1);
    Do("ini_write_real", {"b", "w", 4});
    Do("ini_write_string", {"b", "w", "4"});
    EXPECT_EQ(Str("ini_close", {}),
              "[b]\r\nw=\"4\"\r\nz=\"3\"\r\n[a]\r\ny=\"two words\"\r\nx=\"1\"\r\n");
    // An INI from a string is never written.
    EXPECT_TRUE(std::filesystem::is_empty(program));
    EXPECT_FALSE(Exists(save));
}

TEST_F(IniBuiltinsTest, NumberAndTextForms) {
    Do("ini_open_from_string", {"[s]\nabc=abc\nnum=2.5e1\n"});
    // ini_write_real stores six decimals, so 0.1 becomes "0.100000" and 1e20 is spelled out
    // without an exponent.
    Do("ini_write_real", {"w", "r", 0.1});
    Do("ini_write_real", {"w", "big", 1e20});
    // A number given to ini_write_string takes the string form instead: 1.5 becomes "1.50", and
    // the whole number 3 stays "3".
    Do("ini_write_string", {"w", "s", 1.5});
    Do("ini_write_string", {"w", "i", 3});
    EXPECT_EQ(Str("ini_read_string", {"w", "r", ""}), "0.100000");
    EXPECT_EQ(Str("ini_read_string", {"w", "big", ""}), "100000000000000000000.000000");
    EXPECT_EQ(Str("ini_read_string", {"w", "s", ""}), "1.50");
    EXPECT_EQ(Str("ini_read_string", {"w", "i", ""}), "3");
    // The key exists but its text is no number, so the result is 0; the default of 9 is returned
    // only for a missing key, as two lines below.
    EXPECT_EQ(Num("ini_read_real", {"s", "abc", 9}), 0);
    EXPECT_EQ(Num("ini_read_real", {"s", "num", 9}), 25);
    EXPECT_EQ(Num("ini_read_real", {"s", "none", 9}), 9);
    // A default that is not text is converted to it, even the undefined value.
    EXPECT_EQ(Str("ini_read_string", {"s", "none", 7}), "7");
    EXPECT_EQ(Str("ini_read_string", {"s", "none", 7.25}), "7.25");
    EXPECT_EQ(Str("ini_read_string", {"s", "none", "dflt"}), "dflt");
    EXPECT_EQ(Str("ini_read_string", {"s", "none", builtincall::Arg(valuetext::Undefined())}), "undefined");
    EXPECT_EQ(Num("ini_key_exists", {"s", "abc"}), 1);
    // Key and section names are case-sensitive.
    EXPECT_EQ(Num("ini_key_exists", {"s", "ABC"}), 0);
    EXPECT_EQ(Num("ini_section_exists", {"s"}), 1);
    EXPECT_EQ(Num("ini_section_exists", {"S"}), 0);
    Do("ini_key_delete", {"s", "abc"});
    EXPECT_EQ(Num("ini_key_exists", {"s", "abc"}), 0);
    Do("ini_section_delete", {"s"});
    EXPECT_EQ(Num("ini_section_exists", {"s"}), 0);
}

TEST_F(IniBuiltinsTest, FilesAreWrittenOnCloseOnlyWhenChanged) {
    Put(program + "game.ini", "[g]\nlevel=3\n");
    Do("ini_open", {"game.ini"});
    EXPECT_EQ(Num("ini_read_real", {"g", "level", 0}), 3);
    // The returned text is already normalised to quotes and CRLF, yet that alone does not count as
    // a change, so no file appears in the save directory.
    EXPECT_EQ(Str("ini_close", {}), "[g]\r\nlevel=\"3\"\r\n");
    EXPECT_FALSE(Exists(save + "game.ini"));

    // No save copy exists yet, so this reads the program's file again.
    Do("ini_open", {"game.ini"});
    Do("ini_write_real", {"g", "level", 4});
    // Opening another closes (and writes) the current one; an empty name keeps it open.
    Do("ini_open", {""});
    // The change is still only in memory, which shows that the empty name did not close the INI.
    EXPECT_FALSE(Exists(save + "game.ini"));
    Do("ini_open", {"other.ini"});
    // The new value goes to the save directory in the six-decimal form, and the program's own file
    // keeps its old text.
    EXPECT_EQ(Get(save + "game.ini"), "[g]\r\nlevel=\"4.000000\"\r\n");
    EXPECT_EQ(Get(program + "game.ini"), "[g]\nlevel=3\n");
    // Opening from a string closes other.ini as well; nothing was written to it, so no file is
    // created.
    Do("ini_open_from_string", {""});
    EXPECT_FALSE(Exists(save + "other.ini"));
    EXPECT_EQ(Str("ini_close", {}), "");
    // The second close has no INI open and still returns empty text, unlike the built-ins in the
    // next test, which raise an error.
    EXPECT_EQ(Str("ini_close", {}), "");
}

TEST_F(IniBuiltinsTest, ErrorsWithNoIniOpen) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // The message depends on the kind of access: reads and existence checks share one, writes
    // another, and deletions a third.
    const std::vector<Case> cases = {
        {"ini_read_string", {"s", "k", "d"}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"s", "k", "1"}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {"s"}, "Trying to read from undefined INI file"},
        {"ini_write_string", {"s", "k", "v"}, "Trying to write to undefined INI file"},
        {"ini_write_real", {"s", "k", "1"}, "Trying to write to undefined INI file"},
        {"ini_key_delete", {"s", "k"}, "Trying to change undefined INI file"},
        {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases) {
        std::string message;
        // The arguments go in as a braced list, which a vector cannot fill, so each count is
        // spelled out. A row with more than three would lose the rest.
        if (c.args.size() == 1) message = Err(c.name, {c.args[0]});
        else if (c.args.size() == 2) message = Err(c.name, {c.args[0], c.args[1]});
        else message = Err(c.name, {c.args[0], c.args[1], c.args[2]});
        EXPECT_EQ(message, c.message) << c.name;
    }
    // ini_read_string raises before it reads its arguments; ini_read_real reads them first.
    auto undefined = [] { return builtincall::Arg(valuetext::Undefined()); };
    EXPECT_EQ(Err("ini_read_string", {undefined(), undefined(), undefined()}),
              "Trying to read from undefined INI file");
    // Only the difference is checked: the undefined section name has to fail before the missing
    // INI is noticed.
    EXPECT_NE(Err("ini_read_real", {undefined(), "k", 1}), "Trying to read from undefined INI file");
}

} // namespace
