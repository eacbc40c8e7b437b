/*
 * Holds grids of free and blocked cells and searches them for paths. A cell is 0 when free and -1
 * when blocked; FindPath floods out from the start, writing rising step numbers into the same
 * cells, walks back from the goal along falling numbers, and then sets the numbers to 0 again. The
 * MPGrid functions look a grid up by id and do nothing, or return a failure value, when there is
 * none. The searches share one queue, so they cannot overlap.
 */
#include "engine/world/mp_grid.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "engine/base/debug_console.h"
#include "engine/core/instance.h"
#include "engine/world/instance_collision.h"
#include "engine/world/path.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

// A grid's id is its index here; a destroyed grid leaves a null entry so that the other ids stay
// valid.
std::vector<std::unique_ptr<CGrid>>& Grids() {
    static auto& grids = *new std::vector<std::unique_ptr<CGrid>>();
    return grids;
}

// The queue every search shares: a ring of cell indices whose capacity is a power of two, doubled
// (keeping the order) when a push would fill it.
class SearchQueue {
public:
    void Reset() { m_read = m_write = m_count = 0; }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t cell) {
        if (m_ring.empty()) m_ring.resize(4096);
        // Grows one entry before the ring is full: with 4096 entries, at the push that finds 4095
        // held.
        if (m_count + 1 >= m_ring.size()) Grow();
        m_ring[m_write] = cell;
        m_write = (m_write + 1) & (m_ring.size() - 1);
        ++m_count;
    }
    int32_t Pop() {
        const int32_t cell = m_ring[m_read];
        m_read = (m_read + 1) & (m_ring.size() - 1);
        --m_count;
        return cell;
    }

private:
    void Grow() {
        std::vector<int32_t> bigger(m_ring.size() * 2);
        // Copies from the oldest entry on, so contents that wrap past the end of the old ring lie
        // in order from index 0.
        for (size_t k = 0; k < m_count; ++k) bigger[k] = m_ring[(m_read + k) & (m_ring.size() - 1)];
        m_ring.swap(bigger);
        m_read = 0;
        m_write = m_count;
    }
    std::vector<int32_t> m_ring;
    size_t m_read = 0, m_write = 0, m_count = 0;
};

SearchQueue& Queue() {
    static auto& queue = *new SearchQueue();
    return queue;
}

// Division truncating toward zero, as the cell coordinates use it.
int64_t CellOf(int64_t v, int32_t origin, int32_t size) { return (v - origin) / size; }

} // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t c, int32_t r, int32_t w, int32_t h, std::vector<int32_t> cellValues)
    : left(l), top(t), cellWidth(w), cellHeight(h), columns(c), rows(r), cells(std::move(cellValues)) {}

// Low is clamped from below and high from above, so a range past the grid gives first > last and
// the callers' loops do nothing. With origin 0, size 32 and 10 cells, 40 to 100 gives 1 to 3, and
// 400 to 500 gives 12 to 9.
void CGrid::Range(int64_t low, int64_t high, int32_t origin, int32_t size, int32_t count, int32_t* first, int32_t* last) {
    *first = static_cast<int32_t>(std::clamp<int64_t>(CellOf(low, origin, size), 0, INT32_MAX));
    *last = static_cast<int32_t>(std::clamp<int64_t>(CellOf(high, origin, size), INT32_MIN, int64_t{count} - 1));
}

