// The File family's registration: its 64 names, argument counts and order, and the first forms of the
// built-ins whose bodies are still to come.
#include "engine/library/file_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "tests/library/builtin_call_support.h"

namespace {

// The table of built-ins outlives a single test, so it is emptied before and after each one.
// Entries left over would shift the indexes that the tests count on.
class FileRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { Code_Function_FreeAll(); }
    void TearDown() override { Code_Function_FreeAll(); }
};

TEST_F(FileRegistrationTest, SixtyFourNamesInOrder) {
    // This entry takes index 0, so the test also shows that the family is added after what is
    // there and does not replace it.
    Code_Function_Add("earlier_family", nullptr, 0);
    File_RegisterFunctions();
    // Each number is the argument count the name is registered with.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
        {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
        {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},
        {"file_exists", 1}, {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2},
        {"directory_exists", 1}, {"directory_create", 1}, {"directory_destroy", 1},
        {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0}, {"file_attributes", 2},
        {"filename_name", 1}, {"filename_path", 1}, {"filename_dir", 1}, {"filename_drive", 1},
        {"filename_ext", 1}, {"filename_change_ext", 2}, {"parameter_count", 0}, {"parameter_string", 1},
        {"environment_get_variable", 1}, {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0},
        {"ini_read_string", 3}, {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3},
        {"ini_key_exists", 2}, {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1},
        {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4},
        {"http_get_request_crossorigin", 0}, {"http_set_request_crossorigin", 1}, {"json_encode", 1},
        {"json_decode", 1}, {"json_stringify", 1}, {"json_parse", 1}, {"zip_unzip", 2}, {"load_csv", 1},
    };
    // Guards the list itself: a name missing both here and in the registration would otherwise go
    // unnoticed.
    ASSERT_EQ(expected.size(), 64u);
    // Starting at 1 skips earlier_family. Comparing whole lists catches a wrong name, count or
    // order, and a surplus entry as well.
    EXPECT_EQ(builtincall::EntriesFrom(1), expected);
    // Index 0 is left out because earlier_family was added with a null function.
    for (int32_t i = 1; i < Code_Function_GetCount(); ++i) {
        EXPECT_NE(Code_Function_GetEntry(i)->function, nullptr) << Code_Function_GetEntry(i)->name;
    }
}

TEST_F(FileRegistrationTest, HttpBuiltinsAreAvailable) {
    File_RegisterFunctions();
    for (const char* name : {"http_post_string", "http_get", "http_get_file", "http_request",
                             "http_get_request_crossorigin", "http_set_request_crossorigin"}) {
        // One argument list serves all six built-ins, though they are registered with 0 to 4
        // arguments. Other errors are accepted; just the text "not available yet" fails the test.
        const std::string error = builtincall::ErrorOfArgs(name, {"ftp://refused", "", -1, ""});
        EXPECT_EQ(error.find("not available yet"), std::string::npos) << name << ": " << error;
    }
}

} // namespace
