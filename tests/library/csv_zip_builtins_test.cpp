// load_csv and zip_unzip through the built-in table, over files in a temporary save area and program
// folder; the zip fixtures are made in the test with libzip.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/library/csv_loader.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/zip_extract.h"
#include "tests/library/file_builtin_fixture.h"
#include "tests/support/recording_console.h"

namespace {

class CsvZipBuiltins : public FileBuiltinFixture {
protected:
    void SetUp() override {
        FileBuiltinFixture::SetUp();
        DS_FreeAll();
    }
    void TearDown() override {
        DS_FreeAll();
        FileBuiltinFixture::TearDown();
    }
    // The cell's text ("<real>" for a cell that holds no string).
    static std::string Cell(double grid, int32_t x, int32_t y) {
        const RValue* cell = g_DsGridTable.Get(static_cast<int32_t>(grid))->Cell(x, y);
        if (!cell || cell->Kind() != VALUE_STRING) return "<real>";
        const char* text = RValue_GetCString(cell);
        return text ? text : "";
    }
    static std::pair<int32_t, int32_t> Size(double grid) {
        const CDS_Grid* g = g_DsGridTable.Get(static_cast<int32_t>(grid));
        return {g->width, g->height};
    }
    // Writes an archive with the given entries (a name ending in '/' is a folder).
    static void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, bytes] : entries) {
            if (!name.empty() && name.back() == '/') {
                ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
                continue;
            }
            // The source takes the copy and frees it when the archive is closed (libzip keeps no block
            // for an empty entry, so none is given).
            char* copy = nullptr;
            if (!bytes.empty()) {
                copy = static_cast<char*>(std::malloc(bytes.size()));
                std::memcpy(copy, bytes.data(), bytes.size());
            }
            zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), copy != nullptr);
            ASSERT_NE(source, nullptr);
            ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    }
};

TEST_F(CsvZipBuiltins, LoadCsvTables) {
    const struct {
        std::string text;
        std::pair<int32_t, int32_t> size;
        std::vector<std::vector<std::string>> rows; // "<real>": a cell no field reached
    } cases[] = {
        {"a,b\nc,d\n", {2, 3}, {{"a", "b"}, {"c", "d"}, {"", "<real>"}}},
        {"a,b\r\nc,d\r\n", {2, 2}, {{"a", "b"}, {"c", "d"}}},
        {"x,y,z\n1,2,3,4\n5", {3, 3}, {{"x", "y", "z"}, {"1", "2", "3"}, {"5", "<real>", "<real>"}}},
        {"\"x,y\",\"he said \"\"no\"\"\"", {2, 1}, {{"x,y", "he said \"no\""}}},
        {"a\n\nb", {1, 2}, {{"a"}, {"b"}}},
        {"a,b\r\n\r\n\n\rc,d\n\n\n", {2, 3}, {{"a", "b"}, {"c", "d"}, {"", "<real>"}}},
        // A wide first line and a run of line feeds: the rows are the lines read, not the breaks
        // counted (which would ask for a 3001 x 3001 grid).
        {std::string(3000, ',') + std::string(3000, '\n'), {3001, 2},
         {{"", "", ""}, {"", "<real>", "<real>"}}},
    };
    for (const auto& c : cases) {
        Put(save + "t.csv", c.text);
        const double grid = Num("load_csv", {"t.csv"});
        ASSERT_GE(grid, 0) << c.text;
        EXPECT_EQ(Size(grid), c.size) << c.text;
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; x < c.rows[y].size(); ++x)
                EXPECT_EQ(Cell(grid, static_cast<int32_t>(x), static_cast<int32_t>(y)), c.rows[y][x])
                    << c.text << " @" << x << "," << y;
    }
}