void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    int32_t i1, i2, j1, j2;
    Range(std::min(x1, x2), std::max(x1, x2), left, cellWidth, columns, &i1, &i2);
    Range(std::min(y1, y2), std::max(y1, y2), top, cellHeight, rows, &j1, &j2);
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j) Cell(i, j) = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
    const InstanceBounds& box = Instance_GetFreshBox(instance);
    int32_t i1, i2, j1, j2;
    Range(box.left, box.right, left, cellWidth, columns, &i1, &i2);
    Range(box.top, box.bottom, top, cellHeight, rows, &j1, &j2);
    SpriteFacts sprite;
    // Without the exact test every cell the bounding box touches is blocked. The test is also made
    // unasked when the mask index is below 0 and the sprite has a rotated rectangle, since the box
    // can then cover cells the shape does not touch.
    const bool test = precise || (instance->maskIndex < 0 && Sprite_GetFacts(instance->spriteIndex, &sprite) &&
                                  sprite.rotatedRectangle);
    for (int32_t i = i1; i <= i2; ++i) {
        for (int32_t j = j1; j <= j2; ++j) {
            int32_t& cell = Cell(i, j);
            if (!test) {
                cell = -1;
                continue;
            }
            if (cell == -1) continue;
            const float x1 = static_cast<float>(int64_t{left} + int64_t{i} * cellWidth);
            const float y1 = static_cast<float>(int64_t{top} + int64_t{j} * cellHeight);
            // One less than the next cell's left edge: with left 0 and width 32, column 1 spans 32
            // to 63.
            const float x2 = static_cast<float>(int64_t{left} + int64_t{i + 1} * cellWidth - 1);
            const float y2 = static_cast<float>(int64_t{top} + int64_t{j + 1} * cellHeight - 1);
            if (Instance_CollisionRectangle(instance, x1, y1, x2, y2, true)) cell = -1;
        }
    }
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    if (!path) return false;
    SearchQueue& queue = Queue();
    queue.Reset();
    const int64_t si = CellOf(xs, left, cellWidth), sj = CellOf(ys, top, cellHeight);
    const int64_t gi = CellOf(xg, left, cellWidth), gj = CellOf(yg, top, cellHeight);
    // Checked in pixels, because truncating division would put a point just left of or above the
    // grid into cell 0.
    const auto inside = [this](int32_t x, int32_t y) {
        return x >= left && y >= top && int64_t{x} < int64_t{left} + int64_t{columns} * cellWidth &&
               int64_t{y} < int64_t{top} + int64_t{rows} * cellHeight;
    };
    if (!inside(xs, ys) || !inside(xg, yg)) return false;
    const auto at = [this](int64_t i, int64_t j) -> int32_t& { return Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)); };
    if (at(si, sj) == -1 || at(gi, gj) == -1) return false;

    // Cells are numbered down the columns: with 10 rows, column 3, row 4 is 34, and 34 / 10 and 34
    // % 10 give them back.
    const auto index = [this](int64_t i, int64_t j) { return static_cast<int32_t>(i * rows + j); };
    // Starts at 1, since 0 would leave the start cell looking unvisited.
    at(si, sj) = 1;
    queue.Push(index(si, sj));
    bool found = false;
    while (!queue.Empty()) {
        const int32_t cell = queue.Pop();
        const int32_t i = cell / rows, j = cell % rows;
        if (i == gi && j == gj) {
            found = true;
            break;
        }
        // Neighbours by their place in the cells: a column is `rows` cells long.
        int32_t* at = cells.data() + cell;
        const int32_t w = *at + 1;
        const int32_t down = 1, right = rows;
        const bool hasL = i > 0, hasR = i + 1 < columns, hasU = j > 0, hasD = j + 1 < rows;
        const auto open = [at](bool inside, int32_t offset) { return inside && at[offset] == 0; };
        // The neighbours are judged before any is numbered; reach changes cells from 0, and the
        // diagonal rules below need the state from before.
        const bool l = open(hasL, -right), r = open(hasR, right), u = open(hasU, -down), d = open(hasD, down);
        const bool dl = open(hasL && hasD, down - right), ul = open(hasL && hasU, -down - right);
        const bool dr = open(hasR && hasD, down + right), ur = open(hasR && hasU, right - down);
        // Numbering a cell as it is queued keeps it from being queued twice.
        const auto reach = [&](bool flag, int32_t offset) {
            if (!flag) return;
            at[offset] = w;
            queue.Push(cell + offset);
        };
        reach(l, -right);
        reach(r, right);
        reach(u, -down);
        reach(d, down);
        if (allowDiagonal) {
            // A diagonal needs both cells beside it open too, so the flood does not spread past a
            // blocked corner. A side already numbered counts as not open.
            reach(dl && d && l, down - right);
            reach(ul && u && l, -down - right);
            reach(dr && d && r, down + right);
            reach(ur && u && r, right - down);
        }
    }

    if (found) {
        path->ClearPoints();
        path->SetKind(CPath::kStraight);
        path->SetClosed(false);
        // Built from goal to start and reversed at the end. The two ends are the exact points
        // asked for, those between are cell centres; start and goal in one cell give just two
        // points.
        path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
        int32_t i = static_cast<int32_t>(gi), j = static_cast<int32_t>(gj);
        // The four straight steps must stay first: without diagonals only they are read, and with
        // diagonals a straight step is preferred.
        static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        while (!(i == si && j == sj)) {
            const int32_t d = Cell(i, j);
            bool stepped = false;
            for (int k = 0; k < (allowDiagonal ? 8 : 4) && !stepped; ++k) {
                const int32_t ni = i + kSteps[k][0], nj = j + kSteps[k][1];
                // A blocked cell cannot match: numbered cells other than the start hold 2 or more,
                // so d - 1 is at least 1.
                if (InRange(ni, nj) && Cell(ni, nj) == d - 1) {
                    i = ni;
                    j = nj;
                    stepped = true;
                }
            }
            if (!stepped || (i == si && j == sj)) break;
            path->AddPoint(static_cast<float>(int64_t{left} + int64_t{i} * cellWidth + cellWidth / 2),
                           static_cast<float>(int64_t{top} + int64_t{j} * cellHeight + cellHeight / 2), 100);
        }
        path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
        path->Reverse();
    }
    // Done after a failed flood too, since a leftover number would look closed to the next search.
    // Blocked cells keep their -1.
    for (int32_t& cell : cells)
        if (cell > 0) cell = 0;
    return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    const char* refused = nullptr;
    if (cellWidth <= 0 || cellHeight <= 0) refused = "the cell width and height must be above 0";
    else if (columns < 0 || rows < 0) refused = "the numbers of columns and rows must not be negative";
    else if (int64_t{columns} * rows > INT32_MAX) refused = "the grid has too many cells";
    std::vector<int32_t> cells;
    if (!refused) {
        try {
            cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
        } catch (const std::bad_alloc&) {
            refused = "the grid's cells cannot be allocated";
        }
    }
    if (refused) {
        DebugConsole->Output("mp_grid_create: %s\n", refused);
        return -1;
    }
    auto grid = std::make_unique<CGrid>(left, top, columns, rows, cellWidth, cellHeight, std::move(cells));
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    for (size_t k = 0; k < grids.size(); ++k) {
        // The lowest free id is used again: with ids 0 to 2 and 1 destroyed, the next grid gets 1,
        // and an old id 1 then names the new grid.
        if (!grids[k]) {
            grids[k] = std::move(grid);
            return static_cast<int32_t>(k);
        }
    }
    grids.push_back(std::move(grid));
    return static_cast<int32_t>(grids.size() - 1);
}

