/*
 * Connects script calls to the grid class: a typical built-in reads its arguments, finds the live
 * grid through g_DsGridTable and hands the work to one CDS_Grid method, which writes any answer
 * straight into the script's result. Built-ins with the same argument layout share a helper, and
 * pass it the op or a pointer to the query method. Reading and writing one cell exist in two
 * bodies, one that reports a cell outside the grid and one that skips it silently. Registration
 * installs the reporting pair, and DsGrid_SelectBuiltins swaps the pair by name.
 */
#include "engine/library/ds_grid_builtins.h"

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_tables.h"

namespace {

// Self and other stay unnamed because these bodies do not use the calling instance. Result and
// argc are named, so a body that ignores one casts it to void to avoid an unused-parameter
// warning.
#define DS_GRID_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// The grid named by argument `index`; raises the handle error (null when it returns) for a dead one.
CDS_Grid* GridArg(const RValue* args, int index) { return g_DsGridTable.GetChecked(Arg_GetInt32(args, index)); }

// The line of a single-cell access outside the grid (reads use the same words). It goes to the output
// console, the one the grid container writes its own bounds line to.
void ReportOutOfBounds(int32_t gridIndex, int32_t x, int32_t y, const CDS_Grid* grid) {
    // The grid must not be null here. Its stored size is printed even when it has no cells, so a
    // grid made as 0 x 5 shows [0,5].
    ErrorConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                         grid->width, grid->height);
}

// The checked lookup of a single cell: handle check, then the bounds test with its console line. Null
// when the grid is dead (after the error, when it returns) or the cell lies outside it.
RValue* CheckedCell(int32_t gridIndex, int32_t x, int32_t y) {
    CDS_Grid* grid = g_DsGridTable.GetChecked(gridIndex);
    if (!grid) return nullptr;
    RValue* cell = grid->Cell(x, y);
    // Cell makes the bounds test, so a grid without cells ends here for any coordinate.
    if (!cell) ReportOutOfBounds(gridIndex, x, y, grid);
    return cell;
}

// The coordinate read of the fast bodies: a real inside the int32 range is truncated directly; any
// other value goes through the int32 reader.
int32_t FastInt32(const RValue* args, int index) {
    const RValue& v = args[index];
    // Both limits are exclusive and lie one past the int32 range because the cast drops the
    // fraction: 2147483647.9 still becomes 2147483647. NaN fails both comparisons and so never
    // reaches the cast. Truncation goes toward zero, so 2.9 gives 2 and -0.5 gives 0, which is a
    // valid coordinate.
    if (v.Kind() == VALUE_REAL && v.real > -2147483649.0 && v.real < 2147483648.0) return static_cast<int32_t>(v.real);
    return Arg_GetInt32(args, index);
}

// A rectangle of cells (arguments first .. first + 3: x1, y1, x2, y2) and a disk (arguments first ..
// first + 2: centre x, centre y, radius), read in argument order.
struct RectArgs {
    // The corners are kept as the script gave them, unsorted and unclipped; the grid methods
    // accept either order and clip for themselves.
    int32_t x1, y1, x2, y2;
};
RectArgs ReadRect(const RValue* args, int first) {
    // Each read is its own statement because C++ does not fix the order in which call arguments
    // are evaluated. Reading inside the method call could change which bad argument raises its
    // error first.
    RectArgs r;
    r.x1 = Arg_GetInt32(args, first);
    r.y1 = Arg_GetInt32(args, first + 1);
    r.x2 = Arg_GetInt32(args, first + 2);
    r.y2 = Arg_GetInt32(args, first + 3);
    return r;
}
struct DiskArgs {
    // These stay fractional, as a centre may lie between cells: centre (1.5, 1.5) with radius 0.8
    // covers the four cells from (1,1) to (2,2), each at squared distance 0.5 against a limit of
    // 0.64.
    double xm, ym, r;
};
DiskArgs ReadDisk(const RValue* args, int first) {
    DiskArgs d;
    d.xm = Arg_GetReal(args, first);
    d.ym = Arg_GetReal(args, first + 1);
    d.r = Arg_GetReal(args, first + 2);
    return d;
}

// Op on one cell (add, multiply).
void CellOpBuiltin(const RValue* args, int32_t op) {
    // The index is kept beside the grid pointer because CellOp prints it in its own out-of-bounds
    // line. The handle is checked before x and y are read, so a dead grid raises its error first.
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_Grid* grid = g_DsGridTable.GetChecked(index);
    if (!grid) return;
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    grid->CellOp(index, op, x, y, &args[3]);
}

