/*
 * Turns one block of bytes into a VectorData: optional shared JPEG tables, then shape and bitmap
 * items, then a timeline of frames, then collision masks. A forward-only cursor does the reading,
 * so each record must be consumed to its exact length, unused words included, or everything behind
 * it is misread. The format version decides which fields are present. Gradients, and bitmaps
 * before version 8, become texels and then textures during the read itself, and the VectorData
 * destructor frees those of the items it holds. A failed read travels up the calls as false, with
 * a message that names the first problem.
 */
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/gpu/image_gif.h"
#include "engine/gpu/image_jpeg.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/vector_sprite.h"

namespace {

// The collision masks of one sprite may not take more than this many bytes once decoded.
constexpr uint64_t kMaxMaskBytes = 256ull << 20;
// An embedded bitmap's sides.
constexpr uint32_t kMaxBitmapSide = 16384;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Padded(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Cursor over bytes it borrows, so the data must outlive it. Room is the check that lets callers
// size a vector or ignore read results: once it has passed for a number of words, reading that
// many cannot fail.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, std::string* error) : m_data(data), m_size(size), m_error(error) {}

    // Returns false in each case so that callers can write `return Fail(...)`. A message already
    // in the string is kept, which preserves the first cause but also means a caller should pass
    // in an empty string.
    bool Fail(const char* what) {
        if (m_error && m_error->empty()) {
            char line[200];
            std::snprintf(line, sizeof line, "Vector sprite data: %s (at byte %zu of %zu)", what, m_at, m_size);
            *m_error = line;
        }
        return false;
    }
    // Cannot wrap below zero, because each read checks the remaining size before it moves m_at.
    size_t Left() const { return m_size - m_at; }
    size_t At() const { return m_at; }

    bool U32(uint32_t* out, const char* what) {
        if (Left() < 4) return Fail(what);
        // Copied byte by byte since the position need not suit a uint32_t in memory; the value is
        // taken in the machine's own byte order.
        std::memcpy(out, m_data + m_at, 4);
        m_at += 4;
        return true;
    }
    bool I32(int32_t* out, const char* what) {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(float* out, const char* what) {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        // Moves the bit pattern over unchanged; a cast would convert the integer's value, so
        // 0x3F800000 would no longer read as 1.0.
        std::memcpy(out, &v, 4);
        return true;
    }
    // Room for `count` records of `words` words each.
    bool Room(uint64_t count, uint64_t words, const char* what) {
        // Divides the space rather than multiplying the count, so a huge count cannot overflow its
        // way past the test. With 100 bytes left and 8 words a record, 100 / 4 / 8 allows 3
        // records and refuses 4. The max keeps a zero word count from dividing by zero.
        if (count > Left() / 4 / std::max<uint64_t>(words, 1)) return Fail(what);
        return true;
    }
    bool Floats(uint32_t count, std::vector<float>& out, const char* what) {
        if (!Room(count, 1, what)) return false;
        // Resized only after Room has passed, so a corrupt count cannot ask for more memory than
        // the data left could fill.
        out.resize(count);
        if (count > 0) std::memcpy(out.data(), m_data + m_at, 4ull * count);
        m_at += 4ull * count;
        return true;
    }
    // Index words, keeping each one's low 16 bits.
    bool Indices(uint32_t count, std::vector<uint16_t>& out, const char* what) {
        if (!Room(count, 1, what)) return false;
        out.resize(count);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t v = 0;
            std::memcpy(&v, m_data + m_at, 4);
            m_at += 4;
            out[k] = static_cast<uint16_t>(v & 0xFFFFu);
        }
        return true;
    }
    bool Matrix(VectorMatrix& m, const char* what) {
        if (!Room(9, 1, what)) return false;
        // The nine words were checked as a whole above, so these reads cannot fail and their
        // results are dropped.
        for (float& f : m.f) F32(&f, what);
        m_at += 12; // the last three words are not used
        return true;
    }
    // A block of `n` bytes padded to a multiple of 4.
    bool Block(uint64_t n, const uint8_t** out, const char* what) {
        // The raw size is compared first, in 64 bits, so that neither the narrowing cast nor the
        // rounding can turn a huge n into a small one. The padding has to be present too: a 5-byte
        // block needs 8 bytes left, even at the very end. The pointer handed back points into the
        // source data, not to a copy.
        if (n > Left() || Padded(static_cast<size_t>(n)) > Left()) return Fail(what);
        *out = m_data + m_at;
        m_at += Padded(static_cast<size_t>(n));
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    // Never above m_size.
    size_t m_at = 0;
    // May be null, in which case a failure is reported by the return value alone.
    std::string* m_error;
};

// An empty list passes whatever the count is, while a count of 0 rejects any index at all.
bool IndicesBelow(const std::vector<uint16_t>& indices, size_t count) {
    return std::all_of(indices.begin(), indices.end(), [count](uint16_t i) { return i < count; });
}

// Reads the counts first and then the arrays, in the one fixed order in which they are stored.
// Indices are checked against their point arrays only at the end, once all the arrays have been
// read, so a mesh that returns true has no triangle or fringe edge pointing outside its points.
bool ReadMesh(Reader& r, int32_t version, VectorMesh& m) {
    uint32_t kept = 0, p = 0, e = 0, t = 0, lp = 0, lt = 0, ae = 0, av = 0, le = 0, lv = 0;
    if (!r.U32(&kept, "a mesh header runs past the end") || !r.I32(&m.fillStyle, "a mesh header runs past the end") ||
        !r.I32(&m.lineStyle, "a mesh header runs past the end") || !r.U32(&p, "a mesh header runs past the end") ||
        !r.U32(&e, "a mesh header runs past the end") || !r.U32(&t, "a mesh header runs past the end") ||
        !r.U32(&lp, "a mesh header runs past the end") || !r.U32(&lt, "a mesh header runs past the end"))
        return false;
    // Older versions lack these words. The counts then stay 0, and the array reads below succeed
    // with empty results without moving the cursor.
    if (version >= 5 && (!r.U32(&ae, "a mesh header runs past the end") || !r.U32(&av, "a mesh header runs past the end")))
        return false;
    if (version >= 6 && (!r.U32(&le, "a mesh header runs past the end") || !r.U32(&lv, "a mesh header runs past the end")))
        return false;
    // Read just to move the cursor past them; the mesh does not keep them.
    std::vector<uint16_t> pairs;
    // Each Room call comes before the 32-bit product that follows it. A p of 0x80000001 would make
    // 2 * p wrap to 2 and pass the check inside Floats, whereas Room counts in 64 bits and refuses
    // it unless that much data is really there.
    if (!r.Room(p, 2, "the mesh points run past the end") || !r.Floats(2 * p, m.points, "the mesh points run past the end") ||
        !r.Room(e, 2, "the index pairs run past the end") || !r.Indices(2 * e, pairs, "the index pairs run past the end") ||
        !r.Room(t, 3, "the fill triangles run past the end") ||
        !r.Indices(3 * t, m.fillTriangles, "the fill triangles run past the end") ||
        !r.Room(lp, 2, "the line points run past the end") ||
        !r.Floats(2 * lp, m.linePoints, "the line points run past the end") ||
        !r.Room(lt, 3, "the line triangles run past the end") ||
        !r.Indices(3 * lt, m.lineTriangles, "the line triangles run past the end") ||
        !r.Room(ae, 2, "the fill fringe edges run past the end") ||
        !r.Indices(2 * ae, m.fillFringeEdges, "the fill fringe edges run past the end") ||
        !r.Room(av, 2, "the fill fringe vectors run past the end") ||
        !r.Floats(2 * av, m.fillFringeVectors, "the fill fringe vectors run past the end") ||
        !r.Room(le, 2, "the line fringe edges run past the end") ||
        !r.Indices(2 * le, m.lineFringeEdges, "the line fringe edges run past the end") ||
        !r.Room(lv, 2, "the line fringe vectors run past the end") ||
        !r.Floats(2 * lv, m.lineFringeVectors, "the line fringe vectors run past the end"))
        return false;
    if (!IndicesBelow(m.fillTriangles, p) || !IndicesBelow(m.fillFringeEdges, p))
        return r.Fail("a fill triangle or fringe edge names a point that does not exist");
    if (!IndicesBelow(m.lineTriangles, lp) || !IndicesBelow(m.lineFringeEdges, lp))
        return r.Fail("a line triangle or fringe edge names a line point that does not exist");
    return true;
}

// Reads one style into `slot`, which is filled only when the whole style has been read. A bitmap
// fill is resolved by searching `earlier`, so it can refer only to items stored before the shape
// that uses it.
bool ReadFillStyle(Reader& r, int32_t version, const std::vector<VectorItem>& earlier,
                   std::unique_ptr<VectorFillStyle>& slot) {
    int32_t type = 0;
    if (!r.I32(&type, "a fill style runs past the end")) return false;
    // An unknown type is not an error, and only its type word is consumed. Code that walks
    // fillStyles must therefore expect null entries, as the destructor does.
    if (type < kVectorFillSolid || type > kVectorFillBitmap) return true; // the slot stays empty
    auto f = std::make_unique<VectorFillStyle>();
    f->type = type;
    if (type == kVectorFillSolid) {
        if (!r.U32(&f->colour, "a solid fill runs past the end")) return false;
    } else if (type == kVectorFillGradient) {
        uint32_t stops = 0;
        if (!r.I32(&f->gradientKind, "a gradient fill runs past the end")) return false;
        if (version >= 8 && !r.I32(&f->tpeIndex, "a gradient fill runs past the end")) return false;
        if (!r.Matrix(f->matrix, "a gradient matrix runs past the end") ||
            !r.U32(&stops, "a gradient fill runs past the end") || !r.Room(stops, 2, "the gradient stops run past the end"))
            return false;
        f->stops.resize(stops);
        // Room was checked for two words a stop, so these reads cannot fail and need no message.
        for (VectorGradientStop& s : f->stops) {
            r.U32(&s.ratio, "");
            r.U32(&s.colour, "");
        }
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> texels = Vector_GradientTexels(*f, &w, &h);
        // A gradient kind with no texels gets no texture, yet the style itself is still kept.
        if (!texels.empty()) f->gradientTexture = Texture_CreateFromPixels(w, h, texels.data(), texels.size() * 4);
    } else {
        if (!r.I32(&f->bitmapKind, "a bitmap fill runs past the end") ||
            !r.I32(&f->bitmapId, "a bitmap fill runs past the end") || !r.Matrix(f->matrix, "a bitmap matrix runs past the end"))
            return false;
        // Stores the item's index rather than its id, so later use needs no search. The first
        // match wins if an id occurs twice, and with no match bitmapItem keeps its initial value.
        for (size_t k = 0; k < earlier.size(); ++k)
            if (earlier[k].kind == kVectorItemBitmap && earlier[k].id == f->bitmapId) {
                f->bitmapItem = static_cast<int32_t>(k);
                break;
            }
    }
    slot = std::move(f);
    return true;
}

// Works down from subshapes to fill styles, line colours and meshes. The three counts of a
// subshape stand together in its header, ahead of all three lists.
bool ReadShape(Reader& r, int32_t version, const std::vector<VectorItem>& earlier, VectorItem& item) {
    uint32_t kept = 0, count = 0;
    // Four words that are not used but must be stepped over.
    for (int k = 0; k < 4; ++k)
        if (!r.U32(&kept, "a shape header runs past the end")) return false;
    // Three words is the least a subshape can take, namely its own header. The limit keeps the
    // resize below in proportion to the data that is left.
    if (!r.U32(&count, "a shape header runs past the end") || !r.Room(count, 3, "the subshapes run past the end"))
        return false;
    item.subshapes.resize(count);
    for (VectorSubshape& sub : item.subshapes) {
        uint32_t f = 0, l = 0, m = 0;
        if (!r.U32(&f, "a subshape header runs past the end") || !r.U32(&l, "a subshape header runs past the end") ||
            !r.U32(&m, "a subshape header runs past the end") || !r.Room(f, 1, "the fill styles run past the end"))
            return false;
        sub.fillStyles.resize(f);
        for (auto& slot : sub.fillStyles)
            if (!ReadFillStyle(r, version, earlier, slot)) return false;
        if (!r.Room(l, 1, "the line colours run past the end")) return false;
        sub.lineColours.resize(l);
        for (uint32_t& c : sub.lineColours) r.U32(&c, "");
        // Eight words is the shortest mesh header, the one used before version 5; 96 bytes left
        // would allow at most 3 meshes.
        if (!r.Room(m, 8, "the meshes run past the end")) return false;
        sub.meshes.resize(m);
        for (VectorMesh& mesh : sub.meshes)
            if (!ReadMesh(r, version, mesh)) return false;
    }
    return true;
}

// Before version 8 the pixels are embedded and become a texture here. From version 8 on, only an
// index follows the size, and no texture is made. Embedded data that cannot be decoded does not
// fail the read: the item stays without a new texture and keeps the size from its header.
bool ReadBitmap(Reader& r, int32_t version, const uint8_t* tables, size_t tablesSize, VectorItem& item) {
    uint32_t w = 0, h = 0;
    if (!r.I32(&item.bitmapType, "a bitmap header runs past the end") || !r.U32(&w, "a bitmap header runs past the end") ||
        !r.U32(&h, "a bitmap header runs past the end"))
        return false;
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return r.Fail("a bitmap is too large");
    item.width = static_cast<int32_t>(w);
    item.height = static_cast<int32_t>(h);
    if (version >= 8) return r.I32(&item.tpeIndex, "a bitmap header runs past the end");
    uint32_t c = 0, a = 0, b = 0;
    const uint8_t* block = nullptr;
    // The three parts lie back to back and only their total is padded: sizes 5, 3 and 5 start at
    // 0, 5 and 8, and the cursor moves on by 16. The cast makes the sum 64-bit, so three 32-bit
    // sizes cannot wrap.
    if (!r.U32(&c, "a bitmap header runs past the end") || !r.U32(&a, "a bitmap header runs past the end") ||
        !r.U32(&b, "a bitmap header runs past the end") ||
        !r.Block(static_cast<uint64_t>(c) + a + b, &block, "a bitmap's data runs past the end"))
        return false;
    int32_t dw = 0, dh = 0;
    const std::vector<uint32_t> texels = Vector_DecodeBitmapTexels(item.bitmapType, item.width, item.height, block, c,
                                                                   block + c, a, block + c + a, b, tables, tablesSize,
                                                                   &dw, &dh);
    if (!texels.empty()) {
        item.textureId = Texture_CreateFromPixels(dw, dh, texels.data(), texels.size() * 4);
        // Image formats that carry their own dimensions may differ from the header, and the item
        // has to match the texture.
        item.width = dw;
        item.height = dh;
    }
    return true;
}

// An object is exactly 25 words: 16 integers here and 9 for the matrix. Checking them together
// means the loop below cannot fail.
bool ReadObject(Reader& r, VectorObject& o) {
    if (!r.Room(25, 1, "a display object runs past the end")) return false;
    int32_t w[16] = {};
    for (int32_t& v : w) r.I32(&v, "");
    o.characterId = w[0];
    o.itemIndex = w[1];
    o.depth = w[2];
    o.clipDepth = w[3];
    // Words 4..7 and 8..11 hold blue, green, red and alpha.
    static constexpr int kChannelOfWord[4] = {2, 1, 0, 3};
    // Reorders to red, green, blue, alpha: word 4 (blue) goes to index 2, word 6 (red) to index 0,
    // and word 7 (alpha) stays at index 3.
    for (int k = 0; k < 4; ++k) {
        o.multipliers[kChannelOfWord[k]] = w[4 + k];
        o.additions[kChannelOfWord[k]] = w[8 + k];
    }
    std::copy(std::begin(o.additions), std::end(o.additions), o.fringeAdditions);
    // Index 0 is red, so the fringe differs from the object's own additions in that channel alone.
    o.fringeAdditions[0] = 0;
    return r.Matrix(o.matrix, "a display object runs past the end");
}

} // namespace

// A negative id means that no texture was made, and empty fill slots are skipped.
VectorData::~VectorData() {
    for (VectorItem& item : items) {
        if (item.textureId >= 0) Texture_Free(item.textureId);
        for (VectorSubshape& sub : item.subshapes)
            for (auto& f : sub.fillStyles)
                if (f && f->gradientTexture >= 0) Texture_Free(f->gradientTexture);
    }
}

// Expects a fresh `out`: items are appended, and bitmap fills search the list from its start, so
// leftovers from an earlier read would be mixed in. A false return can leave `out` partly filled.
bool VectorData_Read(const uint8_t* data, size_t size, VectorData& out, std::string* error) {
    if (!data || size == 0) {
        if (error) *error = "Vector sprite data: there is no data";
        return false;
    }
    Reader r(data, size, error);
    uint32_t t = 0;
    if (!r.U32(&t, "the header runs past the end")) return false;
    // The top bit says that a version word follows, and the other 31 bits are the size of the JPEG
    // tables. 0x80000010 followed by 6 means version 6 with 16 bytes of tables. Without the bit,
    // out.version keeps the value it came in with.
    if (t & 0x80000000u) {
        t &= 0x7FFFFFFFu;
        if (!r.I32(&out.version, "the header runs past the end")) return false;
    }
    const uint8_t* tables = nullptr;
    if (t > 0 && !r.Block(t, &tables, "the shared JPEG tables run past the end")) return false;

    uint32_t n = 0;
    // Kind and id make two words the least an item can take, which also bounds the reserve below.
    if (!r.U32(&n, "the item count runs past the end") || !r.Room(n, 2, "the items run past the end")) return false;
    out.items.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        VectorItem item;
        if (!r.I32(&item.kind, "an item header runs past the end") || !r.I32(&item.id, "an item header runs past the end"))
            return false;
        if (item.kind == kVectorItemShape && !ReadShape(r, out.version, out.items, item)) return false;
        if (item.kind == kVectorItemBitmap && !ReadBitmap(r, out.version, tables, t, item)) return false;
        // Items of an unknown kind are stored too, with just their kind and id. Since none is
        // skipped and the order is kept, the indices held by bitmap fills stay right.
        out.items.push_back(std::move(item));
    }

