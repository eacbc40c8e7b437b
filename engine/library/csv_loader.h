// load_csv: a comma-separated text file (from the save area, else the program folder) as a new ds_grid
// of strings, as wide as its first line has fields and as high as the rows its lines fill
// (engine/storage/csv.h has the text rules): the lines that hold text fill the rows from the top, and a
// text ending in a lone line feed fills one more row with an empty field; empty lines between lines take
// no row. Fields beyond the first line's width are dropped; cells a short line leaves keep the new
// grid's real 0. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// The index of a new grid, or -1 when the file is found nowhere or holds no text.
int32_t CSV_Load(const char* name);

// (file name) -> the index of a new ds_grid, or -1.
void F_LoadCsv(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
