// load_csv: a comma-separated text file (from the save area, else the program folder) as a new ds_grid
// of strings, as wide as its first line has fields and as high as its line count (engine/storage/csv.h
// has the text rules). Fields beyond the first line's width are dropped; rows the text leaves without a
// line keep the new grid's cells. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// The index of a new grid, or -1 when the file is found nowhere or holds no text.
int32_t CSV_Load(const char* name);

// (file name) -> the index of a new ds_grid, or -1.
void F_LoadCsv(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
