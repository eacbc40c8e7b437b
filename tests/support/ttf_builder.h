// A small TrueType font writer for tests: every glyph but .notdef is the same filled box, the
// character map is a list of code ranges (format 12, Windows Unicode), and an optional kerning table
// (format 0) holds the pairs given. Metrics are in font units; with unitsPerEm 1024 and a 12-point
// size at 96 dpi (16 pixels per em) 64 units are one pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// Builds a font file in memory from a TtfSpec: Build collects one byte vector per table, then
// writes the font header, a directory record for each table and the table data. Numbers go out
// big-endian through U16 and U32, which only append, so the order of the calls is the file layout.
// The tables must agree: Loca measures the same boxes that Glyf writes, and the glyph counts come
// from one spec field. The spec is taken as given, with no check of its values.
struct TtfRange {
    uint32_t first, last; // codes
    uint32_t glyph;       // glyph of the first code; the following codes take the following glyphs
};

// The pair holds glyph indexes, not character codes. A negative value brings the right glyph
// closer: -64 is one pixel at 16 pixels per em.
struct TtfKern {
    uint16_t left, right;
    int16_t value;
};

// At 16 pixels per em the defaults give an advance of 10 pixels and a box 8 wide and 11 high, one
// pixel in from the left.
struct TtfSpec {
    uint16_t unitsPerEm = 1024;
    int16_t ascender = 1024, descender = -256, lineGap = 0;
    uint16_t glyphCount = 2;  // .notdef and the box
    uint16_t advance = 640;   // every glyph
    int16_t boxLeft = 64, boxBottom = 0, boxRight = 576, boxTop = 704;
    // Glyph g's box top is boxTop - ((g - 1) % 8) x boxTopStep: eight shapes when the step is not 0.
    int16_t boxTopStep = 0;
    // Cmap writes the ranges in the order given, and format 12 wants them in rising code order
    // without overlap. The last code is included: {65, 90, 1} maps 90 to glyph 26, so glyphCount
    // must be at least 27.
    std::vector<TtfRange> ranges;
    std::vector<TtfKern> kerning;
};

class TtfBuilder {
public:
    static std::vector<uint8_t> Build(const TtfSpec& spec) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
        // The tables are pushed in rising tag order, which the directory must have because readers
        // may search it by halves. A new table has to go in at its sorted place.
        tables.push_back({"cmap", Cmap(spec)});
        tables.push_back({"glyf", Glyf(spec)});
        tables.push_back({"head", Head(spec)});
        tables.push_back({"hhea", Hhea(spec)});
        tables.push_back({"hmtx", Hmtx(spec)});
        if (!spec.kerning.empty()) tables.push_back({"kern", Kern(spec)});
        tables.push_back({"loca", Loca(spec)});
        tables.push_back({"maxp", Maxp(spec)});
        // An empty name table: no records, and a string area that starts at byte 6, right after
        // this header.
        tables.push_back({"name", {0, 0, 0, 0, 0, 6}});
        tables.push_back({"post", Post()});
        std::vector<uint8_t> out;
        const uint16_t n = static_cast<uint16_t>(tables.size());
        U32(out, 0x00010000);
        U16(out, n);
        // The search fields come from the largest power of two not above the table count. With
        // kerning there are 10 tables: power 8, log 3, so 128, 3 and 32 are written.
        uint16_t power = 1, log = 0;
        while (power * 2 <= n) power *= 2, ++log;
        U16(out, static_cast<uint16_t>(power * 16));
        U16(out, log);
        U16(out, static_cast<uint16_t>(n * 16 - power * 16));
        // Data begins after the 12-byte header and the 16-byte records, at 156 for nine tables.
        // This is always a multiple of four, so padding the whole output below agrees with
        // rounding each size here.
        uint32_t offset = 12 + 16u * n;
        for (auto& [tag, data] : tables) {
            out.insert(out.end(), tag.begin(), tag.end());
            U32(out, 0);
            U32(out, offset);
            // The record holds the length without padding, while the offset moves on by the padded
            // one: the 6-byte name table takes up 8.
            U32(out, static_cast<uint32_t>(data.size()));
            offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
        }
        for (auto& [tag, data] : tables) {
            out.insert(out.end(), data.begin(), data.end());
            while (out.size() % 4) out.push_back(0);
        }
        return out;
    }

