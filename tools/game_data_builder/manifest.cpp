/*
 * Turns a JSON manifest into game contents and those into the bytes of a game data file.
 * ReadManifest parses the text and passes one Reader through a function per section; each fills
 * its part of the GameDataContents and reports faults to the Reader, which gathers them so that
 * one run can list many. Order matters: code names come before whatever refers to them, listed
 * texture items before the sprites that append more, objects before rooms. BuildFromManifestFile
 * reads the file first and produces bytes only when no problem was found and CheckGameData had
 * none either.
 */
#include "tools/game_data_builder/manifest.h"
#include "tools/game_data_builder/input_file.h"
#include "tools/game_data_builder/shader_source.h"
#include "tools/game_data_builder/sprite_art.h"
#include "tools/game_data_builder/sprite_pages.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

namespace gamedata {

namespace {

// Deleter for the root of the parsed tree in ReadManifest. Dropping the one reference held on the
// root frees the whole tree, so the json_object pointers passed around here are borrowed: they
// must not be released, nor kept beyond the root.
struct JsonFree {
    void operator()(json_object* o) const { json_object_put(o); }
};

// The names accepted in header.infoFlags and the bits they set. Reader::Flags ORs them together:
// "vsync" with "resizable" gives 0x2 | 0x40 = 0x42.
const std::map<std::string, uint32_t> kInfoFlags = {
    {"full_screen", 0x1},         {"vsync", 0x2},           {"device_flag", 0x8},
    {"keep_aspect_ratio", 0x10},  {"show_cursor", 0x20},    {"resizable", 0x40},
    {"steam", 0x1000},            {"roaming_save_area", 0x2000}, {"borderless", 0x4000},
    {"object_runtime", 0x8000},
    {"builtin_splash", 0x10000},
};

// The names accepted in options.flags. The value type is 64-bit to match OptionsFields::flags,
// because Reader::Flags deduces one type from both the map and the field. "full_screen" with
// "show_cursor" gives 1 + 16 = 17.
const std::map<std::string, uint64_t> kOptionFlags = {
    {"full_screen", 1ull << 0},         {"audio_groups", 1ull << 2},
    {"show_cursor", 1ull << 4},         {"change_display_mode", 1ull << 7},
    {"alt_enter_full_screen", 1ull << 9}, {"freeze_when_inactive", 1ull << 15},
    {"errors_fatal", 1ull << 21},       {"files_outside_sandbox", 1ull << 28},
};

// Collects problems with the place in the manifest they were found at.
class Reader {
public:
    // The text is borrowed and must outlive the Reader. It may be null: problems then leave no
    // message, but ok() still turns false.
    explicit Reader(std::string* error) : m_error(error) {}
    bool ok() const { return m_ok; }
    // Appends one line to the text and does not stop anything. The caller decides whether to skip
    // the entry or read on, since the final result is already settled as a failure.
    void Problem(const std::string& where, const std::string& what) {
        m_ok = false;
        if (m_error) *m_error += where + ": " + what + "\n";
    }

