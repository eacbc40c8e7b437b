/*
 * Serves built-in image blocks from one of two sources, both recorded in s_images: a caller's
 * table, read in place, or the program's own pictures, which are drawn, wrapped as RAW or PNG data
 * and cached on first request. An Init call picks the source; before one, the count is 0 and
 * lookups give null. Lookups, totals and address checks then branch on that choice. Cached blocks
 * are filled once and never replaced, so pointers given out stay good for the rest of the process.
 */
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
    // Used for a recorded table only; with the program's images it stays 0 and the sum is taken
    // from the cache when asked for.
    int64_t totalSize = 0;
    // The program's own images are recorded without a table: each block is made on first use.
    bool program = false;
    // Neither Init touches this, so the maker may be installed before or after the images are
    // recorded.
    BuiltinImageTextureMaker maker = nullptr;
};

Recorded s_images;

// The program's image blocks, each made once when first asked for and kept for the rest of the
// process (texture records point into them).
struct ProgramBlocks {
    std::vector<uint8_t> block[kBuiltinImageCount];
    int32_t made[kBuiltinImageCount] = {};
};

// Allocated and never deleted, so the blocks also outlive the destructors that run at exit.
ProgramBlocks& Program() {
    static ProgramBlocks* blocks = new ProgramBlocks();
    return *blocks;
}

// Reads byte by byte, so the entry needs no alignment and the host's byte order does not matter.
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

// Indices 1 to 14 map to shapes 0 to 13, hence the minus one. The last line catches whatever the
// tests above leave, which within the valid range is only 16, the glow.
std::vector<uint8_t> MakeBlock(int32_t index) {
    if (index == 0) return RawBlock(BuiltinImages_DrawBlank(), kParticleImageSize, kParticleImageSize);
    if (index <= kParticleShapeCount)
        return RawBlock(BuiltinImages_DrawParticleShape(index - 1), kParticleImageSize, kParticleImageSize);
    if (index == kBuiltinOverlayFontImage)
        return RawBlock(OverlayFont_DrawSheet(), kOverlayFontSheetWidth, kOverlayFontSheetHeight);
    if (index == kBuiltinSplashImage) return PngBlock(BuiltinImages_DrawSplash(), kSplashWidth, kSplashHeight);
    return PngBlock(BuiltinImages_DrawGlow(), kParticleImageSize, kParticleImageSize);
}

// The index is not checked here; callers keep it within 0 to 17. The reference stays valid because
// the array is fixed and a made block is not assigned again.
const std::vector<uint8_t>& ProgramBlock(int32_t index) {
    ProgramBlocks& p = Program();
    if (p.made[index] == 0) {
        p.block[index] = MakeBlock(index);
        ++p.made[index];
    }
    return p.block[index];
}

std::vector<uint8_t> BuildTable() {
    // The directory takes 4 + 8 * 18 = 148 bytes, so block 0 starts at 148. It is 16 + 64 * 64 * 4
    // = 16400 bytes long, which puts block 1 at 16548.
    size_t offset = 4 + 8 * size_t{kBuiltinImageCount};
    std::vector<uint8_t> table(offset);
    Put32(table, 0, static_cast<uint32_t>(kBuiltinImageCount));
    for (int32_t k = 0; k < kBuiltinImageCount; ++k) {
        const size_t size = ProgramBlock(k).size();
        Put32(table, 4 + 8 * size_t(k), static_cast<uint32_t>(size));
        Put32(table, 8 + 8 * size_t(k), static_cast<uint32_t>(offset));
        offset += size;
    }
    // Must append in the same order as the pass above, which fixed the offsets. The blocks come
    // from the cache now, so their sizes still match.
    for (int32_t k = 0; k < kBuiltinImageCount; ++k) {
        const std::vector<uint8_t>& block = ProgramBlock(k);
        table.insert(table.end(), block.begin(), block.end());
    }
    return table;
}

} // namespace

const uint8_t* BuiltinImages_ProgramTable() {
    // Made once and never freed: texture records point into it for the rest of the process.
    static const std::vector<uint8_t>* table = new std::vector<uint8_t>(BuildTable());
    return table->data();
}

// Keeps the pointer without copying, so the table must outlive its use here.
void BuiltinImages_Init(const uint8_t* table) {
    s_images.program = false;
    s_images.table = table;
    s_images.count = table ? Get32(table) : 0;
    s_images.totalSize = 0;
    // The count is read as signed, so one with its top bit set also ends up as an empty table.
    if (s_images.count <= 0) {
        s_images.count = 0;
        return;
    }
    for (int32_t k = 0; k < s_images.count; ++k) s_images.totalSize += Get32(table + 4 + 8 * k);
}

void BuiltinImages_Init() {
    s_images.table = nullptr;
    s_images.program = true;
    s_images.count = kBuiltinImageCount;
    s_images.totalSize = 0;
}

int32_t BuiltinImages_Count() {
    return s_images.count;
}

const uint8_t* BuiltinImages_Block(int32_t index, int32_t* size) {
    if (index < 0 || index >= s_images.count) {
        if (size) *size = 0;
        return nullptr;
    }
    if (s_images.program) {
        const std::vector<uint8_t>& block = ProgramBlock(index);
        if (size) *size = static_cast<int32_t>(block.size());
        return block.data();
    }
    // For index 2 the size is at byte 20 and the offset at byte 24; the offset counts from the
    // table's start.
    const uint8_t* entry = s_images.table + 4 + 8 * index;
    if (size) *size = Get32(entry);
    return s_images.table + Get32(entry + 4);
}

int64_t BuiltinImages_TotalSize() {
    if (!s_images.program) return s_images.totalSize;
    int64_t total = 0;
    // Reads the cache directly instead of through ProgramBlock, so asking for the total does not
    // cause any image to be drawn.
    const ProgramBlocks& blocks = Program();
    for (int32_t k = 0; k < kBuiltinImageCount; ++k) total += static_cast<int64_t>(blocks.block[k].size());
    return total;
}

bool BuiltinImages_Contains(const void* p) {
    // Compared as integers because ordering pointers into unrelated objects has no specified
    // result.
    const auto at = reinterpret_cast<uint64_t>(p);
    if (s_images.program) {
        const ProgramBlocks& blocks = Program();
        for (int32_t k = 0; k < kBuiltinImageCount; ++k) {
            if (blocks.block[k].empty()) continue;
            const auto start = reinterpret_cast<uint64_t>(blocks.block[k].data());
            if (at >= start && at < start + blocks.block[k].size()) return true;
        }
        return false;
    }
    if (!s_images.table) return false;
    const auto start = reinterpret_cast<uint64_t>(s_images.table);
    return at >= start && at < start + static_cast<uint64_t>(s_images.totalSize);
}

int32_t BuiltinImages_TimesMade(int32_t index) {
    // Bounded by the program's image count, not the recorded one: the cache keeps its counts
    // whichever source is recorded.
    if (index < 0 || index >= kBuiltinImageCount) return 0;
    return Program().made[index];
}

void BuiltinImages_SetTextureMaker(BuiltinImageTextureMaker maker) {
    s_images.maker = maker;
}

GRTexture* BuiltinImages_CreateTexture(int32_t index) {
    // Checked first, so without a maker no image gets drawn for nothing.
    if (!s_images.maker) return nullptr;
    int32_t size = 0;
    const uint8_t* block = BuiltinImages_Block(index, &size);
    return s_images.maker(block, size);
}
