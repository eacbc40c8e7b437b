/*
 * Reads the installation's id and derives a per-game id from it, with the failure text standing in
 * when there is none.
 */
#include "engine/platform/machine_id.h"

#include <cstdint>
#include <fstream>

#include "engine/base/sha1.h"

namespace {

constexpr const char* kNotSupported = "NOT SUPPORTED";

} // namespace

std::string OS_GetMachineId() {
    std::ifstream file("/etc/machine-id");
    std::string id;
    if (!file || !std::getline(file, id)) return kNotSupported;
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id.empty() ? kNotSupported : id;
}

std::string OS_KeyedMachineId(const std::string& machineId, const std::string& gameName) {
    const std::string key = "dorevu:" + gameName;
    uint8_t code[20];
    HMAC_SHA1(key.data(), key.size(), machineId.data(), machineId.size(), code);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // 16 of the 20 hash bytes are used, high nibble first: 0xA7 becomes "a7".
    for (int i = 0; i < 16; ++i) {
        text += kDigits[code[i] >> 4];
        text += kDigits[code[i] & 0xF];
    }
    return text;
}

std::string OS_GetMachineIdFor(const std::string& gameName) {
    const std::string id = OS_GetMachineId();
    // The failure text is returned unhashed, so callers can still recognise it.
    return id == kNotSupported ? id : OS_KeyedMachineId(id, gameName);
}
