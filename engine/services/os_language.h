// The user's language and region, from the locale variables.
//
// The locale text is the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, in the form
// language[_REGION][.encoding][@modifier] ("de_AT.UTF-8"). The language answer keeps the engine's
// table of 120 {primary language identifier, code} rows: the locale's language code gives an
// identifier (its row in the table, or one of a few codes this platform spells differently: nb and nn
// are Norwegian 0x14, km Khmer 0x53, ckb Kurdish 0x92, iw Hebrew 0x0d, tl Filipino 0x64), and the
// identifier gives the code of the first row that has it. So both Sorbian locales (dsb, hsb) answer
// "dsb", and a locale whose language is not in the table ("C", "POSIX", "fa") answers "--".
#pragma once

#include <cstdint>
#include <string>

// The code of the first table row with that primary language identifier, or "--". Static text.
const char* OS_LanguageCodeForId(uint32_t identifier);
// The primary language identifier of a locale language code (case ignored), or -1.
int32_t OS_LanguageIdForCode(const std::string& code);

// The parts of a locale text: the language (lower case) and the region (upper case); each "" when the
// text has none.
struct LocaleParts {
    std::string language;
    std::string region;
};
LocaleParts OS_ParseLocale(const char* text);

// The locale text from the environment ("" when none of the variables is set).
std::string OS_LocaleText();

// The user's language code (static text; "--" when not known).
const char* OS_GetLanguage();
// The user's region as an ISO 3166 country code ("GB"); "" when the locale names none.
std::string OS_GetRegion();
