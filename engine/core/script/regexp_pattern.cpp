#include "engine/core/script/regexp_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "engine/base/debug_console.h"

namespace {

// Backtracking steps of one match attempt, and nesting of backtracking points. Generous for real
// patterns over long texts, and a nested quantifier against a non-matching text reaches them in a
// fraction of a second.
constexpr uint32_t kMatchLimit = 5000000;
constexpr uint32_t kDepthLimit = 200000;
constexpr size_t kJitStackMost = 4 * 1024 * 1024;

struct MatchSettings {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jitStack = nullptr;
    MatchSettings() {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMost, nullptr);
        if (jitStack) pcre2_jit_stack_assign(context, nullptr, jitStack);
    }
    ~MatchSettings() {
        pcre2_match_context_free(context);
        if (jitStack) pcre2_jit_stack_free(jitStack);
    }
};

MatchSettings& Settings() {
    static MatchSettings settings;
    return settings;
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
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), length, options, &errorCode, &errorOffset,
                                     nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        if (error) *error = reinterpret_cast<const char*>(message);
        return nullptr;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT support the interpreter runs
    auto* compiled = new RegExpPattern();
    compiled->m_code = code;
    compiled->m_match = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    compiled->m_groups = static_cast<int>(groups);
    return compiled;
}

RegExpPattern::~RegExpPattern() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(m_match));
    pcre2_code_free(static_cast<pcre2_code*>(m_code));
}

int RegExpPattern::Search(const char* text, size_t length, size_t start, const char* unknownText) {
    auto* code = static_cast<pcre2_code*>(m_code);
    auto* match = static_cast<pcre2_match_data*>(m_match);
    if (!code || !match) return kNoMatch;
    // One search from `start` tries every later start offset as well.
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text), length, start, 0, match, Settings().context);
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
