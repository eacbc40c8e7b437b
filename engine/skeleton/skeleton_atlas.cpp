/*
 * Reads the text form of a texture atlas into pages and regions, and maps image positions to page
 * texture coordinates. Read works line by line: a blank line closes the page, a line without a
 * colon opens a page or region, and a line with one sets a field on the open region or, before the
 * first region, on the page. Texture coordinates are worked out when a region closes and again
 * when SetPageSize changes its page. Names are found through a map of positions in the region
 * list, so the two must change together.
 */
#include "engine/skeleton/skeleton_atlas.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace skel {

namespace {

// The newline is missing because Read cuts the text there before trimming. The carriage return is
// included, so files with either kind of line end read alike.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(const char* b, const char* e) {
    while (b < e && IsSpace(*b)) ++b;
    while (e > b && IsSpace(e[-1])) --e;
    return std::string(b, e);
}

// Empty entries are kept, so the result has at least one: "1,,2" gives three with an empty middle.
// The number parsers refuse empty text, so a stray comma in a numeric field is an error and does
// not shift the values after it.
std::vector<std::string> SplitValues(const std::string& text) {
    std::vector<std::string> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        out.push_back(Trim(p, stop));
        if (!comma) break;
        p = comma + 1;
    }
    return out;
}

// The whole text must be a number, so "12px" is refused. errno is cleared first because strtoll
// sets it on overflow but does not reset it on success. The range is symmetric: -2147483648 is
// refused, so an accepted value can be negated.
bool ParseInt(const std::string& s, int32_t* out) {
    if (s.empty()) return false;
    errno = 0;
    char* stop = nullptr;
    const long long v = std::strtoll(s.c_str(), &stop, 10);
    if (errno != 0 || *stop != '\0' || v < -2147483647LL || v > 2147483647LL) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* stop = nullptr;
    const float v = std::strtof(s.c_str(), &stop);
    // strtof also accepts the words nan and inf; v == v is false only for the first, and the
    // limits turn the second away.
    if (*stop != '\0' || !(v == v) || v > 1e30f || v < -1e30f) return false;
    *out = v;
    return true;
}

// The count must match exactly. A failure part way leaves the earlier entries of out already
// written, so out is not to be used after false.
bool ParseInts(const std::vector<std::string>& values, size_t count, int32_t* out) {
    if (values.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!ParseInt(values[i], &out[i])) return false;
    return true;
}

// Compares without regard to the case of A to Z and changes neither text. b must already be lower
// case, as only a is folded.
bool Lower(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool ParseFilter(const std::string& s, AtlasFilter* out) {
    // The position in this list is cast straight to AtlasFilter, so it must stay in step with the
    // enum; a name inserted in the middle would shift the meaning of those after it.
    static const char* const kNames[] = {"nearest",
                                         "linear",
                                         "mipmap",
                                         "mipmapnearestnearest",
                                         "mipmaplinearnearest",
                                         "mipmapnearestlinear",
                                         "mipmaplinearlinear"};
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        if (Lower(s, kNames[i])) {
            *out = static_cast<AtlasFilter>(i);
            return true;
        }
    return false;
}

bool ParseFormat(const std::string& s, AtlasFormat* out) {
    // The same rule ties this list to AtlasFormat.
    static const char* const kNames[] = {"alpha", "intensity", "luminancealpha", "rgb565", "rgba4444", "rgb888",
                                         "rgba8888"};
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        if (Lower(s, kNames[i])) {
            *out = static_cast<AtlasFormat>(i);
            return true;
        }
    return false;
}

} // namespace

