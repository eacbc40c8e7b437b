#include "engine/gpu/builtin_images.h"

#include <cstring>
#include <vector>

#include "engine/gpu/builtin_images_draw.h"
#include "engine/gpu/builtin_images_font.h"
#include "engine/gpu/image_png_write.h"

namespace {

struct Recorded {
    const uint8_t* table = nullptr;
    int32_t count = 0;
    int64_t totalSize = 0;
    BuiltinImageTextureMaker maker = nullptr;
};

Recorded s_images;

int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A "RAW " block of 32-bit RGBA pixels.
std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> block(16 + pixels.size());
    std::memcpy(block.data(), "RAW ", 4);
    Put32(block, 4, static_cast<uint32_t>(width));
    Put32(block, 8, static_cast<uint32_t>(height));
    Put32(block, 12, 0);
    std::memcpy(block.data() + 16, pixels.data(), pixels.size());
    return block;
}

std::vector<uint8_t> PngBlock(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> block;
    PNG_EncodeToMemory(pixels.data(), width, height, &block, true);
    return block;
}

std::vector<uint8_t> BuildTable() {
    std::vector<std::vector<uint8_t>> blocks;
    blocks.push_back(RawBlock(BuiltinImages_DrawBlank(), kParticleImageSize, kParticleImageSize));
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        blocks.push_back(RawBlock(BuiltinImages_DrawParticleShape(shape), kParticleImageSize, kParticleImageSize));
    blocks.push_back(RawBlock(OverlayFont_DrawSheet(), kOverlayFontSheetWidth, kOverlayFontSheetHeight));
    blocks.push_back(PngBlock(BuiltinImages_DrawGlow(), kParticleImageSize, kParticleImageSize));
    blocks.push_back(PngBlock(BuiltinImages_DrawSplash(), kSplashWidth, kSplashHeight));

    size_t offset = 4 + 8 * blocks.size();
    std::vector<uint8_t> table(offset);
    Put32(table, 0, static_cast<uint32_t>(blocks.size()));
    for (size_t k = 0; k < blocks.size(); ++k) {
        Put32(table, 4 + 8 * k, static_cast<uint32_t>(blocks[k].size()));
        Put32(table, 8 + 8 * k, static_cast<uint32_t>(offset));
        offset += blocks[k].size();
    }
    for (const auto& block : blocks) table.insert(table.end(), block.begin(), block.end());
    return table;
}

} // namespace

const uint8_t* BuiltinImages_ProgramTable() {
    // Made once and never freed: texture records point into it for the rest of the process.
    static const std::vector<uint8_t>* table = new std::vector<uint8_t>(BuildTable());
    return table->data();
}

void BuiltinImages_Init(const uint8_t* table) {
    s_images.table = table;
    s_images.count = table ? Get32(table) : 0;
    s_images.totalSize = 0;
    if (s_images.count <= 0) {
        s_images.count = 0;
        return;
    }
    for (int32_t k = 0; k < s_images.count; ++k) s_images.totalSize += Get32(table + 4 + 8 * k);
}

void BuiltinImages_Init() {
    BuiltinImages_Init(BuiltinImages_ProgramTable());
}

int32_t BuiltinImages_Count() {
    return s_images.count;
}

const uint8_t* BuiltinImages_Block(int32_t index, int32_t* size) {
    if (index < 0 || index >= s_images.count) {
        if (size) *size = 0;
        return nullptr;
    }
    const uint8_t* entry = s_images.table + 4 + 8 * index;
    if (size) *size = Get32(entry);
    return s_images.table + Get32(entry + 4);
}

int64_t BuiltinImages_TotalSize() {
    return s_images.totalSize;
}

bool BuiltinImages_Contains(const void* p) {
    if (!s_images.table) return false;
    const auto start = reinterpret_cast<uint64_t>(s_images.table);
    const auto at = reinterpret_cast<uint64_t>(p);
    return at >= start && at < start + static_cast<uint64_t>(s_images.totalSize);
}

void BuiltinImages_SetTextureMaker(BuiltinImageTextureMaker maker) {
    s_images.maker = maker;
}

GRTexture* BuiltinImages_CreateTexture(int32_t index) {
    if (!s_images.maker) return nullptr;
    int32_t size = 0;
    const uint8_t* block = BuiltinImages_Block(index, &size);
    return s_images.maker(block, size);
}