    // Every key of an object must be among `allowed`.
    bool Object(json_object* o, const std::string& where, std::initializer_list<const char*> allowed) {
        // A JSON null reaches this as a null pointer, which json-c treats as the null type, so it
        // is refused here and callers need no null check before calling.
        if (!json_object_is_type(o, json_type_object)) {
            Problem(where, "should be an object");
            return false;
        }
        // An unknown key is reported but the result stays true, so the caller still reads the
        // known fields and their problems show up in the same run. A misspelt key therefore fails
        // the build instead of quietly leaving a default in place.
        json_object_object_foreach(o, key, value) {
            (void)value;
            bool known = false;
            // One side is made a std::string so that the texts are compared; two plain char
            // pointers would be compared by address.
            for (const char* a : allowed) known = known || std::string(a) == key;
            if (!known) Problem(where, std::string("unknown key \"") + key + "\"");
        }
        return true;
    }
    // Null both for an absent key and for a key whose value is JSON null, so setting a field to
    // null is the same as leaving it out.
    static json_object* Get(json_object* o, const char* key) {
        json_object* v = nullptr;
        return json_object_object_get_ex(o, key, &v) ? v : nullptr;
    }
    bool Array(json_object* v, const std::string& where) {
        if (json_object_is_type(v, json_type_array)) return true;
        Problem(where, "should be an array");
        return false;
    }
    // The bounds are inclusive, and *out keeps its old value on failure, so callers can preset a
    // default. A number written as 3.0 is refused too, because json-c types it as a double.
    bool Int(json_object* v, const std::string& where, int64_t lo, int64_t hi, int64_t* out) {
        if (!json_object_is_type(v, json_type_int)) {
            Problem(where, "should be an integer");
            return false;
        }
        const int64_t n = json_object_get_int64(v); // saturates beyond the int64 range
        if (n < lo || n > hi) {
            Problem(where, "should lie in " + std::to_string(lo) + " .. " + std::to_string(hi));
            return false;
        }
        *out = n;
        return true;
    }
    // An optional integer whose bounds are those of the field's own type, so the cast cannot cut
    // the value: a uint8_t field takes 0 .. 255, and 256 is a problem. An absent or bad value
    // leaves the field's default. T's whole range must fit in int64_t, which is why uint64_t
    // fields go through U64Field.
    template <typename T>
    void IntField(json_object* o, const char* key, const std::string& where, T* out) {
        json_object* v = Get(o, key);
        int64_t n = 0;
        if (v && Int(v, where + "." + key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &n))
            *out = static_cast<T>(n);
    }
    void U64Field(json_object* o, const char* key, const std::string& where, uint64_t* out) {
        json_object* v = Get(o, key);
        if (!v) return;
        // The signed getter serves only as the sign test. A number above the int64 range, such as
        // 2^63, saturates to the largest int64, passes as non-negative and is then fetched in full
        // by the unsigned getter.
        if (!json_object_is_type(v, json_type_int) || json_object_get_int64(v) < 0) {
            Problem(where + "." + key, "should be a non-negative integer");
            return;
        }
        *out = json_object_get_uint64(v);
    }
    // The text is copied into *out, since json-c's buffer belongs to the tree. On failure *out is
    // unchanged.
    bool String(json_object* v, const std::string& where, std::string* out) {
        if (!json_object_is_type(v, json_type_string)) {
            Problem(where, "should be a string");
            return false;
        }
        *out = json_object_get_string(v);
        return true;
    }
    void StringField(json_object* o, const char* key, const std::string& where, std::string* out) {
        if (json_object* v = Get(o, key)) String(v, where + "." + key, out);
    }
    void BoolField(json_object* o, const char* key, const std::string& where, bool* out) {
        json_object* v = Get(o, key);
        if (!v) return;
        // The type is tested because json-c's getter would also convert numbers and strings to a
        // truth value; 0 and 1 are refused here.
        if (!json_object_is_type(v, json_type_boolean)) Problem(where + "." + key, "should be true or false");
        else *out = json_object_get_boolean(v);
    }
    // Turns an array of flag names into the OR of their bits. A given list replaces the default
    // altogether, so an empty list gives 0, and a repeated name changes nothing. An unknown name
    // is reported while the rest are still read.
    template <typename T>
    void Flags(json_object* v, const std::string& where, const std::map<std::string, T>& names, T* out) {
        if (!v || !Array(v, where)) return;
        *out = 0;
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            const std::string at = where + "[" + std::to_string(i) + "]";
            std::string name;
            if (!String(json_object_array_get_idx(v, i), at, &name)) continue;
            auto it = names.find(name);
            if (it == names.end()) Problem(at, "unknown flag \"" + name + "\"");
            else *out |= it->second;
        }
    }
    // An array of exactly `count` int16 values.
    void Shorts(json_object* o, const char* key, const std::string& where, size_t count, int16_t* out) {
        json_object* v = Get(o, key);
        if (!v) return;
        const std::string at = where + "." + key;
        if (!Array(v, at)) return;
        // The length is checked before anything is stored, so a list of the wrong length leaves
        // `out` as it was. `out` must have room for `count` values.
        if (json_object_array_length(v) != count) {
            Problem(at, "should hold " + std::to_string(count) + " numbers");
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            int64_t n = 0;
            if (Int(json_object_array_get_idx(v, i), at + "[" + std::to_string(i) + "]", INT16_MIN, INT16_MAX, &n))
                out[i] = static_cast<int16_t>(n);
        }
    }

private:
    std::string* m_error;
    // Goes to false at the first problem and is never set back. ReadSprites and ReadManifest both
    // rely on it covering every section read so far.
    bool m_ok = true;
};

// Fills the header from its object. A key that is left out keeps the default HeaderFields gives
// it, so every key is optional as far as this function is concerned.
void ReadHeader(Reader& r, json_object* o, HeaderFields* h) {
    const std::string w = "header";
    if (!r.Object(o, w, {"name", "displayName", "configName", "overlayName", "formatVersion", "majorVersion",
                         "minorVersion", "releaseVersion", "buildVersion", "gameId", "guid", "lastObjectId",
                         "lastTileId", "windowWidth", "windowHeight", "infoFlags", "functionClassifications",
                         "steamAppId", "debuggerPort", "debug", "roomOrder", "stepsPerSecond"}))
        return;
    r.StringField(o, "name", w, &h->gameName);
    r.StringField(o, "displayName", w, &h->displayName);
    r.StringField(o, "configName", w, &h->configName);
    r.StringField(o, "overlayName", w, &h->overlayName);
    r.IntField(o, "formatVersion", w, &h->formatVersion);
    r.IntField(o, "majorVersion", w, &h->majorVersion);
    r.IntField(o, "minorVersion", w, &h->minorVersion);
    r.IntField(o, "releaseVersion", w, &h->releaseVersion);
    r.IntField(o, "buildVersion", w, &h->buildVersion);
    r.IntField(o, "gameId", w, &h->gameId);
    r.IntField(o, "lastObjectId", w, &h->lastObjectId);
    r.IntField(o, "lastTileId", w, &h->lastTileId);
    r.IntField(o, "windowWidth", w, &h->windowWidth);
    r.IntField(o, "windowHeight", w, &h->windowHeight);
    r.IntField(o, "steamAppId", w, &h->steamAppId);
    r.IntField(o, "debuggerPort", w, &h->debuggerPort);
    r.U64Field(o, "functionClassifications", w, &h->functionClassifications);
    r.BoolField(o, "debug", w, &h->debug);
    r.Flags(Reader::Get(o, "infoFlags"), w + ".infoFlags", kInfoFlags, &h->infoFlags);
    if (json_object* g = Reader::Get(o, "guid"); g && r.Array(g, w + ".guid")) {
        // All four words must be given, each as an unsigned 32-bit number; a word above 2147483647
        // is written as a positive number, not as a negative one.
        if (json_object_array_length(g) != 4) r.Problem(w + ".guid", "should hold 4 numbers");
        else
            for (size_t i = 0; i < 4; ++i) {
                int64_t n = 0;
                if (r.Int(json_object_array_get_idx(g, i), w + ".guid[" + std::to_string(i) + "]", 0, UINT32_MAX, &n))
                    h->guid[i] = static_cast<uint32_t>(n);
            }
    }
    // Keeps the indices in the order given. Only the range 0 .. INT32_MAX is tested here, because
    // the rooms themselves are read later.
    if (json_object* rooms = Reader::Get(o, "roomOrder"); rooms && r.Array(rooms, w + ".roomOrder"))
        for (size_t i = 0; i < json_object_array_length(rooms); ++i) {
            int64_t n = 0;
            if (r.Int(json_object_array_get_idx(rooms, i), w + ".roomOrder[" + std::to_string(i) + "]", 0, INT32_MAX, &n))
                h->roomOrder.push_back(static_cast<int32_t>(n));
        }
    if (json_object* speed = Reader::Get(o, "stepsPerSecond")) {
        const bool number = json_object_is_type(speed, json_type_int) || json_object_is_type(speed, json_type_double);
        const double v = number ? json_object_get_double(speed) : 0;
        // Written as !(v > 0) so that a NaN is refused as well: for a NaN both v > 0 and v <= 0
        // are false, and the second form would let it through.
        if (!number || !(v > 0) || v > 10000) r.Problem(w + ".stepsPerSecond", "should be a number above 0 (at most 10000)");
        else h->gameSpeed = static_cast<float>(v);
    }
}

// Reads the options object. ReadManifest calls this only when the manifest has one; otherwise the
// defaults of OptionsFields stand.
void ReadOptions(Reader& r, json_object* o, OptionsFields* opt) {
    const std::string w = "options";
    if (!r.Object(o, w, {"flags", "windowColour", "colourDepthCode", "resolutionCode", "frequencyCode", "constants"}))
        return;
    r.Flags(Reader::Get(o, "flags"), w + ".flags", kOptionFlags, &opt->flags);
    r.IntField(o, "windowColour", w, &opt->windowColour);
    r.IntField(o, "colourDepthCode", w, &opt->colourDepthCode);
    r.IntField(o, "resolutionCode", w, &opt->resolutionCode);
    r.IntField(o, "frequencyCode", w, &opt->frequencyCode);
    json_object* c = Reader::Get(o, "constants");
    if (!c || !r.Array(c, w + ".constants")) return;
    for (size_t i = 0; i < json_object_array_length(c); ++i) {
        const std::string at = w + ".constants[" + std::to_string(i) + "]";
        json_object* pair = json_object_array_get_idx(c, i);
        // The type is tested before the length, since json-c's array calls need a real array. The
        // || keeps the length call from running on anything else.
        if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2) {
            r.Problem(at, "should be a pair [name, value text or null]");
            continue;
        }
        std::string name, value;
        if (!r.String(json_object_array_get_idx(pair, 0), at + "[0]", &name)) continue;
        json_object* v = json_object_array_get_idx(pair, 1);
        // A JSON null arrives as a null pointer and makes a constant without a value, while an
        // empty text is still a value: ["a", null] stores nullopt, ["a", ""] an empty string.
        if (!v) opt->constants.emplace_back(name, std::nullopt);
        else if (r.String(v, at + "[1]", &value)) opt->constants.emplace_back(name, value);
    }
}

