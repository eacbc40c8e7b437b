// Reads skeleton data from the skeleton JSON text of editor versions 3.8 and 4.0 to 4.2 (told by the
// "skeleton.spine" field). Attachments find their texture regions in the atlas, which must outlive the
// data. Every count and index is checked against the text: bad input gives null and a message.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/skeleton/skeleton_atlas.h"
#include "engine/skeleton/skeleton_data.h"

namespace skel {

std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error);

} // namespace skel
