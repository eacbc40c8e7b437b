/*
 * Turns a script's archive name into a full path, hands it to Zip_Extract with the destination and
 * gives that call's result back as a real.
 */
#include "engine/library/zip_builtins.h"

#include <string>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/storage/save_area.h"
#include "engine/storage/zip_extract.h"

void F_ZipUnzip(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const std::string destination = Arg_GetString(args, 1);
    RValue_FreeToUndefined(&result);
    // Set early so that the return for an empty path below already answers 0.
    result = RValue_MakeReal(0);
    std::string path;
    // A save file hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name.c_str()))
        LoadSave_SavePath(path, name.c_str());
    else if (LoadSave_BundleFileExists(name.c_str()))
        LoadSave_BundlePath(path, name.c_str());
    else
        LoadSave_SavePath(path, name.c_str());
    if (path.empty()) {
        // A refused name opens nothing.
        DebugConsole->Output("Unable to open %s for decompression\n", name.c_str());
        return;
    }
    result.real = Zip_Extract(path, destination);
}