// Appends the names of an array to *out; an absent array adds none. A rejected name is left out,
// which moves the later ones down a position, but the reported problem makes ReadManifest fail, so
// those positions are never written. Repeated names pass: the code list gets its own test in
// ReadManifest.
void ReadNames(Reader& r, json_object* v, const std::string& where, std::vector<std::string>* out) {
    if (!v || !r.Array(v, where)) return;
    for (size_t i = 0; i < json_object_array_length(v); ++i) {
        std::string name;
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!r.String(json_object_array_get_idx(v, i), at, &name)) continue;
        if (name.empty()) r.Problem(at, "is empty");
        else out->push_back(name);
    }
}

// Reads the listed texture pages and then the listed items. It has to run before ReadSprites,
// which appends its own pages and items; the other way round, the indices used in the manifest
// would no longer match the array positions.
void ReadTextures(Reader& r, json_object* root, const std::string& baseDir, GameDataContents* game) {
    if (json_object* pages = Reader::Get(root, "texturePages"); pages && r.Array(pages, "texturePages")) {
        for (size_t i = 0; i < json_object_array_length(pages); ++i) {
            const std::string w = "texturePages[" + std::to_string(i) + "]";
            json_object* o = json_object_array_get_idx(pages, i);
            if (!r.Object(o, w, {"image", "raw", "mayScale", "scale"})) continue;
            TexturePage page;
            bool mayScale = false;
            r.BoolField(o, "mayScale", w, &mayScale);
            page.flags = mayScale ? 1 : 0;
            r.IntField(o, "scale", w, &page.scale);
            json_object* image = Reader::Get(o, "image");
            json_object* raw = Reader::Get(o, "raw");
            // True both when the two are present and when the two are absent, so each case is
            // refused and exactly one source remains below.
            if ((image != nullptr) == (raw != nullptr)) {
                r.Problem(w, "needs exactly one of \"image\" and \"raw\"");
                continue;
            }
            if (image) {
                std::string file;
                if (!r.String(image, w + ".image", &file)) continue;
                // A relative name counts from the manifest's folder and an absolute one is used as
                // it stands. An empty name is kept empty, so it does not turn into the path of the
                // folder.
                const std::string path = file.empty() || file[0] == '/' ? file : baseDir + "/" + file;
                std::string why;
                // The file is stored as it is, without decoding. Only its first four bytes are
                // compared, after a size test that keeps memcmp from reading past the end of a
                // short file.
                if (!ReadInputFile(path, kImageFileMaxBytes, &page.image, &why))
                    r.Problem(w + ".image", "cannot read " + why);
                else if (page.image.size() < 8 || (std::memcmp(page.image.data(), "RAW ", 4) != 0 &&
                                                   std::memcmp(page.image.data(), "\x89PNG", 4) != 0))
                    r.Problem(w + ".image", "\"" + path + "\" is neither a PNG image nor a RAW block");
            } else {
                // The other source is a page of one colour, built here. Width, height and colour
                // start at 0, so a missing width or height is caught by the range test below.
                if (!r.Object(raw, w + ".raw", {"width", "height", "colour"})) continue;
                uint32_t width = 0, height = 0, colour = 0;
                r.IntField(raw, "width", w + ".raw", &width);
                r.IntField(raw, "height", w + ".raw", &height);
                r.IntField(raw, "colour", w + ".raw", &colour);
                // These bounds also limit the memory: the largest block holds 4096 x 4096 x 4 =
                // 67108864 bytes of pixels behind its header.
                if (width == 0 || height == 0 || width > 4096 || height > 4096) {
                    r.Problem(w + ".raw", "needs a width and height of 1 to 4096");
                    continue;
                }
                // A 32-bit "RAW " block: header, then rows of R, G, B, A bytes.
                auto add = [&page](uint32_t v) {
                    // Writes the low byte first. For the pixels this puts red in the lowest byte
                    // of the colour and alpha in the top one: 0xFF000080 becomes the bytes 80 00
                    // 00 FF, a half-bright red with full alpha.
                    for (int k = 0; k < 4; ++k) page.image.push_back(static_cast<uint8_t>(v >> (8 * k)));
                };
                // The assignment starts the block afresh, and the three words after it complete a
                // header of 16 bytes. A page of 2 x 1 pixels thus takes 16 + 8 = 24 bytes.
                page.image = {'R', 'A', 'W', ' '};
                add(width);
                add(height);
                add(2);
                for (uint64_t p = 0; p < uint64_t{width} * height; ++p) add(colour);
            }
            game->texturePages.push_back(std::move(page));
        }
    }
    if (json_object* items = Reader::Get(root, "textureItems"); items && r.Array(items, "textureItems")) {
        for (size_t i = 0; i < json_object_array_length(items); ++i) {
            const std::string w = "textureItems[" + std::to_string(i) + "]";
            json_object* o = json_object_array_get_idx(items, i);
            if (!r.Object(o, w, {"page", "source", "target", "bounds"})) continue;
            TextureItem item;
            r.IntField(o, "page", w, &item.page);
            // The three lists share one flat array: source fills fields 0 to 3, target 4 to 7 and
            // bounds 8 and 9. The offsets and counts must follow the layout of
            // TextureItem::fields. A list left out stays all zero.
            r.Shorts(o, "source", w, 4, item.fields);
            r.Shorts(o, "target", w, 4, item.fields + 4);
            r.Shorts(o, "bounds", w, 2, item.fields + 8);
            game->textureItems.push_back(item);
        }
    }
}

