// Motion-planning grids: a rectangle of the room cut into equal cells, each free (0) or blocked (-1).
// Scripts block cells directly, by rectangles or by instances' boxes, and ask for a path from cell to
// cell through free cells: a breadth-first wave from the start over the 4 orthogonal neighbours (and
// the 4 diagonal ones when asked, never cutting a blocked corner), traced back from the goal along
// falling wave values into a path resource. During a search a cell holds its wave number; every
// reached cell is 0 again before the search returns.
//
// A grid's id is its slot in the grid table; a destroyed grid leaves an empty slot that the next
// grid made takes. Ids that name no grid make the operations do nothing (or give -1 or false).
//
// Main thread only: one search queue serves every search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight,
          std::vector<int32_t> cells);

    int32_t left, top, cellWidth, cellHeight, columns, rows;
    std::vector<int32_t> cells; // cell (i, j) at i x rows + j

    bool InRange(int64_t i, int64_t j) const { return i >= 0 && j >= 0 && i < columns && j < rows; }
    int32_t& Cell(int32_t i, int32_t j) { return cells[Index(i, j)]; }
    int32_t Cell(int32_t i, int32_t j) const { return cells[Index(i, j)]; }
    size_t Index(int32_t i, int32_t j) const { return static_cast<size_t>(i) * static_cast<size_t>(rows) + static_cast<size_t>(j); }

    // Every cell of the cell range of the rectangle (corners in any order; the range is clamped to the
    // grid, and division truncates toward zero) set to `value`.
    void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells of the instance's box: each without a test, or, when `precise` (or the instance
    // has no mask and its sprite uses rotated-rectangle collision), each whose rectangle the instance
    // touches.
    void AddInstance(CInstance* instance, bool precise);
    // The path from the start point through the centres of the cells between to the goal point; false
    // (path unchanged) when either point lies outside the grid or on a blocked cell, or no route joins
    // them.
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);

private:
    // The cell range of [low, high] on one axis.
    static void Range(int64_t low, int64_t high, int32_t origin, int32_t size, int32_t count, int32_t* first, int32_t* last);
};

// A new grid; its id, or -1 (with a line on the debug console) for a cell size of 0 or less, a
// negative column or row count, or a cell count beyond the program's array limit.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// The grid with that id; null when none.
CGrid* MPGrid_Get(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t column, int32_t row);
void MPGrid_AddCell(int32_t id, int32_t column, int32_t row);
// The cell's value; -1 for a bad id or a cell outside the grid.
int32_t MPGrid_GetCell(int32_t id, int32_t column, int32_t row);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
// The number of grids that exist.
int32_t MPGrid_CountLive();
// Deletes every grid (shutdown).
void MPGrid_FreeAll();