    uint32_t kept = 0, frames = 0, maskCount = 0, mw = 0, mh = 0;
    VectorTimeline& tl = out.timeline;
    if (!r.U32(&kept, "the timeline header runs past the end") || !r.U32(&frames, "the timeline header runs past the end") ||
        !r.F32(&tl.left, "the timeline header runs past the end") || !r.F32(&tl.right, "the timeline header runs past the end") ||
        !r.F32(&tl.top, "the timeline header runs past the end") ||
        !r.F32(&tl.bottom, "the timeline header runs past the end") ||
        !r.U32(&maskCount, "the timeline header runs past the end") || !r.U32(&mw, "the timeline header runs past the end") ||
        !r.U32(&mh, "the timeline header runs past the end"))
        return false;
    // Stored lengths are twentieths of the unit used from here on, so 200 becomes 10. The frame
    // bounds below are scaled alike.
    tl.left *= 0.05f, tl.right *= 0.05f, tl.top *= 0.05f, tl.bottom *= 0.05f;
    // Five words is a frame without objects: its object count and four bounds.
    if (!r.Room(frames, 5, "the frames run past the end")) return false;
    tl.frames.resize(frames);
    for (VectorFrame& f : tl.frames) {
        uint32_t objects = 0;
        if (!r.U32(&objects, "a frame header runs past the end") || !r.F32(&f.left, "a frame header runs past the end") ||
            !r.F32(&f.right, "a frame header runs past the end") || !r.F32(&f.top, "a frame header runs past the end") ||
            !r.F32(&f.bottom, "a frame header runs past the end") || !r.Room(objects, 25, "the display objects run past the end"))
            return false;
        f.left *= 0.05f, f.right *= 0.05f, f.top *= 0.05f, f.bottom *= 0.05f;
        f.objects.resize(objects);
        for (VectorObject& o : f.objects)
            if (!ReadObject(r, o)) return false;
    }

