// CDS_Grid: the two-dimensional array of script values behind the grid built-ins.
//
// Cell (x, y) is element x + y * width of the cell block, so a row is contiguous. A grid made or reset
// with a width and height above 0 has every cell set to the real 0. A size of 0 or below leaves the
// grid without cells (cells null) while width and height keep the values given; every operation then
// finds nothing to visit. A cell count beyond the int32 range (or a block the allocator cannot give)
// is refused: the grid is left without cells at size 0 x 0 and Reset / Resize return false.
//
// The grid owns its block and a reference to every stored string and array; stored arrays, structs
// and methods are kept alive by its collector proxy (type 5), made on the first store that needs one
// and kept until the grid is destroyed.
//
// Cell operations (op): 1 set, 2 add, 3 multiply (DsGrid_ApplyOp). Rectangles are two corners in any
// order, clipped to the grid and visited x outer, y inner; disks are a centre and a radius, visiting
// the cells with (x - xm)^2 + (y - ym)^2 <= r^2 within the clipped bounding box, also x outer.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

enum DsGridOp : int32_t {
    kDsGridOpSet = 1,
    kDsGridOpAdd = 2,
    kDsGridOpMultiply = 3,
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    // Releases every cell and frees the block; detaches the proxy.
    ~CDS_Grid();

    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then makes a new block of real-0 cells of the given size (none for a size
    // of 0 or below). False when the size is refused (see above). The proxy stays.
    bool Reset(int32_t newWidth, int32_t newHeight);
    // New size, keeping the cells (x, y) that lie inside both sizes; new cells are real 0. False when
    // the size is refused (the old cells are released). The proxy stays.
    bool Resize(int32_t newWidth, int32_t newHeight);
    // Sets every cell to the value.
    void Clear(const RValue* value);

    // The op on one cell. Outside the grid the line "Grid %d, index out of bounds writing [%d,%d] -
    // size is [%d,%d]\n" (gridIndex, x, y, width, height) goes to the output console and nothing
    // changes.
    void CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
    // The op of each cell of the source rectangle onto this grid, the rectangle's first corner landing
    // at (x, y). Works within one grid too: cells are visited so that every source cell is read before
    // it is written over. Cells falling outside either grid are skipped.
    void GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t x, int32_t y);

    // Extremes: `out` (initialised) receives a copy of the first largest / smallest cell; unchanged
    // when no cell is visited. While EngineChecksEnabled is on, a scan meeting both strings and other
    // values writes a warning line to the output console.
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Mean of the plain-real cells (0 when none); sum of every cell read as a number (a cell that is
    // no number raises the argument reader's error).
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* out, double xm, double ym, double r) const;
    void GetDiskMin(RValue* out, double xm, double ym, double r) const;
    // Mean and sum of the plain-real cells of the disk.
    void GetDiskMean(RValue* out, double xm, double ym, double r) const;
    void GetDiskSum(RValue* out, double xm, double ym, double r) const;

    // First cell equal to the value (cell compared first): exists gives real 1 or 0, X and Y the
    // cell's coordinate or -1.
    void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueDiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskX(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskY(RValue* out, double xm, double ym, double r, const RValue* value) const;

    // width x height x 8 steps, each drawing x1, x2 (Random_Int(width)), y1, y2 (Random_Int(height))
    // and swapping the two cells when they differ. A grid without cells draws nothing.
    void Shuffle();
    // Reorders whole rows by the cells of one column (direction +1 ascending, -1 descending). A column
    // outside the grid changes nothing. Rows whose cells compare equal keep their order.
    void Sort(int32_t column, int32_t direction);
    // Makes this grid a copy of the source (its size and every cell).
    void Assign(const CDS_Grid* source);
    // Queues every cell for the collector.
    void MarkValues();
    // Text form (ds_text.h): WriteText sets *out to a new text the caller frees with the memory
    // manager; ReadText rebuilds the contents (items in the legacy layout when `legacy` is set).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    // The cell (x, y) when it lies inside the grid, else null.
    RValue* Cell(int32_t x, int32_t y) const;
    int64_t CellCount() const;

    RValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;

private:
    // Makes the proxy when the value needs one and the grid has none; returns the proxy (may be null).
    DS_GCProxy* ProxyFor(const RValue* value);
};

// The cell op of the grid built-ins on one cell (initialised), storing through the proxy (may be
// null when the value needs none). Add joins two strings (kind word exactly string) whatever their
// length; any other op changes nothing.
void DsGrid_ApplyOp(DS_GCProxy* proxy, int32_t op, RValue* cell, const RValue* value);

// Stores a value into cell (x, y) without a bounds check (the caller has made it): makes the grid's
// proxy when the value needs one, releases the cell's old value and copies the value in.
void DS_WrapValueForGrid(CDS_Grid* grid, int32_t x, int32_t y, const RValue* value);
