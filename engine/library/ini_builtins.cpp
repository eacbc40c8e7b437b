/*
 * Keeps one INI document open at a time for the script built-ins and routes reads, writes and
 * deletes to it. Opening from a name or from a text first serializes and drops the one held
 * before, and closing returns the serialized text to the script. The calls in between fetch the
 * document through one helper, which raises a runtime error when none is open.
 */
#include "engine/library/ini_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/storage/ini_file.h"

namespace {

std::unique_ptr<IniFile> g_current;

constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kWriteError = "Trying to write to undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

// The current INI, or null after raising the message.
IniFile* Current(const char* message) {
    // When Error_Runtime returns, the null pointer reaches the built-in, so each caller tests it
    // and leaves without touching its result.
    if (g_current == nullptr) Error_Runtime("%s", message);
    return g_current.get();
}

void CloseCurrent() {
    if (g_current == nullptr) return;
    // Must come before the reset, which destroys the document. The returned text is dropped here,
    // whereas F_IniClose keeps it.
    g_current->Serialize();
    g_current.reset();
}

double TextToReal(const char* text) {
    // Plain strtod follows the process locale, and under one with a decimal comma "1.5" would read
    // as 1. The C locale is made on the first call and kept for the later ones.
    static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return ::strtod_l(text, nullptr, cLocale);
}

} // namespace

// Unlike CloseCurrent, this drops the document without calling Serialize.
void Ini_ResetCurrent() { g_current.reset(); }

void F_IniOpen(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    // An empty name returns before CloseCurrent, so the document already open stays current.
    if (name.empty()) return;
    CloseCurrent();
    auto ini = std::make_unique<IniFile>();
    ini->Open(name.c_str(), false);
    g_current = std::move(ini);
}

void F_IniOpenFromString(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string text = Arg_GetString(args, 0);
    // There is no test for an empty text here: it too replaces the current document.
    CloseCurrent();
    auto ini = std::make_unique<IniFile>();
    ini->LoadFromString(text.c_str());
    g_current = std::move(ini);
}

void F_IniClose(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Closing with nothing open gives an empty string and raises no error.
    if (g_current == nullptr) {
        RValue_SetString(&result, "");
        return;
    }
    const std::string text = g_current->Serialize();
    g_current.reset();
    RValue_SetString(&result, text.c_str());
}

void F_IniReadString(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    if (const IniKey* k = ini->FindKey(section.c_str(), key.c_str())) {
        RValue_SetString(&result, k->value.c_str());
        return;
    }
    // The default may be of another type than string, so it is turned into text, and only once the
    // key is known to be missing. The buffer is freed after the result has been set from it.
    TextBuffer text;
    text.AppendValueText(&args[2]);
    RValue_SetString(&result, text.data != nullptr ? text.data : "");
    text.Free();
}

void F_IniReadReal(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    const double fallback = Arg_GetReal(args, 2);
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    const IniKey* k = ini->FindKey(section.c_str(), key.c_str());
    // The fallback covers a missing key only: a stored "abc" reads as 0 and "12abc" as 12.
    RValue_SetReal(&result, k != nullptr ? TextToReal(k->value.c_str()) : fallback);
}

void F_IniWriteString(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    const std::string value = Arg_GetString(args, 2);
    IniFile* ini = Current(kWriteError);
    if (ini == nullptr) return;
    ini->WriteString(section.c_str(), key.c_str(), value.c_str());
}

void F_IniWriteReal(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    char value[256];
    // Six decimals are kept, so 0.1234567 is stored as 0.123457.
    std::snprintf(value, sizeof value, "%f", Arg_GetReal(args, 2));
    IniFile* ini = Current(kWriteError);
    if (ini == nullptr) return;
    ini->WriteString(section.c_str(), key.c_str(), value);
}

void F_IniKeyExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    RValue_SetReal(&result, ini->FindKey(section.c_str(), key.c_str()) != nullptr ? 1.0 : 0.0);
}

void F_IniSectionExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    RValue_SetReal(&result, ini->FindSection(section.c_str()) != nullptr ? 1.0 : 0.0);
}

void F_IniKeyDelete(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    const std::string key = Arg_GetString(args, 1);
    IniFile* ini = Current(kChangeError);
    if (ini == nullptr) return;
    // The result is left unset, so the script is not told whether the key was there.
    ini->DeleteKey(section.c_str(), key.c_str());
}

void F_IniSectionDelete(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string section = Arg_GetString(args, 0);
    IniFile* ini = Current(kChangeError);
    if (ini == nullptr) return;
    ini->DeleteSection(section.c_str());
}
