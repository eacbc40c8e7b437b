#include "engine/app/paths.h"

#include <cstdlib>

std::string Paths_InitTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}
