/*
 * Ties the script names of the file, INI, HTTP, JSON, zip and CSV built-ins to their C++
 * functions. One call empties the file-number tables and then adds the entries one by one; their
 * sequence is part of the contract, since it decides the function ids. The two program-parameter
 * built-ins are small enough to be defined here, while the others come from the included headers.
 */
#include "engine/library/file_registration.h"

#include <string>

#include "engine/base/program_arguments.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/csv_loader.h"
#include "engine/library/file_builtins.h"
#include "engine/library/file_io_builtins.h"
#include "engine/library/http_builtins.h"
#include "engine/library/ini_builtins.h"
#include "engine/library/json_builtins.h"
#include "engine/library/zip_builtins.h"

namespace {

void F_ParameterCount(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Whatever the result held is released before the plain assignment overwrites it; assigning
    // first would lose a string it owned.
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(ProgramParameters_Count());
}

void F_ParameterString(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // The token is a local copy, so the pointer handed to RValue_InitString below stays valid for
    // the whole call. The index is passed on unchecked, leaving its range to
    // ProgramParameters_Get.
    const std::string token = ProgramParameters_Get(Arg_GetInt32(args, 0));
    RValue_FreeToUndefined(&result);
    RValue_InitString(&result, token.c_str());
    result.flags = 0;
}

} // namespace

void File_RegisterFunctions() {
    // Discards open slots without writing them, so this belongs at start-up, before a script can
    // have a file open.
    FileTables_Reset();
    // Ids follow the order of these calls. Inserting, removing or moving one shifts the ids of
    // those after it, and even adding one at the end shifts the families registered later. The
    // last argument has to cover what the function reads: F_FileBinOpen reads arguments 0 and 1,
    // hence 2.
    Code_Function_Add("file_bin_open", F_FileBinOpen, 2);
    Code_Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Code_Function_Add("file_bin_close", F_FileBinClose, 1);
    Code_Function_Add("file_bin_position", F_FileBinPosition, 1);
    Code_Function_Add("file_bin_size", F_FileBinSize, 1);
    Code_Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Code_Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Code_Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
    // Takes the text itself as its argument, not a name, and shares the text table with the three
    // opens below.
    Code_Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Code_Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Code_Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Code_Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Code_Function_Add("file_text_close", F_FileTextClose, 1);
    Code_Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Code_Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Code_Function_Add("file_text_readln", F_FileTextReadln, 1);
    Code_Function_Add("file_text_eof", F_FileTextEof, 1);
    Code_Function_Add("file_text_eoln", F_FileTextEoln, 1);
    Code_Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Code_Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Code_Function_Add("file_text_writeln", F_FileTextWriteln, 1);
    Code_Function_Add("file_exists", F_FileExists, 1);
    Code_Function_Add("file_delete", F_FileDelete, 1);
    Code_Function_Add("file_rename", F_FileRename, 2);
    Code_Function_Add("file_copy", F_FileCopy, 2);
    Code_Function_Add("directory_exists", F_DirectoryExists, 1);
    Code_Function_Add("directory_create", F_DirectoryCreate, 1);
    Code_Function_Add("directory_destroy", F_DirectoryDestroy, 1);
    Code_Function_Add("file_find_first", F_FileFindFirst, 2);
    // The next and close calls take no argument, so a script cannot say which search it means.
    Code_Function_Add("file_find_next", F_FileFindNext, 0);
    Code_Function_Add("file_find_close", F_FileFindClose, 0);
    Code_Function_Add("file_attributes", F_FileAttributes, 2);
    Code_Function_Add("filename_name", F_FilenameName, 1);
    Code_Function_Add("filename_path", F_FilenamePath, 1);
    Code_Function_Add("filename_dir", F_FilenameDir, 1);
    Code_Function_Add("filename_drive", F_FilenameDrive, 1);
    Code_Function_Add("filename_ext", F_FilenameExt, 1);
    Code_Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
    // These two are the ones defined above; the count takes no argument, the string takes the
    // index.
    Code_Function_Add("parameter_count", F_ParameterCount, 0);
    Code_Function_Add("parameter_string", F_ParameterString, 1);
    Code_Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
    Code_Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
    Code_Function_Add("ini_open", F_IniOpen, 1);
    // Like the file searches, closing takes no argument: the script does not name the INI file it
    // closes.
    Code_Function_Add("ini_close", F_IniClose, 0);
    Code_Function_Add("ini_read_string", F_IniReadString, 3);
    Code_Function_Add("ini_read_real", F_IniReadReal, 3);
    Code_Function_Add("ini_write_string", F_IniWriteString, 3);
    Code_Function_Add("ini_write_real", F_IniWriteReal, 3);
    Code_Function_Add("ini_key_exists", F_IniKeyExists, 2);
    Code_Function_Add("ini_section_exists", F_IniSectionExists, 1);
    Code_Function_Add("ini_key_delete", F_IniKeyDelete, 2);
    Code_Function_Add("ini_section_delete", F_IniSectionDelete, 1);
    Code_Function_Add("http_post_string", F_HttpPostString, 2);
    Code_Function_Add("http_get", F_HttpGet, 1);
    Code_Function_Add("http_get_file", F_HttpGetFile, 2);
    Code_Function_Add("http_request", F_HttpRequest, 4);
    Code_Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0);
    Code_Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1);
    Code_Function_Add("json_encode", F_JsonEncode, 1);
    Code_Function_Add("json_decode", F_JsonDecode, 1);
    Code_Function_Add("json_stringify", F_JsonStringify, 1);
    Code_Function_Add("json_parse", F_JsonParse, 1);
    Code_Function_Add("zip_unzip", F_ZipUnzip, 2);
    Code_Function_Add("load_csv", F_LoadCsv, 1);
}