// Shaders: the GLSL text of each stage from its file, with the tables derived from it; the vertex
// stage's input names become the entry's attribute names.
void ReadShaders(Reader& r, json_object* root, const std::string& baseDir, GameDataContents* game) {
    // Relative file names count from the manifest's folder, as for the texture pages.
    json_object* shaders = Reader::Get(root, "shaders");
    if (!shaders || !r.Array(shaders, "shaders")) return;
    std::map<std::string, size_t> names;
    for (size_t i = 0; i < json_object_array_length(shaders); ++i) {
        const std::string w = "shaders[" + std::to_string(i) + "]";
        json_object* o = json_object_array_get_idx(shaders, i);
        if (!r.Object(o, w, {"name", "vertex", "pixel"})) continue;
        ShaderDef def;
        r.StringField(o, "name", w, &def.name);
        // The map serves to find repeats: emplace fails when the name is already there. The empty
        // test comes first, so an empty name is never entered.
        if (def.name.empty() || !names.emplace(def.name, i).second) r.Problem(w, "needs a name of its own");
        // Both stages take the same steps, and a failure in one only moves on to the other, so a
        // single run reports the problems of both files.
        for (const bool vertex : {true, false}) {
            const char* key = vertex ? "vertex" : "pixel";
            std::string file;
            if (!Reader::Get(o, key)) {
                r.Problem(w, std::string("has no \"") + key + "\" file");
                continue;
            }
            r.StringField(o, key, w, &file);
            if (file.empty()) continue;
            const std::string path = file[0] == '/' ? file : baseDir + "/" + file;
            std::vector<uint8_t> bytes;
            std::string why;
            // A reference into `def`, so DeriveShaderStage fills the stage in place.
            ShaderStage& stage = vertex ? def.vertex : def.pixel;
            if (!ReadInputFile(path, kShaderFileMaxBytes, &bytes, &why))
                r.Problem(w + "." + key, "cannot read " + why);
            else if (!DeriveShaderStage(std::string(bytes.begin(), bytes.end()), vertex, &stage, &why))
                r.Problem(w + "." + key, "\"" + path + "\": " + why);
        }
        // Done after both stages, because the inputs exist only once the vertex text has been
        // derived. An input with semantic "X" and index 1 gives the attribute name "in_X1". The
        // order of the inputs is kept.
        for (const ShaderInput& in : def.vertex.inputs)
            def.attributes.push_back("in_" + in.semantic + std::to_string(in.index));
        game->shaders.push_back(std::move(def));
    }
}