// fx and fy run from 0 to 1 across the original image. offsetY is counted from the edge opposite
// fy = 0, so the margin at the near edge is what remains: an original height of 100, a height of
// 60 and an offsetY of 10 leave 30. A packed size of zero is replaced by 1 to keep the divisions
// defined.
void AtlasRegion::ImageToPage(float fx, float fy, const AtlasPage&, float* pu, float* pv) const {
    // From the original image to the packed part, then through the stored turn to the page rectangle.
    const float w = width > 0 ? static_cast<float>(width) : 1.0f, h = height > 0 ? static_cast<float>(height) : 1.0f;
    // In floats: the int difference of numbers near the int range's ends would wrap.
    const float top = static_cast<float>(originalHeight) - static_cast<float>(height) - static_cast<float>(offsetY);
    // With an original width of 100, offsetX 10 and width 50, fx = 0.35 gives (35 - 10) / 50 =
    // 0.5, the middle of the packed part. Points in the trimmed margin fall outside 0 to 1 and are
    // not clamped.
    const float rx = (fx * static_cast<float>(originalWidth) - static_cast<float>(offsetX)) / w;
    const float ry = (fy * static_cast<float>(originalHeight) - top) / h;
    float sx = rx, sy = ry;
    // A quarter turn swaps the axes: at 90 the corner rx = ry = 0 becomes sx = 0, sy = 1, which is
    // the page corner at u, v2.
    switch (degrees) {
    case 90: sx = ry, sy = 1 - rx; break;
    case 180: sx = 1 - rx, sy = 1 - ry; break;
    case 270: sx = 1 - ry, sy = rx; break;
    default: break;
    }
    *pu = u + sx * (u2 - u);
    *pv = v + sy * (v2 - v);
}

void Atlas::UpdateUVs(AtlasRegion& r) const {
    const AtlasPage& page = pages_[static_cast<size_t>(r.page)];
    // Without a page size there is nothing to divide by, so the region keeps its coordinates until
    // SetPageSize brings one.
    if (page.width <= 0 || page.height <= 0) return;
    const float W = static_cast<float>(page.width), H = static_cast<float>(page.height);
    // Width and height describe the part before turning, so a 30 by 10 region turned by 90 covers
    // 10 by 30 on the page.
    const bool turned = r.degrees == 90 || r.degrees == 270;
    const int32_t pw = turned ? r.height : r.width, ph = turned ? r.width : r.height;
    r.u = static_cast<float>(r.x) / W;
    r.v = static_cast<float>(r.y) / H;
    // The sum is made in 64 bits because a position and a size that each fit int32_t can exceed it
    // together.
    r.u2 = static_cast<float>(static_cast<int64_t>(r.x) + pw) / W;
    r.v2 = static_cast<float>(static_cast<int64_t>(r.y) + ph) / H;
}

void Atlas::SetPageSize(size_t page, int32_t width, int32_t height) {
    if (page >= pages_.size()) return;
    pages_[page].width = width;
    pages_[page].height = height;
    // Coordinates are fractions of the page size, so the regions on this page go stale when it
    // changes; those on other pages are left alone.
    for (AtlasRegion& r : regions_)
        if (static_cast<size_t>(r.page) == page) UpdateUVs(r);
}

const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    const auto found = byName_.find(name);
    // The pointer leads into the region list, so a later Read on this atlas makes it invalid.
    return found == byName_.end() ? nullptr : &regions_[found->second];
}

// The texture coordinates arrive ready-made, so UpdateUVs is not called. Sizes lose their fraction
// in the cast, 63.9 becoming 63, and the original size equals the packed one, so nothing counts as
// trimmed.
Atlas Atlas::Single(const std::string& name, int32_t texture, float width, float height, float u, float v, float u2,
                    float v2) {
    Atlas atlas;
    AtlasPage page;
    page.name = name;
    page.texture = texture;
    atlas.pages_.push_back(page);
    AtlasRegion r;
    r.name = name;
    r.width = r.originalWidth = static_cast<int32_t>(width);
    r.height = r.originalHeight = static_cast<int32_t>(height);
    r.u = u, r.v = v, r.u2 = u2, r.v2 = v2;
    atlas.regions_.push_back(r);
    atlas.byName_.emplace(name, 0);
    return atlas;
}

