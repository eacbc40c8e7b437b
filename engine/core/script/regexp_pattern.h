// Compiled regular expressions of the object runtime, on PCRE2 (8-bit code units, no UTF mode: every
// offset is a byte offset into the UTF-8 text).
//
// The pattern flags translate as: always JavaScript-compatible syntax (\u and \x escapes, an empty
// class [] matches nothing, [^] anything, a back reference to an unset group matches the empty text),
// i caseless, m multiline. Every search runs under one budget of backtracking steps over all its start
// positions (and a limit for each position, and a depth limit), so a pattern that backtracks without
// end stops with RegExpPattern::kLimit instead of holding the game, however long the text.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/rvalue.h"

// A compiled pattern, owned by the RegExp object's hidden "[[RegExpCode]]" property (an owned pointer
// value), so the collector frees it with the object.
class RegExpPattern : public OwnedObject {
  public:
    // Search results below 0.
    static constexpr int kNoMatch = -1;
    static constexpr int kLimit = -2;       // the search's step budget or a limit was reached
    static constexpr int kEngineError = -3; // any other PCRE2 error (already written to the debug console)

    // Compiles the pattern: null with the compiler's message in `error` on failure.
    static RegExpPattern* Compile(const char* pattern, size_t length, bool ignoreCase, bool multiline, std::string* error);
    ~RegExpPattern() override;
    RegExpPattern(const RegExpPattern&) = delete;
    RegExpPattern& operator=(const RegExpPattern&) = delete;

    // Searches the text from `start` (0 <= start <= length) for the first match that starts at or after
    // it (once: a pattern anchored with \G is tried at `start` only).
    // Returns the match count (the highest group that took part + 1) with the offsets in Start/End, or
    // one of the codes above. `unknownText` is the debug console line of an unlisted engine error.
    int Search(const char* text, size_t length, size_t start, const char* unknownText = "unkown error\n");

    // The number of capture groups of the pattern.
    int GroupCount() const { return m_groups; }
    // Offsets of group k of the last successful search; -1 for a group that took no part.
    int64_t Start(int k) const;
    int64_t End(int k) const;

  private:
    RegExpPattern() = default;
    void* m_code = nullptr;    // pcre2_code_8
    void* m_counted = nullptr; // pcre2_code_8: the pattern with a counting callout at each item, or null
    void* m_match = nullptr;   // pcre2_match_data_8
    std::string m_source;      // what m_counted is compiled from, with m_options
    uint32_t m_options = 0;
    int m_groups = 0;
};