// Sounds: each sound that names an audio file takes the next entry of its group's audio data (the
// game data file's for group 0, the group's file for the others); a sound may instead name its entry
// by index.
void ReadSounds(Reader& r, json_object* root, const std::string& audioDir, GameDataContents* game) {
    // The group names are only listed here. The sounds below refer to groups by number.
    ReadNames(r, Reader::Get(root, "audioGroups"), "audioGroups", &game->audioGroups);
    json_object* sounds = Reader::Get(root, "sounds");
    if (!sounds || !r.Array(sounds, "sounds")) return;
    for (size_t i = 0; i < json_object_array_length(sounds); ++i) {
        const std::string w = "sounds[" + std::to_string(i) + "]";
        json_object* o = json_object_array_get_idx(sounds, i);
        // A null entry still takes up a position, so the sounds after it keep their indices.
        if (!o) {
            game->sounds.emplace_back();
            continue;
        }
        if (!r.Object(o, w, {"name", "kind", "file", "gain", "group", "audio", "audioIndex"})) continue;
        SoundDef def;
        r.StringField(o, "name", w, &def.name);
        if (def.name.empty()) r.Problem(w, "needs a name");
        r.StringField(o, "file", w, &def.file);
        // A sound without a file name gets its own name in that field, whether or not it brings
        // audio data.
        if (def.file.empty()) def.file = def.name;
        r.IntField(o, "kind", w, &def.kind);
        r.IntField(o, "group", w, &def.group);
        r.IntField(o, "audioIndex", w, &def.audioIndex);
        if (json_object* gain = Reader::Get(o, "gain")) {
            if (!json_object_is_type(gain, json_type_double) && !json_object_is_type(gain, json_type_int))
                r.Problem(w + ".gain", "should be a number");
            else def.gain = static_cast<float>(json_object_get_double(gain));
        }
        if (json_object* audio = Reader::Get(o, "audio")) {
            std::string file;
            // The two keys exclude each other, because storing the file is what assigns the index.
            if (Reader::Get(o, "audioIndex")) {
                r.Problem(w + ".audio", "a sound with an audio index takes no audio file");
            } else if (def.group < 0 || def.group >= kMaxAudioGroups) {
                r.Problem(w + ".group", "should lie in 0 .. " + std::to_string(kMaxAudioGroups - 1));
            } else if (r.String(audio, w + ".audio", &file)) {
                const std::string path = file.empty() || file[0] == '/' ? file : audioDir + "/" + file;
                std::vector<uint8_t> bytes;
                std::string why;
                if (!ReadInputFile(path, kAudioFileMaxBytes, &bytes, &why)) {
                    r.Problem(w + ".audio", "cannot read " + why);
                } else {
                    const size_t g = static_cast<size_t>(def.group);
                    // Grows the list just far enough: a first sound in group 3 makes it 4 long,
                    // with the groups not used so far left empty. Group 0 goes to game->audio
                    // instead, so groupAudio[0] stays unused. The reference on the next line must
                    // be taken after this, as a resize can move the groups.
                    if (g != 0 && game->groupAudio.size() <= g) game->groupAudio.resize(g + 1);
                    std::vector<std::vector<uint8_t>>& entries = g == 0 ? game->audio : game->groupAudio[g];
                    // The size before the push is the new entry's index: the first file of a group
                    // gets 0, the next 1. Two sounds that name the same file get an entry each.
                    def.audioIndex = static_cast<int32_t>(entries.size());
                    entries.push_back(std::move(bytes));
                }
            }
        }
        game->sounds.emplace_back(std::move(def));
    }
}

