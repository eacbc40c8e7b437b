// The grid built-ins (ds_grid_*): script access to two-dimensional grids addressed by an index into
// the grid table (engine/library/ds_tables.h).
//
// Every built-in but ds_grid_create checks its grid index first and raises "Data structure with index
// does not exist." for a dead one; a source grid (copy, grid-region operations) is checked after it.
// Coordinates and sizes are read as int32, disk centres and radii as reals, values are used as given.
//
// Single cells outside the grid (get, set, set_pre, set_post, add, multiply) are not an error: the
// checked bodies write "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n" to the
// output console and the built-in returns without touching the grid (result undefined).
//
// ds_grid_get and ds_grid_set have two bodies each, bound by DsGrid_SelectBuiltins. The fast bodies
// skip only the argument-kind checks of their coordinate reads; they still check the grid index and
// the bounds (a cell outside the grid is neither read nor written; they write no console line).
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// A new grid of width x height real-0 cells at a new grid index (the table's allocation rule); returns
// the index.
int32_t DsGrid_Create(int32_t width, int32_t height);

// Binds "ds_grid_get" and "ds_grid_set" to their checked bodies (checks true) or their fast bodies,
// replacing the implementations of the existing table entries so their indices stay the same.
void DsGrid_SelectBuiltins(bool checks);

// Registers, in this order: ds_grid_create 2, ds_grid_destroy 1, ds_grid_copy 2, ds_grid_resize 3,
// ds_grid_width 1, ds_grid_height 1, ds_grid_clear 2, ds_grid_set 4 (checked body), ds_grid_set_pre 4,
// ds_grid_set_post 4, ds_grid_add 4, ds_grid_multiply 4, ds_grid_set_region 6, ds_grid_add_region 6,
// ds_grid_multiply_region 6, ds_grid_set_disk 5, ds_grid_add_disk 5, ds_grid_multiply_disk 5,
// ds_grid_set_grid_region 8, ds_grid_add_grid_region 8, ds_grid_multiply_grid_region 8,
// ds_grid_get 3 (checked body), ds_grid_get_sum 5, ds_grid_get_max 5, ds_grid_get_min 5,
// ds_grid_get_mean 5, ds_grid_get_disk_sum 4, ds_grid_get_disk_max 4, ds_grid_get_disk_min 4,
// ds_grid_get_disk_mean 4, ds_grid_value_exists 6, ds_grid_value_x 6, ds_grid_value_y 6,
// ds_grid_value_disk_exists 5, ds_grid_value_disk_x 5, ds_grid_value_disk_y 5, ds_grid_shuffle 1,
// ds_grid_write 1, ds_grid_read 2, ds_grid_sort 3.
void DsGrid_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_GRID_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// (w, h) -> a new grid's index.
DOREVU_DS_GRID_BUILTIN(F_DsGridCreate);
// (grid): destroys it and frees its index; a dead index raises the error.
DOREVU_DS_GRID_BUILTIN(F_DsGridDestroy);
// (grid, source): makes grid a copy of source (size and cells).
DOREVU_DS_GRID_BUILTIN(F_DsGridCopy);
// (grid, w, h): new size, keeping the cells inside both sizes.
DOREVU_DS_GRID_BUILTIN(F_DsGridResize);
// (grid) -> width / height.
DOREVU_DS_GRID_BUILTIN(F_DsGridWidth);
DOREVU_DS_GRID_BUILTIN(F_DsGridHeight);
// (grid, value): every cell takes the value.
DOREVU_DS_GRID_BUILTIN(F_DsGridClear);
// ds_grid_set (grid, x, y, value), checked and fast bodies.
DOREVU_DS_GRID_BUILTIN(DsGrid_SetChecked);
DOREVU_DS_GRID_BUILTIN(DsGrid_SetFast);
// (grid, x, y, value) -> a copy of the value / the cell's value before the store.
DOREVU_DS_GRID_BUILTIN(F_DsGridSetPre);
DOREVU_DS_GRID_BUILTIN(F_DsGridSetPost);
// (grid, x, y, value): adds to / multiplies one cell.
DOREVU_DS_GRID_BUILTIN(F_DsGridAdd);
DOREVU_DS_GRID_BUILTIN(F_DsGridMultiply);
// (grid, x1, y1, x2, y2, value): set, add or multiply over a rectangle.
DOREVU_DS_GRID_BUILTIN(F_DsGridSetRegion);
DOREVU_DS_GRID_BUILTIN(F_DsGridAddRegion);
DOREVU_DS_GRID_BUILTIN(F_DsGridMultiplyRegion);
// (grid, xm, ym, r, value): set, add or multiply over a disk.
DOREVU_DS_GRID_BUILTIN(F_DsGridSetDisk);
DOREVU_DS_GRID_BUILTIN(F_DsGridAddDisk);
DOREVU_DS_GRID_BUILTIN(F_DsGridMultiplyDisk);
// (grid, source, x1, y1, x2, y2, xpos, ypos): source's rectangle onto grid at (xpos, ypos).
DOREVU_DS_GRID_BUILTIN(F_DsGridSetGridRegion);
DOREVU_DS_GRID_BUILTIN(F_DsGridAddGridRegion);
DOREVU_DS_GRID_BUILTIN(F_DsGridMultiplyGridRegion);
// ds_grid_get (grid, x, y) -> a copy of the cell, checked and fast bodies.
DOREVU_DS_GRID_BUILTIN(DsGrid_GetChecked);
DOREVU_DS_GRID_BUILTIN(DsGrid_GetFast);
// (grid, x1, y1, x2, y2) -> sum, largest, smallest or mean of a rectangle.
DOREVU_DS_GRID_BUILTIN(F_DsGridGetSum);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetMax);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetMin);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetMean);
// (grid, xm, ym, r) -> sum, largest, smallest or mean of a disk.
DOREVU_DS_GRID_BUILTIN(F_DsGridGetDiskSum);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetDiskMax);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetDiskMin);
DOREVU_DS_GRID_BUILTIN(F_DsGridGetDiskMean);
// (grid, x1, y1, x2, y2, value) -> found flag, column or row of the first equal cell (-1: none).
DOREVU_DS_GRID_BUILTIN(F_DsGridValueExists);
DOREVU_DS_GRID_BUILTIN(F_DsGridValueX);
DOREVU_DS_GRID_BUILTIN(F_DsGridValueY);
// (grid, xm, ym, r, value) -> the same over a disk.
DOREVU_DS_GRID_BUILTIN(F_DsGridValueDiskExists);
DOREVU_DS_GRID_BUILTIN(F_DsGridValueDiskX);
DOREVU_DS_GRID_BUILTIN(F_DsGridValueDiskY);
// (grid): shuffles the cells.
DOREVU_DS_GRID_BUILTIN(F_DsGridShuffle);
// (grid) -> the text form. (grid, text[, legacy]): rebuilds the grid from a text form; legacy applies
// only with exactly three arguments, when the third read as an int32 is above 0.
DOREVU_DS_GRID_BUILTIN(F_DsGridWrite);
DOREVU_DS_GRID_BUILTIN(F_DsGridRead);
// (grid, column, ascending): reorders the rows by one column.
DOREVU_DS_GRID_BUILTIN(F_DsGridSort);
#undef DOREVU_DS_GRID_BUILTIN
