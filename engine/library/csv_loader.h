// load_csv: a comma-separated text file (from the save area, else the program folder) as a new ds_grid
// of strings, as wide as its first line has fields and as high as the rows its lines fill
// (engine/storage/csv.h has the text rules): the lines that hold text fill the rows from the top, and a
// text ending in a lone line feed fills one more row with an empty field; empty lines between lines take
// no row. Fields beyond the first line's width are dropped; cells a short line leaves keep the new
// grid's real 0. A grid of more than kCsvGridMostCells cells is not made: load_csv then gives -1 and
// writes a line to the debug console. Main thread only.
#pragma once

#include <cstdint>

// The most cells a grid made from a file holds: 4,194,304 (64 MiB of cells). A grid is as wide as the
// first line has fields and as high as the file has lines, so a file of a few kilobytes (one line of
// thousands of commas, then thousands of short lines) could otherwise ask for gigabytes; a file that
// fills this many cells with fields of its own is megabytes long.
inline constexpr int64_t kCsvGridMostCells = int64_t{1} << 22;

struct RValue;
class PLObjectBase;

// The index of a new grid, or -1 when the file is found nowhere, holds no text or would make a grid of
// more than kCsvGridMostCells cells.
int32_t CSV_Load(const char* name);

// (file name) -> the index of a new ds_grid, or -1.
void F_LoadCsv(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