// Sprites: each one's frames from its art file, placed on texture pages of their own after the listed
// ones, with one texture item per frame after the listed items. A null entry is an empty slot.
void ReadSprites(Reader& r, json_object* root, const std::string& baseDir, GameDataContents* game) {
    // Works in two stages. The loop reads each sprite's fields and art, and only when the whole
    // list is read are the frames of all sprites placed together and the resulting item numbers
    // handed back to the sprites.
    json_object* sprites = Reader::Get(root, "sprites");
    if (!sprites || !r.Array(sprites, "sprites")) return;
    std::map<std::string, size_t> names;
    std::vector<SpriteArt> arts;
    std::vector<size_t> artOf; // the art of each sprite slot (an index into arts), or SIZE_MAX
    for (size_t i = 0; i < json_object_array_length(sprites); ++i) {
        const std::string w = "sprites[" + std::to_string(i) + "]";
        json_object* o = json_object_array_get_idx(sprites, i);
        // Both artOf and game->sprites get their entry before any check can skip the rest, so they
        // stay as long as the manifest's list and position i means the same sprite in both.
        artOf.push_back(SIZE_MAX);
        if (!o) {
            game->sprites.emplace_back(std::nullopt);
            continue;
        }
        SpriteDef def;
        game->sprites.emplace_back(std::nullopt);
        if (!r.Object(o, w, {"name", "art", "origin"})) continue;
        r.StringField(o, "name", w, &def.name);
        if (def.name.empty() || !names.emplace(def.name, i).second) r.Problem(w, "needs a name of its own");
        if (json_object* origin = Reader::Get(o, "origin")) {
            // Preset to 0, 0, which is what a bad coordinate leaves behind. The allowed range
            // reaches beyond the frame on both sides, so an origin may lie outside the picture.
            int64_t xy[2] = {0, 0};
            if (!r.Array(origin, w + ".origin") || json_object_array_length(origin) != 2)
                r.Problem(w + ".origin", "should be [x, y]");
            else
                for (size_t k = 0; k < 2; ++k)
                    r.Int(json_object_array_get_idx(origin, k), w + ".origin[" + std::to_string(k) + "]",
                          -kArtFrameMaxSide, 2 * kArtFrameMaxSide, &xy[k]);
            def.xOrigin = static_cast<int32_t>(xy[0]);
            def.yOrigin = static_cast<int32_t>(xy[1]);
        }
        std::string file;
        if (!Reader::Get(o, "art")) {
            r.Problem(w, "has no \"art\" file");
            continue;
        }
        r.StringField(o, "art", w, &file);
        if (file.empty()) continue;
        const std::string path = file[0] == '/' ? file : baseDir + "/" + file;
        std::vector<uint8_t> bytes;
        std::string why;
        SpriteArt art;
        if (!ReadInputFile(path, kArtFileMaxBytes, &bytes, &why)) {
            r.Problem(w + ".art", "cannot read " + why);
            continue;
        }
        if (!ReadSpriteArt(std::string(bytes.begin(), bytes.end()), &art, &why)) {
            r.Problem(w + ".art", "\"" + path + "\": " + why);
            continue;
        }
        // The box of every frame's ink together (the whole frame when there is none).
        def.width = art.width;
        def.height = art.height;
        // The box starts inside out, so the first inked pixel sets all four sides. Both ends are
        // inclusive: ink at (1, 2) in one frame and at (3, 0) in another gives left 1, right 3,
        // top 0, bottom 2.
        int32_t left = art.width, top = art.height, right = -1, bottom = -1;
        const size_t pitch = static_cast<size_t>(art.width);
        for (const std::vector<uint32_t>& frame : art.frames)
            for (int32_t y = 0; y < art.height; ++y)
                for (int32_t x = 0; x < art.width; ++x)
                    if (frame[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)] != kArtClear) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
        // right is still -1 only when no frame had a pixel other than kArtClear. The box then
        // becomes the whole frame, for example 0 .. 15 across for a width of 16.
        if (right < 0) left = 0, top = 0, right = art.width - 1, bottom = art.height - 1;
        def.bboxLeft = left, def.bboxTop = top, def.bboxRight = right, def.bboxBottom = bottom;
        // Taken before the push, so it is the index the art is about to get. From here on the
        // sprite slot holds a value exactly when its artOf entry is not SIZE_MAX.
        artOf.back() = arts.size();
        arts.push_back(std::move(art));
        game->sprites.back() = std::move(def);
    }
    // ok() also covers the sections read earlier, so no pages are built for a manifest that has
    // already failed.
    if (!r.ok() || arts.empty()) return;
    std::vector<FramePixels> frames;
    // Lists the frames sprite by sprite, each in its own order. The entries point into `arts`,
    // which must stay unchanged until AddFramePages is done.
    for (const SpriteArt& art : arts)
        for (const std::vector<uint32_t>& frame : art.frames) frames.push_back({art.width, art.height, &frame});
    int32_t item = 0;
    std::string why;
    if (!AddFramePages(frames, game, &item, &why)) {
        r.Problem("sprites", why);
        return;
    }
    for (size_t i = 0; i < artOf.size(); ++i) {
        if (artOf[i] == SIZE_MAX) continue;
        // Walks the frames in the same order as they were listed for AddFramePages, so one running
        // number is enough. With `item` at 5 and sprites of 2 and 3 frames, the first gets 5 and
        // 6, the second 7, 8 and 9. Changing either order would give sprites each other's
        // pictures.
        for (size_t f = 0; f < arts[artOf[i]].frames.size(); ++f) game->sprites[i]->frames.push_back(item++);
    }
}

using CodeFinder = std::function<bool(const std::string& where, const std::string& name, uint32_t* out)>;

// An optional code-name field: -1 when absent.
void CodeField(Reader& r, json_object* o, const char* key, const std::string& where, const CodeFinder& find, int32_t* out) {
    // *out is written only when the name is found, so the -1 comes from the caller's preset value.
    // A name that is not in the code list is reported by `find`.
    std::string name;
    r.StringField(o, key, where, &name);
    uint32_t index = 0;
    if (!name.empty() && find(where + "." + key, name, &index)) *out = static_cast<int32_t>(index);
}

// A room's instance layers: one per depth of the objects placed in it, in ascending depth, with ids
// from 1; each lists its instances in room order. The layer at depth 0 is "Instances", the others
// "Instances_<depth>".
std::vector<RoomLayerDef> InstanceLayers(const RoomDef& room, const std::vector<ObjectDef>& objects) {
    // The map sorts by depth and each list grows in room order. Instances 0, 1 and 2 at depths 0,
    // -100 and 0 give layer 1 "Instances_-100" with instance 1, then layer 2 "Instances" with
    // instances 0 and 2.
    std::map<int32_t, std::vector<int32_t>> byDepth;
    for (size_t k = 0; k < room.instances.size(); ++k) {
        const int32_t object = room.instances[k].object;
        // The index is tested because an instance whose object was not found keeps object 0, which
        // does not exist when the list is empty. Such an instance counts as depth 0; its problem
        // is already reported.
        const int32_t depth = object >= 0 && static_cast<size_t>(object) < objects.size() ? objects[static_cast<size_t>(object)].depth : 0;
        byDepth[depth].push_back(static_cast<int32_t>(k));
    }
    std::vector<RoomLayerDef> layers;
    for (const auto& [depth, positions] : byDepth) {
        RoomLayerDef layer;
        layer.name = depth == 0 ? "Instances" : "Instances_" + std::to_string(depth);
        // The size is read before the push, hence the + 1 for ids that start at 1.
        layer.id = static_cast<int32_t>(layers.size()) + 1;
        layer.type = 2;
        layer.depth = depth;
        layer.instances = positions;
        layers.push_back(layer);
    }
    return layers;
}