    if (maskCount > 0) {
        // The limit counts one byte a pixel over all masks, so 256 masks of 1024 by 1024 just fit.
        // The side checks keep both values within int32_t for the casts at the end.
        if (mw > 0x7FFFFFFFu || mh > 0x7FFFFFFFu ||
            static_cast<uint64_t>(mw) * mh * maskCount > kMaxMaskBytes)
            return r.Fail("the collision masks are too large");
        if (!r.Room(maskCount, 1, "the collision masks run past the end")) return false;
        out.maskRuns.resize(maskCount);
        for (std::vector<uint8_t>& runs : out.maskRuns) {
            uint32_t length = 0;
            const uint8_t* bytes = nullptr;
            if (!r.U32(&length, "a collision mask runs past the end") ||
                !r.Block(length, &bytes, "a collision mask runs past the end"))
                return false;
            // Copied in their encoded form, so the masks do not depend on the source data after
            // the read.
            runs.assign(bytes, bytes + length);
        }
    }
    out.maskWidth = static_cast<int32_t>(mw);
    out.maskHeight = static_cast<int32_t>(mh);
    // Bytes left over after the masks are not treated as an error.
    return true;
}

// ---- gradients --------------------------------------------------------------------------------------

uint32_t GradientColourAt(const VectorFillStyle& g, int32_t ratio) {
    // Without stops the result is 0, which has zero alpha.
    if (g.stops.empty()) return 0;
    const uint32_t r = static_cast<uint32_t>(std::clamp(ratio, 0, 255));
    // Below the first stop its colour holds, and past the last stop that one's does; there is no
    // extrapolation.
    if (r < g.stops[0].ratio) return g.stops[0].colour;
    // Finds the first stop after stops[0] whose ratio reaches r. Whatever order the stops are in,
    // the pair then satisfies d <= r <= top, so the unsigned subtractions below cannot wrap.
    size_t k = 1;
    while (k < g.stops.size() && g.stops[k].ratio < r) ++k;
    if (k >= g.stops.size()) return g.stops.back().colour;
    const uint32_t d = g.stops[k - 1].ratio, top = g.stops[k].ratio;
    // Blend weight from 0 to 256, not 255, so that r equal to top gives the new colour exactly.
    // Between stops at 0 and 255, r = 128 gives 32768 / 255 = 128, and a channel going from 0 to
    // 255 becomes 127. Two stops with the same ratio would divide by zero, so the earlier colour
    // is taken.
    const uint32_t e = top == d ? 0u : ((r - d) << 8) / (top - d);
    const uint32_t oldC = g.stops[k - 1].colour, newC = g.stops[k].colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t o = (oldC >> shift) & 0xFFu, n = (newC >> shift) & 0xFFu;
        const uint32_t c = ((e * n) >> 8) + ((o * (256u - e)) >> 8);
        out |= (c & 0xFFu) << shift;
    }
    return out;
}

