#include "engine/platform/machine_id.h"

#include <fstream>

std::string OS_GetMachineId() {
    std::ifstream file("/etc/machine-id");
    std::string id;
    if (!file || !std::getline(file, id)) return "NOT SUPPORTED";
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id.empty() ? "NOT SUPPORTED" : id;
}
