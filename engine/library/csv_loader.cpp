#include "engine/library/csv_loader.h"

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/csv.h"
#include "engine/storage/save_area.h"

namespace {

void SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text) {
    RValue* cell = grid->Cell(column, row);
    if (!cell || !text) return;
    RValue value;
    RValue_InitString(&value, text);
    value.flags = 0;
    DsGrid_ApplyOp(grid->proxy, kDsGridOpSet, cell, &value);
    value.Free();
}

} // namespace

int32_t CSV_Load(const char* name) {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (LoadSave_SaveFileExists(name))
        bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) return -1;
    // The whole-file readers end the bytes with a zero byte; the text ends at the first one.
    char* text = reinterpret_cast<char*>(bytes);
    const int32_t count = CSV_CountLines(text);
    const std::vector<char*> lines = CSV_SplitLines(text, count);
    if (lines.empty()) {
        MemoryManager_Free(bytes);
        return -1;
    }
    // The rows the lines fill: a counted line the splitting did not reach (an empty line between
    // lines) makes no row, so a run of line breaks cannot multiply the first line's width into a grid
    // of any size.
    int32_t rows = count;
    while (rows > 0 && !lines[static_cast<size_t>(rows - 1)]) --rows;
    const int32_t width = lines[0] ? CSV_CountColumns(lines[0]) : 1;
    if (static_cast<int64_t>(width) * rows > kCsvGridMostCells) {
        DebugConsole->Output(
            "load_csv: %s would make a grid of %d x %d cells, more than %lld; no grid was made\n", name,
            width, rows, static_cast<long long>(kCsvGridMostCells));
        MemoryManager_Free(bytes);
        return -1;
    }
    const int32_t index = DsGrid_Create(width, rows);
    CDS_Grid* grid = g_DsGridTable.Get(index);
    for (int32_t row = 0; row < rows; ++row) {
        const char* line = lines[static_cast<size_t>(row)];
        if (!line) continue; // a counted line the splitting did not reach
        CSV_SplitFields(line, [&](int32_t column, const char* field) { SetCell(grid, column, row, field); });
    }
    MemoryManager_Free(bytes);
    return index;
}

void F_LoadCsv(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(-1);
    if (args[0].Kind() != VALUE_STRING) {
        Error_Runtime("load_csv - parameter should be a filename");
        return;
    }
    result.real = CSV_Load(Arg_GetString(args, 0));
}
