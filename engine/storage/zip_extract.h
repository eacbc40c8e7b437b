// Zip extraction into the save area (libzip reads the archive).
//
// Each entry that has bytes is written to "<destination>/<entry name>" in the save area, its folders
// made on the way; entries of size 0 (folders, empty files) are not written. An entry whose name leaves
// the destination folder (a ".." component, or a leading '/' or '\') is skipped with a debug line, and so
// is one whose bytes do not match the size the archive gives. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The number of entries in the archive at the path (also when some could not be written), or 0 when it
// cannot be opened (debug line "Unable to open <path> for decompression") or when its entries come to
// more than kUnzipMaxBytes (storage_limits.h) together; such an archive has nothing extracted (debug
// line "UNZIP: <path> would extract to more than <limit> bytes; nothing was extracted").
int32_t Zip_Extract(const std::string& archivePath, const std::string& destination);

// Test hook: lowers the most bytes one archive may extract to (below kUnzipMaxBytes) so that a test can
// cross the bound with a small archive; 0 restores the stated bound.
void Zip_SetOutputLimitForTest(int64_t bytes);

// True when a name read from an archive stays inside the folder it is extracted to.
bool Zip_EntryNameStaysInside(const char* name);