// Ends either with true and the lists filled or with false and all of them empty, never with a
// half-read atlas. Earlier contents are dropped in both cases. error may be null and is written
// only on failure.
bool Atlas::Read(const char* text, size_t length, std::string* error) {
    pages_.clear();
    regions_.clear();
    byName_.clear();
    bool pageOpen = false;
    bool regionOpen = false;
    bool sawOffsets = false;
    size_t lineNumber = 0;
    const char* p = text;
    const char* end = text + length;
    // Runs wherever a region can end: at a blank line, at the next region's name and at the end of
    // the text. It waits until then because the fields may come in any order, and both the
    // fallback for the original size and the coordinates need the final values.
    auto finishRegion = [&]() {
        if (!regionOpen) return;
        AtlasRegion& r = regions_.back();
        if (!sawOffsets) r.originalWidth = r.width, r.originalHeight = r.height;
        UpdateUVs(r);
        regionOpen = false;
    };
    auto fail = [&](const std::string& line, const char* why) {
        if (error) {
            *error = "atlas line " + std::to_string(lineNumber) + " " + why + ": \"" + line.substr(0, 60) + "\"";
        }
        pages_.clear();
        regions_.clear();
        byName_.clear();
        return false;
    };
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        ++lineNumber;
        const std::string line = Trim(p, stop);
        // Moving on before the line is handled lets each continue below go straight to the next
        // line. A last line without a newline is still read.
        p = nl ? nl + 1 : end;
        // The number parsers work on C strings and would stop at a zero byte, taking the digits
        // before it for the whole value.
        if (line.find('\0') != std::string::npos) return fail(line, "holds a zero byte");
        if (line.empty()) {
            finishRegion();
            pageOpen = false;
            continue;
        }
        // The colon alone tells the kinds of line apart, so the name of a page or region cannot
        // contain one.
        const size_t colon = line.find(':');
        if (!pageOpen) {
            if (colon != std::string::npos) return fail(line, "does not parse (a page name was expected)");
            AtlasPage page;
            page.name = line;
            pages_.push_back(page);
            pageOpen = true;
            continue;
        }
        if (colon == std::string::npos) {
            finishRegion();
            AtlasRegion r;
            r.name = line;
            r.page = static_cast<int32_t>(pages_.size() - 1);
            // The list size before push_back is the index the region is about to get, so this line
            // must stay above it.
            byName_.emplace(r.name, regions_.size());
            regions_.push_back(r);
            regionOpen = true;
            sawOffsets = false;
            continue;
        }
        const std::string key = Trim(line.data(), line.data() + colon);
        const std::vector<std::string> values = SplitValues(line.substr(colon + 1));
        if (key.empty()) return fail(line, "has no key");
        // Fields ahead of the first region name belong to the page. pages_ cannot be empty here,
        // since pageOpen is set only after a page is added.
        if (!regionOpen) {
            AtlasPage& page = pages_.back();
            int32_t two[2];
            if (key == "size") {
                if (!ParseInts(values, 2, two) || two[0] < 0 || two[1] < 0) return fail(line, "has a bad size");
                page.width = two[0], page.height = two[1];
            } else if (key == "format") {
                if (values.size() != 1 || !ParseFormat(values[0], &page.format)) return fail(line, "has a bad format");
            } else if (key == "filter") {
                // One name serves for both filters; two are taken as min, then mag.
                if (values.size() == 1) {
                    if (!ParseFilter(values[0], &page.minFilter)) return fail(line, "has a bad filter");
                    page.magFilter = page.minFilter;
                } else if (values.size() != 2 || !ParseFilter(values[0], &page.minFilter) ||
                           !ParseFilter(values[1], &page.magFilter)) {
                    return fail(line, "has a bad filter");
                }
            } else if (key == "repeat") {
                // These words are compared as written, so "X" is refused, unlike filter and format
                // names, which may be in either case.
                if (values.size() != 1) return fail(line, "has a bad repeat");
                if (values[0] == "x") page.repeatX = true;
                else if (values[0] == "y") page.repeatY = true;
                else if (values[0] == "xy") page.repeatX = page.repeatY = true;
                else if (values[0] != "none") return fail(line, "has a bad repeat");
            } else if (key == "pma") {
                if (values.size() != 1 || (values[0] != "true" && values[0] != "false")) return fail(line, "has a bad pma");
                page.pma = values[0] == "true";
            } else if (key == "scale") {
                if (values.size() != 1 || !ParseFloat(values[0], &page.scale)) return fail(line, "has a bad scale");
            }
            // Other page keys are editor settings the runtime does not need.
            continue;
        }
        AtlasRegion& r = regions_.back();
        int32_t four[4];
        if (key == "bounds") {
            if (!ParseInts(values, 4, four) || four[2] < 0 || four[3] < 0) return fail(line, "has bad bounds");
            r.x = four[0], r.y = four[1], r.width = four[2], r.height = four[3];
        } else if (key == "xy") {
            if (!ParseInts(values, 2, four)) return fail(line, "has a bad position");
            r.x = four[0], r.y = four[1];
        } else if (key == "size") {
            if (!ParseInts(values, 2, four) || four[0] < 0 || four[1] < 0) return fail(line, "has a bad size");
            r.width = four[0], r.height = four[1];
        } else if (key == "offsets") {
            if (!ParseInts(values, 4, four) || four[2] < 0 || four[3] < 0) return fail(line, "has bad offsets");
            r.offsetX = four[0], r.offsetY = four[1], r.originalWidth = four[2], r.originalHeight = four[3];
            sawOffsets = true;
        } else if (key == "offset") {
            // This key gives no original size, so sawOffsets stays as it is and the packed size
            // still fills in unless another key sets it.
            if (!ParseInts(values, 2, four)) return fail(line, "has a bad offset");
            r.offsetX = four[0], r.offsetY = four[1];
        } else if (key == "orig") {
            if (!ParseInts(values, 2, four) || four[0] < 0 || four[1] < 0) return fail(line, "has a bad original size");
            r.originalWidth = four[0], r.originalHeight = four[1];
            sawOffsets = true;
        } else if (key == "rotate") {
            int32_t degrees = 0;
            if (values.size() != 1) return fail(line, "has a bad rotation");
            if (values[0] == "true") degrees = 90;
            else if (values[0] == "false") degrees = 0;
            else if (!ParseInt(values[0], &degrees)) return fail(line, "has a bad rotation");
            // Brings the turn into 0 to 359, because the mapping code compares only with 90, 180
            // and 270: 450 becomes 90, and -90 stays -90 here and then becomes 270.
            degrees %= 360;
            if (degrees < 0) degrees += 360;
            if (degrees % 90 != 0) return fail(line, "has a rotation that is not a multiple of 90 degrees");
            r.degrees = degrees;
        } else if (key == "index") {
            if (!ParseInts(values, 1, four)) return fail(line, "has a bad index");
            r.index = four[0];
        } else if (key == "split" || key == "pad") {
            if (!ParseInts(values, 4, four)) return fail(line, "has bad nine-patch values");
            (key == "split" ? r.splits : r.pads).assign(four, four + 4);
        } else {
            // Unknown region keys are kept with their numbers, while unknown page keys are
            // dropped. A value that is not an integer therefore fails the whole read.
            std::vector<int32_t> numbers(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                if (!ParseInt(values[i], &numbers[i])) return fail(line, "has a value that is not a number");
            r.values.emplace_back(key, std::move(numbers));
        }
    }
    // The text may end without a blank line, which would leave the last region without its
    // coordinates.
    finishRegion();
    return true; // an atlas without pages serves skeletons that show no images
}

} // namespace skel
