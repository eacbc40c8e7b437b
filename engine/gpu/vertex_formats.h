// Vertex formats: how one vertex is laid out in memory.
//
// Every vertex drawn is described by a format id of one of two kinds:
// - built-in ids, used by the engine's own drawing: the id is the vertex size in bytes, and only 16,
//   24 and 36 exist (layouts below);
// - user ids, made by script code element by element: 0x1000000 ORed with a serial number that is
//   never reused.
//
// A user format is built with Begin, Add... and End; End puts it in the table and builds its input
// elements, the per-attribute description the shaders make input layouts from. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Element types: sizes in bytes, every component is 4 bytes wide.
inline constexpr uint32_t kVertexFloat1 = 1;
inline constexpr uint32_t kVertexFloat2 = 2;
inline constexpr uint32_t kVertexFloat3 = 3;
inline constexpr uint32_t kVertexFloat4 = 4;
inline constexpr uint32_t kVertexColour = 5; // four unsigned normalised bytes: red, green, blue, alpha
inline constexpr uint32_t kVertexUByte4 = 6; // four unsigned integer bytes

// Usages (1..14 are valid in a format; 0 is the invalid usage).
inline constexpr uint32_t kUsagePosition = 1;
inline constexpr uint32_t kUsageColour = 2;
inline constexpr uint32_t kUsageNormal = 3;
inline constexpr uint32_t kUsageTexCoord = 4;
inline constexpr uint32_t kUsageBlendWeight = 5;
inline constexpr uint32_t kUsageBlendIndices = 6;
inline constexpr uint32_t kUsageLast = 14;

// Usage masks the vertex batch recognises (bit n set for usage n).
inline constexpr uint32_t kUsageMaskColoured = 6;  // position, colour
inline constexpr uint32_t kUsageMaskTextured = 22; // position, colour, texture coordinate
inline constexpr uint32_t kUsageMaskLit = 30;      // position, colour, normal, texture coordinate

// Built-in format ids (= strides) and their layouts. The colour is stored as the engine's 32-bit
// colour (red in the low byte), so in memory it reads red, green, blue, alpha.
//   16: position 3 floats at 0; colour at 12
//   24: texture coordinate 2 floats at 0; colour at 8; position 3 floats at 12 (quad writers rely on it)
//   36: position 3 floats at 0; normal 3 floats at 12; colour at 24; texture coordinate 2 floats at 28
inline constexpr int32_t kVertexFormatColoured = 16;
inline constexpr int32_t kVertexFormatTextured = 24;
inline constexpr int32_t kVertexFormatLit = 36;

inline constexpr int32_t kVertexFormatUserBit = 0x1000000;
inline constexpr int kVertexFormatMaxElements = 32;

// Size in bytes and component count of an element type; 0 for a type outside 1..6.
int VertexType_Size(uint32_t type);
int VertexType_Components(uint32_t type);
// The semantic name of a usage 0..14 ("POSITION", "COLOR", "TEXCOORD", ...); "INVALID" otherwise.
const char* VertexUsage_Name(uint32_t usage);

struct VertexFormatElement {
    int32_t offset = 0; // sum of the sizes of all earlier elements
    uint32_t type = 0;
    uint32_t usage = 0;
    uint32_t bit = 0; // 1 for the first element added, 2 for the second, ...
};

// One attribute as the shaders see it: usage and its index among the format's elements of the same
// usage (the second texture coordinate is TEXCOORD 1), data type and byte offset. Slot 0, per vertex.
struct VertexInputElement {
    uint32_t usage = 0;
    uint32_t usageIndex = 0;
    uint32_t type = 0;
    int32_t offset = 0;
};

struct VertexFormat {
    int32_t id = 0; // 0 until the format is ended
    std::vector<VertexFormatElement> elements;
    std::vector<VertexInputElement> inputs; // built when the format is ended
    bool hasInputs = false;
    uint32_t elementMask = 0;
    uint32_t stride = 0;
    uint32_t usageMask = 0;

    // Appends an element after the existing ones and updates the masks and the stride.
    void AddElement(uint32_t type, uint32_t usage, uint32_t bit);
};

// Builds the input elements, one per element in element order.
void VertexFormat_CreateInputDesc(VertexFormat& format);
void VertexFormat_FreeInputDesc(VertexFormat& format);

// The layout of a built-in id (16, 24 or 36), else null.
const VertexFormat* VertexFormat_BuiltIn(int32_t id);
// The user format with this id, else null (a one-entry cache remembers the last one found).
VertexFormat* VertexFormat_Find(int32_t id);

enum class VertexFormatResult {
    Ok,
    StillBuilding, // Begin while another format is being built
    NotStarted,    // Add or End with no format being built
    TooManyElements,
    IllegalType,
    IllegalUsage,
};

// Starts a new, empty format.
VertexFormatResult VertexFormat_Begin();
// Adds an element of a fixed type and usage to the format being built.
VertexFormatResult VertexFormat_Add(uint32_t type, uint32_t usage);
// Adds an element of any type 1..6 and usage 1..14; blend weights and blend indices become texture
// coordinates. Nothing is added unless a format is being built and has room.
VertexFormatResult VertexFormat_AddCustom(int32_t type, int32_t usage);
// Ends the format being built: gives it the next id, adds it to the table and builds its inputs.
VertexFormatResult VertexFormat_End(int32_t* id);
// Deletes a user format; an id that names none does nothing.
void VertexFormat_Delete(uint32_t id);
// Shutdown: deletes every format (and one being built), empties the table and clears the cache. The
// serial counter keeps counting.
void VertexFormat_FreeAll();
