/*
 * Implements a two-dimensional table of script values with single-cell, rectangle and disk writes
 * and queries. Cells lie row after row in one block, so (x, y) is cells[x + y * width]. Rectangles
 * and disks are clipped to the grid and walked by VisitBox, which hands each cell to a visitor;
 * the writes go through DsGrid_ApplyOp or straight to the slot overwrite. A value that needs a
 * proxy must find it in place before it is stored. Reset and Resize replace the block, so a cell
 * pointer taken before them is dead afterwards.
 */
#include "engine/library/ds_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/random.h"
#include "engine/core/argument_readers.h"
#include "engine/core/gc.h"
#include "engine/core/value_conversion.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"
#include "engine/library/release_mode.h"

namespace {

// The output console of the grid's bounds and mix warnings (the console that also writes the -output
// file).
tagIConsole* GridOutputConsole() { return ErrorConsole; }

// A copy of an operand held for the length of an operation: the operand may be a cell of the grid the
// operation changes.
struct HeldValue {
    explicit HeldValue(const RValue* source) { RValue_Copy(&value, source); }
    ~HeldValue() { value.Free(); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    RValue value;
};

// Copies a value into an initialised result.
void SetOut(RValue* out, const RValue* value) {
    RValue fresh;
    // Copied before the old contents go, so value may depend on what out still holds.
    RValue_Copy(&fresh, value);
    out->Free();
    *out = fresh;
}

// Compares the whole kind word, so a value with extra mark bits in it does not count as a string.
bool IsString(const RValue* v) { return v->kind == VALUE_STRING; }

// Clipped rectangle, inclusive bounds; empty when x0 > x1 or y0 > y1.
struct Box {
    int64_t x0, x1, y0, y1;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Cell operations

void DsGrid_ApplyOp(DS_GCProxy* proxy, int32_t op, RValue* cell, const RValue* value) {
    switch (op) {
    case kDsGridOpSet:
        DsSlot_Overwrite(proxy, cell, value);
        return;
    case kDsGridOpAdd: {
        const bool cellString = IsString(cell);
        const bool valueString = IsString(value);
        if (cellString && valueString) {
            // Joined in a separate buffer because setting the cell may release the text it is
            // being read from.
            const std::string joined = std::string(RValue_GetTextOrEmpty(cell)) + RValue_GetTextOrEmpty(value);
            RValue_SetString(cell, joined.c_str());
            return;
        }
        // A string with a number, or anything with an object, has no sum, so add acts like set:
        // adding 5 to "a" leaves 5.
        if (cell->Kind() == VALUE_OBJECT || value->Kind() == VALUE_OBJECT || cellString != valueString) {
            DsSlot_Overwrite(proxy, cell, value);
            return;
        }
        // Both sides go through a real, so an int64 cell turns into a real and whole numbers above
        // 2^53 can lose their last digits.
        const double sum = RValue_ToReal(cell) + RValue_ToReal(value);
        RValue_SetReal(cell, sum);
        return;
    }
    case kDsGridOpMultiply: {
        // Multiplying has no meaning for text; the cell keeps its value.
        if (IsString(cell) || IsString(value)) return;
        const double product = RValue_ToReal(cell) * RValue_ToReal(value);
        RValue_SetReal(cell, product);
        return;
    }
    default:
        return;
    }
}

// Does no bounds check: the caller must know that the cell exists, as DsGrid_DebugSetCell does by
// testing x and y first.
void DS_WrapValueForGrid(CDS_Grid* grid, int32_t x, int32_t y, const RValue* value) {
    if (DsValue_NeedsProxy(value->kind)) DS_EnsureProxy(grid->proxy, kDsKindGrid, grid);
    RValue* cell = &grid->cells[x + static_cast<int64_t>(y) * grid->width];
    DsSlot_Overwrite(grid->proxy, cell, value);
}

// ---------------------------------------------------------------------------------------------------
// Scans

namespace {

// Accepts the corners in either order and cuts them to the grid: in a grid 5 wide, x1 = 7 and x2 =
// 3 give columns 3 to 4. A rectangle wholly outside gives an empty box, and a grid without cells
// gets one whatever the corners.
Box RectangleBox(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!grid.cells) return {0, -1, 0, -1};
    return {std::max<int64_t>(0, std::min(x1, x2)), std::min<int64_t>(grid.width - int64_t{1}, std::max(x1, x2)),
            std::max<int64_t>(0, std::min(y1, y2)), std::min<int64_t>(grid.height - int64_t{1}, std::max(y1, y2))};
}

// Visits the cells of a box, x outer and y inner; the visitor returns false to stop.
template <typename Visitor>
void VisitBox(const CDS_Grid& grid, const Box& box, Visitor&& visit) {
    // The order is part of the results, since it decides ties and first matches: (0, 1) comes
    // before (1, 0).
    for (int64_t x = box.x0; x <= box.x1; ++x)
        for (int64_t y = box.y0; y <= box.y1; ++y)
            if (!visit(x, y, &grid.cells[x + y * grid.width])) return;
}

// Walks the bounding square of the disk and passes on the cells within distance r of the centre,
// the edge included. In a large enough grid, centre (2, 2) and r = 1 give a 3 by 3 square from
// which 5 cells pass: the centre and its four direct neighbours.
template <typename Visitor>
void VisitDisk(const CDS_Grid& grid, double xm, double ym, double r, Visitor&& visit) {
    if (!grid.cells) return;
    // Bounds are clipped in doubles first, so huge or NaN centres and radii never reach an int.
    const double xmin = std::fmax(0.0, std::floor(xm - r));
    // fmin and fmax ignore a NaN operand, so a NaN centre yields the whole grid as bounds; the
    // distance test below then fails for each cell, because comparisons with NaN are false.
    const double xmax = std::fmin(grid.width - 1.0, std::ceil(xm + r));
    const double ymin = std::fmax(0.0, std::floor(ym - r));
    const double ymax = std::fmin(grid.height - 1.0, std::ceil(ym + r));
    if (!(xmin <= xmax) || !(ymin <= ymax)) return;
    const double r2 = r * r;
    Box box{static_cast<int64_t>(xmin), static_cast<int64_t>(xmax), static_cast<int64_t>(ymin),
            static_cast<int64_t>(ymax)};
    VisitBox(grid, box, [&](int64_t x, int64_t y, RValue* cell) {
        const double dx = static_cast<double>(x) - xm;
        const double dy = static_cast<double>(y) - ym;
        if (dx * dx + dy * dy <= r2) return visit(x, y, cell);
        return true;
    });
}

// The first largest (max) or smallest cell among those a scan visits, into out; out unchanged when
// nothing is visited.
template <typename Scan>
void Extreme(RValue* out, bool max, const char* builtinName, Scan&& scan) {
    // Stays a pointer into the grid during the scan; just the winner is copied, at the end.
    const RValue* candidate = nullptr;
    bool mix = false;
    scan([&](int64_t, int64_t, RValue* cell) {
        if (!candidate) {
            candidate = cell;
            return true;
        }
        if (EngineChecksEnabled && IsString(candidate) != IsString(cell)) mix = true;
        const int32_t c = DS_Compare(candidate, cell);
        // The strict test keeps the earlier of two equal cells. An undefined candidate compares as
        // -2 against a number, so the number replaces it in a max scan, while in a min scan
        // undefined stays.
        if (max ? c < 0 : c > 0) candidate = cell;
        return true;
    });
    if (!candidate) return;
    if (mix)
        GridOutputConsole()->Output("Warning:: %s called on grid with mix of strings and numerical values\n",
                                    builtinName);
    SetOut(out, candidate);
}

// Sum and number of the plain-real cells (kind word exactly real) a scan visits.
template <typename Scan>
void RealSum(double* sum, int64_t* n, Scan&& scan) {
    *sum = 0.0;
    *n = 0;
    scan([&](int64_t, int64_t, RValue* cell) {
        // Other kinds are left out of the count as well as the sum: the cells 1.0, int64 5 and 3.0
        // give sum 4 and n 2, hence a mean of 2.
        if (cell->kind == VALUE_REAL) {
            *sum += cell->real;
            ++*n;
        }
        return true;
    });
}

// Selects what FindValue reports: 1 or 0 for Exists, otherwise the column or row of the match, or
// -1 without one.
enum class Found { Exists, X, Y };

// Writes the answer for no match first and replaces it at the first equal cell, which ends the
// scan. Since out is written before anything is compared, value must not be the same object as
// out.
template <typename Scan>
void FindValue(RValue* out, Found what, const RValue* value, Scan&& scan) {
    RValue_SetReal(out, what == Found::Exists ? 0.0 : -1.0);
    scan([&](int64_t x, int64_t y, RValue* cell) {
        if (DS_Compare(cell, value) != 0) return true;
        RValue_SetReal(out, what == Found::Exists ? 1.0 : static_cast<double>(what == Found::X ? x : y));
        return false;
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Life and size

CDS_Grid::CDS_Grid(int32_t w, int32_t h) { Reset(w, h); }

CDS_Grid::~CDS_Grid() {
    // Releases the cells while the proxy is still attached; a size of 0 by 0 allocates nothing, so
    // this cannot be refused.
    Reset(0, 0);
    DS_DetachProxy(proxy);
}

int64_t CDS_Grid::CellCount() const {
    // Tests the block and not the size: Reset(-3, -4) stores both numbers without allocating, and
    // their product alone would claim 12 cells.
    return cells ? static_cast<int64_t>(width) * static_cast<int64_t>(height) : 0;
}

RValue* CDS_Grid::Cell(int32_t x, int32_t y) const {
    if (!cells || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &cells[x + static_cast<int64_t>(y) * width];
}

namespace {

// A new block of real-0 cells for the size; null with *ok true for a size of 0 or below, null with
// *ok false when the size is refused.
RValue* NewCellBlock(int32_t w, int32_t h, bool* ok) {
    *ok = true;
    if (w <= 0 || h <= 0) return nullptr;
    const int64_t n = static_cast<int64_t>(w) * static_cast<int64_t>(h);
    // The product is taken in 64 bits and may not pass INT32_MAX: 65536 by 32768 is 2147483648
    // cells, one too many, and is refused.
    if (n > INT32_MAX) {
        *ok = false;
        return nullptr;
    }
    // No loop sets the cells, so the block has to arrive cleared, with zero bytes reading as real
    // 0.
    auto* block = static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
    if (!block) *ok = false;
    return block;
}

} // namespace

// Drops the old contents and starts again with real-0 cells. The old cells are counted and
// released before the new size is stored, because CellCount depends on the old one. A refused size
// or failed allocation still empties the grid, leaves it 0 by 0 and returns false. The constructor
// comes through here too, so cells must already be null by then.
bool CDS_Grid::Reset(int32_t newWidth, int32_t newHeight) {
    bool ok;
    RValue* block = NewCellBlock(newWidth, newHeight, &ok);
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) RValue_FreeToUndefined(&cells[i]);
    MemoryManager_Free(cells);
    cells = block;
    width = ok ? newWidth : 0;
    height = ok ? newHeight : 0;
    return ok;
}

// Keeps the cells that both sizes share: going from 3 by 2 to 2 by 4 keeps two columns of two
// rows, and the added rows stay real 0.
bool CDS_Grid::Resize(int32_t newWidth, int32_t newHeight) {
    bool ok;
    RValue* block = NewCellBlock(newWidth, newHeight, &ok);
    if (cells) {
        // Without a new block nothing is kept, so the loop releases each old cell, also when the
        // size was refused.
        const int32_t keepWidth = block ? std::min(width, newWidth) : 0;
        const int32_t keepHeight = block ? std::min(height, newHeight) : 0;
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                // Old and new index differ with the width: cell (1, 1) moves from index 4 in a
                // grid 3 wide to index 3 in one 2 wide.
                RValue* old = &cells[x + y * width];
                if (x < keepWidth && y < keepHeight) {
                    // The cell moves with its references.
                    block[x + y * newWidth] = *old;
                    // Leaves one owner for each reference; the old slot must not be released after
                    // its bits have moved.
                    DsSlot_Zero(old);
                } else {
                    RValue_FreeToUndefined(old);
                }
            }
        }
        MemoryManager_Free(cells);
    }
    cells = block;
    width = ok ? newWidth : 0;
    height = ok ? newHeight : 0;
    return ok;
}

// Makes the grid's proxy on the first value that needs one. For other values the current proxy is
// returned, which may still be null.
DS_GCProxy* CDS_Grid::ProxyFor(const RValue* value) {
    if (DsValue_NeedsProxy(value->kind)) DS_EnsureProxy(proxy, kDsKindGrid, this);
    return proxy;
}

void CDS_Grid::Clear(const RValue* value) {
    if (!cells) return; // no cells to clear; a size of INT32_MIN would overflow width - 1 below
    HeldValue held(value);
    DS_GCProxy* p = ProxyFor(&held.value);
    VisitBox(*this, RectangleBox(*this, 0, 0, width - 1, height - 1), [&](int64_t, int64_t, RValue* cell) {
        DsSlot_Overwrite(p, cell, &held.value);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------
// Operations

void CDS_Grid::CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    RValue* cell = Cell(x, y);
    // A position outside the grid is reported on the console and the call ends without changing a
    // cell.
    if (!cell) {
        GridOutputConsole()->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x,
                                    y, width, height);
        return;
    }
    HeldValue held(value);
    DsGrid_ApplyOp(ProxyFor(&held.value), op, cell, &held.value);
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    HeldValue held(value);
    // One operand serves all the cells, so the proxy is settled once before the walk.
    DS_GCProxy* p = ProxyFor(&held.value);
    VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), [&](int64_t, int64_t, RValue* cell) {
        DsGrid_ApplyOp(p, op, cell, &held.value);
        return true;
    });
}

void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value) {
    HeldValue held(value);
    DS_GCProxy* p = ProxyFor(&held.value);
    VisitDisk(*this, xm, ym, r, [&](int64_t, int64_t, RValue* cell) {
        DsGrid_ApplyOp(p, op, cell, &held.value);
        return true;
    });
}

// Clips the source rectangle, shifts and cuts it to fit this grid, then applies op cell by cell.
// Source and destination may be the same grid, which is why the walking direction matters.
void CDS_Grid::GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x, int32_t y) {
    if (!source || !source->cells || !cells) return;
    // All in 64 bits: corners and offsets may be anywhere in the int32 range.
    int64_t sx1 = std::max<int64_t>(0, std::min(x1, x2));
    // Clipping the low edge does not move the destination: a rectangle that starts at column -2 is
    // read from column 0, and column 0 lands on x.
    int64_t sx2 = std::min<int64_t>(source->width - int64_t{1}, std::max(x1, x2));
    int64_t sy1 = std::max<int64_t>(0, std::min(y1, y2));
    int64_t sy2 = std::min<int64_t>(source->height - int64_t{1}, std::max(y1, y2));
    int64_t dx = x;
    int64_t dy = y;
    // A negative destination drops the columns that would fall outside: source columns 2 to 6 sent
    // to x = -3 become columns 5 to 6 sent to 0.
    if (dx < 0) {
        sx1 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy1 -= dy;
        dy = 0;
    }
    // Cuts the far side to this grid: columns 0 to 9 sent to 6 in a grid 8 wide shrink to 0 to 1,
    // landing on 6 and 7. A destination past the edge makes sx2 smaller than sx1, and the next
    // test returns.
    if (sx2 - sx1 + dx > width - int64_t{1}) sx2 = sx1 + width - dx - 1;
    if (sy2 - sy1 + dy > height - int64_t{1}) sy2 = sy1 + height - dy - 1;
    if (sx1 > sx2 || sy1 > sy2) return;
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindGrid, this);