// Kind 0 bakes a strip of 256 by 1 with one texel a ratio, and kind 1 a radial picture of 64 by
// 64. Any other kind gives an empty result with size 0 by 0, which callers must test for.
std::vector<uint32_t> Vector_GradientTexels(const VectorFillStyle& g, int32_t* width, int32_t* height) {
    std::vector<uint32_t> texels;
    if (g.gradientKind == 0) {
        *width = 256, *height = 1;
        texels.resize(256);
        for (int32_t i = 0; i < 256; ++i) texels[static_cast<size_t>(i)] = GradientColourAt(g, i);
    } else if (g.gradientKind == 1) {
        *width = 64, *height = 64;
        texels.resize(64 * 64);
        for (int32_t row = 0; row < 64; ++row)
            for (int32_t c = 0; c < 64; ++c) {
                // The centre is texel (31, 31), and a distance of 31 maps to ratio 255. The far
                // corner (63, 63) is about 45.25 away and gives 372, which GradientColourAt clamps
                // to 255, so the corners take the outermost colour.
                const double d = std::sqrt(static_cast<double>((c - 31) * (c - 31) + (row - 31) * (row - 31)));
                texels[static_cast<size_t>(row * 64 + c)] = GradientColourAt(g, static_cast<int32_t>(d / 31.0 * 255.0));
            }
    } else {
        *width = 0, *height = 0;
    }
    return texels;
}

