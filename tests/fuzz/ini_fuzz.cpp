// Fuzz target for the INI reader.
//
// Each input is parsed as an INI text (up to its first NUL byte), looked up and written out. Writing
// lists records newest first and parsing puts each record at the head, so one write-and-read reverses
// the order and a second restores it: the text written after two round trips must equal the first
// one. (Skipped when a value holds a double quote, which the text form does not escape.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/storage/ini_file.h"

namespace {

bool HasQuotedValue(const IniFile& ini) {
    for (const IniSection& s : ini.Sections()) {
        for (const IniKey& k : s.keys) {
            if (k.value.find('"') != std::string::npos) return true;
        }
    }
    return false;
}

std::string RoundTrip(const std::string& text) {
    IniFile ini;
    ini.LoadFromString(text.c_str());
    return ini.Serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.LoadFromString(text.c_str());
    for (const IniSection& s : ini.Sections()) {
        const IniSection* found = ini.FindSection(s.name.c_str());
        if (found == nullptr) std::abort();
        for (const IniKey& k : s.keys) {
            // Lookups see the first section of a name only.
            if (found == &s && ini.ReadString(s.name.c_str(), k.name.c_str(), nullptr) == nullptr) std::abort();
            (void)ini.ReadInt(s.name.c_str(), k.name.c_str(), 0);
        }
    }
    const std::string first = ini.Serialize();
    if (!HasQuotedValue(ini)) {
        const std::string third = RoundTrip(RoundTrip(first));
        if (third != first) {
            std::fprintf(stderr, "round trip changed the text:\n%s\n---\n%s\n", first.c_str(), third.c_str());
            std::abort();
        }
    }
    ini.WriteString("fuzz", "key", text.c_str());
    ini.DeleteKey("fuzz", "key");
    if (!ini.Sections().empty()) ini.DeleteSection(ini.Sections().back().name.c_str());
    return 0;
}
