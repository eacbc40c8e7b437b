// IniFile: parsing (order, comments, quotes, malformed text), writing and the exact text form.
#include "engine/storage/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/storage/save_area_fixture.h"

namespace {

// The parsed content as "[section]key=value;..." in list order (newest first).
std::string Dump(const IniFile& ini) {
    std::string out;
    for (const IniSection& s : ini.Sections()) {
        out += "[" + s.name + "]";
        for (const IniKey& k : s.keys) out += k.name + "=" + k.value + ";";
    }
    return out;
}

std::string Parsed(const std::string& text) {
    IniFile ini;
    ini.LoadFromString(text.c_str());
    return Dump(ini);
}

TEST(IniFileTest, ExampleAndItsExactText) {
    IniFile ini;
    ini.LoadFromString("[a]\r\nx=1\r\ny = \"two words\" ; note\r\n[b]\r\nz=3");
    EXPECT_STREQ(ini.ReadString("a", "x", nullptr), "1");
    EXPECT_STREQ(ini.ReadString("a", "y", nullptr), "two words");
    EXPECT_STREQ(ini.ReadString("b", "z", nullptr), "3");
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.WriteString("b", "w", "4"));
    EXPECT_EQ(ini.Serialize(),
              "[b]\r\nw=\"4\"\r\nz=\"3\"\r\n"
              "[a]\r\ny=\"two words\"\r\nx=\"1\"\r\n");
}

TEST(IniFileTest, ParsingTable) {
    struct Case {
        std::string text;
        std::string parsed;
    };
    const std::vector<Case> cases = {
        {"k=1\n[s]\nk=2", "[s]k=2;"},                        // keys before the first header are ignored
        {"[s]\nk=1\nk=2", "[s]k=2;k=1;"},                    // duplicates kept, the later first
        {"[s]\nk=\nj=1", "[s]j=1;"},                         // empty value at a line end: nothing
        {"[s]\nk=", "[s]k=;"},                               // ... but at the very end: the empty value
        {"[s]\nk=;x", "[s]"},                                // a value that is a comment
        {"[s]\nk=#x\nj=2", "[s]j=2;"},
        {"[s]\nk= v ", "[s]k=v;"},                           // trailing blanks cut
        {"[s]\nk= 'v w'  ", "[s]k=v w;"},                    // single quotes
        {"[s]\nk=a#b", "[s]k=a;"},
        {"[s]\nk=\"a\"b\"\n", "[s]k=a;"},                    // a quote ends the quoted value
        {"[s]\nk=\"open\nj=2", "[s]j=2;k=open;"},            // an unclosed quote ends at the line
        {"[s]\r\n; comment\r\n# more\r\nk\t=\tv\t\r\n", "[s]k=v;"},
        {"\xEF\xBB\xBF[s]\nk=v", "[s]k=v;"},                 // byte-order mark
        {"[s]\nnoequals\nk=v", "[s]noequals\nk=v;"},         // a line without '=' joins the next
        {"[s]\nnoequals", "[s]"},
        {"[s]\n[t", "[s]"},                                  // '[' without ']' ends the parse
        {"no header at all", ""},
        {"", ""},
        {"[]\n=v", "[]=v;"},                                 // empty names
        {"[a b]\n k # = v", "[a b]k=v;"},                    // '#' is cut from the end of a key
        {"[s]\r\nk=v\r[t]\rj=w", "[t]j=w;[s]k=v;"},          // lone CR line ends
        {"[x\ny]\nk=v", "[x\ny]k=v;"},                        // a header name spans lines
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.parsed) << c.text;
}

TEST(IniFileTest, LookupsAreCaseSensitiveAndTakeTheFirstMatch) {
    IniFile ini;
    ini.LoadFromString("[a]\nk=1\n[a]\nk=2\n");
    EXPECT_NE(ini.FindSection("a"), nullptr);
    EXPECT_EQ(ini.FindSection("A"), nullptr);
    EXPECT_EQ(ini.FindKey("a", "K"), nullptr);
    EXPECT_STREQ(ini.ReadString("a", "k", "d"), "2");
    EXPECT_STREQ(ini.ReadString("a", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadInt("a", "k", 7), 2);
    EXPECT_EQ(ini.ReadInt("b", "k", 7), 7);
}

TEST(IniFileTest, WritesAndDeletes) {
    IniFile ini;
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    EXPECT_TRUE(ini.WriteString("s", "k", nullptr));
    EXPECT_TRUE(ini.WriteString("s", "k2", "say \"hi\""));
    EXPECT_TRUE(ini.WriteString("t", "k", "1"));
    EXPECT_TRUE(ini.WriteString("s", "k", "replaced"));
    EXPECT_EQ(ini.Serialize(), "[t]\r\nk=\"1\"\r\n[s]\r\nk2=\"say \"hi\"\"\r\nk=\"replaced\"\r\n");
    // A value holding a double quote reads back cut at it.
    IniFile again;
    again.LoadFromString(ini.Serialize().c_str());
    EXPECT_STREQ(again.ReadString("s", "k2", nullptr), "say ");

    EXPECT_TRUE(ini.DeleteKey("s", "k2"));
    EXPECT_FALSE(ini.DeleteKey("s", "k2"));
    EXPECT_TRUE(ini.DeleteSection("t"));
    EXPECT_FALSE(ini.DeleteSection("t"));
    EXPECT_EQ(ini.Serialize(), "[s]\r\nk=\"replaced\"\r\n");
}

using IniFileOnDiskTest = SaveAreaFixture;

TEST_F(IniFileOnDiskTest, FilesAreReadFromEitherRootAndWrittenToTheSaveArea) {
    Put(program + "options.ini", "[opt]\nv=program\n");
    IniFile ini;
    ini.Open("options.ini", true);
    EXPECT_STREQ(ini.ReadString("opt", "v", nullptr), "program");
    EXPECT_EQ(ini.Serialize(), "[opt]\r\nv=\"program\"\r\n");
    EXPECT_FALSE(Exists(save + "options.ini")); // only read: not written

    ini.WriteString("opt", "v", "changed");
    ini.Serialize();
    EXPECT_EQ(Get(save + "options.ini"), "[opt]\r\nv=\"changed\"\r\n");
    EXPECT_EQ(Get(program + "options.ini"), "[opt]\nv=program\n");

    IniFile fromSave;
    fromSave.Open("options.ini", false);
    EXPECT_STREQ(fromSave.ReadString("opt", "v", nullptr), "changed");

    IniFile missing;
    missing.Open("deep/new.ini", false);
    EXPECT_TRUE(missing.Sections().empty());
    missing.WriteString("s", "k", "v");
    missing.Serialize();
    EXPECT_EQ(Get(save + "deep/new.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniFileOnDiskTest, FlushCommandWritesAtOnce) {
    IniFile ini;
    ini.Open("flush.ini", false);
    ini.WriteString("s", "k", "v");
    EXPECT_FALSE(Exists(save + "flush.ini"));
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(Get(save + "flush.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW");
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

TEST_F(IniFileOnDiskTest, RefusedNamesAreNeitherReadNorWritten) {
    Put(root + "/outside.ini", "[s]\nk=v\n");
    IniFile ini;
    ini.Open("../outside.ini", false);
    EXPECT_TRUE(ini.Sections().empty());
    ini.WriteString("s", "k", "new");
    ini.Serialize();
    EXPECT_EQ(Get(root + "/outside.ini"), "[s]\nk=v\n");
}

} // namespace