// Reads the objects in two passes and then the rooms, which look up object names in the same map
// and object depths in game->objects.
void ReadObjectsAndRooms(Reader& r, json_object* root, const CodeFinder& find, GameDataContents* game) {
    std::map<std::string, int32_t> objectIndex;
    // The index of the object named `name` into *out, else a problem at `where`.
    const auto objectNamed = [&](const std::string& name, const std::string& where, int32_t* out) {
        if (auto it = objectIndex.find(name); it != objectIndex.end()) *out = it->second;
        else r.Problem(where, "\"" + name + "\" is not an object");
    };
    json_object* objects = Reader::Get(root, "objects");
    if (objects && r.Array(objects, "objects")) {
        // First pass: names only, so that an object can name a parent that comes later in the
        // list. Empty names are not entered in the map, so an empty reference never finds an
        // object.
        for (size_t i = 0; i < json_object_array_length(objects); ++i) {
            json_object* o = json_object_array_get_idx(objects, i);
            std::string name;
            if (json_object_is_type(o, json_type_object)) r.StringField(o, "name", "objects[" + std::to_string(i) + "]", &name);
            if (name.empty() || !objectIndex.emplace(name, static_cast<int32_t>(i)).second)
                r.Problem("objects[" + std::to_string(i) + "]", "needs a name of its own");
        }
        for (size_t i = 0; i < json_object_array_length(objects); ++i) {
            const std::string w = "objects[" + std::to_string(i) + "]";
            json_object* o = json_object_array_get_idx(objects, i);
            ObjectDef def;
            if (r.Object(o, w, {"name", "parent", "depth", "persistent", "visible", "solid", "events"})) {
                r.StringField(o, "name", w, &def.name);
                std::string parent;
                r.StringField(o, "parent", w, &parent);
                // Without a parent the field keeps its -1. A parent that is not found is reported
                // and leaves -1 as well.
                if (!parent.empty()) objectNamed(parent, w + ".parent", &def.parent);
                r.IntField(o, "depth", w, &def.depth);
                r.BoolField(o, "persistent", w, &def.persistent);
                r.BoolField(o, "visible", w, &def.visible);
                r.BoolField(o, "solid", w, &def.solid);
                if (json_object* events = Reader::Get(o, "events"); events && r.Array(events, w + ".events")) {
                    for (size_t k = 0; k < json_object_array_length(events); ++k) {
                        const std::string we = w + ".events[" + std::to_string(k) + "]";
                        json_object* e = json_object_array_get_idx(events, k);
                        if (!r.Object(e, we, {"type", "subtype", "code"})) continue;
                        ObjectEvent ev;
                        r.IntField(e, "type", we, &ev.type);
                        r.IntField(e, "subtype", we, &ev.subtype);
                        // An event without a code name keeps -1, the mark of a handler without
                        // code.
                        CodeField(r, e, "code", we, find, &ev.code);
                        def.events.push_back(ev);
                    }
                }
            }
            // Added even when the entry was refused, so that an object's position stays equal to
            // the index the first pass gave its name.
            game->objects.push_back(def);
        }
    }
    json_object* rooms = Reader::Get(root, "rooms");
    if (!rooms || !r.Array(rooms, "rooms")) return;
    for (size_t i = 0; i < json_object_array_length(rooms); ++i) {
        const std::string w = "rooms[" + std::to_string(i) + "]";
        json_object* o = json_object_array_get_idx(rooms, i);
        RoomDef def;
        if (r.Object(o, w, {"name", "caption", "width", "height", "speed", "persistent", "colour", "showColour",
                            "creationCode", "instances"})) {
            r.StringField(o, "name", w, &def.name);
            r.StringField(o, "caption", w, &def.caption);
            r.IntField(o, "width", w, &def.width);
            r.IntField(o, "height", w, &def.height);
            r.IntField(o, "speed", w, &def.speed);
            r.BoolField(o, "persistent", w, &def.persistent);
            r.IntField(o, "colour", w, &def.colour);
            r.BoolField(o, "showColour", w, &def.showColour);
            CodeField(r, o, "creationCode", w, find, &def.creationCode);
            if (json_object* list = Reader::Get(o, "instances"); list && r.Array(list, w + ".instances")) {
                for (size_t k = 0; k < json_object_array_length(list); ++k) {
                    const std::string wi = w + ".instances[" + std::to_string(k) + "]";
                    json_object* e = json_object_array_get_idx(list, k);
                    if (!r.Object(e, wi, {"object", "x", "y", "id", "creationCode", "preCreateCode"})) continue;
                    RoomInstanceDef inst;
                    std::string object;
                    r.StringField(e, "object", wi, &object);
                    // Looked up even when the key is missing: the empty name is in no case an
                    // object, so an instance without one is reported.
                    objectNamed(object, wi + ".object", &inst.object);
                    r.IntField(e, "x", wi, &inst.x);
                    r.IntField(e, "y", wi, &inst.y);
                    r.IntField(e, "id", wi, &inst.id);
                    CodeField(r, e, "creationCode", wi, find, &inst.creationCode);
                    CodeField(r, e, "preCreateCode", wi, find, &inst.preCreateCode);
                    def.instances.push_back(inst);
                }
            }
            // Needs the finished object list for the depths, and all of this room's instances. A
            // room without instances gets no layers.
            def.layers = InstanceLayers(def, game->objects);
        }
        game->rooms.push_back(def);
    }
}

} // namespace

