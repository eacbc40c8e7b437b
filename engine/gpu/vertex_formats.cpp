/*
 * Holds the layouts of vertices in memory: three fixed ones built on first use, and a table of
 * those made by script code. A script format grows in a separate building slot through
 * VertexFormat_Begin and VertexFormat_Add, and VertexFormat_End moves it into the table under a
 * fresh id. Both kinds get their offsets, stride and masks from AddElement and their shader inputs
 * from VertexFormat_CreateInputDesc. The table, its lookup cache and the building slot share one
 * static object, so whatever frees a format must also keep the cache valid.
 */
#include "engine/gpu/vertex_formats.h"

#include <map>
#include <memory>

namespace {

struct TypeInfo {
    int size, components;
};
// Indexed by element type, with entry 0 as filler for the invalid type. Types 5 and 6 pack four
// bytes into one 4-byte component, hence {4, 1}.
constexpr TypeInfo kTypes[] = {{0, 0}, {4, 1}, {8, 2}, {12, 3}, {16, 4}, {4, 1}, {4, 1}};

// Indexed by usage number, so the order must follow the kUsage constants; entry 0 is also the
// fallback for numbers out of range.
constexpr const char* kUsageNames[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                       "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                       "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};

struct Table {
    // Each format has its own allocation, so its address stays the same while others are added or
    // deleted.
    std::map<int32_t, std::unique_ptr<VertexFormat>> formats;
    // Points into formats without owning; it must be cleared before the format it names is freed.
    VertexFormat* cache = nullptr;
    std::unique_ptr<VertexFormat> building;
    // Bit for the next element. It is 0 both when all 32 bits are used and when nothing is being
    // built, so building has to be tested first.
    uint32_t nextBit = 0;
    int32_t serial = 0;
};

Table& T() {
    static Table table;
    return table;
}

VertexFormat MakeBuiltIn(int32_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> elements) {
    VertexFormat format;
    uint32_t bit = 1;
    for (const auto& [type, usage] : elements) {
        format.AddElement(type, usage, bit);
        bit <<= 1;
    }
    format.id = id;
    VertexFormat_CreateInputDesc(format);
    return format;
}

} // namespace

int VertexType_Size(uint32_t type) {
    return type >= 1 && type <= 6 ? kTypes[type].size : 0;
}

int VertexType_Components(uint32_t type) {
    return type >= 1 && type <= 6 ? kTypes[type].components : 0;
}

const char* VertexUsage_Name(uint32_t usage) {
    return usage <= kUsageLast ? kUsageNames[usage] : kUsageNames[0];
}

// The offset is summed before the new element is appended, so it covers earlier elements only.
// Adding float2 texture coordinate, colour, then float3 position gives offsets 0, 8 and 12, a
// stride of 12 + 12 = 24 and a usage mask of 16 + 4 + 2 = 22.
void VertexFormat::AddElement(uint32_t type, uint32_t usage, uint32_t bit) {
    VertexFormatElement element;
    for (const VertexFormatElement& e : elements)
        element.offset += VertexType_Size(e.type);
    element.type = type;
    element.usage = usage;
    element.bit = bit;
    elements.push_back(element);
    elementMask |= bit;
    stride = static_cast<uint32_t>(element.offset + VertexType_Size(type));
    usageMask |= 1u << usage;
}

void VertexFormat_CreateInputDesc(VertexFormat& format) {
    // Starting from an empty list lets the inputs be rebuilt without doubling them.
    format.inputs.clear();
    for (size_t i = 0; i < format.elements.size(); ++i) {
        const VertexFormatElement& e = format.elements[i];
        VertexInputElement input;
        input.usage = e.usage;
        // Counts the earlier elements of the same usage: with two texture coordinates the first
        // gets index 0 and the second index 1.
        for (size_t j = 0; j < i; ++j)
            if (format.elements[j].usage == e.usage) ++input.usageIndex;
        input.type = e.type;
        input.offset = e.offset;
        format.inputs.push_back(input);
    }
    format.hasInputs = true;
}

void VertexFormat_FreeInputDesc(VertexFormat& format) {
    format.inputs.clear();
    format.hasInputs = false;
}