void RegionOpBuiltin(const RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    // Arguments 1 to 4 are the corners and 5 is the value. Unlike a single-cell op, cells outside
    // are clipped without a console line: on a 4 x 4 grid, (2,2) to (9,9) changes only the four
    // cells from (2,2) to (3,3).
    const RectArgs rect = ReadRect(args, 1);
    grid->RegionOp(op, rect.x1, rect.y1, rect.x2, rect.y2, &args[5]);
}

void DiskOpBuiltin(const RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    // A disk takes one number fewer than a rectangle, so the value sits at argument 4 here, not 5.
    const DiskArgs disk = ReadDisk(args, 1);
    grid->DiskOp(op, disk.xm, disk.ym, disk.r, &args[4]);
}

void GridRegionOpBuiltin(const RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    // Both handles are resolved before any coordinate is read, and they may name the same grid.
    const CDS_Grid* source = GridArg(args, 1);
    if (!source) return;
    const RectArgs rect = ReadRect(args, 2);
    const int32_t xpos = Arg_GetInt32(args, 6);
    const int32_t ypos = Arg_GetInt32(args, 7);
    // Arguments 2 to 5 are corners in the source and 6 and 7 the landing point in the target.
    // Copying (1,1) to (2,2) onto (5,0) puts source cell (1,1) at (5,0) and (2,2) at (6,1).
    grid->GridRegionOp(op, source, rect.x1, rect.y1, rect.x2, rect.y2, xpos, ypos);
}

using RectangleQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectangleSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The result must arrive initialised: GetMax and GetMin leave it unchanged when the clipped
// rectangle holds no cell, and a dead grid returns before any query runs.
void RectangleQueryBuiltin(RValue& result, const RValue* args, RectangleQuery query) {
    const CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const RectArgs rect = ReadRect(args, 1);
    (grid->*query)(&result, rect.x1, rect.y1, rect.x2, rect.y2);
}

void DiskQueryBuiltin(RValue& result, const RValue* args, DiskQuery query) {
    const CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const DiskArgs disk = ReadDisk(args, 1);
    (grid->*query)(&result, disk.xm, disk.ym, disk.r);
}

void RectangleSearchBuiltin(RValue& result, const RValue* args, RectangleSearch search) {
    const CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    // The value to look for follows the four corners, at argument 5, and is passed by pointer
    // without conversion, so any kind of value can be searched for.
    const RectArgs rect = ReadRect(args, 1);
    (grid->*search)(&result, rect.x1, rect.y1, rect.x2, rect.y2, &args[5]);
}

void DiskSearchBuiltin(RValue& result, const RValue* args, DiskSearch search) {
    const CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const DiskArgs disk = ReadDisk(args, 1);
    (grid->*search)(&result, disk.xm, disk.ym, disk.r, &args[4]);
}

} // namespace

// The index is handed out even when the size is refused. 100000 x 100000 exceeds the int32 cell
// count, so the script then holds a live handle to a 0 x 0 grid.
int32_t DsGrid_Create(int32_t width, int32_t height) {
    const int32_t index = g_DsGridTable.NewIndex();
    g_DsGridTable.Store(index, new CDS_Grid(width, height));
    return index;
}

// Only these two names have a second body. Both bodies test the handle and the bounds; they differ
// in the console line and in how coordinates are read.
void DsGrid_SelectBuiltins(bool checks) {
    Code_Function_Replace("ds_grid_set", checks ? DsGrid_SetChecked : DsGrid_SetFast);
    Code_Function_Replace("ds_grid_get", checks ? DsGrid_GetChecked : DsGrid_GetFast);
}

// ---------------------------------------------------------------------------------------------------
// Whole grids

DS_GRID_BUILTIN(F_DsGridCreate) {
    (void)argc;
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    RValue_SetReal(&result, DsGrid_Create(width, height));
}

DS_GRID_BUILTIN(F_DsGridDestroy) {
    (void)argc;
    DsBuiltin_Destroy(g_DsGridTable, args);
}

DS_GRID_BUILTIN(F_DsGridCopy) {
    (void)argc;
    DsBuiltin_Copy(g_DsGridTable, args);
}

DS_GRID_BUILTIN(F_DsGridResize) {
    (void)argc;
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const int32_t width = Arg_GetInt32(args, 1);
    const int32_t height = Arg_GetInt32(args, 2);
    // The success flag is not passed to the script. After a refused size the old cells are gone
    // and the grid reads back as 0 x 0.
    grid->Resize(width, height);
}