// Starts by clearing *game, and appends to *error without clearing it. After false, *game may be
// partly filled and should not be used. An empty `audioDir` means the audio files are looked up in
// `baseDir`.
bool ReadManifest(const std::string& text, const std::string& baseDir, GameDataContents* game, std::string* error,
                  const std::string& audioDir) {
    *game = GameDataContents();
    json_tokener_error parseError = json_tokener_success;
    std::unique_ptr<json_object, JsonFree> root(json_tokener_parse_verbose(text.c_str(), &parseError));
    if (!root) {
        if (error) *error += std::string("manifest: not valid JSON (") + json_tokener_error_desc(parseError) + ")\n";
        return false;
    }
    Reader r(error);
    json_object* o = root.get();
    // Only a root that is not an object ends the reading here; unknown keys are noted and the
    // sections are still read.
    if (!r.Object(o, "manifest", {"header", "options", "variables", "code", "scripts", "globalScripts",
                                  "texturePages", "textureItems", "sprites", "objects", "rooms", "shaders",
                                  "sounds", "audioGroups"}))
        return false;
    json_object* header = Reader::Get(o, "header");
    if (!header) r.Problem("manifest", "has no \"header\"");
    else ReadHeader(r, header, &game->header);
    if (json_object* options = Reader::Get(o, "options")) ReadOptions(r, options, &game->options);
    ReadNames(r, Reader::Get(o, "variables"), "variables", &game->variables);
    ReadNames(r, Reader::Get(o, "code"), "code", &game->codeNames);

    // Maps each code name to its position, which is its code index. A name listed twice keeps its
    // first index and is reported.
    std::map<std::string, uint32_t> codeIndex;
    for (size_t i = 0; i < game->codeNames.size(); ++i)
        if (!codeIndex.emplace(game->codeNames[i], static_cast<uint32_t>(i)).second)
            r.Problem("code[" + std::to_string(i) + "]", "\"" + game->codeNames[i] + "\" is listed twice");
    // Shared by the scripts, the global scripts, the events and the rooms. It holds references to
    // `r` and `codeIndex`, so it must not outlive this call.
    auto find = [&](const std::string& where, const std::string& name, uint32_t* out) {
        auto it = codeIndex.find(name);
        if (it == codeIndex.end()) {
            r.Problem(where, "\"" + name + "\" is not a code entry");
            return false;
        }
        *out = it->second;
        return true;
    };
    if (json_object* scripts = Reader::Get(o, "scripts"); scripts && r.Array(scripts, "scripts")) {
        for (size_t i = 0; i < json_object_array_length(scripts); ++i) {
            const std::string w = "scripts[" + std::to_string(i) + "]";
            json_object* s = json_object_array_get_idx(scripts, i);
            if (!r.Object(s, w, {"code", "name", "constructor"})) continue;
            std::string code, name;
            bool constructor = false;
            r.StringField(s, "code", w, &code);
            r.StringField(s, "name", w, &name);
            r.BoolField(s, "constructor", w, &constructor);
            uint32_t index = 0;
            if (!find(w + ".code", code, &index)) continue;
            // A script without a name takes that of its code entry. The top bit marks a
            // constructor: code index 5 is stored as 0x80000005, otherwise as 5.
            game->scripts.push_back({name.empty() ? code : name, index | (constructor ? kConstructorBit : 0)});
        }
    }
    // Read as names first and then turned into indices, keeping the listed order, which is the
    // order they run in.
    std::vector<std::string> globals;
    ReadNames(r, Reader::Get(o, "globalScripts"), "globalScripts", &globals);
    for (size_t i = 0; i < globals.size(); ++i) {
        uint32_t index = 0;
        if (find("globalScripts[" + std::to_string(i) + "]", globals[i], &index)) game->globalScripts.push_back(index);
    }
    ReadTextures(r, o, baseDir, game);
    ReadSprites(r, o, baseDir, game);
    ReadShaders(r, o, baseDir, game);
    ReadSounds(r, o, audioDir.empty() ? baseDir : audioDir, game);
    ReadObjectsAndRooms(r, o, find, game);
    // CheckGameData sees the contents only when each section was read without a problem, so it
    // does not add follow-on complaints about entries that were skipped.
    if (!r.ok()) return false;
    const std::string problems = CheckGameData(*game);
    if (!problems.empty()) {
        if (error) *error += problems;
        return false;
    }
    return true;
}

// Runs the whole build for one manifest file. *bytes is written only on success, while *error is
// appended to at each failing step.
bool BuildFromManifestFile(const std::string& manifestPath, std::vector<uint8_t>* bytes, std::string* error,
                           const std::string& audioDir, std::vector<AudioGroupFile>* groupFiles) {
    std::vector<uint8_t> raw;
    std::string why;
    if (!ReadInputFile(manifestPath, kManifestMaxBytes, &raw, &why)) {
        if (error) *error += "cannot read the manifest: " + why + "\n";
        return false;
    }
    const size_t slash = manifestPath.find_last_of('/');
    // The folder part without its slash, as the readers add one: "a/m.json" gives "a" and "m.json"
    // gives ".". For "/m.json" it is empty, and the added slash then leads back to the root
    // folder.
    const std::string baseDir = slash == std::string::npos ? "." : manifestPath.substr(0, slash);
    GameDataContents game;
    if (!ReadManifest(std::string(raw.begin(), raw.end()), baseDir, &game, error, audioDir)) return false;
    *bytes = WriteGameData(game);
    // A caller that passes null gets only the main file's bytes; the audio of the other groups is
    // then not returned.
    if (groupFiles) {
        groupFiles->clear();
        // Starts at 1 because group 0's audio is already inside *bytes. Groups without entries get
        // no file, so each result carries its group number: audio in groups 1 and 3 gives two
        // files, numbered 1 and 3.
        for (size_t g = 1; g < game.groupAudio.size(); ++g)
            if (!game.groupAudio[g].empty())
                groupFiles->push_back({static_cast<int32_t>(g), WriteAudioGroupFile(game.groupAudio[g])});
    }
    return true;
}

} // namespace gamedata
