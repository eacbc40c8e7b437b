/*
 * Builds a table of byte offsets, one for each code point, so that a character position becomes a
 * slice of the text without a walk from its start. The slices point into the stored text and last
 * until the next Assign.
 */
#include "game/lang/scan_text.h"

#include <algorithm>

#include "engine/base/utf8.h"

namespace lang {

void ScanText::Assign(const char* text) {
    m_text.assign(text ? text : "");
    m_starts.clear();
    const char* base = m_text.c_str();
    for (const char* p = base; *p; p = Utf8_Next(p)) m_starts.push_back(static_cast<uint32_t>(p - base));
    // The closing entry gives the last code point an end like the others: "aéb" yields 0, 1, 3, 4.
    m_starts.push_back(static_cast<uint32_t>(m_text.size()));
}

std::string_view ScanText::CharAt(int64_t position) const {
    const int64_t index = std::max<int64_t>(position - 1, 0);
    if (index >= Length()) return {};
    const uint32_t from = m_starts[static_cast<size_t>(index)];
    return std::string_view(m_text).substr(from, m_starts[static_cast<size_t>(index) + 1] - from);
}

std::string_view ScanText::Copy(int64_t position, int64_t count) const {
    const int64_t first = std::min(std::max<int64_t>(position, 1) - 1, Length());
    const int64_t last = first + std::min(std::max<int64_t>(count, 0), Length() - first);
    const uint32_t from = m_starts[static_cast<size_t>(first)];
    return std::string_view(m_text).substr(from, m_starts[static_cast<size_t>(last)] - from);
}

} // namespace lang