DS_GRID_BUILTIN(F_DsGridWidth) {
    (void)argc;
    // This is the stored size, not a count of usable cells: a grid made as 0 x 5 has no cells, yet
    // its height still reads 5.
    if (const CDS_Grid* grid = GridArg(args, 0)) RValue_SetReal(&result, grid->width);
}

DS_GRID_BUILTIN(F_DsGridHeight) {
    (void)argc;
    if (const CDS_Grid* grid = GridArg(args, 0)) RValue_SetReal(&result, grid->height);
}

DS_GRID_BUILTIN(F_DsGridClear) {
    (void)argc;
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Clear(&args[1]);
}

DS_GRID_BUILTIN(F_DsGridShuffle) {
    (void)argc;
    // A 3 x 2 grid takes 48 steps of four Random_Int draws each, 192 in all, so a shuffle moves
    // the random sequence on by an amount that depends on the grid's size.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Shuffle();
}

DS_GRID_BUILTIN(F_DsGridSort) {
    (void)argc;
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const int32_t column = Arg_GetInt32(args, 1);
    const bool ascending = Arg_GetBool(args, 2);
    // Sort expects a sign, not a bool: passing false straight through would give 0, which is
    // neither direction.
    grid->Sort(column, ascending ? 1 : -1);
}

DS_GRID_BUILTIN(F_DsGridWrite) {
    (void)argc;
    if (const CDS_Grid* grid = GridArg(args, 0)) DsBuiltin_SetText(result, grid);
}

DS_GRID_BUILTIN(F_DsGridRead) {
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    const bool legacy = DsBuiltin_LegacyFlag(argc, args);
    grid->ReadText(Arg_GetString(args, 1), legacy);
}

// ---------------------------------------------------------------------------------------------------
// Single cells

DS_GRID_BUILTIN(DsGrid_GetChecked) {
    (void)argc;
    // All three arguments are read before the handle is tested, so an argument that cannot be read
    // raises its error ahead of a dead grid. The fast body resolves the grid first.
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    // For a cell outside the grid the result keeps what the caller put there.
    if (const RValue* cell = CheckedCell(index, x, y)) DsBuiltin_SetCopy(result, cell);
}

DS_GRID_BUILTIN(DsGrid_GetFast) {
    (void)argc;
    // Data files reach this body too: a dead grid or a cell outside it is never read.
    const CDS_Grid* grid = g_DsGridTable.GetChecked(FastInt32(args, 0));
    if (!grid) return;
    if (const RValue* cell = grid->Cell(FastInt32(args, 1), FastInt32(args, 2))) DsBuiltin_SetCopy(result, cell);
}

DS_GRID_BUILTIN(DsGrid_SetChecked) {
    (void)argc;
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    // DS_WrapValueForGrid makes no bounds check, so it must stay behind this test. The plain Get
    // is enough because CheckedCell has just found the grid alive under the same index.
    if (CheckedCell(index, x, y)) DS_WrapValueForGrid(g_DsGridTable.Get(index), x, y, &args[3]);
}

DS_GRID_BUILTIN(DsGrid_SetFast) {
    (void)argc;
    // Data files reach this body too: a dead grid or a cell outside it is never written.
    CDS_Grid* grid = g_DsGridTable.GetChecked(FastInt32(args, 0));
    if (!grid) return;
    // The coordinates are kept because they are used twice, for the bounds test and for the store.
    const int32_t x = FastInt32(args, 1);
    const int32_t y = FastInt32(args, 2);
    if (grid->Cell(x, y)) DS_WrapValueForGrid(grid, x, y, &args[3]);
}

DS_GRID_BUILTIN(F_DsGridSetPre) {
    (void)argc;
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    if (!CheckedCell(index, x, y)) return;
    DS_WrapValueForGrid(g_DsGridTable.Get(index), x, y, &args[3]);
    // The script gets the new value, copied from the argument after the store. When the cell lies
    // outside the grid, neither the store nor this copy happens.
    DsBuiltin_SetCopy(result, &args[3]);
}

DS_GRID_BUILTIN(F_DsGridSetPost) {
    (void)argc;
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    const RValue* cell = CheckedCell(index, x, y);
    if (!cell) return;
    // The copy must come before the store, which releases the cell's old value. If the cell holds
    // "a" and "b" is stored, the result is "a"; in the other order it would be "b".
    DsBuiltin_SetCopy(result, cell);
    DS_WrapValueForGrid(g_DsGridTable.Get(index), x, y, &args[3]);
}

