/*
 * Matches the inputs of a vertex shader against the elements of a vertex format and has the back
 * end make the layout that joins them. InputLayout_Get looks in the shader's cache first; on a
 * miss it takes the elements from the user format's own list or from a fixed table for the
 * built-in formats, makes the layout and stores the outcome. The handles stay with the cache until
 * InputLayoutCache_Clear destroys them.
 */
#include "engine/gpu/input_layouts.h"

#include <strings.h>

#include "engine/base/debug_console.h"
#include "engine/gpu/vertex_formats.h"

namespace {

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

// Where a built-in format keeps the element of a usage; false when it has none.
bool BuiltinElement(int32_t format, uint32_t usage, GpuElementFormat* type, uint32_t* offset) {
    struct Place {
        int32_t format;
        uint32_t usage;
        GpuElementFormat type;
        uint32_t offset;
    };
    // Offsets are in bytes and the elements fill the vertex exactly: format 24 has texture
    // coordinates at 0-7, colour at 8-11 and position at 12-23.
    static constexpr Place kPlaces[] = {
        {16, kUsagePosition, GpuElementFormat::Float3, 0}, {16, kUsageColour, GpuElementFormat::Colour, 12},
        {24, kUsagePosition, GpuElementFormat::Float3, 12}, {24, kUsageColour, GpuElementFormat::Colour, 8},
        {24, kUsageTexCoord, GpuElementFormat::Float2, 0},  {36, kUsagePosition, GpuElementFormat::Float3, 0},
        {36, kUsageNormal, GpuElementFormat::Float3, 12},   {36, kUsageColour, GpuElementFormat::Colour, 24},
        {36, kUsageTexCoord, GpuElementFormat::Float2, 28},
    };
    for (const Place& p : kPlaces)
        if (p.format == format && p.usage == usage) {
            *type = p.type;
            *offset = p.offset;
            return true;
        }
    return false;
}

} // namespace

uint32_t Shader_UsageCode(const char* semantic) {
    static constexpr const char* kNames[] = {"POSITION", "COLOR",   "NORMAL",     "TEXCOORD",  "BLENDWEIGHT", "BLENDINDICES",
                                             "PSIZE",    "TANGENT", "BINORMAL",   "TESSFACTOR", "POSITIONT",  "FOG"};
    if (!semantic) return kUsageTexCoord;
    // Codes start at 1, one above the array index: "normal" matches entry 2 and gives 3.
    for (uint32_t i = 0; i < 12; ++i)
        if (strcasecmp(semantic, kNames[i]) == 0) return i + 1;
    return kUsageTexCoord;
}

// Entries are keyed by format alone, so a cache must stay with one vertex shader and one input
// list; a second shader would get layouts made for the first.
GpuLayoutHandle InputLayout_Get(int32_t format, InputLayoutCache* cache, const ShaderInputUsage* inputs, int count,
                                GpuShaderHandle vertexShader) {
    if (!cache || !inputs || count <= 0 || !vertexShader) return 0;
    // Repeated requests for one format are answered here without the search; the bounds test also
    // covers last = -1 in an empty cache.
    if (cache->last >= 0 && cache->last < static_cast<int>(cache->entries.size()) &&
        cache->entries[static_cast<size_t>(cache->last)].format == format)
        return cache->entries[static_cast<size_t>(cache->last)].layout;
    for (size_t i = 0; i < cache->entries.size(); ++i)
        if (cache->entries[i].format == format) {
            cache->last = static_cast<int>(i);
            return cache->entries[i].layout;
        }

    GpuLayoutHandle layout = 0;
    std::vector<GpuInputElement> elements;
    bool known = true;
    if (format & kVertexFormatUserBit) {
        const VertexFormat* f = VertexFormat_Find(format);
        known = f && !f->inputs.empty();
        for (int i = 0; known && i < count; ++i)
            for (const VertexInputElement& e : f->inputs)
                if (e.usage == inputs[i].usage && e.usageIndex == inputs[i].index) {
                    // Elements come out in the order of the shader's inputs, each taken from the
                    // first format element with the same usage and index.
                    elements.push_back({VertexUsage_Name(inputs[i].usage), inputs[i].index,
                                        static_cast<GpuElementFormat>(e.type), static_cast<uint32_t>(e.offset)});
                    break;
                }
    } else if (format == kVertexFormatColoured || format == kVertexFormatTextured || format == kVertexFormatLit) {
        for (int i = 0; i < count; ++i) {
            GpuElementFormat type;
            uint32_t offset;
            // Only the usage is looked up, so with format 36 TEXCOORD0 and TEXCOORD1 both read
            // offset 28.
            if (BuiltinElement(format, inputs[i].usage, &type, &offset))
                elements.push_back({VertexUsage_Name(inputs[i].usage), inputs[i].index, type, offset});
        }
    } else {
        known = false;
    }
    GpuBackend* backend = Gpu_Backend();
    if (known && !elements.empty() && backend) {
        layout = backend->CreateInputLayout(elements.data(), static_cast<int>(elements.size()), vertexShader, nullptr);
        if (!layout) Log("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    cache->entries.push_back({format, layout});
    cache->last = static_cast<int>(cache->entries.size()) - 1;
    return layout;
}

void InputLayoutCache_Clear(InputLayoutCache* cache) {
    if (!cache) return;
    GpuBackend* backend = Gpu_Backend();
    for (const InputLayoutCache::Entry& e : cache->entries)
        if (e.layout && backend) backend->DestroyInputLayout(e.layout);
    cache->entries.clear();
    cache->last = -1;
}
