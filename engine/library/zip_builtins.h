// zip_unzip: extracts an archive (from the save area, else the program folder) into a folder of the save
// area (engine/storage/zip_extract.h). Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// (archive name, destination folder) -> the number of entries in the archive, or 0 (also for an archive
// that would extract to more than kUnzipMaxBytes, engine/storage/storage_limits.h: nothing is written).
void F_ZipUnzip(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
