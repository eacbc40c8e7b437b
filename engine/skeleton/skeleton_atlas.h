// Texture atlases in the packer's text form: pages (an image each) and the regions packed on them.
// Both line styles are read: the newer one (`bounds`, `offsets`, `pma`, custom values) and the older
// one (`xy` + `size`, `orig` + `offset`, a leading blank line). Region coordinates are page pixels with
// the origin at the top left; the texture coordinates follow from the page size.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skel {

enum class AtlasFilter : uint8_t {
    kNearest,
    kLinear,
    kMipMap,
    kMipMapNearestNearest,
    kMipMapLinearNearest,
    kMipMapNearestLinear,
    kMipMapLinearLinear
};
enum class AtlasFormat : uint8_t { kAlpha, kIntensity, kLuminanceAlpha, kRGB565, kRGBA4444, kRGB888, kRGBA8888 };

struct AtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    AtlasFormat format = AtlasFormat::kRGBA8888;
    AtlasFilter minFilter = AtlasFilter::kNearest, magFilter = AtlasFilter::kNearest;
    bool repeatX = false, repeatY = false;
    bool pma = false;
    float scale = 1;
    int32_t texture = -1; // set by whoever loads the page image
};

struct AtlasRegion {
    std::string name;
    int32_t page = 0;
    int32_t x = 0, y = 0, width = 0, height = 0; // packed size, before rotation
    int32_t offsetX = 0, offsetY = 0;           // whitespace stripped at the left and at the bottom
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t degrees = 0; // 0, 90, 180 or 270: the image is stored turned counter-clockwise by this
    int32_t index = -1;
    std::vector<int32_t> splits, pads; // four each when present
    std::vector<std::pair<std::string, std::vector<int32_t>>> values; // other `key: numbers` lines
    float u = 0, v = 0, u2 = 0, v2 = 0; // the page rectangle the region occupies

    // The page texture coordinates of a point of the original (unstripped) image, given as fractions
    // of its width and height from its top left corner.
    void ImageToPage(float fx, float fy, const AtlasPage& page, float* u, float* v) const;
};

class Atlas {
public:
    // Reads the text; false with a message naming the line on any line that does not parse.
    bool Read(const char* text, size_t length, std::string* error);

    const std::vector<AtlasPage>& Pages() const { return pages_; }
    const std::vector<AtlasRegion>& Regions() const { return regions_; }
    // The first region of that name (any index), or null.
    const AtlasRegion* FindRegion(const std::string& name) const;
    // Sets a page's size (from its image when the text gave none) and recomputes its regions' texture
    // coordinates.
    void SetPageSize(size_t page, int32_t width, int32_t height);
    void SetPageTexture(size_t page, int32_t texture) { pages_[page].texture = texture; }
    // A one-page, one-region atlas for a region made at run time.
    static Atlas Single(const std::string& name, int32_t texture, float width, float height, float u, float v,
                        float u2, float v2);

private:
    void UpdateUVs(AtlasRegion& region) const;

    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
    // The first region of each name (a sequence looks up one region per frame).
    std::unordered_map<std::string, size_t> byName_;
};

} // namespace skel
