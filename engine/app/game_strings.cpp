/*
 * Looks a text up in the string table by linear scan; a null text gives -1.
 */
#include "engine/app/game_strings.h"

#include <cstring>

#include "engine/app/game_data_file.h"

int32_t GameData_FindString(const char* text) {
    if (!text) return -1;
    const int32_t count = GameData_GetStringCount();
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(GameData_GetString(i), text) == 0) return i;
    return -1;
}