    // Within one grid, walk away from the destination so that no source cell is written before it is
    // read: ascending when the rectangle moves towards lower coordinates, descending otherwise.
    const bool xAscending = sx1 >= dx;
    // Moving rows 0 to 2 of a column down by one (sy1 = 0, dy = 1) walks 2, 1, 0, so row 2 reaches
    // row 3 before row 1 overwrites it.
    const bool yAscending = sy1 >= dy;
    const int64_t columns = sx2 - sx1;
    const int64_t rows = sy2 - sy1;
    for (int64_t i = 0; i <= columns; ++i) {
        const int64_t sx = xAscending ? sx1 + i : sx2 - i;
        const int64_t tx = sx + dx - sx1;
        for (int64_t j = 0; j <= rows; ++j) {
            const int64_t sy = yAscending ? sy1 + j : sy2 - j;
            const int64_t ty = sy + dy - sy1;
            if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            const RValue* from = &source->cells[sx + sy * source->width];
            RValue* to = &cells[tx + ty * width];
            // The proxy is asked for per cell because kinds vary across the source. When a
            // rectangle lands on itself, from and to are one cell, so an op must finish reading
            // before it writes; add and multiply compute into a local first.
            DsGrid_ApplyOp(ProxyFor(from), op, to, from);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Extreme supplies the visitor and the lambda supplies the walk, so one reduction serves
    // rectangles and disks alike.
    Extreme(out, true, "ds_grid_get_max",
            [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme(out, false, "ds_grid_get_min",
            [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
}

void CDS_Grid::GetDiskMax(RValue* out, double xm, double ym, double r) const {
    Extreme(out, true, "ds_grid_get_max", [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
}

void CDS_Grid::GetDiskMin(RValue* out, double xm, double ym, double r) const {
    Extreme(out, false, "ds_grid_get_disk_min", [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    double sum;
    int64_t n;
    RealSum(&sum, &n, [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
    // With no plain-real cell in the rectangle the mean is 0, which also avoids dividing by zero.
    RValue_SetReal(out, n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RValue_SetReal(out, 0.0);
    double sum = 0.0;
    VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), [&](int64_t, int64_t, RValue* cell) {
        // Converts each cell as a script argument would be, instead of skipping those that are not
        // plain reals as RealSum does; 1.0 and int64 5 give 6 here.
        sum += Arg_GetReal(cell, 0);
        return true;
    });
    RValue_SetReal(out, sum);
}

void CDS_Grid::GetDiskMean(RValue* out, double xm, double ym, double r) const {
    double sum;
    int64_t n;
    RealSum(&sum, &n, [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
    RValue_SetReal(out, n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* out, double xm, double ym, double r) const {
    double sum;
    int64_t n;
    RealSum(&sum, &n, [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
    RValue_SetReal(out, sum);
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    FindValue(out, Found::Exists, value,
              [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
}

void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    FindValue(out, Found::X, value, [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
}

// Stops at the same cell as ValueX for equal arguments on an unchanged grid. With matches at (2,
// 0) and (1, 3), the lower column is visited first, so the pair answers 1 and 3.
void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    FindValue(out, Found::Y, value, [&](auto&& visit) { VisitBox(*this, RectangleBox(*this, x1, y1, x2, y2), visit); });
}

void CDS_Grid::ValueDiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const {
    FindValue(out, Found::Exists, value, [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
}

void CDS_Grid::ValueDiskX(RValue* out, double xm, double ym, double r, const RValue* value) const {
    FindValue(out, Found::X, value, [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
}

void CDS_Grid::ValueDiskY(RValue* out, double xm, double ym, double r, const RValue* value) const {
    FindValue(out, Found::Y, value, [&](auto&& visit) { VisitDisk(*this, xm, ym, r, visit); });
}

// ---------------------------------------------------------------------------------------------------
// Whole-grid operations

void CDS_Grid::Shuffle() {
    if (!cells) return; // nothing to draw from
    // Makes eight random swaps per cell, so a 3 by 2 grid runs 48 steps.
    const int64_t steps = CellCount() * 8;
    for (int64_t k = 1; k <= steps; ++k) {
        // Each step draws four numbers, both columns and then both rows, even if the two cells
        // turn out to be one. Changing the number or order of draws changes the shuffle that a
        // given random state produces.
        const uint32_t ax = Random_Int(width);
        const uint32_t bx = Random_Int(width);
        const uint32_t ay = Random_Int(height);
        const uint32_t by = Random_Int(height);
        if (ax == bx && ay == by) continue;
        // A swap moves both values with their references.
        std::swap(cells[ax + static_cast<int64_t>(ay) * width], cells[bx + static_cast<int64_t>(by) * width]);
    }
}

// Orders whole rows by their value in one column: a positive direction sorts ascending, a negative
// one descending, and 0 keeps the order.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (!cells || column < 0 || column >= width || height < 2) return;
    const auto rows = static_cast<size_t>(height);
    // A merge sort of row numbers: it never reads outside the range whatever the comparison answers
    // (NaN and undefined are not ordered consistently), and a comparison that raises leaves the grid
    // untouched.
    std::vector<int32_t> order(rows);
    std::vector<int32_t> scratch(rows);
    for (size_t k = 0; k < rows; ++k) order[k] = static_cast<int32_t>(k);
    auto key = [&](int32_t row) { return &cells[column + static_cast<int64_t>(row) * width]; };
    // Row b goes strictly before row a.
    auto before = [&](int32_t a, int32_t b) { return DS_Compare(key(b), key(a)) * direction < 0; };
    // Each pass merges neighbouring sorted runs and doubles their length. Keys 3, 1, 2 ascending
    // turn the row order 0, 1, 2 into 1, 0, 2 after the first pass and 1, 2, 0 after the second.
    for (size_t run = 1; run < rows; run *= 2) {
        for (size_t lo = 0; lo < rows; lo += 2 * run) {
            // Both ends are cut to the row count, so a last run without a partner is simply
            // copied.
            const size_t mid = std::min(lo + run, rows);
            const size_t hi = std::min(lo + 2 * run, rows);
            // On a tie the left run goes first, which keeps rows with equal keys in their old
            // order.
            size_t a = lo, b = mid, o = lo;
            while (a < mid && b < hi) scratch[o++] = before(order[a], order[b]) ? order[b++] : order[a++];
            while (a < mid) scratch[o++] = order[a++];
            while (b < hi) scratch[o++] = order[b++];
        }
        order.swap(scratch);
    }
    // Rows move whole, as raw memory: nothing is released or referenced again.
    const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(width);
    std::vector<RValue> saved(static_cast<size_t>(CellCount()));
    std::memcpy(static_cast<void*>(saved.data()), cells, rowBytes * rows);
    // order[i] names the old row that belongs at i. Rows are read from the saved copy because
    // their places in the grid may already be overwritten.
    for (size_t i = 0; i < rows; ++i)
        if (static_cast<size_t>(order[i]) != i)
            std::memcpy(static_cast<void*>(&cells[i * static_cast<size_t>(width)]),
                        &saved[static_cast<size_t>(order[i]) * static_cast<size_t>(width)], rowBytes);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // Assigning a grid to itself has to stop here, since Reset would release the cells about to be
    // copied.
    if (!source || source == this) return;
    if (!Reset(source->width, source->height)) return;
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindGrid, this);
    const int64_t n = CellCount();
    // Both grids now have the same width, so one running index names the same cell in each.
    for (int64_t i = 0; i < n; ++i) DsSlot_Overwrite(proxy, &cells[i], &source->cells[i]);
}

// Hands each cell to the collector's queue, so that what the cells refer to is found during
// marking.
void CDS_Grid::MarkValues() {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) GC_QueueValue(&cells[i]);
}