// ---- embedded bitmaps -------------------------------------------------------------------------------

namespace {

// Bytes b0 b1 b2 b3 as the pixel b2 b1 b0 b3 (red low).
uint32_t Swizzled(const uint8_t* b) {
    // Bytes 10 20 30 FF (hex) become 0xFF102030. The casts come before the shifts because a byte
    // of 0x80 or more shifted by 24 would not fit a signed int.
    return static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[0]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Takes ownership of a decoder's block, which must hold 4 bytes a pixel, and frees it even if the
// size is unusable. The output size is written only along with texels, so the caller has to set it
// beforehand.
std::vector<uint32_t> FromBlock(uint8_t* block, int32_t w, int32_t h, int32_t* ow, int32_t* oh) {
    std::vector<uint32_t> texels;
    if (!block) return texels;
    if (w > 0 && h > 0) {
        texels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        std::memcpy(texels.data(), block, texels.size() * 4);
        *ow = w, *oh = h;
    }
    MemoryManager_Free(block);
    return texels;
}

std::vector<uint32_t> Jpeg(const uint8_t* data, size_t size, int32_t* ow, int32_t* oh) {
    int32_t w = 0, h = 0;
    uint8_t* block = JPEG_DecodeFromMemory(data, size, &w, &h);
    return FromBlock(block, w, h, ow, oh);
}

} // namespace

// An empty result means failure, and the size is zeroed first so that it agrees. `width` and
// `height` matter only to the raw types 5 to 9; JPEG, PNG and GIF data bring their own size.
// `alpha` serves type 2, `table` types 5 and 8, and `tables` type 0.
std::vector<uint32_t> Vector_DecodeBitmapTexels(int32_t type, int32_t width, int32_t height, const uint8_t* colour,
                                                size_t colourSize, const uint8_t* alpha, size_t alphaSize,
                                                const uint8_t* table, size_t tableSize, const uint8_t* tables,
                                                size_t tablesSize, int32_t* ow, int32_t* oh) {
    *ow = 0, *oh = 0;
    std::vector<uint32_t> texels;
    // Negative sides count as 0, which the raw types below reject.
    const size_t w = static_cast<size_t>(std::max(width, 0)), h = static_cast<size_t>(std::max(height, 0));
    switch (type) {
    case 0:
        if (tables && tablesSize > 0) {
            // The shared tables go in front of the image's own bytes, so the decoder sees them as
            // one stream.
            std::vector<uint8_t> joined(tables, tables + tablesSize);
            joined.insert(joined.end(), colour, colour + colourSize);
            return Jpeg(joined.data(), joined.size(), ow, oh);
        }
        return Jpeg(colour, colourSize, ow, oh);
    case 1:
        return Jpeg(colour, colourSize, ow, oh);
    case 2: {
        texels = Jpeg(colour, colourSize, ow, oh);
        if (texels.empty()) return texels;
        std::vector<uint8_t> alphas(texels.size());
        // Holds the buffer's capacity on the way in and the number of bytes written on the way
        // out.
        uLongf length = static_cast<uLongf>(alphas.size());
        const int rc = uncompress(alphas.data(), &length, alpha, static_cast<uLong>(alphaSize));
        // Z_BUF_ERROR is let through because the bytes that fit are still usable when the stream
        // holds more than one a pixel. Any other error sets the length to 0, so the pixels keep
        // the alpha the JPEG decoder gave them, as do those beyond a short stream.
        if (rc != Z_OK && rc != Z_BUF_ERROR) length = 0;
        for (size_t i = 0; i < length; ++i)
            texels[i] = (texels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(alphas[i]) << 24;
        return texels;
    }
    case 3: {
        uint32_t* pixels = nullptr;
        int32_t pw = 0, ph = 0;
        if (!PNG_DecodeToNewPixels(colour, colourSize, false, &pixels, &pw, &ph)) return texels;
        texels.assign(pixels, pixels + static_cast<size_t>(pw) * static_cast<size_t>(ph));
        // These pixels come from new[], unlike the JPEG and GIF blocks, which go back through
        // MemoryManager_Free.
        delete[] pixels;
        *ow = pw, *oh = ph;
        return texels;
    }
    case 4: {
        int32_t gw = 0, gh = 0;
        uint8_t* block = GIF_DecodeFromMemory(colour, colourSize, &gw, &gh);
        return FromBlock(block, gw, gh, ow, oh);
    }
    case 5:
    case 8: {
        // Rows of one-byte indices are padded to 4 bytes: with w = 5 the stride is 8, so pixel x =
        // 2, y = 1 is byte 10.
        const size_t stride = (w + 3) & ~static_cast<size_t>(3);
        // The zero tests must come first, since w = 0 makes the stride 0 and the division invalid.
        // Padding is required on the last row as well.
        if (w == 0 || h == 0 || colourSize / stride < h) return texels;
        const size_t entries = tableSize / 4;
        texels.assign(w * h, 0);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                const size_t i = colour[y * stride + x];
                // An index past the table leaves the pixel at the 0 set above.
                if (i < entries) texels[y * w + x] = Swizzled(table + 4 * i);
            }
        *ow = width, *oh = height;
        return texels;
    }
    case 6:
    case 7:
    case 9:
        // Four bytes a pixel need no row padding. A 10 by 10 image needs 400 bytes: with 399, 399
        // / 4 / 10 is 9, which is below 10 and refused.
        if (w == 0 || h == 0 || colourSize / 4 / w < h) return texels;
        texels.resize(w * h);
        for (size_t i = 0; i < w * h; ++i) texels[i] = Swizzled(colour + 4 * i);
        *ow = width, *oh = height;
        return texels;
    default:
        return texels;
    }
}
