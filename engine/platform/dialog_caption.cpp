/*
 * Holds one process-wide dialog title, handed out as a pointer into the stored string.
 */
#include "engine/platform/dialog_caption.h"

#include <string>

namespace {
std::string& Caption() {
    static std::string caption = kDialogCaptionDefault;
    return caption;
}
} // namespace

const char* DialogCaption_Get() {
    // The pointer may dangle after the next DialogCaption_Set.
    return Caption().c_str();
}

void DialogCaption_Set(const char* text) {
    Caption() = text ? text : "";
}