CGrid* MPGrid_Get(int32_t id) {
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    return id >= 0 && static_cast<size_t>(id) < grids.size() ? grids[static_cast<size_t>(id)].get() : nullptr;
}

void MPGrid_Destroy(int32_t id) {
    if (MPGrid_Get(id)) Grids()[static_cast<size_t>(id)].reset();
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MPGrid_Get(id)) std::fill(grid->cells.begin(), grid->cells.end(), 0);
}

void MPGrid_ClearCell(int32_t id, int32_t column, int32_t row) {
    CGrid* grid = MPGrid_Get(id);
    if (grid && grid->InRange(column, row)) grid->Cell(column, row) = 0;
}

void MPGrid_AddCell(int32_t id, int32_t column, int32_t row) {
    CGrid* grid = MPGrid_Get(id);
    if (grid && grid->InRange(column, row)) grid->Cell(column, row) = -1;
}

int32_t MPGrid_GetCell(int32_t id, int32_t column, int32_t row) {
    CGrid* grid = MPGrid_Get(id);
    // A missing grid or a cell outside it reads the same as a blocked cell.
    return grid && grid->InRange(column, row) ? grid->Cell(column, row) : -1;
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->FillRectangle(x1, y1, x2, y2, -1);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->FillRectangle(x1, y1, x2, y2, 0);
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise) {
    if (CGrid* grid = MPGrid_Get(id); grid && instance) grid->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    CGrid* grid = MPGrid_Get(id);
    return grid && grid->FindPath(path, xs, ys, xg, yg, allowDiagonal);
}

int32_t MPGrid_CountLive() {
    int32_t live = 0;
    for (const auto& grid : Grids()) live += grid ? 1 : 0;
    return live;
}

// Swapping with an empty list frees the grids and the list's storage; ids start again from 0.
void MPGrid_FreeAll() { std::vector<std::unique_ptr<CGrid>>().swap(Grids()); }