const VertexFormat* VertexFormat_BuiltIn(int32_t id) {
    // Static locals are built once, on the first call, so the returned pointers stay valid and
    // callers share them.
    static const VertexFormat coloured =
        MakeBuiltIn(kVertexFormatColoured, {{kVertexFloat3, kUsagePosition}, {kVertexColour, kUsageColour}});
    static const VertexFormat textured = MakeBuiltIn(
        kVertexFormatTextured,
        {{kVertexFloat2, kUsageTexCoord}, {kVertexColour, kUsageColour}, {kVertexFloat3, kUsagePosition}});
    static const VertexFormat lit = MakeBuiltIn(kVertexFormatLit, {{kVertexFloat3, kUsagePosition},
                                                                   {kVertexFloat3, kUsageNormal},
                                                                   {kVertexColour, kUsageColour},
                                                                   {kVertexFloat2, kUsageTexCoord}});
    switch (id) {
    case kVertexFormatColoured:
        return &coloured;
    case kVertexFormatTextured:
        return &textured;
    case kVertexFormatLit:
        return &lit;
    default:
        return nullptr;
    }
}

VertexFormat* VertexFormat_Find(int32_t id) {
    Table& t = T();
    if (t.cache && t.cache->id == id) return t.cache;
    const auto it = t.formats.find(id);
    // An unknown id empties the cache, which costs only a map lookup the next time.
    t.cache = it == t.formats.end() ? nullptr : it->second.get();
    return t.cache;
}

VertexFormatResult VertexFormat_Begin() {
    Table& t = T();
    if (t.building) return VertexFormatResult::StillBuilding;
    t.building = std::make_unique<VertexFormat>();
    t.nextBit = 1;
    return VertexFormatResult::Ok;
}

VertexFormatResult VertexFormat_Add(uint32_t type, uint32_t usage) {
    Table& t = T();
    if (!t.building) return VertexFormatResult::NotStarted;
    // The bit starts at 1 and shifts left on each add; after the 32nd element it drops out of the
    // 32-bit value and leaves 0, which marks the format as full.
    if (t.nextBit == 0) return VertexFormatResult::TooManyElements;
    t.building->AddElement(type, usage, t.nextBit);
    t.nextBit <<= 1;
    return VertexFormatResult::Ok;
}

VertexFormatResult VertexFormat_AddCustom(int32_t type, int32_t usage) {
    if (type < 1 || type > 6) return VertexFormatResult::IllegalType;
    if (usage < 1 || usage > static_cast<int32_t>(kUsageLast)) return VertexFormatResult::IllegalUsage;
    // Done after the range check and before the add, so the element is numbered among the texture
    // coordinates: a blend weight added after one texture coordinate becomes TEXCOORD 1.
    if (usage == static_cast<int32_t>(kUsageBlendWeight) || usage == static_cast<int32_t>(kUsageBlendIndices))
        usage = static_cast<int32_t>(kUsageTexCoord);
    return VertexFormat_Add(static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

VertexFormatResult VertexFormat_End(int32_t* id) {
    Table& t = T();
    if (!t.building) return VertexFormatResult::NotStarted;
    // Moving the format out empties the building slot, which is what allows the next Begin.
    std::unique_ptr<VertexFormat> format = std::move(t.building);
    // The first format gets 0x1000000, the second 0x1000001. The high bit keeps these ids apart
    // from the built-in 16, 24 and 36.
    format->id = kVertexFormatUserBit | t.serial++;
    VertexFormat_CreateInputDesc(*format);
    *id = format->id;
    // std::move is only a cast here, so format->id is still readable as the key; ownership passes
    // when the assignment runs.
    t.formats[format->id] = std::move(format);
    t.nextBit = 0;
    return VertexFormatResult::Ok;
}

void VertexFormat_Delete(uint32_t id) {
    Table& t = T();
    const auto it = t.formats.find(static_cast<int32_t>(id));
    if (it == t.formats.end()) return;
    // The cache is cleared before the erase, or the next VertexFormat_Find would read the id of a
    // freed format.
    if (t.cache == it->second.get()) t.cache = nullptr;
    t.formats.erase(it);
}

// The serial is left alone, so an id kept from before the shutdown cannot match a format made
// later.
void VertexFormat_FreeAll() {
    Table& t = T();
    t.formats.clear();
    t.cache = nullptr;
    t.building.reset();
    t.nextBit = 0;
}
