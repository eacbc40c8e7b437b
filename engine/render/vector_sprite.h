// Vector sprite data: shapes converted to triangle meshes with anti-aliasing fringes, embedded bitmaps,
// and a timeline of frames of display objects. Shapes, points, fringe vectors and matrices are in
// twentieths of a pixel; timeline, frame and object bounds are in pixels.
//
// The reader checks every count and offset against the data: a count that runs past the end, or a
// triangle or fringe edge naming a point that does not exist, fails the load with a message naming
// what overran. Style and item indices are checked where they are drawn: one naming nothing draws
// nothing. Gradient textures are made as their stops are read, embedded bitmaps are decoded as they are
// read.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A 2x3 affine matrix from the data: x' = f0*x + f1*y + f2, y' = f3*x + f4*y + f5.
struct VectorMatrix {
    float f[6] = {1, 0, 0, 0, 1, 0};
    float Tx(float x, float y) const { return f[0] * x + f[1] * y + f[2]; }
    float Ty(float x, float y) const { return f[3] * x + f[4] * y + f[5]; }
};

enum VectorFillType : int32_t { kVectorFillSolid = 1, kVectorFillGradient = 2, kVectorFillBitmap = 3 };

struct VectorGradientStop {
    uint32_t ratio = 0;
    uint32_t colour = 0;
};

struct VectorFillStyle {
    int32_t type = 0;
    uint32_t colour = 0; // solid
    // gradient
    int32_t gradientKind = 0; // 0 linear, 1 radial
    int32_t tpeIndex = -1;    // texture-page entry of the sprite, -1 none
    std::vector<VectorGradientStop> stops;
    int32_t gradientTexture = -1; // made at load
    // bitmap
    int32_t bitmapKind = 0;
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1; // index of the bitmap item with that id
    VectorMatrix matrix;     // gradient or bitmap matrix
};

struct VectorMesh {
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<float> points;          // x, y pairs
    std::vector<uint16_t> fillTriangles; // three per triangle
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges; // two per edge
    std::vector<float> fillFringeVectors;  // x, y per point
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeVectors;
    size_t PointCount() const { return points.size() / 2; }
    size_t LinePointCount() const { return linePoints.size() / 2; }
};

struct VectorSubshape {
    std::vector<std::unique_ptr<VectorFillStyle>> fillStyles; // empty slot for an unknown type
    std::vector<uint32_t> lineColours;
    std::vector<VectorMesh> meshes;
};

enum VectorItemKind : int32_t { kVectorItemShape = 1, kVectorItemBitmap = 2 };

struct VectorItem {
    int32_t kind = 0;
    int32_t id = 0;
    // shape
    std::vector<VectorSubshape> subshapes;
    // bitmap
    int32_t bitmapType = 0;
    int32_t textureId = -1;
    int32_t tpeIndex = -1;
    int32_t width = 0, height = 0;
};

struct VectorObject {
    int32_t characterId = 0;
    int32_t itemIndex = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multipliers[4] = {}; // by channel: red, green, blue, alpha
    int32_t additions[4] = {};
    int32_t fringeAdditions[4] = {}; // the additions with red's replaced by 0
    VectorMatrix matrix;
};

struct VectorFrame {
    float left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VectorObject> objects;
};

struct VectorTimeline {
    float left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VectorFrame> frames;
};

struct VectorData {
    int32_t version = 4;
    std::vector<VectorItem> items;
    VectorTimeline timeline;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns; // run-length data of each collision mask

    VectorData() = default;
    VectorData(const VectorData&) = delete;
    VectorData& operator=(const VectorData&) = delete;
    ~VectorData(); // frees every texture made for the data
};

// Reads vector data. False with `error` set when the data is empty or a count, offset or index
// overruns; `out` is then partly filled and must be dropped (its textures are freed with it).
bool VectorData_Read(const uint8_t* data, size_t size, VectorData& out, std::string* error);

// The colour of a gradient at a ratio (clamped to 0..255); 0 without stops.
uint32_t GradientColourAt(const VectorFillStyle& gradient, int32_t ratio);
// The texels of a gradient's texture (256 x 1 linear, 64 x 64 radial); empty for other kinds.
std::vector<uint32_t> Vector_GradientTexels(const VectorFillStyle& gradient, int32_t* width, int32_t* height);
// RGBA texels of an embedded bitmap (types 0..9), empty when it does not decode. Types 5..9 take their
// bytes in blue, green, red, alpha order.
std::vector<uint32_t> Vector_DecodeBitmapTexels(int32_t type, int32_t width, int32_t height, const uint8_t* colour,
                                                size_t colourSize, const uint8_t* alpha, size_t alphaSize,
                                                const uint8_t* table, size_t tableSize, const uint8_t* tables,
                                                size_t tablesSize, int32_t* outWidth, int32_t* outHeight);

