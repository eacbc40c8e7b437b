/*
 * Reports no current room and one placeholder name for every index.
 */
#include "engine/world/room_names.h"

int Room_GetCurrentIndex() {
    return -1;
}

const char* Room_Name(int /*index*/) {
    return "<undefined>";
}
