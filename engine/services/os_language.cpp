/*
 * Works out the user's language and region from the environment. The locale text is read and split
 * again on every call, with nothing cached, so a changed variable shows up at the next query. The
 * language then goes from code to identifier and back to code, which folds different spellings
 * into the one the table lists first; the region skips the table and is returned as written, in
 * upper case.
 */
#include "engine/services/os_language.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The code points to a string literal, which is why lookups can hand it out without copying or
// freeing.
struct LanguageRow {
    uint32_t identifier;
    const char* code;
};

// Primary language identifiers and their codes, in the engine's order; the first row with an
// identifier wins.
constexpr LanguageRow kLanguages[] = {
    {0x36, "af"}, {0x1c, "sq"}, {0x84, "gsw"}, {0x5e, "am"}, {0x01, "ar"}, {0x2b, "hy"}, {0x4d, "as"},
    {0x2c, "az"}, {0x6d, "ba"}, {0x2d, "eu"}, {0x23, "be"}, {0x45, "bn"}, {0x7e, "br"}, {0x02, "bg"},
    {0x92, "ku"}, {0x5c, "chr"}, {0x03, "ca"}, {0x04, "zh"}, {0x83, "co"}, {0x1a, "hr"}, {0x05, "cs"},
    {0x06, "da"}, {0x8c, "prs"}, {0x65, "dv"}, {0x13, "nl"}, {0x09, "en"}, {0x25, "et"}, {0x38, "fo"},
    {0x64, "fil"}, {0x0b, "fi"}, {0x0c, "fr"}, {0x62, "fy"}, {0x56, "gl"}, {0x37, "ka"}, {0x07, "de"},
    {0x08, "el"}, {0x6f, "kl"}, {0x47, "gu"}, {0x68, "ha"}, {0x75, "haw"}, {0x0d, "he"}, {0x39, "hi"},
    {0x0e, "hu"}, {0x0f, "is"}, {0x70, "ig"}, {0x21, "id"}, {0x5d, "iu"}, {0x3c, "ga"}, {0x34, "xh"},
    {0x35, "zu"}, {0x10, "it"}, {0x11, "ja"}, {0x4b, "kn"}, {0x3f, "kk"}, {0x53, "kh"}, {0x86, "qut"},
    {0x87, "rw"}, {0x57, "kok"}, {0x12, "ko"}, {0x40, "ky"}, {0x54, "lo"}, {0x26, "lv"}, {0x27, "lt"},
    {0x2e, "dsb"}, {0x6e, "lb"}, {0x2f, "mk"}, {0x3e, "ms"}, {0x4c, "ml"}, {0x3a, "mt"}, {0x81, "mi"},
    {0x7a, "arn"}, {0x4e, "mr"}, {0x7c, "moh"}, {0x50, "mn"}, {0x61, "ne"}, {0x14, "no"}, {0x82, "oc"},
    {0x48, "or"}, {0x63, "ps"}, {0x15, "pl"}, {0x16, "pt"}, {0x67, "ff"}, {0x46, "pa"}, {0x6b, "quz"},
    {0x18, "ro"}, {0x17, "rm"}, {0x19, "ru"}, {0x85, "sah"}, {0x3b, "smn"}, {0x4f, "sa"},
    {0x6c, "nso"}, {0x32, "tn"}, {0x5b, "si"}, {0x1b, "sk"}, {0x24, "sl"}, {0x0a, "es"}, {0x41, "sw"},
    {0x1d, "sv"}, {0x5a, "syr"}, {0x28, "tg"}, {0x5f, "tzm"}, {0x49, "ta"}, {0x44, "tt"}, {0x4a, "te"},
    {0x1e, "th"}, {0x51, "bo"}, {0x73, "ti"}, {0x1f, "tr"}, {0x42, "tk"}, {0x22, "uk"}, {0x2e, "hsb"},
    {0x20, "ur"}, {0x80, "ug"}, {0x43, "uz"}, {0x03, "ca"}, {0x2a, "vi"}, {0x52, "cy"}, {0x88, "wo"},
    {0x78, "ii"}, {0x6a, "yo"},
};

// Locale language codes of this platform that the table spells differently.
constexpr LanguageRow kLocaleAliases[] = {
    {0x14, "nb"}, {0x14, "nn"}, {0x53, "km"}, {0x92, "ckb"}, {0x0d, "iw"}, {0x64, "tl"},
};

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char may hold.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

const char* OS_LanguageCodeForId(uint32_t identifier) {
    for (const LanguageRow& row : kLanguages) {
        if (row.identifier == identifier) return row.code;
    }
    return "--";
}

// Aliases only lead to an identifier, so their own spelling is not what comes back: "nb" gives
// 0x14, which the main table turns into "no", and "km" gives 0x53, which becomes "kh".
int32_t OS_LanguageIdForCode(const std::string& code) {
    const std::string lower = Lower(code);
    if (lower.empty()) return -1;
    for (const LanguageRow& row : kLocaleAliases) {
        if (lower == row.code) return static_cast<int32_t>(row.identifier);
    }
    for (const LanguageRow& row : kLanguages) {
        if (lower == row.code) return static_cast<int32_t>(row.identifier);
    }
    return -1;
}

// Null text gives two empty parts. "de_AT.UTF-8" is cut to "de_AT", then split into "de" and "AT".
LocaleParts OS_ParseLocale(const char* text) {
    LocaleParts parts;
    if (text == nullptr) return parts;
    // Only language[_REGION] matters: the encoding and the modifier are cut off.
    const std::string whole(text, std::strcspn(text, ".@"));
    const size_t underscore = whole.find('_');
    // Without an underscore find returns npos, so substr takes the whole text as the language and
    // the region stays empty.
    parts.language = Lower(whole.substr(0, underscore));
    if (underscore != std::string::npos) parts.region = Upper(whole.substr(underscore + 1));
    return parts;
}

std::string OS_LocaleText() {
    // The order matters: LC_ALL overrides the category variable, and LANG is the last resort. An
    // empty variable counts as unset and the search moves on.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return std::string();
}

const char* OS_GetLanguage() {
    const int32_t identifier = OS_LanguageIdForCode(OS_ParseLocale(OS_LocaleText().c_str()).language);
    // The -1 for an unknown language must be caught before the cast, which would turn it into a
    // huge unsigned identifier.
    return identifier < 0 ? "--" : OS_LanguageCodeForId(static_cast<uint32_t>(identifier));
}

// The region does not depend on the language being known: "fa_IR" still answers "IR" although its
// language answers "--".
std::string OS_GetRegion() {
    return OS_ParseLocale(OS_LocaleText().c_str()).region;
}