private:
    // Keeps the low 16 bits. Signed values are cast to uint16_t by the callers, so -256 becomes
    // the bytes FF 00.
    static void U16(std::vector<uint8_t>& v, uint32_t x) {
        v.push_back(static_cast<uint8_t>(x >> 8));
        v.push_back(static_cast<uint8_t>(x));
    }
    static void U32(std::vector<uint8_t>& v, uint32_t x) {
        U16(v, x >> 16);
        U16(v, x & 0xFFFF);
    }
    static std::vector<uint8_t> Head(const TtfSpec& s) {
        std::vector<uint8_t> v;
        U32(v, 0x00010000), U32(v, 0x00010000), U32(v, 0), U32(v, 0x5F0F3CF5);
        U16(v, 0x000B), U16(v, s.unitsPerEm);
        for (int i = 0; i < 4; ++i) U32(v, 0); // created, modified
        U16(v, static_cast<uint16_t>(s.boxLeft)), U16(v, static_cast<uint16_t>(s.descender));
        U16(v, static_cast<uint16_t>(s.boxRight)), U16(v, static_cast<uint16_t>(s.ascender));
        // The 1 before the final 0 selects 32-bit glyph offsets and must stay in step with Loca,
        // which writes them with U32.
        U16(v, 0), U16(v, 8), U16(v, 2), U16(v, 1), U16(v, 0); // style, smallest ppem, direction, long loca
        return v;
    }
    static std::vector<uint8_t> Hhea(const TtfSpec& s) {
        std::vector<uint8_t> v;
        U32(v, 0x00010000);
        U16(v, static_cast<uint16_t>(s.ascender)), U16(v, static_cast<uint16_t>(s.descender));
        U16(v, static_cast<uint16_t>(s.lineGap)), U16(v, s.advance);
        U16(v, static_cast<uint16_t>(s.boxLeft)), U16(v, static_cast<uint16_t>(s.advance - s.boxRight));
        U16(v, static_cast<uint16_t>(s.boxRight)), U16(v, 1), U16(v, 0), U16(v, 0);
        for (int i = 0; i < 5; ++i) U16(v, 0); // reserved, metric data format
        // The number of full advance and bearing pairs; it equals the glyph count because Hmtx
        // writes a pair for every glyph.
        U16(v, s.glyphCount);
        return v;
    }
    static std::vector<uint8_t> Hmtx(const TtfSpec& s) {
        std::vector<uint8_t> v;
        for (uint16_t g = 0; g < s.glyphCount; ++g) U16(v, s.advance), U16(v, static_cast<uint16_t>(g ? s.boxLeft : 0));
        return v;
    }
    static std::vector<uint8_t> Maxp(const TtfSpec& s) {
        std::vector<uint8_t> v;
        // The limits must cover what Box writes, which is four points in one contour; composite
        // glyphs and instructions are not used.
        U32(v, 0x00010000), U16(v, s.glyphCount), U16(v, 4), U16(v, 1), U16(v, 0), U16(v, 0), U16(v, 2);
        for (int i = 0; i < 8; ++i) U16(v, 0);
        return v;
    }
    // With a step of 64 and the default top, glyph 1 is 704 high, glyph 8 is 256 and glyph 9 is
    // 704 again. Callers start at glyph 1.
    static int16_t Top(const TtfSpec& s, uint16_t g) {
        return static_cast<int16_t>(s.boxTop - ((g - 1) % 8) * s.boxTopStep);
    }
    static std::vector<uint8_t> Box(const TtfSpec& s, uint16_t g) {
        std::vector<uint8_t> v;
        const int16_t top = Top(s, g);
        U16(v, 1);
        U16(v, static_cast<uint16_t>(s.boxLeft)), U16(v, static_cast<uint16_t>(s.boxBottom));
        U16(v, static_cast<uint16_t>(s.boxRight)), U16(v, static_cast<uint16_t>(top));
        U16(v, 3), U16(v, 0); // last point of the contour, no instructions
        // Each flag marks a point on the curve and sets no short or repeat bit, so every
        // coordinate below takes a full signed 16-bit step.
        for (int i = 0; i < 4; ++i) v.push_back(0x01);
        // The corners run clockwise from the bottom left, the direction of a filled TrueType
        // contour.
        const int16_t xs[4] = {s.boxLeft, s.boxLeft, s.boxRight, s.boxRight};
        const int16_t ys[4] = {s.boxBottom, top, top, s.boxBottom};
        // Coordinates are stored as steps from the previous point, all x before all y. The default
        // box gives x steps 64, 0, 512, 0 and y steps 0, 704, 0, -704.
        int16_t px = 0, py = 0;
        for (int16_t x : xs) U16(v, static_cast<uint16_t>(x - px)), px = x;
        for (int16_t y : ys) U16(v, static_cast<uint16_t>(y - py)), py = y;
        while (v.size() % 4) v.push_back(0);
        return v;
    }
    static std::vector<uint8_t> Glyf(const TtfSpec& s) {
        std::vector<uint8_t> v;
        for (uint16_t g = 1; g < s.glyphCount; ++g) {
            const auto box = Box(s, g);
            v.insert(v.end(), box.begin(), box.end());
        }
        return v;
    }
    // Holds one offset more than there are glyphs, so that each glyph's end is the next one's
    // start. A box is 34 bytes padded to 36, so two glyphs give 0, 0, 36.
    static std::vector<uint8_t> Loca(const TtfSpec& s) {
        std::vector<uint8_t> v;
        uint32_t offset = 0;
        U32(v, 0), U32(v, 0); // .notdef is empty
        for (uint16_t g = 1; g < s.glyphCount; ++g) {
            offset += static_cast<uint32_t>(Box(s, g).size());
            U32(v, offset);
        }
        return v;
    }
    static std::vector<uint8_t> Cmap(const TtfSpec& s) {
        std::vector<uint8_t> v;
        // One encoding record follows the 4-byte header; its own 8 bytes put the subtable at 12.
        U16(v, 0), U16(v, 1), U16(v, 3), U16(v, 10), U32(v, 12);
        U16(v, 12), U16(v, 0);
        U32(v, static_cast<uint32_t>(16 + 12 * s.ranges.size()));
        U32(v, 0), U32(v, static_cast<uint32_t>(s.ranges.size()));
        for (const TtfRange& r : s.ranges) U32(v, r.first), U32(v, r.last), U32(v, r.glyph);
        return v;
    }
    static std::vector<uint8_t> Kern(const TtfSpec& s) {
        auto pairs = s.kerning;
        // Format 0 pairs must be sorted by left and then right glyph for a binary search; sorting
        // a copy lets the spec list them in any order.
        std::sort(pairs.begin(), pairs.end(), [](const TtfKern& a, const TtfKern& b) {
            return std::tie(a.left, a.right) < std::tie(b.left, b.right);
        });
        std::vector<uint8_t> v;
        U16(v, 0), U16(v, 1);
        // The length covers 14 bytes of subtable header and 6 per pair. It is a 16-bit field, so
        // it can describe at most 10920 pairs.
        U16(v, 0), U16(v, static_cast<uint16_t>(14 + 6 * pairs.size())), U16(v, 0x0001);
        U16(v, static_cast<uint16_t>(pairs.size())), U16(v, 0), U16(v, 0), U16(v, 0);
        for (const TtfKern& k : pairs) U16(v, k.left), U16(v, k.right), U16(v, static_cast<uint16_t>(k.value));
        return v;
    }
    static std::vector<uint8_t> Post() {
        std::vector<uint8_t> v;
        // Version 3 says that the font carries no glyph names, so nothing follows the fixed 32
        // bytes.
        U32(v, 0x00030000);
        for (int i = 0; i < 7; ++i) U32(v, 0);
        return v;
    }
};