TEST_F(CsvZipBuiltins, LoadCsvSources) {
    Put(program + "both.csv", "program");
    Put(save + "both.csv", "save");
    Put(program + "only.csv", "program,only");
    Put(save + "empty.csv", "");
    EXPECT_EQ(Cell(Num("load_csv", {"both.csv"}), 0, 0), "save");
    EXPECT_EQ(Cell(Num("load_csv", {"only.csv"}), 1, 0), "only");
    EXPECT_EQ(Num("load_csv", {"empty.csv"}), -1);
    EXPECT_EQ(Num("load_csv", {"missing.csv"}), -1);
    EXPECT_EQ(Err("load_csv", {5}), "load_csv - parameter should be a filename");
}

// A grid made from a file holds at most kCsvGridMostCells cells (2048 x 2048): a few kilobytes of one
// wide line and many short ones ask for no more, and load_csv gives -1 with a line saying why.
TEST_F(CsvZipBuiltins, LoadCsvRefusesGridsPastTheBound) {
    const auto wideThenShort = [](size_t commas, size_t lines) {
        std::string text(commas, ',');
        for (size_t i = 0; i < lines; ++i) text += "\nx";
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        std::pair<int32_t, int32_t> size; // {0, 0}: refused
    } cases[] = {
        {"at the bound", wideThenShort(2047, 2047), {2048, 2048}},
        {"one row past it", wideThenShort(2047, 2048), {0, 0}},
        {"9,001 bytes asking for 3001 x 3002", wideThenShort(3000, 3000) + "\n", {0, 0}},
        {"one column past it", wideThenShort(2048, 2047), {0, 0}},
    };
    ASSERT_EQ(kCsvGridMostCells, 2048 * 2048);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(save + "wide.csv", c.text);
        CapturingConsole console;
        const double grid = Num("load_csv", {"wide.csv"});
        if (c.size.first == 0) {
            EXPECT_EQ(grid, -1);
            EXPECT_EQ(DsGrid_LiveCount(), 0);
            const std::string shape = std::to_string(c.text.find('\n') + 1) + " x " +
                                      std::to_string(std::count(c.text.begin(), c.text.end(), '\n') + 1);
            EXPECT_EQ(console.pieces, std::vector<std::string>{"load_csv: wide.csv would make a grid of " + shape +
                                                              " cells, more than 4194304; no grid was made\n"});
            continue;
        }
        ASSERT_GE(grid, 0);
        EXPECT_EQ(Size(grid), c.size);
        EXPECT_EQ(Cell(grid, 0, c.size.second - 1), "x");
        EXPECT_TRUE(console.pieces.empty());
        DS_FreeAll();
    }
}

TEST_F(CsvZipBuiltins, UnzipWritesEntriesIntoTheSaveArea) {
    MakeZip(save + "pack.zip", {{"folder/", ""}, {"folder/a.txt", "alpha"}, {"b.bin", std::string("b\0b", 3)},
                                {"empty.txt", ""}});
    EXPECT_EQ(Num("zip_unzip", {"pack.zip", "out"}), 4);
    EXPECT_EQ(Get(save + "out/folder/a.txt"), "alpha");
    EXPECT_EQ(Get(save + "out/b.bin"), std::string("b\0b", 3));
    EXPECT_FALSE(Exists(save + "out/empty.txt"));

    // From the program folder when the save area does not have it.
    MakeZip(program + "bundled.zip", {{"c.txt", "gamma"}});
    EXPECT_EQ(Num("zip_unzip", {"bundled.zip", "from_program"}), 1);
    EXPECT_EQ(Get(save + "from_program/c.txt"), "gamma");

    EXPECT_EQ(Num("zip_unzip", {"missing.zip", "out"}), 0);
    Put(save + "not_a.zip", "plain text, no archive");
    EXPECT_EQ(Num("zip_unzip", {"not_a.zip", "out"}), 0);
}