DS_GRID_BUILTIN(F_DsGridAdd) {
    (void)argc;
    (void)result;
    // No CheckedCell is needed on this path, as CellOp tests the bounds and writes the console
    // line itself.
    CellOpBuiltin(args, kDsGridOpAdd);
}

DS_GRID_BUILTIN(F_DsGridMultiply) {
    (void)argc;
    (void)result;
    CellOpBuiltin(args, kDsGridOpMultiply);
}

// ---------------------------------------------------------------------------------------------------
// Rectangles, disks and regions of other grids

DS_GRID_BUILTIN(F_DsGridSetRegion) {
    (void)argc;
    (void)result;
    RegionOpBuiltin(args, kDsGridOpSet);
}

DS_GRID_BUILTIN(F_DsGridAddRegion) {
    (void)argc;
    (void)result;
    RegionOpBuiltin(args, kDsGridOpAdd);
}

DS_GRID_BUILTIN(F_DsGridMultiplyRegion) {
    (void)argc;
    (void)result;
    RegionOpBuiltin(args, kDsGridOpMultiply);
}

DS_GRID_BUILTIN(F_DsGridSetDisk) {
    (void)argc;
    (void)result;
    // A radius of 0 on a whole-number centre still sets that one cell, since 0 <= 0 holds; a
    // centre of (2.5, 2) with radius 0 sets none.
    DiskOpBuiltin(args, kDsGridOpSet);
}

DS_GRID_BUILTIN(F_DsGridAddDisk) {
    (void)argc;
    (void)result;
    DiskOpBuiltin(args, kDsGridOpAdd);
}

DS_GRID_BUILTIN(F_DsGridMultiplyDisk) {
    (void)argc;
    (void)result;
    DiskOpBuiltin(args, kDsGridOpMultiply);
}

DS_GRID_BUILTIN(F_DsGridSetGridRegion) {
    (void)argc;
    (void)result;
    // One grid may be shifted onto itself: with 7, 8, 9 in columns 0 to 2 of a row, copying them
    // to column 1 leaves 7, 8, 9 in columns 1 to 3, not 7 repeated.
    GridRegionOpBuiltin(args, kDsGridOpSet);
}

DS_GRID_BUILTIN(F_DsGridAddGridRegion) {
    (void)argc;
    (void)result;
    GridRegionOpBuiltin(args, kDsGridOpAdd);
}

DS_GRID_BUILTIN(F_DsGridMultiplyGridRegion) {
    (void)argc;
    (void)result;
    GridRegionOpBuiltin(args, kDsGridOpMultiply);
}

// ---------------------------------------------------------------------------------------------------
// Queries

DS_GRID_BUILTIN(F_DsGridGetSum) {
    (void)argc;
    RectangleQueryBuiltin(result, args, &CDS_Grid::GetSum);
}

DS_GRID_BUILTIN(F_DsGridGetMax) {
    (void)argc;
    RectangleQueryBuiltin(result, args, &CDS_Grid::GetMax);
}

DS_GRID_BUILTIN(F_DsGridGetMin) {
    (void)argc;
    RectangleQueryBuiltin(result, args, &CDS_Grid::GetMin);
}

DS_GRID_BUILTIN(F_DsGridGetMean) {
    (void)argc;
    RectangleQueryBuiltin(result, args, &CDS_Grid::GetMean);
}

DS_GRID_BUILTIN(F_DsGridGetDiskSum) {
    (void)argc;
    // Disk sums skip cells that are not plain reals, while the rectangle sum reads every cell as a
    // number. For cells 2, an array and 4, the disk sum is 6 and the disk mean 3.
    DiskQueryBuiltin(result, args, &CDS_Grid::GetDiskSum);
}

DS_GRID_BUILTIN(F_DsGridGetDiskMax) {
    (void)argc;
    DiskQueryBuiltin(result, args, &CDS_Grid::GetDiskMax);
}

DS_GRID_BUILTIN(F_DsGridGetDiskMin) {
    (void)argc;
    DiskQueryBuiltin(result, args, &CDS_Grid::GetDiskMin);
}

DS_GRID_BUILTIN(F_DsGridGetDiskMean) {
    (void)argc;
    DiskQueryBuiltin(result, args, &CDS_Grid::GetDiskMean);
}

DS_GRID_BUILTIN(F_DsGridValueExists) {
    (void)argc;
    RectangleSearchBuiltin(result, args, &CDS_Grid::ValueExists);
}

