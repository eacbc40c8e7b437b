/*
 * Keeps constants in two parallel vectors, where entry i of one belongs to entry i of the other.
 * Additions all go through Code_Constant_Add, which appends to both; Code_Constant_Define trims
 * and checks a name before it gets there. The look-ups scan backwards so that the newest entry for
 * a name wins, and Code_Constant_Get asks the assets before it tries the table.
 */
#include "engine/core/code/constants.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/asset_lookup.h"
#include "engine/core/rvalue.h"
#include "engine/platform/game_message_box.h"

namespace {

struct ConstantTable {
    std::vector<std::string> names;
    std::vector<RValue> values; // initialised; released by Code_Constant_FreeAll
};

ConstantTable& Table() {
    static auto* table = new ConstantTable();
    return *table;
}

bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNamePart(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The text without leading and trailing characters of code 32 or below.
std::string Trimmed(const char* text) {
    if (!text) return {};
    // Read as unsigned so that bytes of 128 and up compare above 32 and stay in the name; as
    // signed chars they would be negative and get trimmed.
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = begin + std::strlen(text);
    while (begin < end && *begin <= 32) ++begin;
    while (end > begin && end[-1] <= 32) --end;
    return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

} // namespace

void Code_Constant_Add(const char* name, const RValue* value) {
    ConstantTable& table = Table();
    RValue copy;
    // The local copy is not released here: the reference it takes passes to the table entry, which
    // holds it until Code_Constant_FreeAll.
    RValue_Copy(&copy, value);
    table.names.emplace_back(name ? name : "");
    table.values.push_back(copy);
}

void Code_Constant_AddReal(const char* name, double value) {
    const RValue real = RValue_MakeReal(value);
    Code_Constant_Add(name, &real);
}

bool Code_Constant_IsValidName(const char* text) {
    // An empty text fails here, since its terminator is no name start, so the loop never begins
    // past the end.
    if (!text || !IsNameStart(static_cast<unsigned char>(text[0]))) return false;
    for (const char* p = text + 1; *p; ++p) {
        if (!IsNamePart(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

bool Code_Constant_Define(const char* text) {
    const std::string name = Trimmed(text);
    if (!Code_Constant_IsValidName(name.c_str())) {
        // A name too long for this buffer is cut short in the message only, as snprintf stays
        // within the size given.
        char message[1024];
        std::snprintf(message, sizeof(message), "Constant name %s  is not valid.", name.c_str());
        ShowMessageBox(message);
        return false;
    }
    Code_Constant_AddReal(name.c_str(), 0.0);
    return true;
}

std::vector<std::string> g_OptionConstantNames;

bool Code_Constant_Prepare() {
    for (const std::string& name : g_OptionConstantNames) {
        if (!Code_Constant_Define(name.c_str())) return false;
    }
    return true;
}

const RValue* Code_Constant_Find(const char* name) {
    if (!name) return nullptr;
    ConstantTable& table = Table();
    // The index is tested before it drops: 3 entries give 2, 1, 0, and an empty table skips the
    // loop without using a wrapped index.
    for (size_t i = table.names.size(); i-- > 0;) {
        // The pointer leads into the vector, so it holds only until the next constant is added,
        // which may move the values, or the table is freed.
        if (strcasecmp(table.names[i].c_str(), name) == 0) return &table.values[i];
    }
    return nullptr;
}

bool Code_Constant_Get(const char* name, RValue* value) {
    RValue_SetReal(value, -1.0);
    if (!name) return false;
    int32_t kind = -1;
    const int32_t asset = Asset_FindByName(name, &kind);
    if (asset >= 0) {
        RValue_SetReal(value, asset);
        return true;
    }
    ConstantTable& table = Table();
    for (size_t i = table.names.size(); i-- > 0;) {
        if (table.names[i] == name) {
            RValue copy;
            RValue_Copy(&copy, &table.values[i]);
            value->Free();
            *value = copy;
            return true;
        }
    }
    return false;
}

void Code_Constant_FreeAll() {
    ConstantTable& table = Table();
    // Only the contents go; the table object stays, so constants can be added again afterwards,
    // from index 0.
    for (RValue& value : table.values) RValue_FreeToUndefined(&value);
    table.values.clear();
    table.values.shrink_to_fit();
    table.names.clear();
    table.names.shrink_to_fit();
}

int32_t Code_Constant_GetCount() {
    return static_cast<int32_t>(Table().names.size());
}

const char* Code_Constant_GetName(int32_t index) {
    ConstantTable& table = Table();
    if (index < 0 || static_cast<size_t>(index) >= table.names.size()) return nullptr;
    return table.names[static_cast<size_t>(index)].c_str();
}