// An archive name the save area and the program folder refuse opens nothing, even where a zip file of
// the user's lies at that name.
TEST_F(CsvZipBuiltins, UnzipOfARefusedNameOpensNothing) {
    MakeZip(root + "/documents/report.zip", {{"secret.txt", "private"}});
    for (const std::string& name : {root + "/documents/report.zip", std::string("../documents/report.zip")}) {
        CapturingConsole console;
        EXPECT_EQ(Num("zip_unzip", {name.c_str(), "out"}), 0) << name;
        EXPECT_FALSE(Exists(save + "out/secret.txt")) << name;
    }
}

TEST_F(CsvZipBuiltins, UnzipSkipsEntriesLeavingTheDestination) {
    MakeZip(save + "evil.zip", {{"../escaped.txt", "no"},
                                {"inner/../../escaped2.txt", "no"},
                                {"/absolute.txt", "no"},
                                {"\\back.txt", "no"},
                                {"fine/ok.txt", "yes"},
                                {"dots..name.txt", "yes"}});
    EXPECT_EQ(Num("zip_unzip", {"evil.zip", "dest"}), 6);
    EXPECT_EQ(Get(save + "dest/fine/ok.txt"), "yes");
    EXPECT_EQ(Get(save + "dest/dots..name.txt"), "yes");
    EXPECT_FALSE(Exists(save + "escaped.txt"));
    EXPECT_FALSE(Exists(dataHome + "/escaped2.txt"));
    EXPECT_FALSE(Exists(save + "escaped2.txt"));
    EXPECT_FALSE(Exists(save + "dest/absolute.txt"));
}

// An archive whose entries come to more than the bound is refused whole, with the result of one that
// cannot be opened, however little room its packed bytes take; the bound is lowered so that crossing it
// takes little memory.
TEST_F(CsvZipBuiltins, UnzipRefusesArchivesThatExtractPastTheBound) {
    constexpr size_t kBound = 50000;
    struct Restore {
        ~Restore() { Zip_SetOutputLimitForTest(0); }
    } restore;
    const struct {
        const char* what;
        std::vector<size_t> sizes; // of entries of zeros
        bool extracted;
    } cases[] = {
        {"one entry at the bound", {kBound}, true},
        {"entries that come to the bound", {kBound / 2, kBound / 2, 0}, true},
        {"one entry a byte past it", {kBound + 1}, false},
        {"entries that together pass it", {kBound / 2, kBound / 2, 1}, false},
        {"a packed run of far more", {100 * kBound}, false},
    };
    int archive = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "zeros" + std::to_string(archive++) + ".zip";
        std::vector<std::pair<std::string, std::string>> entries;
        for (size_t size : c.sizes) entries.emplace_back("z" + std::to_string(entries.size()), std::string(size, '\0'));
        MakeZip(save + name, entries);
        Zip_SetOutputLimitForTest(static_cast<int64_t>(kBound));
        CapturingConsole console;
        const double result = Num("zip_unzip", {name, "out_" + name});
        Zip_SetOutputLimitForTest(0);
        EXPECT_EQ(result, c.extracted ? static_cast<double>(c.sizes.size()) : 0.0);
        EXPECT_EQ(Exists(save + "out_" + name + "/z0"), c.extracted);
        if (c.extracted) {
            EXPECT_EQ(Get(save + "out_" + name + "/z0").size(), c.sizes[0]);
            EXPECT_TRUE(console.pieces.empty());
        } else {
            EXPECT_EQ(console.pieces, std::vector<std::string>{"UNZIP: " + save + name + " would extract to more than " +
                                                              std::to_string(kBound) + " bytes; nothing was extracted\n"});
        }
    }
}

TEST(ZipEntryNames, StayInside) {
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"a.txt", true}, {"a/b/c", true}, {"..a/b", true}, {"a/..b", true}, {"a..", true},
        {"..", false}, {"../a", false}, {"a/../b", false}, {"a\\..\\b", false}, {"a/..", false},
        {"/a", false}, {"\\a", false}, {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Zip_EntryNameStaysInside(c.name), c.inside) << (c.name ? c.name : "null");
}

} // namespace