DS_GRID_BUILTIN(F_DsGridValueX) {
    (void)argc;
    // Since coordinates start at 0, a result of -1 can only mean that no cell matched.
    RectangleSearchBuiltin(result, args, &CDS_Grid::ValueX);
}

DS_GRID_BUILTIN(F_DsGridValueY) {
    (void)argc;
    RectangleSearchBuiltin(result, args, &CDS_Grid::ValueY);
}

DS_GRID_BUILTIN(F_DsGridValueDiskExists) {
    (void)argc;
    DiskSearchBuiltin(result, args, &CDS_Grid::ValueDiskExists);
}

DS_GRID_BUILTIN(F_DsGridValueDiskX) {
    (void)argc;
    DiskSearchBuiltin(result, args, &CDS_Grid::ValueDiskX);
}

DS_GRID_BUILTIN(F_DsGridValueDiskY) {
    (void)argc;
    DiskSearchBuiltin(result, args, &CDS_Grid::ValueDiskY);
}

void DsGrid_RegisterFunctions() {
    // The last number is the argument count and must follow the layout the body reads: the region
    // ops read up to args[5], hence 6. Change the two together.
    Code_Function_Add("ds_grid_create", F_DsGridCreate, 2);
    Code_Function_Add("ds_grid_destroy", F_DsGridDestroy, 1);
    Code_Function_Add("ds_grid_copy", F_DsGridCopy, 2);
    Code_Function_Add("ds_grid_resize", F_DsGridResize, 3);
    Code_Function_Add("ds_grid_width", F_DsGridWidth, 1);
    Code_Function_Add("ds_grid_height", F_DsGridHeight, 1);
    Code_Function_Add("ds_grid_clear", F_DsGridClear, 2);
    // The names used for the cell get and set must match those in DsGrid_SelectBuiltins, which
    // replaces them by name.
    Code_Function_Add("ds_grid_set", DsGrid_SetChecked, 4);
    Code_Function_Add("ds_grid_set_pre", F_DsGridSetPre, 4);
    Code_Function_Add("ds_grid_set_post", F_DsGridSetPost, 4);
    Code_Function_Add("ds_grid_add", F_DsGridAdd, 4);
    Code_Function_Add("ds_grid_multiply", F_DsGridMultiply, 4);
    Code_Function_Add("ds_grid_set_region", F_DsGridSetRegion, 6);
    Code_Function_Add("ds_grid_add_region", F_DsGridAddRegion, 6);
    Code_Function_Add("ds_grid_multiply_region", F_DsGridMultiplyRegion, 6);
    Code_Function_Add("ds_grid_set_disk", F_DsGridSetDisk, 5);
    Code_Function_Add("ds_grid_add_disk", F_DsGridAddDisk, 5);
    Code_Function_Add("ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5);
    // Eight arguments: two handles, four corner numbers and the two landing coordinates.
    Code_Function_Add("ds_grid_set_grid_region", F_DsGridSetGridRegion, 8);
    Code_Function_Add("ds_grid_add_grid_region", F_DsGridAddGridRegion, 8);
    Code_Function_Add("ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8);
    Code_Function_Add("ds_grid_get", DsGrid_GetChecked, 3);
    Code_Function_Add("ds_grid_get_sum", F_DsGridGetSum, 5);
    Code_Function_Add("ds_grid_get_max", F_DsGridGetMax, 5);
    Code_Function_Add("ds_grid_get_min", F_DsGridGetMin, 5);
    Code_Function_Add("ds_grid_get_mean", F_DsGridGetMean, 5);
    Code_Function_Add("ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4);
    Code_Function_Add("ds_grid_get_disk_max", F_DsGridGetDiskMax, 4);
    Code_Function_Add("ds_grid_get_disk_min", F_DsGridGetDiskMin, 4);
    Code_Function_Add("ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4);
    Code_Function_Add("ds_grid_value_exists", F_DsGridValueExists, 6);
    Code_Function_Add("ds_grid_value_x", F_DsGridValueX, 6);
    Code_Function_Add("ds_grid_value_y", F_DsGridValueY, 6);
    Code_Function_Add("ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5);
    Code_Function_Add("ds_grid_value_disk_x", F_DsGridValueDiskX, 5);
    Code_Function_Add("ds_grid_value_disk_y", F_DsGridValueDiskY, 5);
    Code_Function_Add("ds_grid_shuffle", F_DsGridShuffle, 1);
    Code_Function_Add("ds_grid_write", F_DsGridWrite, 1);
    Code_Function_Add("ds_grid_read", F_DsGridRead, 2);
    Code_Function_Add("ds_grid_sort", F_DsGridSort, 3);
}
