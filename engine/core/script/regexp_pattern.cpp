#include "engine/core/script/regexp_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "engine/base/debug_console.h"

namespace {

// Backtracking steps of a search, over all its start positions together, and of the attempt at any
// one start position; nesting of backtracking points. Generous for real patterns over long texts,
// and a nested quantifier against a text that does not match reaches them in about a second.
constexpr uint64_t kSearchBudget = 20000000;
constexpr uint32_t kMatchLimit = 5000000;
constexpr uint32_t kDepthLimit = 200000;
constexpr size_t kJitStackMost = 4 * 1024 * 1024;

// Counts the steps of a counted search (see Search) against what is left of its budget.
int CountStep(pcre2_callout_block*, void* left) {
    uint64_t& steps = *static_cast<uint64_t*>(left);
    if (steps == 0) return PCRE2_ERROR_MATCHLIMIT;
    --steps;
    return 0;
}

struct MatchSettings {
    pcre2_match_context* context = nullptr; // the plain search; its match limit is set per search
    pcre2_match_context* counted = nullptr; // the counted search, with CountStep
    pcre2_jit_stack* jitStack = nullptr;
    MatchSettings() {
        context = pcre2_match_context_create(nullptr);
        counted = pcre2_match_context_create(nullptr);
        jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMost, nullptr);
        for (pcre2_match_context* c : {context, counted}) {
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_depth_limit(c, kDepthLimit);
            if (jitStack) pcre2_jit_stack_assign(c, nullptr, jitStack);
        }
    }
    ~MatchSettings() {
        pcre2_match_context_free(context);
        pcre2_match_context_free(counted);
        if (jitStack) pcre2_jit_stack_free(jitStack);
    }
};

MatchSettings& Settings() {
    static MatchSettings settings;
    return settings;
}

// The compiled pattern (null with PCRE2's error code on failure).
pcre2_code* CompileCode(const char* pattern, size_t length, uint32_t options, int* errorCode) {
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), length, options, errorCode, &errorOffset, nullptr);
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT support the interpreter runs
    return code;
}

const char* EngineErrorText(int code, const char* unknownText) {
    switch (code) {
    case PCRE2_ERROR_NULL: return "PCRE_ERROR_NULL error\n";
    case PCRE2_ERROR_BADOPTION: return "PCRE_ERROR_BADOPTION error\n";
    case PCRE2_ERROR_BADMAGIC: return "PCRE_ERROR_BADMAGIC error\n";
    case PCRE2_ERROR_INTERNAL: return "PCRE_ERROR_UNKNOWN_NODE error\n";
    case PCRE2_ERROR_NOMEMORY: return "PCRE_ERROR_NOMEMORY error\n";
    default: return unknownText;
    }
}

} // namespace

RegExpPattern* RegExpPattern::Compile(const char* pattern, size_t length, bool ignoreCase, bool multiline,
                                      std::string* error) {
    uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    if (ignoreCase) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int errorCode = 0;
    pcre2_code* code = CompileCode(pattern, length, options, &errorCode);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        if (error) *error = reinterpret_cast<const char*>(message);
        return nullptr;
    }
    auto* compiled = new RegExpPattern();
    compiled->m_code = code;
    compiled->m_source.assign(pattern, length);
    compiled->m_options = options;
    compiled->m_match = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    compiled->m_groups = static_cast<int>(groups);
    return compiled;
}

RegExpPattern::~RegExpPattern() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(m_match));
    pcre2_code_free(static_cast<pcre2_code*>(m_code));
    pcre2_code_free(static_cast<pcre2_code*>(m_counted));
}

// PCRE2 counts its match limit afresh at every start position, so a limit alone lets a search take
// that many steps once per position of the text. A search gets one budget instead, over all its start
// positions:
//   1. The plain search, each start position limited to its share of the budget (the budget divided by
//      the positions there are). When no position needs more, it gives the exact answer within the
//      budget.
//   2. Otherwise the same search again with the pattern compiled with a callout before each of its
//      items (made the first time it is needed), every callout counted against the whole budget; the
//      answer is exact unless the budget runs out, which ends the search with the match limit.
// A single start position stays limited to kMatchLimit steps either way.
int RegExpPattern::Search(const char* text, size_t length, size_t start, const char* unknownText) {
    auto* code = static_cast<pcre2_code*>(m_code);
    auto* match = static_cast<pcre2_match_data*>(m_match);
    if (!code || !match) return kNoMatch;
    MatchSettings& settings = Settings();
    const uint64_t positions = static_cast<uint64_t>(length - start) + 1;
    const uint64_t share = std::clamp<uint64_t>(kSearchBudget / positions, 1, kMatchLimit);
    pcre2_set_match_limit(settings.context, static_cast<uint32_t>(share));
    // One search from `start` tries every later start offset as well.
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text), length, start, 0, match, settings.context);
    if (rc == PCRE2_ERROR_MATCHLIMIT && share < kMatchLimit) {
        int errorCode = 0;
        if (!m_counted)
            m_counted = CompileCode(m_source.data(), m_source.size(), m_options | PCRE2_AUTO_CALLOUT, &errorCode);
        if (!m_counted) return kLimit; // counted as exhausted: the plain search already ran out of its share
        uint64_t left = kSearchBudget;
        pcre2_set_callout(settings.counted, CountStep, &left);
        rc = pcre2_match(static_cast<pcre2_code*>(m_counted), reinterpret_cast<PCRE2_SPTR>(text), length, start, 0,
                         match, settings.counted);
        pcre2_set_callout(settings.counted, nullptr, nullptr);
    }
    if (rc > 0) return rc;
    switch (rc) {
    case PCRE2_ERROR_NOMATCH: return kNoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT: return kLimit;
    default:
        DebugConsole->Output("%s", EngineErrorText(rc, unknownText));
        return kEngineError;
    }
}

int64_t RegExpPattern::Start(int k) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(m_match));
    return k <= m_groups && v[2 * k] != PCRE2_UNSET ? static_cast<int64_t>(v[2 * k]) : -1;
}

int64_t RegExpPattern::End(int k) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(m_match));
    return k <= m_groups && v[2 * k + 1] != PCRE2_UNSET ? static_cast<int64_t>(v[2 * k + 1]) : -1;
}
