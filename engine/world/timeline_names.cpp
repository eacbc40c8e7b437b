/*
 * Answers each index with the same placeholder, consulting no timeline table.
 */
#include "engine/world/timeline_names.h"

const char* TimeLine_Name(int /*index*/) {
    return "<undefined>";
}
