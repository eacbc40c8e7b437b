/*
 * Turns skeleton JSON text in the 3.8 and 4.0 to 4.2 layouts into one SkeletonData, with names
 * resolved to indices or pointers and malformed input refused with a message. SkeletonJson_Read
 * parses the text into a json-c tree and gives the root to a Reader, which walks it section by
 * section and fills the SkeletonData as it goes. The order of sections matters, because later ones
 * look names up in earlier ones. Failures go through one shared string that keeps the first
 * message, and some getters record an error yet still return a default, so callers test the string
 * too. Linked meshes and 3.8 curves need a second pass, since they depend on data that may come
 * later in the text.
 */
#include "engine/skeleton/skeleton_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

namespace skel {

namespace {

// Serves twice: as the nesting limit given to the JSON parser, and as the recursion limit of
// HasKeyDeep, so neither can run deep on the stack.
constexpr int kMaxDepth = 64;
constexpr int32_t kMaxMeshVertices = 65535; // triangle indices are 16-bit
// Caps the zero padding in FindRegions, where "digits" comes straight from the file and sets the
// length of a string built for each frame.
constexpr int32_t kMaxSequenceDigits = 12;
// The most numbers the attachments may hold beyond what the text lists: texture coordinates kept per
// sequence frame and geometry copied into linked meshes (a few words of text can ask for millions).
constexpr size_t kMaxAttachmentNumbers = size_t{1} << 24;

// Drops the reference held on the root, which frees the tree below it. The json_object pointers
// the Reader passes around are borrowed from that tree, so they must not be used after the root is
// released.
struct JsonFree {
    void operator()(json_object* j) const { json_object_put(j); }
};

// A null pointer is how json-c represents JSON null; it has the type json_type_null, so it counts
// as no number here.
bool IsNumber(json_object* j) {
    const json_type t = json_object_get_type(j);
    return t == json_type_double || t == json_type_int;
}

// Holds the state of one load. Helpers fall into two groups: those that return false on failure,
// and those that return a value (Num) and can only record the failure in `error`. Code that calls
// Num therefore has to look at `error` at some later point before it reports success.
class Reader {
public:
    Reader(const Atlas& atlas, SkeletonData& data) : atlas_(atlas), d_(data) {}

    bool Read(json_object* root);
    // Empty while the load is going well. SkeletonJson_Read hands this text to its caller when
    // Read returns false.
    std::string error;

private:
    // Meaningful once ReadVersion has set the major version; before that it would pick key names
    // from whatever default SkeletonData starts with.
    bool V4() const { return d_.major >= 4; }
    // Keeps the earliest message, since later failures are often just consequences of it.
    // Returning false lets callers write `return Fail(...)` from a bool function.
    bool Fail(const std::string& text) {
        if (error.empty()) error = text;
        return false;
    }

    // ---- values ------------------------------------------------------------------------------------
    json_object* Get(json_object* o, const char* key) {
        // A missing key, a JSON null and a parent that is not an object give the same nullptr, so
        // `"parent": null` reads as no parent at all. The result is borrowed from the tree.
        json_object* v = nullptr;
        if (!o || !json_object_is_type(o, json_type_object) || !json_object_object_get_ex(o, key, &v)) return nullptr;
        return json_object_is_type(v, json_type_null) ? nullptr : v;
    }
    bool ToNumber(json_object* v, float* out, const char* what) {
        double x = 0;
        if (!ToDouble(v, &x, what)) return false;
        *out = static_cast<float>(x);
        return true;
    }
    // A number (or a number written as text) of the float range, kept as a double.
    bool ToDouble(json_object* v, double* out, const char* what) {
        double x = 0;
        if (IsNumber(v)) {
            x = json_object_get_double(v);
        } else if (json_object_is_type(v, json_type_string)) {
            // Numbers written as text are seen in hand-made files.
            const char* s = json_object_get_string(v);
            // `stop` must reach the terminator, so the whole text has to be a number: "1.5"
            // passes, "1.5px" stops at the p and fails, and an empty text fails because nothing
            // was consumed.
            char* stop = nullptr;
            x = std::strtod(s, &stop);
            if (stop == s || *stop != '\0') return Fail(std::string(what) + " is not a number");
        } else {
            return Fail(std::string(what) + " is not a number");
        }
        // strtod also accepts words such as "nan" and "inf", hence the finite test. The limit of
        // 3e38 lies just under the largest float (about 3.4e38), which keeps the later narrowing
        // finite.
        if (!std::isfinite(x) || std::fabs(x) > 3e38) return Fail(std::string(what) + " is out of range");
        *out = x;
        return true;
    }
    // A whole number that an int32_t holds.
    bool ToInt(json_object* v, int32_t* out, const char* what) {
        double d = 0;
        if (!ToDouble(v, &d, what)) return false;
        // The bounds are tested while the value is still a double, because casting an out-of-range
        // double to int32_t is undefined. 7.0 passes as 7, 2.5 fails the floor test and 2147483648
        // fails the upper bound.
        if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
            return Fail(std::string(what) + " is not an integer");
        *out = static_cast<int32_t>(d);
        return true;
    }
    // Returns the default both when the key is absent and when its value is bad; the second case
    // also sets `error`. The key doubles as the name shown in the message.
    float Num(json_object* o, const char* key, float def) {
        json_object* v = Get(o, key);
        float out = def;
        if (v && !ToNumber(v, &out, key)) return def;
        return out;
    }
    // Stores the default first, so an absent key succeeds with it. False means the key was there
    // but held no whole number in range; `out` then still has the default.
    bool Int(json_object* o, const char* key, int32_t def, int32_t* out) {
        json_object* v = Get(o, key);
        *out = def;
        if (!v) return true;
        return ToInt(v, out, key);
    }
    // Does not record errors. Numbers count as true when nonzero, text is true when it is exactly
    // "true" in lower case, and an object or array gives the default.
    bool Bool(json_object* o, const char* key, bool def) {
        json_object* v = Get(o, key);
        if (!v) return def;
        if (json_object_is_type(v, json_type_boolean)) return json_object_get_boolean(v) != 0;
        if (IsNumber(v)) return json_object_get_double(v) != 0;
        if (json_object_is_type(v, json_type_string)) return std::strcmp(json_object_get_string(v), "true") == 0;
        return def;
    }
    // False means absent or not a string, and no error is recorded, so the caller decides whether
    // the key was required. Copying by length keeps any zero bytes inside the text. `out` is
    // untouched on false.
    bool Str(json_object* o, const char* key, std::string* out) {
        json_object* v = Get(o, key);
        if (!v || !json_object_is_type(v, json_type_string)) return false;
        out->assign(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
        return true;
    }
    // A value of another type falls back to the default just as a missing one does.
    std::string StrOr(json_object* o, const char* key, const std::string& def) {
        std::string s;
        return Str(o, key, &s) ? s : def;
    }
    // A value of the wrong type looks the same as an absent one. Callers for which the list is
    // required must turn nullptr into an error themselves.
    json_object* Array(json_object* o, const char* key) {
        json_object* v = Get(o, key);
        return v && json_object_is_type(v, json_type_array) ? v : nullptr;
    }
    json_object* Object(json_object* o, const char* key) {
        json_object* v = Get(o, key);
        return v && json_object_is_type(v, json_type_object) ? v : nullptr;
    }
    // Expects `array` to be a JSON array already. The output takes the array's length up front, so
    // on failure it holds the numbers read so far followed by zeros or old values and should be
    // dropped.
    bool Floats(json_object* array, std::vector<float>* out, const char* what) {
        const size_t n = json_object_array_length(array);
        out->resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!ToNumber(json_object_array_get_idx(array, i), &(*out)[i], what)) return false;
        return true;
    }
    // Expects an even `n` and room for n / 2 floats in `out`; Colour_ checks the length before
    // calling. Two digits make one channel from 0 to 1: "ff8000" gives 255/255 = 1, 128/255 =
    // about 0.502 and 0. Channels before a bad digit have already been written when it returns
    // false.
    static bool Hex(const char* s, size_t n, float* out) {
        for (size_t i = 0; i < n; i += 2) {
            int v = 0;
            for (size_t k = 0; k < 2; ++k) {
                const char c = s[i + k];
                int h;
                if (c >= '0' && c <= '9') h = c - '0';
                else if (c >= 'a' && c <= 'f') h = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F') h = c - 'A' + 10;
                else return false;
                v = v * 16 + h;
            }
            out[i / 2] = static_cast<float>(v) / 255.0f;
        }
        return true;
    }
    // A colour of 6 or 8 hex digits; absent keeps `out`.
    bool Colour_(json_object* o, const char* key, Colour* out) {
        // Works in a local array and assigns at the end, so a bad text leaves the caller's colour
        // as it was.
        std::string s;
        if (!Get(o, key)) return true;
        if (!Str(o, key, &s)) return Fail(std::string(key) + " is not a colour");
        // Alpha starts at 1 because six digits fill just the first three channels; eight digits
        // overwrite it.
        float c[4] = {0, 0, 0, 1};
        if ((s.size() != 6 && s.size() != 8) || !Hex(s.data(), s.size(), c))
            return Fail(std::string(key) + " \"" + s.substr(0, 16) + "\" is not a colour");
        *out = Colour{c[0], c[1], c[2], c[3]};
        return true;
    }

    // ---- sections ----------------------------------------------------------------------------------
    bool ReadVersion(json_object* root);
    bool ReadBones(json_object* root);
    bool ReadSlots(json_object* root);
    bool ReadConstraints(json_object* root);
    bool BoneList(json_object* o, const char* owner, std::vector<int32_t>* out);
    bool ReadSkins(json_object* root);
    bool ReadAttachment(json_object* a, Skin& skin, int32_t slot, const std::string& key);
    bool ReadVertices(json_object* a, VertexAttachment& att, int32_t count);
    bool FindRegions(const std::string& path, json_object* seq, Sequence* out, const std::string& owner);
    bool ResolveLinkedMeshes();
    bool ReadEvents(json_object* root);
    bool ReadAnimation(const std::string& name, json_object* o);
    // Works as a pair with FinishCurves: this one runs per key and may leave 3.8 curve numbers
    // unscaled, the other runs once after the last key and scales them.
    bool ReadCurve(json_object* key, Timeline& t, size_t index, int32_t curveChannels);
    bool FinishCurves(Timeline& t, bool rotation);
    bool ReadValueTimeline(json_object* keys, TimelineKind kind, int32_t target, std::vector<const char*> fields,
                           std::vector<float> defaults, Animation& anim, bool rotation = false);
    bool ReadColourTimeline(json_object* keys, TimelineKind kind, int32_t target, Animation& anim);
    bool ReadDeform(json_object* keys, int32_t slot, const VertexAttachment& att, Animation& anim);
    bool ReadSequenceKeys(json_object* keys, int32_t slot, const VertexAttachment* att, Animation& anim);
    bool ReadAttachmentTimelines(json_object* section, Animation& anim, bool v41);

    // Attachments keep the address of this atlas and pointers to its regions, so the atlas has to
    // outlive the SkeletonData that the load returns.
    const Atlas& atlas_;
    SkeletonData& d_;
    // One linked mesh whose geometry is still to be copied. `mesh` does not own; the object
    // belongs to d_.attachments, which holds it by unique_ptr, so its address stays put while that
    // vector grows. An empty `skin` means the default skin.
    struct Linked {
        MeshAttachment* mesh;
        int32_t slot;
        std::string skin, parent;
        bool timelines;
    };
    // Filled by ReadAttachment and worked off by ResolveLinkedMeshes after the last skin, because
    // a parent mesh may stand in a skin that comes later in the file.
    std::vector<Linked> linked_;
    // Source of the ids given to attachments with vertices, both when ReadVertices reads them and
    // when a linked mesh receives its copy. It counts up and is not reset, so no two of them in
    // one load share an id.
    int32_t nextVertexId_ = 1;
    // Numbers held by the attachments, counted against kMaxAttachmentNumbers.
    size_t numbers_ = 0;
    // Must be called before the memory is taken, so that an oversized request is refused instead
    // of allocated. Since numbers_ stays at or below the limit, the subtraction cannot wrap,
    // whereas adding `count` first could. With 10 numbers left, a request for 11 fails and one for
    // 10 succeeds.
    bool Spend(const std::string& owner, size_t count) {
        if (count > kMaxAttachmentNumbers - numbers_)
            return Fail(owner + ": the attachments hold more than " + std::to_string(kMaxAttachmentNumbers) + " numbers");
        numbers_ += count;
        return true;
    }
    // Normalised (3.8) curve numbers waiting for the next key's values.
    std::vector<float> pending_;
    // Scratch space for the timeline being read. Each reader that uses curves resets it to its own
    // key count, and FinishCurves reads it, so two such timelines cannot be read interleaved.
    std::vector<uint8_t> pendingKind_; // per key: 0 none, 1 normalised Bézier
};

// ---- version ---------------------------------------------------------------------------------------

bool HasKeyDeep(json_object* o, const char* key, int depth) {
    // Searching deeper than the limit counts as not found, and so does a null object, which lets
    // callers pass the result of Get unchecked.
    if (depth > kMaxDepth || !o) return false;
    if (json_object_is_type(o, json_type_object)) {
        json_object_object_foreach(o, k, v) {
            // Compares the key before looking at its value, so a key whose value is null still
            // counts as present.
            if (std::strcmp(k, key) == 0) return true;
            if (HasKeyDeep(v, key, depth + 1)) return true;
        }
    } else if (json_object_is_type(o, json_type_array)) {
        const size_t n = json_object_array_length(o);
        for (size_t i = 0; i < n; ++i)
            if (HasKeyDeep(json_object_array_get_idx(o, i), key, depth + 1)) return true;
    }
    return false;
}

// Has to run before the other sections, because the version it stores decides which key names and
// layouts they expect. The version comes from the header text when there is one, otherwise from
// the shape of the data.
bool Reader::ReadVersion(json_object* root) {
    json_object* skeleton = Object(root, "skeleton");
    json_object* skins = Get(root, "skins");
    // Tested ahead of the version text, so the object form is refused whatever version the header
    // states.
    if (skins && json_object_is_type(skins, json_type_object))
        return Fail("skins written as an object are from editor version 3.7 or older, which is not read");
    // A bad number here is merely recorded; ReadBones notices it when it tests `error` after its
    // first bone.
    if (skeleton) {
        d_.hash = StrOr(skeleton, "hash", "");
        d_.x = Num(skeleton, "x", 0);
        d_.y = Num(skeleton, "y", 0);
        d_.width = Num(skeleton, "width", 0);
        d_.height = Num(skeleton, "height", 0);
        d_.fps = Num(skeleton, "fps", 30);
    }
    if (skeleton && Str(skeleton, "spine", &d_.version)) {
        // The first two dot-separated numbers.
        const char* p = d_.version.c_str();
        // Reads one run of digits at `p` and moves `p` past it. Requiring a first digit refuses an
        // empty part, and the cap on `v` ends the loop by 999999, so a long run of digits cannot
        // overflow.
        auto number = [&p](int* out) {
            if (*p < '0' || *p > '9') return false;
            long v = 0;
            while (*p >= '0' && *p <= '9' && v < 100000) v = v * 10 + (*p++ - '0');
            *out = static_cast<int>(v);
            return true;
        };
        int major = 0, minor = 0;
        // The order of the three steps matters, since each moves `p` for the next. "4.1.23" gives
        // major 4 and minor 1, and whatever follows the second number is ignored. "4" fails for
        // lack of a dot.
        if (!number(&major) || *p++ != '.' || !number(&minor))
            return Fail("skeleton version \"" + d_.version.substr(0, 20) + "\" does not parse");
        const bool known = (major == 3 && minor == 8) || (major == 4 && minor >= 0 && minor <= 2);
        if (!known)
            return Fail("skeleton version " + d_.version.substr(0, 20) +
                        " is not supported (versions 3.8 and 4.0 to 4.2 are read)");
        // V4() gives the right answer from here on.
        d_.major = major, d_.minor = minor;
        return true;
    }
    // No version: tell by shape.
    json_object* animations = Object(root, "animations");
    // Tested from newest to oldest, because a newer file can also contain the marks of an older
    // one: 4.2 data with an "attachments" section would pass for 4.1 if that test came first. If
    // no mark is found, the data is read as 3.8.
    if (Get(root, "physics") || HasKeyDeep(Get(root, "bones"), "inherit", 0)) d_.major = 4, d_.minor = 2;
    else if (animations && HasKeyDeep(animations, "attachments", 0)) d_.major = 4, d_.minor = 1;
    else if (HasKeyDeep(Get(root, "transform"), "mixRotate", 0) || HasKeyDeep(Get(root, "path"), "mixRotate", 0) ||
             HasKeyDeep(animations, "rgba", 0) || HasKeyDeep(animations, "value", 0))
        d_.major = 4, d_.minor = 0;
    else d_.major = 3, d_.minor = 8;
    return true;
}

// ---- bones, slots, constraints ---------------------------------------------------------------------

bool ParseInherit(const std::string& s, Inherit* out) {
    // The position in this list is cast directly to Inherit, so the two orders must agree;
    // inserting a name means changing both.
    static const char* const kNames[] = {"normal", "onlytranslation", "norotationorreflection", "noscale",
                                         "noscaleorreflection"};
    // Folds case and drops spaces before comparing, so "No Scale" and "noScale" both become
    // "noscale". `out` is not written if nothing matches.
    std::string lower;
    for (char c : s)
        if (c != ' ') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int i = 0; i < 5; ++i)
        if (lower == kNames[i]) {
            *out = static_cast<Inherit>(i);
            return true;
        }
    return false;
}

// Returns the position of the matching name, or -1. Most callers cast that position to an enum and
// ReadAttachment switches on it, so the order of each list is part of its meaning. The names must
// be given in lower case without spaces, because the text is folded that way first: "Ping Pong"
// finds "pingpong".
int MatchName(const std::string& s, std::initializer_list<const char*> names) {
    std::string lower;
    for (char c : s)
        if (c != ' ') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    int i = 0;
    for (const char* n : names) {
        if (lower == n) return i;
        ++i;
    }
    return -1;
}

// Builds the bone list so that a parent has a smaller index than its child: a parent is looked up
// among the bones already added, and one listed later, or the bone itself, is reported missing.
bool Reader::ReadBones(json_object* root) {
    json_object* bones = Array(root, "bones");
    if (!bones || json_object_array_length(bones) == 0) return Fail("the skeleton has no bones");
    const size_t n = json_object_array_length(bones);
    d_.bones.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* b = json_object_array_get_idx(bones, i);
        BoneData bone;
        if (!Str(b, "name", &bone.name)) return Fail("bone " + std::to_string(i) + " has no name");
        if (d_.FindBone(bone.name) >= 0) return Fail("bone \"" + bone.name + "\" is named twice");
        std::string parent;
        if (Str(b, "parent", &parent)) {
            // For the first bone the list is still empty, so naming any parent fails here.
            // Together with the branch below this makes bone 0 the one root.
            bone.parent = d_.FindBone(parent);
            if (bone.parent < 0) return Fail("bone \"" + bone.name + "\": parent bone \"" + parent + "\" is missing");
        } else if (i > 0) {
            return Fail("bone \"" + bone.name + "\" has no parent; only the first bone may be the root");
        }
        bone.length = Num(b, "length", 0);
        bone.x = Num(b, "x", 0);
        bone.y = Num(b, "y", 0);
        bone.rotation = Num(b, "rotation", 0);
        bone.scaleX = Num(b, "scaleX", 1);
        bone.scaleY = Num(b, "scaleY", 1);
        bone.shearX = Num(b, "shearX", 0);
        bone.shearY = Num(b, "shearY", 0);
        std::string mode;
        // Accepts either key and prefers "inherit" when both hold text. With neither, the bone
        // keeps the default mode of BoneData.
        if (Str(b, "inherit", &mode) || Str(b, "transform", &mode)) {
            if (!ParseInherit(mode, &bone.inherit)) return Fail("bone \"" + bone.name + "\": unknown inheritance \"" + mode + "\"");
        }
        bone.skinRequired = Bool(b, "skin", false);
        // Catches what Num recorded above, so a bone with a bad number is not added.
        if (!error.empty()) return false;
        d_.bones.push_back(std::move(bone));
    }
    return true;
}

// Needs the bones. The position in this list becomes the slot index used by skins, path
// constraints and animations, and it is also the base order that draw order keys shift. A skeleton
// without slots is accepted.
bool Reader::ReadSlots(json_object* root) {
    json_object* slots = Array(root, "slots");
    if (!slots) return true;
    const size_t n = json_object_array_length(slots);
    for (size_t i = 0; i < n; ++i) {
        json_object* s = json_object_array_get_idx(slots, i);
        SlotData slot;
        if (!Str(s, "name", &slot.name)) return Fail("slot " + std::to_string(i) + " has no name");
        if (d_.FindSlot(slot.name) >= 0) return Fail("slot \"" + slot.name + "\" is named twice");
        std::string bone;
        if (!Str(s, "bone", &bone)) return Fail("slot \"" + slot.name + "\" names no bone");
        slot.bone = d_.FindBone(bone);
        if (slot.bone < 0) return Fail("slot \"" + slot.name + "\": bone \"" + bone + "\" is missing");
        if (!Colour_(s, "color", &slot.colour)) return false;
        if (Get(s, "dark")) {
            Colour dark;
            if (!Colour_(s, "dark", &dark)) return false;
            // Any alpha given in the dark colour is replaced by 1; hasDark tells that the slot has
            // one at all.
            slot.dark = Colour{dark.r, dark.g, dark.b, 1};
            slot.hasDark = true;
        }
        // Records whether a name was given separately from the name itself, so a slot that starts
        // empty can be told from one naming an attachment.
        slot.hasAttachment = Str(s, "attachment", &slot.attachment);
        std::string blend;
        if (Str(s, "blend", &blend)) {
            const int m = MatchName(blend, {"normal", "additive", "multiply", "screen"});
            if (m < 0) return Fail("slot \"" + slot.name + "\": unknown blend mode \"" + blend + "\"");
            slot.blend = static_cast<BlendMode>(m);
        }
        d_.slots.push_back(std::move(slot));
    }
    return true;
}

// Appends bone indices in the order listed, which the IK check for parent and child relies on. The
// list is required and may not be empty; `owner` is text for the messages alone.
bool Reader::BoneList(json_object* o, const char* owner, std::vector<int32_t>* out) {
    json_object* bones = Array(o, "bones");
    if (!bones || json_object_array_length(bones) == 0) return Fail(std::string(owner) + " names no bones");
    const size_t n = json_object_array_length(bones);
    for (size_t i = 0; i < n; ++i) {
        json_object* b = json_object_array_get_idx(bones, i);
        // An entry that is not text has no name to look up, so it is reported as "?".
        const char* name = json_object_is_type(b, json_type_string) ? json_object_get_string(b) : nullptr;
        const int32_t bone = name ? d_.FindBone(name) : -1;
        if (bone < 0) return Fail(std::string(owner) + ": bone \"" + (name ? name : "?") + "\" is missing");
        out->push_back(bone);
    }
    return true;
}

// Needs bones for the lists and targets, and slots because a path constraint targets a slot. The
// position of a constraint in its own list is the index that skins and timelines later refer to.
// The three sections are optional.
bool Reader::ReadConstraints(json_object* root) {
    if (json_object* ik = Array(root, "ik")) {
        for (size_t i = 0; i < json_object_array_length(ik); ++i) {
            json_object* c = json_object_array_get_idx(ik, i);
            IkData data;
            if (!Str(c, "name", &data.name)) return Fail("IK constraint " + std::to_string(i) + " has no name");
            const std::string owner = "IK constraint \"" + data.name + "\"";
            if (!Int(c, "order", 0, &data.order) || !BoneList(c, owner.c_str(), &data.bones)) return false;
            if (data.bones.size() > 2) return Fail(owner + " names more than two bones");
            // For a pair, the first listed must be the direct parent of the second. Bones [3, 4]
            // pass if bone 4 has parent 3; [4, 3] or a grandchild fails.
            if (data.bones.size() == 2 && d_.bones[static_cast<size_t>(data.bones[1])].parent != data.bones[0])
                return Fail(owner + ": its second bone is not a child of the first");
            std::string target;
            // The lookup is stored inside the condition, so `target` is set by the time the check
            // passes. If the key is absent the message shows an empty name.
            if (!Str(c, "target", &target) || (data.target = d_.FindBone(target)) < 0)
                return Fail(owner + ": target bone \"" + target + "\" is missing");
            data.skinRequired = Bool(c, "skin", false);
            data.mix = Num(c, "mix", 1);
            data.softness = Num(c, "softness", 0);
            // Stored as a sign, 1 or -1, instead of a flag; ReadValueTimeline writes IK keys the
            // same way.
            data.bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
            data.compress = Bool(c, "compress", false);
            data.stretch = Bool(c, "stretch", false);
            data.uniform = Bool(c, "uniform", false);
            d_.ik.push_back(std::move(data));
        }
    }
    if (json_object* tr = Array(root, "transform")) {
        for (size_t i = 0; i < json_object_array_length(tr); ++i) {
            json_object* c = json_object_array_get_idx(tr, i);
            TransformData data;
            if (!Str(c, "name", &data.name)) return Fail("transform constraint " + std::to_string(i) + " has no name");
            const std::string owner = "transform constraint \"" + data.name + "\"";
            if (!Int(c, "order", 0, &data.order) || !BoneList(c, owner.c_str(), &data.bones)) return false;
            std::string target;
            if (!Str(c, "target", &target) || (data.target = d_.FindBone(target)) < 0)
                return Fail(owner + ": target bone \"" + target + "\" is missing");
            data.skinRequired = Bool(c, "skin", false);
            data.local = Bool(c, "local", false);
            data.relative = Bool(c, "relative", false);
            data.offsetRotation = Num(c, "rotation", 0);
            data.offsetX = Num(c, "x", 0);
            data.offsetY = Num(c, "y", 0);
            data.offsetScaleX = Num(c, "scaleX", 0);
            data.offsetScaleY = Num(c, "scaleY", 0);
            data.offsetShearY = Num(c, "shearY", 0);
            // Version 4 has separate numbers for the x and y axes, and y follows x when left out:
            // a file with just mixX 0.5 gets mixY 0.5, not 1. That is why mixX and mixScaleX must
            // be read before their partners.
            if (V4()) {
                data.mixRotate = Num(c, "mixRotate", 1);
                data.mixX = Num(c, "mixX", 1);
                data.mixY = Num(c, "mixY", data.mixX);
                data.mixScaleX = Num(c, "mixScaleX", 1);
                data.mixScaleY = Num(c, "mixScaleY", data.mixScaleX);
                data.mixShearY = Num(c, "mixShearY", 1);
            } else {
                // In 3.8 one number drives both axes, so it is written to the pair, and the rest
                // of the program sees the same fields for either version.
                data.mixRotate = Num(c, "rotateMix", 1);
                data.mixX = data.mixY = Num(c, "translateMix", 1);
                data.mixScaleX = data.mixScaleY = Num(c, "scaleMix", 1);
                data.mixShearY = Num(c, "shearMix", 1);
            }
            d_.transforms.push_back(std::move(data));
        }
    }
    if (json_object* pa = Array(root, "path")) {
        for (size_t i = 0; i < json_object_array_length(pa); ++i) {
            json_object* c = json_object_array_get_idx(pa, i);
            PathData data;
            if (!Str(c, "name", &data.name)) return Fail("path constraint " + std::to_string(i) + " has no name");
            const std::string owner = "path constraint \"" + data.name + "\"";
            if (!Int(c, "order", 0, &data.order) || !BoneList(c, owner.c_str(), &data.bones)) return false;
            std::string target;
            if (!Str(c, "target", &target) || (data.targetSlot = d_.FindSlot(target)) < 0)
                return Fail(owner + ": target slot \"" + target + "\" is missing");
            data.skinRequired = Bool(c, "skin", false);
            std::string mode;
            // `mode` is reused for the three settings. Str writes to it when the key holds text,
            // and the value is used just in that case, so an absent key keeps the default of
            // PathData.
            if (Str(c, "positionMode", &mode)) {
                const int m = MatchName(mode, {"fixed", "percent"});
                if (m < 0) return Fail(owner + ": unknown position mode \"" + mode + "\"");
                data.positionMode = static_cast<PositionMode>(m);
            }
            if (Str(c, "spacingMode", &mode)) {
                const int m = MatchName(mode, {"length", "fixed", "percent", "proportional"});
                if (m < 0) return Fail(owner + ": unknown spacing mode \"" + mode + "\"");
                data.spacingMode = static_cast<SpacingMode>(m);
            }
            if (Str(c, "rotateMode", &mode)) {
                const int m = MatchName(mode, {"tangent", "chain", "chainscale"});
                if (m < 0) return Fail(owner + ": unknown rotate mode \"" + mode + "\"");
                data.rotateMode = static_cast<RotateMode>(m);
            }
            data.offsetRotation = Num(c, "rotation", 0);
            data.position = Num(c, "position", 0);
            data.spacing = Num(c, "spacing", 0);
            if (V4()) {
                data.mixRotate = Num(c, "mixRotate", 1);
                data.mixX = Num(c, "mixX", 1);
                data.mixY = Num(c, "mixY", data.mixX);
            } else {
                data.mixRotate = Num(c, "rotateMix", 1);
                data.mixX = data.mixY = Num(c, "translateMix", 1);
            }
            d_.paths.push_back(std::move(data));
        }
    }
    // The loops above do not stop at a bad number read by Num; it is turned into a failure here.
    return error.empty();
}

// ---- skins and attachments -------------------------------------------------------------------------

bool Reader::FindRegions(const std::string& path, json_object* seq, Sequence* out, const std::string& owner) {
    // Collects the atlas regions an attachment shows: one named by the path itself, or one per
    // frame when there is a sequence. Frame names are the path plus a padded number: path "walk",
    // start 1, digits 2 and count 3 look up walk01, walk02 and walk03. A single missing region
    // fails the attachment.
    out->regions.clear();
    if (!seq) {
        const AtlasRegion* r = atlas_.FindRegion(path);
        if (!r) return Fail(owner + ": region \"" + path + "\" is missing from the atlas");
        out->regions.push_back(r);
        return true;
    }
    int32_t count = 0;
    if (!Int(seq, "count", 0, &count) || !Int(seq, "start", 1, &out->start) || !Int(seq, "digits", 0, &out->digits) ||
        !Int(seq, "setup", 0, &out->setupIndex))
        return false;
    // Each frame needs a region of its own, so the atlas bounds the count.
    if (count <= 0 || static_cast<size_t>(count) > atlas_.Regions().size())
        return Fail(owner + ": sequence count " + std::to_string(count) + " does not match the atlas");
    if (out->digits < 0 || out->digits > kMaxSequenceDigits) return Fail(owner + ": bad sequence digits");
    // Keeps start + i within int32_t for the whole loop. A negative start is refused as well, so
    // no minus sign ends up in a frame name or behind its padding zeros.
    if (out->start < 0 || out->start > 2147483647 - count) return Fail(owner + ": bad sequence start");
    for (int32_t i = 0; i < count; ++i) {
        // A number already longer than `digits` is left whole: 12 with one digit stays "12".
        std::string number = std::to_string(out->start + i);
        while (static_cast<int32_t>(number.size()) < out->digits) number.insert(number.begin(), '0');
        const AtlasRegion* r = atlas_.FindRegion(path + number);
        if (!r) return Fail(owner + ": region \"" + path + number + "\" is missing from the atlas");
        out->regions.push_back(r);
    }
    // An out-of-range setup frame falls back to the first one and is not an error.
    if (out->setupIndex < 0 || out->setupIndex >= count) out->setupIndex = 0;
    return true;
}

// Reads either of two layouts, told apart by length. If the list holds exactly two numbers per
// vertex it is plain positions. Otherwise it is weighted: per vertex a bone count, then for each
// bone its index and three more numbers. Indices and counts go to att.bones and the other numbers
// to att.vertices. Needs d_.bones to be complete, and leaves `att` half filled on failure.
bool Reader::ReadVertices(json_object* a, VertexAttachment& att, int32_t count) {
    json_object* vertices = Array(a, "vertices");
    if (!vertices) return Fail("attachment \"" + att.name + "\" has no vertices");
    const size_t length = json_object_array_length(vertices);
    if (count < 0) return Fail("attachment \"" + att.name + "\" has a negative vertex count");
    // Two numbers per vertex at least: a larger count than the list allows cannot be right.
    if (static_cast<size_t>(count) > length / 2)
        return Fail("attachment \"" + att.name + "\": vertex count " + std::to_string(count) + " exceeds its vertices");
    std::vector<float> numbers;
    if (!Floats(vertices, &numbers, "vertex")) return false;
    // Two floats per vertex in both layouts, however many numbers the weighted list holds.
    att.worldVerticesLength = count * 2;
    att.id = nextVertexId_++;
    if (length == static_cast<size_t>(count) * 2) {
        att.vertices = std::move(numbers);
        return true;
    }
    size_t i = 0;
    for (int32_t v = 0; v < count; ++v) {
        if (i >= length) return Fail("attachment \"" + att.name + "\": weighted vertices are cut short");
        // For one vertex with two bones the list is 2, b0, x, x, x, b1, x, x, x: nine numbers,
        // where x stands for the three numbers kept per bone. They end up as three entries in
        // `bones` (2, b0, b1) and six in `vertices`.
        const float k = numbers[i++];
        // The last test makes sure four numbers remain for each bone, so the reads up to numbers[i
        // + 3] below stay inside the list. With 8 numbers left, a count of 2 passes and 3 fails.
        if (k < 0 || k != std::floor(k) || k > static_cast<float>((length - i) / 4))
            return Fail("attachment \"" + att.name + "\": bad bone count in weighted vertices");
        const int32_t bonesOf = static_cast<int32_t>(k);
        att.bones.push_back(bonesOf);
        for (int32_t b = 0; b < bonesOf; ++b) {
            const float bone = numbers[i];
            // The bone number is checked while still a float, so a negative, fractional or too
            // large value does not reach the cast.
            if (bone < 0 || bone != std::floor(bone) || bone >= static_cast<float>(d_.bones.size()))
                return Fail("attachment \"" + att.name + "\": weighted vertex names a missing bone");
            att.bones.push_back(static_cast<int32_t>(bone));
            att.vertices.push_back(numbers[i + 1]);
            att.vertices.push_back(numbers[i + 2]);
            att.vertices.push_back(numbers[i + 3]);
            i += 4;
        }
    }
    // Numbers left over mean that the count and the list disagree. This also refuses a vertex
    // count of 0 with a list that is not empty, where the loop above does not run at all.
    if (i != length) return Fail("attachment \"" + att.name + "\": vertex list does not match the vertex count");
    return true;
}

// Builds one attachment of the type named in the file, then registers it in the skin under slot
// and key and passes ownership to d_.attachments. The key is what skins and animations look up;
// the name may differ from it and defaults to it. A linked mesh leaves here without geometry.
bool Reader::ReadAttachment(json_object* a, Skin& skin, int32_t slot, const std::string& key) {
    if (!json_object_is_type(a, json_type_object)) return Fail("attachment \"" + key + "\" is not an object");
    const std::string name = StrOr(a, "name", key);
    const std::string typeName = StrOr(a, "type", "region");
    // The numbers in the switch are positions in this list. An unknown name gives -1 and lands in
    // the default case.
    const int type = MatchName(typeName, {"region", "mesh", "linkedmesh", "boundingbox", "path", "point", "clipping"});
    const std::string owner = "attachment \"" + name + "\"";
    std::unique_ptr<Attachment> made;
    switch (type) {
    case 0: {
        auto r = std::make_unique<RegionAttachment>();
        r->type = AttachmentType::kRegion;
        r->name = name;
        // The region path defaults to the name, which itself defaults to the key, so a short entry
        // needs neither.
        r->path = StrOr(a, "path", name);
        r->x = Num(a, "x", 0);
        r->y = Num(a, "y", 0);
        r->rotation = Num(a, "rotation", 0);
        r->scaleX = Num(a, "scaleX", 1);
        r->scaleY = Num(a, "scaleY", 1);
        r->width = Num(a, "width", 32);
        r->height = Num(a, "height", 32);
        if (!Colour_(a, "color", &r->colour)) return false;
        if (!FindRegions(r->path, Object(a, "sequence"), &r->sequence, owner)) return false;
        // Charged at the number of floats in one Frame times the number of regions, before
        // UpdateFrames runs.
        if (!Spend(owner, r->sequence.regions.size() * (sizeof(RegionAttachment::Frame) / sizeof(float)))) return false;
        r->atlas = &atlas_;
        // Comes after the path, size, regions and atlas have been set, so that the frames are made
        // from finished fields.
        r->UpdateFrames();
        made = std::move(r);
        break;
    }
    case 1:
    case 2: {
        // Plain and linked meshes share name, path, colour, size and regions. They part below: a
        // plain mesh reads its geometry now, a linked one is queued for it.
        auto m = std::make_unique<MeshAttachment>();
        m->type = AttachmentType::kMesh;
        m->name = name;
        m->path = StrOr(a, "path", name);
        if (!Colour_(a, "color", &m->colour)) return false;
        m->width = Num(a, "width", 0);
        m->height = Num(a, "height", 0);
        if (!FindRegions(m->path, Object(a, "sequence"), &m->sequence, owner)) return false;
        m->atlas = &atlas_;
        if (type == 2) {
            Linked l{m.get(), slot, StrOr(a, "skin", ""), "", true};
            if (!Str(a, "parent", &l.parent)) return Fail(owner + ": linked mesh names no parent");
            // The same switch goes by the name "timelines" from 4.1 on and "deform" before that.
            // It is true by default, meaning the mesh follows the timelines of its parent.
            l.timelines = d_.major > 4 || (d_.major == 4 && d_.minor >= 1) ? Bool(a, "timelines", true)
                                                                            : Bool(a, "deform", true);
            linked_.push_back(l);
        } else {
            json_object* uvs = Array(a, "uvs");
            json_object* triangles = Array(a, "triangles");
            if (!uvs || !triangles) return Fail(owner + ": mesh without uvs or triangles");
            if (!Floats(uvs, &m->regionUVs, "uv")) return false;
            if (m->regionUVs.size() % 2) return Fail(owner + ": odd number of uvs");
            // The mesh has no vertex count of its own; it follows from the texture coordinates.
            // Eight numbers make four vertices, and ReadVertices then holds the vertex list to
            // that count.
            const size_t n = m->regionUVs.size() / 2;
            if (n > static_cast<size_t>(kMaxMeshVertices)) return Fail(owner + ": mesh has too many vertices");
            if (!ReadVertices(a, *m, static_cast<int32_t>(n))) return false;
            const size_t tc = json_object_array_length(triangles);
            if (tc % 3) return Fail(owner + ": triangle list is not a multiple of three");
            std::vector<float> tri;
            if (!Floats(triangles, &tri, "triangle index")) return false;
            m->triangles.reserve(tc);
            for (float t : tri) {
                // Tested as a float before the cast to 16 bits. An index must be below the vertex
                // count, and as that is at most 65535 the largest index is 65534, which a uint16_t
                // holds. With four vertices, 0 to 3 pass.
                if (t < 0 || t != std::floor(t) || t >= static_cast<float>(n))
                    return Fail(owner + ": triangle index out of range");
                m->triangles.push_back(static_cast<uint16_t>(t));
            }
            if (!Int(a, "hull", 0, &m->hull)) return false;
            // The hull is a count of vertices, so it may equal the vertex count but not exceed it.
            if (m->hull < 0 || static_cast<size_t>(m->hull) > n) return Fail(owner + ": bad hull count");
            if (json_object* edges = Array(a, "edges")) {
                m->edges.resize(json_object_array_length(edges));
                for (size_t k = 0; k < m->edges.size(); ++k)
                    if (!ToInt(json_object_array_get_idx(edges, k), &m->edges[k], "edge")) return false;
            }
            // The coordinates are kept once per frame, so a mesh with 8 numbers and a sequence of
            // 10 frames is charged 80.
            if (!Spend(owner, m->regionUVs.size() * m->sequence.regions.size())) return false;
            m->UpdateFrames();
        }
        made = std::move(m);
        break;
    }
    case 3:
    case 6: {
        // Bounding boxes and clips differ from each other in little but the end slot, so both go
        // through the same vertex reading.
        std::unique_ptr<VertexAttachment> v;
        if (type == 3) {
            v = std::make_unique<BoundingBoxAttachment>();
            v->type = AttachmentType::kBoundingBox;
        } else {
            auto c = std::make_unique<ClippingAttachment>();
            c->type = AttachmentType::kClipping;
            std::string end;
            if (Str(a, "end", &end)) {
                c->endSlot = d_.FindSlot(end);
                if (c->endSlot < 0) return Fail(owner + ": end slot \"" + end + "\" is missing");
                // A clip that names its own slot as the end is stored as -1 instead of its own
                // index.
                if (c->endSlot == slot) c->endSlot = -1;
            }
            v = std::move(c);
        }
        v->name = name;
        // An absent count reads as 0, and ReadVertices accepts that just with an empty vertex
        // list, so leaving it out of a real shape is an error.
        int32_t count = 0;
        if (!Int(a, "vertexCount", 0, &count) || !ReadVertices(a, *v, count)) return false;
        made = std::move(v);
        break;
    }
    case 4: {
        auto p = std::make_unique<PathAttachment>();
        p->type = AttachmentType::kPath;
        p->name = name;
        p->closed = Bool(a, "closed", false);
        p->constantSpeed = Bool(a, "constantSpeed", true);
        int32_t count = 0;
        if (!Int(a, "vertexCount", 0, &count) || !ReadVertices(a, *p, count)) return false;
        if (json_object* lengths = Array(a, "lengths"))
            if (!Floats(lengths, &p->lengths, "path length")) return false;
        made = std::move(p);
        break;
    }
    case 5: {
        auto p = std::make_unique<PointAttachment>();
        p->type = AttachmentType::kPoint;
        p->name = name;
        p->x = Num(a, "x", 0);
        p->y = Num(a, "y", 0);
        p->rotation = Num(a, "rotation", 0);
        made = std::move(p);
        break;
    }
    default: return Fail(owner + ": unknown attachment type \"" + typeName + "\"");
    }
    // Stops here if Num recorded an error above, before the attachment is registered anywhere.
    if (!error.empty()) return false;
    // The skin gets a plain pointer and must take it before the next line moves the owner away.
    // The object itself does not move, so the pointer stays valid for as long as d_.attachments
    // holds it.
    skin.attachments[{slot, key}] = made.get();
    d_.attachments.push_back(std::move(made));
    return true;
}

// Needs bones, slots and constraints, since a skin refers to them by name. Linked meshes are
// completed at the end, once the attachments of the last skin are registered.
bool Reader::ReadSkins(json_object* root) {
    json_object* skins = Array(root, "skins");
    if (!skins) return true;
    for (size_t i = 0; i < json_object_array_length(skins); ++i) {
        json_object* s = json_object_array_get_idx(skins, i);
        auto skin = std::make_unique<Skin>();
        if (!Str(s, "name", &skin->name)) return Fail("skin " + std::to_string(i) + " has no name");
        if (d_.FindSkin(skin->name)) return Fail("skin \"" + skin->name + "\" is named twice");
        const std::string owner = "skin \"" + skin->name + "\"";
        // Turns one optional list of names into indices, using the lookup passed in. An absent
        // list is fine, an unknown name is an error.
        auto names = [&](const char* key, auto find, std::vector<int32_t>* out) {
            json_object* list = Array(s, key);
            if (!list) return true;
            for (size_t k = 0; k < json_object_array_length(list); ++k) {
                json_object* e = json_object_array_get_idx(list, k);
                const char* name = json_object_is_type(e, json_type_string) ? json_object_get_string(e) : "";
                const int32_t index = find(name);
                if (index < 0) return Fail(owner + ": " + key + " \"" + name + "\" is missing");
                out->push_back(index);
            }
            return true;
        };
        // Linear search by name, giving the index or -1 in the way FindBone does, so that `names`
        // can treat both alike.
        auto findIn = [](const auto& list, const char* name) {
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k].name == name) return static_cast<int32_t>(k);
            return -1;
        };
        if (!names("bones", [&](const char* n) { return d_.FindBone(n); }, &skin->bones) ||
            !names("ik", [&](const char* n) { return findIn(d_.ik, n); }, &skin->ik) ||
            !names("transform", [&](const char* n) { return findIn(d_.transforms, n); }, &skin->transform) ||
            !names("path", [&](const char* n) { return findIn(d_.paths, n); }, &skin->path))
            return false;
        if (json_object* attachments = Object(s, "attachments")) {
            json_object_object_foreach(attachments, slotName, entries) {
                const int32_t slot = d_.FindSlot(slotName);
                if (slot < 0) return Fail(owner + ": slot \"" + std::string(slotName) + "\" is missing");
                if (!json_object_is_type(entries, json_type_object)) return Fail(owner + ": bad attachments");
                json_object_object_foreach(entries, key, a) {
                    if (!ReadAttachment(a, *skin, slot, key)) return false;
                }
            }
        }
        // Remembered so that ResolveLinkedMeshes can find the skin for linked meshes that name
        // none.
        if (skin->name == "default") d_.defaultSkin = skin.get();
        d_.skins.push_back(std::move(skin));
    }
    return ResolveLinkedMeshes();
}

bool Reader::ResolveLinkedMeshes() {
    // The mesh each linked mesh takes its geometry from; a parent that is itself a linked mesh is
    // resolved first, so each is found by walking up its parents once (a long chain listed child
    // first costs no more than one listed parent first).
    std::vector<const MeshAttachment*> sources(linked_.size(), nullptr);
    // Tells whether a source mesh is itself linked, and where. A mesh not found here has geometry
    // of its own.
    std::unordered_map<const MeshAttachment*, size_t> linkedIndex;
    for (size_t i = 0; i < linked_.size(); ++i) linkedIndex.emplace(linked_[i].mesh, i);
    // Looks up the parent of one linked mesh and notes it in `sources`. The parent is sought in
    // the same slot as the linked mesh, in the named skin or the default one. Linked meshes carry
    // the type kMesh too, so the type test lets chains through.
    auto sourceOf = [&](size_t i) {
        const Linked& l = linked_[i];
        const Skin* skin = l.skin.empty() ? d_.defaultSkin : d_.FindSkin(l.skin);
        if (!skin) return Fail("linked mesh \"" + l.mesh->name + "\": skin \"" + l.skin + "\" is missing");
        const Attachment* parent = skin->Get(l.slot, l.parent);
        if (!parent || parent->type != AttachmentType::kMesh)
            return Fail("linked mesh \"" + l.mesh->name + "\": parent mesh \"" + l.parent + "\" is missing");
        sources[i] = static_cast<const MeshAttachment*>(parent);
        return true;
    };
    // kOnChain marks the meshes on the current walk, and meeting one again means a cycle. kDone
    // marks finished ones, so that a later walk stops there and does not copy twice.
    enum : uint8_t { kPending, kOnChain, kDone };
    std::vector<uint8_t> state(linked_.size(), kPending);
    // Holds the walk from child to parent. If A links to B and B to a plain mesh C, it becomes A,
    // B; C is not in linkedIndex and ends the walk. Taken from the back, B copies C first and then
    // A copies the completed B. An explicit list is used in place of recursion, so a long chain
    // costs no stack.
    std::vector<size_t> chain;
    for (size_t first = 0; first < linked_.size(); ++first) {
        // Up the parents until one that needs nothing more (a mesh of its own, or one resolved).
        for (size_t i = first; state[i] == kPending;) {
            state[i] = kOnChain;
            chain.push_back(i);
            if (!sourceOf(i)) return false;
            const auto parent = linkedIndex.find(sources[i]);
            if (parent == linkedIndex.end()) break;
            // Catches two meshes that name each other as well as one that names itself; either
            // would otherwise walk in circles.
            if (state[parent->second] == kOnChain) return Fail("linked meshes name each other as parents");
            i = parent->second;
        }
        // Then back down, each from its resolved source.
        for (; !chain.empty(); chain.pop_back()) {
            const size_t i = chain.back();
            const MeshAttachment* source = sources[i];
            MeshAttachment* m = linked_[i].mesh;
            // Texture coordinates count once for the copy of the source list and once per frame of
            // this mesh's own sequence, whose length may differ from the source's. With 8 numbers
            // and 3 frames that is 32.
            const size_t copied = source->bones.size() + source->vertices.size() + source->triangles.size() +
                                  source->edges.size() + source->regionUVs.size() * (1 + m->sequence.regions.size());
            if (!Spend("linked mesh \"" + m->name + "\"", copied)) return false;
            m->bones = source->bones;
            m->vertices = source->vertices;
            m->worldVerticesLength = source->worldVerticesLength;
            m->regionUVs = source->regionUVs;
            m->triangles = source->triangles;
            m->hull = source->hull;
            m->edges = source->edges;
            // Zero is what an absent size was read as, so it means to take the size of the parent.
            if (m->width == 0) m->width = source->width;
            if (m->height == 0) m->height = source->height;
            // A copy gets an id of its own although its vertices equal those of the source.
            m->id = nextVertexId_++;
            // Takes the source's timelineAttachment and not the source itself, so in a chain that
            // shares timelines the choice is handed down from the top. With sharing off, the mesh
            // answers to its own timelines. The source has to be finished first for this to be
            // right.
            m->timelineAttachment = linked_[i].timelines ? source->timelineAttachment : m;
            // Depends on the texture coordinates copied above, so it cannot move earlier.
            m->UpdateFrames();
            state[i] = kDone;
        }
    }
    return true;
}

// Event definitions must be read before the animations, whose keys point at them and take missing
// values from them. Each definition has its own allocation, so those pointers hold while the list
// grows.
bool Reader::ReadEvents(json_object* root) {
    json_object* events = Object(root, "events");
    if (!events) return true;
    json_object_object_foreach(events, name, e) {
        auto data = std::make_unique<EventData>();
        data->name = name;
        if (!Int(e, "int", 0, &data->intValue)) return false;
        data->floatValue = Num(e, "float", 0);
        data->hasString = Str(e, "string", &data->stringValue);
        data->audio = StrOr(e, "audio", "");
        data->volume = Num(e, "volume", 1);
        data->balance = Num(e, "balance", 0);
        d_.events.push_back(std::move(data));
    }
    // Reports a bad number recorded by Num in any of the definitions.
    return error.empty();
}

// ---- animations --------------------------------------------------------------------------------------

bool Reader::ReadCurve(json_object* key, Timeline& t, size_t index, int32_t curveChannels) {
    // Reads how the segment from this key to the next is eased: no curve is linear, a text is
    // stepped, and numbers are a Bézier curve with four numbers per channel. In version 4 these
    // are stored as they stand. In 3.8 they are fractions of the segment, marked in pendingKind_
    // for FinishCurves to scale. The caller must have sized `curves`, `bezier` and pendingKind_
    // for its keys.
    const size_t ch = static_cast<size_t>(t.channels);
    json_object* curve = Get(key, "curve");
    t.curves[index] = CurveType::kLinear;
    pendingKind_[index] = 0;
    if (!curve) return true;
    // Any text counts as stepped; its content is not looked at.
    if (json_object_is_type(curve, json_type_string)) {
        t.curves[index] = CurveType::kStepped;
        return true;
    }
    // Layout: key by key, within a key channel by channel, four floats each. With 3 channels,
    // channel 1 of key 2 starts at (2 * 3 + 1) * 4 = 28.
    float* b = &t.bezier[index * ch * 4];
    float n[4] = {0, 0, 1, 1};
    if (!V4()) {
        // One normalised curve for every channel: a number with c2..c4, or an array of four.
        if (IsNumber(curve) || json_object_is_type(curve, json_type_string)) {
            // The first number sits in "curve" and the other three in keys of their own, with
            // defaults 0, 1 and 1. A key with curve 0.25 and c3 0.75 gives 0.25, 0, 0.75, 1.
            if (!ToNumber(curve, &n[0], "curve")) return false;
            n[1] = Num(key, "c2", 0);
            n[2] = Num(key, "c3", 1);
            n[3] = Num(key, "c4", 1);
        } else if (json_object_is_type(curve, json_type_array) && json_object_array_length(curve) >= 4) {
            for (size_t k = 0; k < 4; ++k)
                if (!ToNumber(json_object_array_get_idx(curve, k), &n[k], "curve")) return false;
        } else {
            return Fail("a key's curve does not parse");
        }
        t.curves[index] = CurveType::kBezier;
        pendingKind_[index] = 1;
        // Every channel gets its own copy, because FinishCurves scales each by the values of that
        // channel.
        for (size_t c = 0; c < ch; ++c) std::memcpy(b + c * 4, n, sizeof n);
        // The reads of c2 to c4 can only record an error, so it is picked up here.
        return error.empty();
    }
    if (!json_object_is_type(curve, json_type_array)) return Fail("a key's curve does not parse");
    // Version 4 lists the numbers for the channels one after another, so a transform key with 6
    // channels needs 24. Surplus numbers are ignored.
    const size_t need = static_cast<size_t>(curveChannels) * 4;
    if (json_object_array_length(curve) < need) return Fail("a key's curve has too few numbers");
    for (size_t k = 0; k < need; ++k)
        if (!ToNumber(json_object_array_get_idx(curve, k), &b[k], "curve")) return false;
    t.curves[index] = CurveType::kBezier;
    return true;
}

// Runs once the last key of a timeline is read, since a segment can be scaled only when the next
// key is known. Rotation values are straightened out first, because the curve scaling below uses
// them.
bool Reader::FinishCurves(Timeline& t, bool rotation) {
    const size_t n = t.Keys(), ch = static_cast<size_t>(t.channels);
    if (rotation && !V4()) {
        // 3.8 turns between keys the short way: make each step lie within half a turn.
        for (size_t i = 1; i < n; ++i) {
            // Compares with the previous value as already adjusted, so the turns add up along the
            // timeline. Keys 170 and -170 differ by -340; floor(-160 / 360) is -1, so the step
            // becomes 20 and the second key 190. A following -160 is -350 away, which becomes 10,
            // so it ends at 200. A step of exactly 180 becomes -180.
            float dlt = t.values[i * ch] - t.values[(i - 1) * ch];
            dlt -= 360.0f * std::floor((dlt + 180.0f) / 360.0f);
            t.values[i * ch] = t.values[(i - 1) * ch] + dlt;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (pendingKind_[i] != 1) continue;
        // The last key has no segment after it to scale against, so its curve is dropped.
        if (i + 1 >= n) {
            t.curves[i] = CurveType::kLinear;
            continue;
        }
        const float t0 = t.times[i], t1 = t.times[i + 1];
        for (size_t c = 0; c < ch; ++c) {
            float* b = &t.bezier[(i * ch + c) * 4];
            const float v0 = t.values[i * ch + c], v1 = t.values[(i + 1) * ch + c];
            // Turns fractions into time and value. Between key (1, 10) and key (3, 20), the
            // numbers 0.25, 0, 0.75, 1 become time 1.5 with value 10 and time 2.5 with value 20.
            b[0] = t0 + b[0] * (t1 - t0);
            b[2] = t0 + b[2] * (t1 - t0);
            // Deform keys hold lists of vertices and their entries in `values` are all 0, so
            // scaling would flatten the curve to 0. Their value numbers stay fractions.
            if (t.kind != TimelineKind::kDeform) {
                b[1] = v0 + b[1] * (v1 - v0);
                b[3] = v0 + b[3] * (v1 - v0);
            }
        }
    }
    return true;
}

// A timeline of plain numbers: each channel from its field (default when absent).
bool Reader::ReadValueTimeline(json_object* keys, TimelineKind kind, int32_t target, std::vector<const char*> fields,
                               std::vector<float> defaults, Animation& anim, bool rotation) {
    // `fields` and `defaults` run in parallel, and their length is the number of channels.
    // `target` is an index whose meaning depends on the kind: a bone, a slot or a constraint. An
    // empty key list succeeds but adds no timeline.
    if (!json_object_is_type(keys, json_type_array)) return Fail("animation \"" + anim.name + "\": keys are not a list");
    Timeline t;
    t.kind = kind;
    t.target = target;
    t.channels = static_cast<int32_t>(fields.size());
    const size_t n = json_object_array_length(keys), ch = fields.size();
    t.times.resize(n);
    t.values.resize(n * ch);
    t.curves.resize(n);
    t.bezier.resize(n * ch * 4);
    pendingKind_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        t.times[i] = Num(k, "time", 0);
        for (size_t c = 0; c < ch; ++c) {
            // A channel that defaults to another's value (mixY = mixX) names it with a negative default.
            float def = defaults[c];
            // -1001 means channel 1 and -1003 means channel 3 of the same key. The channel
            // referred to must come earlier in the list, as its value has to be in place already.
            // Real defaults must therefore stay above -1000.
            if (def <= -1000.0f) def = t.values[i * ch + static_cast<size_t>(-def - 1000.0f)];
            t.values[i * ch + c] = Num(k, fields[c], def);
        }
        if (!ReadCurve(k, t, i, t.channels)) return false;
        // These lists run parallel to the keys and are not eased; mix and softness are the
        // channels that are.
        if (kind == TimelineKind::kIk) {
            t.bend.push_back(Bool(k, "bendPositive", true) ? 1 : -1);
            t.compress.push_back(Bool(k, "compress", false));
            t.stretch.push_back(Bool(k, "stretch", false));
        }
    }
    if (!error.empty()) return false;
    FinishCurves(t, rotation);
    // Uses the time of the last key listed, so it counts on keys being in order of time. The
    // duration only ever grows as timelines are added.
    if (n) anim.duration = std::max(anim.duration, t.times[n - 1]);
    if (n) anim.timelines.push_back(std::move(t));
    return true;
}

// Reads colour keys into a channel layout that depends on the kind: light colour first, its alpha
// when the kind has one, then the three dark channels. The two-colour kinds take "light" and
// "dark", the others "color".
bool Reader::ReadColourTimeline(json_object* keys, TimelineKind kind, int32_t target, Animation& anim) {
    if (!json_object_is_type(keys, json_type_array)) return Fail("animation \"" + anim.name + "\": keys are not a list");
    Timeline t;
    t.kind = kind;
    t.target = target;
    int32_t ch = 4;
    switch (kind) {
    case TimelineKind::kRGB: ch = 3; break;
    case TimelineKind::kRGBA2: ch = 7; break;
    case TimelineKind::kRGB2: ch = 6; break;
    default: break;
    }
    t.channels = ch;
    const size_t n = json_object_array_length(keys);
    t.times.resize(n);
    t.values.resize(n * static_cast<size_t>(ch));
    t.curves.resize(n);
    t.bezier.resize(n * static_cast<size_t>(ch) * 4);
    pendingKind_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        t.times[i] = Num(k, "time", 0);
        float* v = &t.values[i * static_cast<size_t>(ch)];
        // Colour_ leaves these as they are when the key is absent, so a two-colour key without
        // "dark" gets black.
        Colour light, dark{0, 0, 0, 1};
        const bool two = kind == TimelineKind::kRGBA2 || kind == TimelineKind::kRGB2;
        if (!Colour_(k, two ? "light" : "color", &light)) return false;
        if (two && !Colour_(k, "dark", &dark)) return false;
        // The writes must match the channel counts chosen above: RGBA2 fills 0 to 6, RGB2 fills 0
        // to 5 with the dark colour directly after the light one. A wider write would spill into
        // the next key.
        v[0] = light.r, v[1] = light.g, v[2] = light.b;
        if (kind == TimelineKind::kRGBA) v[3] = light.a;
        if (kind == TimelineKind::kRGBA2) v[3] = light.a, v[4] = dark.r, v[5] = dark.g, v[6] = dark.b;
        if (kind == TimelineKind::kRGB2) v[3] = dark.r, v[4] = dark.g, v[5] = dark.b;
        if (!ReadCurve(k, t, i, ch)) return false;
    }
    FinishCurves(t, false);
    if (n) anim.duration = std::max(anim.duration, t.times[n - 1]);
    if (n) anim.timelines.push_back(std::move(t));
    return true;
}

// Each key stores a run of numbers and the offset where it starts, not the full vertex list, so
// parts before and after the run are left out. The one channel exists for the curve, which eases
// from key to key. The attachment must have its vertices by now; for linked meshes that is done at
// the end of ReadSkins.
bool Reader::ReadDeform(json_object* keys, int32_t slot, const VertexAttachment& att, Animation& anim) {
    if (!json_object_is_type(keys, json_type_array)) return Fail("animation \"" + anim.name + "\": keys are not a list");
    Timeline t;
    t.kind = TimelineKind::kDeform;
    t.target = slot;
    t.channels = 1;
    t.attachment = &att;
    const size_t n = json_object_array_length(keys);
    const size_t whole = att.DeformLength();
    t.times.resize(n);
    t.values.assign(n, 0);
    t.curves.resize(n);
    t.bezier.resize(n * 4);
    pendingKind_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        t.times[i] = Num(k, "time", 0);
        int32_t offset = 0;
        if (!Int(k, "offset", 0, &offset)) return false;
        std::vector<float> vertices;
        if (json_object* v = Array(k, "vertices")) {
            if (!Floats(v, &vertices, "deform vertex")) return false;
            // The offset is compared with the length first, so the subtraction after it cannot
            // wrap. With a length of 8 and an offset of 6, two numbers fit and three do not.
            if (offset < 0 || static_cast<size_t>(offset) > whole || vertices.size() > whole - static_cast<size_t>(offset))
                return Fail("animation \"" + anim.name + "\": deform key of \"" + att.name +
                            "\" does not fit the attachment's vertices");
        } else {
            // A key without vertices is kept as an empty run, and its offset is dropped because
            // there is nothing to place.
            offset = 0;
        }
        t.deforms.push_back(std::move(vertices));
        t.deformStarts.push_back(offset);
        if (!ReadCurve(k, t, i, 1)) return false;
    }
    FinishCurves(t, false);
    if (n) anim.duration = std::max(anim.duration, t.times[n - 1]);
    if (n) anim.timelines.push_back(std::move(t));
    return true;
}

// Reads keys that set how a sequence of regions plays. They have no curves, so ReadCurve and
// FinishCurves are not involved. `att` is null when the keys belong to a slot as a whole or to an
// attachment without vertices.
bool Reader::ReadSequenceKeys(json_object* keys, int32_t slot, const VertexAttachment* att, Animation& anim) {
    if (!json_object_is_type(keys, json_type_array)) return Fail("animation \"" + anim.name + "\": keys are not a list");
    Timeline t;
    t.kind = TimelineKind::kSequence;
    t.target = slot;
    t.attachment = att;
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        t.times.push_back(Num(k, "time", 0));
        // The order of the names must match SequenceMode, as the position is cast to it. A key
        // without a mode holds.
        const int m = MatchName(StrOr(k, "mode", "hold"),
                                {"hold", "once", "loop", "pingpong", "oncereverse", "loopreverse", "pingpongreverse"});
        if (m < 0) return Fail("animation \"" + anim.name + "\": unknown sequence mode");
        t.modes.push_back(static_cast<SequenceMode>(m));
        int32_t index = 0;
        if (!Int(k, "index", 0, &index)) return false;
        t.indices.push_back(index);
        t.delays.push_back(Num(k, "delay", 0));
    }
    if (!error.empty()) return false;
    if (n) anim.duration = std::max(anim.duration, t.times[n - 1]);
    if (n) anim.timelines.push_back(std::move(t));
    return true;
}

// skin -> slot -> attachment key -> keys (3.8, 4.0 `deform`) or -> { deform, sequence } (4.1+).
bool Reader::ReadAttachmentTimelines(json_object* section, Animation& anim, bool v41) {
    // Walks the three levels down to an attachment and reads its keys. Skin, slot and attachment
    // must all exist, so this relies on ReadSkins having finished. `v41` selects the layout of the
    // innermost level.
    json_object_object_foreach(section, skinName, slots) {
        const Skin* skin = d_.FindSkin(skinName);
        if (!skin) return Fail("animation \"" + anim.name + "\": skin \"" + std::string(skinName) + "\" is missing");
        if (!json_object_is_type(slots, json_type_object)) return Fail("animation \"" + anim.name + "\": bad deform section");
        json_object_object_foreach(slots, slotName, entries) {
            const int32_t slot = d_.FindSlot(slotName);
            if (slot < 0) return Fail("animation \"" + anim.name + "\": slot \"" + std::string(slotName) + "\" is missing");
            if (!json_object_is_type(entries, json_type_object)) return Fail("animation \"" + anim.name + "\": bad deform section");
            json_object_object_foreach(entries, key, value) {
                const Attachment* a = skin->Get(slot, key);
                // Guards the casts to VertexAttachment below: regions and points are not of that
                // class, so they must not get there.
                const bool vertexKind = a && a->type != AttachmentType::kRegion && a->type != AttachmentType::kPoint;
                // In the older layout the value is the key list itself and can mean nothing but
                // deformation, so an attachment without vertices is treated as missing.
                if (!v41) {
                    if (!vertexKind)
                        return Fail("animation \"" + anim.name + "\": deformed attachment \"" + std::string(key) + "\" is missing");
                    if (!ReadDeform(value, slot, *static_cast<const VertexAttachment*>(a), anim)) return false;
                    continue;
                }
                if (!a) return Fail("animation \"" + anim.name + "\": attachment \"" + std::string(key) + "\" is missing");
                if (json_object* deform = Get(value, "deform")) {
                    if (!vertexKind) return Fail("animation \"" + anim.name + "\": deform keys on a region");
                    if (!ReadDeform(deform, slot, *static_cast<const VertexAttachment*>(a), anim)) return false;
                }
                if (json_object* seq = Get(value, "sequence")) {
                    const VertexAttachment* va = vertexKind ? static_cast<const VertexAttachment*>(a) : nullptr;
                    const size_t before = anim.timelines.size();
                    if (!ReadSequenceKeys(seq, slot, va, anim)) return false;
                    // Region sequences are matched by the slot's attachment name (an empty key list
                    // makes no timeline).
                    if (anim.timelines.size() > before) anim.timelines.back().names.push_back(a->name);
                }
            }
        }
    }
    return true;
}

// Fills a local Animation and adds it to the data as the last step, so one that fails halfway is
// not in the list. Names of bones, slots, constraints and events are resolved along the way, and
// an unknown one is an error.
bool Reader::ReadAnimation(const std::string& name, json_object* o) {
    Animation anim;
    anim.name = name;
    const std::string owner = "animation \"" + name + "\"";
    if (!json_object_is_type(o, json_type_object)) return Fail(owner + " is not an object");
    if (json_object* bones = Object(o, "bones")) {
        json_object_object_foreach(bones, boneName, timelines) {
            const int32_t bone = d_.FindBone(boneName);
            if (bone < 0) return Fail(owner + ": bone \"" + std::string(boneName) + "\" is missing");
            if (!json_object_is_type(timelines, json_type_object)) return Fail(owner + ": bad bone timelines");
            json_object_object_foreach(timelines, tname, keys) {
                const std::string tn = tname;
                bool ok = true;
                // The field is called "value" in version 4 and "angle" in 3.8. The final `true`
                // asks FinishCurves to take the short way round, which it does for 3.8 alone. The
                // single-axis timelines further down are known just in version 4; in a 3.8 file
                // they end in the error for unknown names.
                if (tn == "rotate") ok = ReadValueTimeline(keys, TimelineKind::kRotate, bone, {V4() ? "value" : "angle"}, {0}, anim, true);
                else if (tn == "translate") ok = ReadValueTimeline(keys, TimelineKind::kTranslate, bone, {"x", "y"}, {0, 0}, anim);
                else if (tn == "scale") ok = ReadValueTimeline(keys, TimelineKind::kScale, bone, {"x", "y"}, {1, 1}, anim);
                else if (tn == "shear") ok = ReadValueTimeline(keys, TimelineKind::kShear, bone, {"x", "y"}, {0, 0}, anim);
                else if (V4() && tn == "translatex") ok = ReadValueTimeline(keys, TimelineKind::kTranslateX, bone, {"value"}, {0}, anim);
                else if (V4() && tn == "translatey") ok = ReadValueTimeline(keys, TimelineKind::kTranslateY, bone, {"value"}, {0}, anim);
                else if (V4() && tn == "scalex") ok = ReadValueTimeline(keys, TimelineKind::kScaleX, bone, {"value"}, {1}, anim);
                else if (V4() && tn == "scaley") ok = ReadValueTimeline(keys, TimelineKind::kScaleY, bone, {"value"}, {1}, anim);
                else if (V4() && tn == "shearx") ok = ReadValueTimeline(keys, TimelineKind::kShearX, bone, {"value"}, {0}, anim);
                else if (V4() && tn == "sheary") ok = ReadValueTimeline(keys, TimelineKind::kShearY, bone, {"value"}, {0}, anim);
                else if (V4() && tn == "inherit") {
                    if (!json_object_is_type(keys, json_type_array)) return Fail(owner + ": keys are not a list");
                    // Built by hand because the keys hold a mode instead of numbers, so there is
                    // nothing to ease. A key that names no mode means normal inheritance.
                    Timeline t;
                    t.kind = TimelineKind::kInherit;
                    t.target = bone;
                    for (size_t i = 0; i < json_object_array_length(keys); ++i) {
                        json_object* k = json_object_array_get_idx(keys, i);
                        t.times.push_back(Num(k, "time", 0));
                        Inherit mode = Inherit::kNormal;
                        std::string s;
                        if (Str(k, "inherit", &s) && !ParseInherit(s, &mode)) return Fail(owner + ": unknown inheritance");
                        t.inherits.push_back(mode);
                    }
                    if (!t.times.empty()) anim.duration = std::max(anim.duration, t.times.back());
                    if (!t.times.empty()) anim.timelines.push_back(std::move(t));
                } else return Fail(owner + ": unknown bone timeline \"" + tn + "\"");
                if (!ok) return false;
            }
        }
    }
    if (json_object* slots = Object(o, "slots")) {
        json_object_object_foreach(slots, slotName, timelines) {
            const int32_t slot = d_.FindSlot(slotName);
            if (slot < 0) return Fail(owner + ": slot \"" + std::string(slotName) + "\" is missing");
            if (!json_object_is_type(timelines, json_type_object)) return Fail(owner + ": bad slot timelines");
            json_object_object_foreach(timelines, tname, keys) {
                const std::string tn = tname;
                bool ok = true;
                if (tn == "attachment") {
                    if (!json_object_is_type(keys, json_type_array)) return Fail(owner + ": keys are not a list");
                    Timeline t;
                    t.kind = TimelineKind::kAttachment;
                    t.target = slot;
                    for (size_t i = 0; i < json_object_array_length(keys); ++i) {
                        json_object* k = json_object_array_get_idx(keys, i);
                        t.times.push_back(Num(k, "time", 0));
                        std::string s;
                        // Both lists get an entry for each key, to stay parallel. A null name
                        // reads as absent, so hasName is false, which marks a key that clears the
                        // slot apart from one that names an attachment.
                        t.hasName.push_back(Str(k, "name", &s));
                        t.names.push_back(s);
                    }
                    if (!t.times.empty()) anim.duration = std::max(anim.duration, t.times.back());
                    if (!t.times.empty()) anim.timelines.push_back(std::move(t));
                } else if ((!V4() && tn == "color") || (V4() && tn == "rgba")) {
                    // The same data goes by "color" in 3.8 and "rgba" in version 4, and likewise
                    // "twoColor" and "rgba2". Each version accepts its own name only.
                    ok = ReadColourTimeline(keys, TimelineKind::kRGBA, slot, anim);
                } else if ((!V4() && tn == "twoColor") || (V4() && tn == "rgba2")) {
                    ok = ReadColourTimeline(keys, TimelineKind::kRGBA2, slot, anim);
                } else if (V4() && tn == "rgb") {
                    ok = ReadColourTimeline(keys, TimelineKind::kRGB, slot, anim);
                } else if (V4() && tn == "rgb2") {
                    ok = ReadColourTimeline(keys, TimelineKind::kRGB2, slot, anim);
                } else if (V4() && tn == "alpha") {
                    ok = ReadValueTimeline(keys, TimelineKind::kAlpha, slot, {"value"}, {0}, anim);
                } else if (V4() && tn == "sequence") {
                    // Keys on the slot itself belong to no particular attachment, hence the null
                    // and no name added afterwards.
                    ok = ReadSequenceKeys(keys, slot, nullptr, anim);
                } else {
                    return Fail(owner + ": unknown slot timeline \"" + tn + "\"");
                }
                if (!ok) return false;
            }
        }
    }
    auto findIn = [](const auto& list, const char* name) {
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].name == name) return static_cast<int32_t>(k);
        return -1;
    };
    if (json_object* ik = Object(o, "ik")) {
        json_object_object_foreach(ik, cname, keys) {
            const int32_t c = findIn(d_.ik, cname);
            if (c < 0) return Fail(owner + ": IK constraint \"" + std::string(cname) + "\" is missing");
            // The kind kIk also makes ReadValueTimeline read the bend, compress and stretch flags
            // of each key.
            if (!ReadValueTimeline(keys, TimelineKind::kIk, c, {"mix", "softness"}, {1, 0}, anim)) return false;
        }
    }
    if (json_object* tr = Object(o, "transform")) {
        json_object_object_foreach(tr, cname, keys) {
            const int32_t c = findIn(d_.transforms, cname);
            if (c < 0) return Fail(owner + ": transform constraint \"" + std::string(cname) + "\" is missing");
            bool ok;
            // In version 4 the defaults -1001 and -1003 let mixY follow mixX and mixScaleY follow
            // mixScaleX: a key with just mixX 0.5 gives 0.5 for both. For 3.8 the same field is
            // listed twice, so one number fills two channels. Either way the timeline has six
            // channels in the same order.
            if (V4())
                ok = ReadValueTimeline(keys, TimelineKind::kTransform, c,
                                       {"mixRotate", "mixX", "mixY", "mixScaleX", "mixScaleY", "mixShearY"},
                                       {1, 1, -1001, 1, -1003, 1}, anim);
            else
                ok = ReadValueTimeline(keys, TimelineKind::kTransform, c,
                                       {"rotateMix", "translateMix", "translateMix", "scaleMix", "scaleMix", "shearMix"},
                                       {1, 1, 1, 1, 1, 1}, anim);
            if (!ok) return false;
        }
    }
    if (json_object* pa = Object(o, "path")) {
        json_object_object_foreach(pa, cname, timelines) {
            const int32_t c = findIn(d_.paths, cname);
            if (c < 0) return Fail(owner + ": path constraint \"" + std::string(cname) + "\" is missing");
            if (!json_object_is_type(timelines, json_type_object)) return Fail(owner + ": bad path timelines");
            json_object_object_foreach(timelines, tname, keys) {
                const std::string tn = tname;
                bool ok;
                // Position and spacing change their field name between versions; the mix keeps
                // three channels in both, filled in the way described for transform constraints.
                if (tn == "position")
                    ok = ReadValueTimeline(keys, TimelineKind::kPathPosition, c, {V4() ? "value" : "position"}, {0}, anim);
                else if (tn == "spacing")
                    ok = ReadValueTimeline(keys, TimelineKind::kPathSpacing, c, {V4() ? "value" : "spacing"}, {0}, anim);
                else if (tn == "mix")
                    ok = V4() ? ReadValueTimeline(keys, TimelineKind::kPathMix, c, {"mixRotate", "mixX", "mixY"},
                                                  {1, 1, -1001}, anim)
                              : ReadValueTimeline(keys, TimelineKind::kPathMix, c,
                                                  {"rotateMix", "translateMix", "translateMix"}, {1, 1, 1}, anim);
                else return Fail(owner + ": unknown path timeline \"" + tn + "\"");
                if (!ok) return false;
            }
        }
    }
    // Picks both the section name and the layout that goes with it, so the two cannot disagree.
    const bool v41 = d_.major > 4 || (d_.major == 4 && d_.minor >= 1);
    if (json_object* deform = Object(o, v41 ? "attachments" : "deform"))
        if (!ReadAttachmentTimelines(deform, anim, v41)) return false;
    // Either spelling is accepted, the first one winning if both are lists.
    json_object* drawOrder = Array(o, "drawOrder");
    if (!drawOrder) drawOrder = Array(o, "draworder");
    if (drawOrder) {
        Timeline t;
        t.kind = TimelineKind::kDrawOrder;
        const int32_t slots = static_cast<int32_t>(d_.slots.size());
        for (size_t i = 0; i < json_object_array_length(drawOrder); ++i) {
            json_object* k = json_object_array_get_idx(drawOrder, i);
            t.times.push_back(Num(k, "time", 0));
            // Slot and offset in turn, for the slots that move. A key without offsets leaves this
            // empty.
            std::vector<int32_t> pairs;
            // `places` has the positions already taken by this key and `moved` the slots already
            // shifted; a repeat in either is refused.
            std::set<int32_t> places, moved;
            if (json_object* offsets = Array(k, "offsets")) {
                for (size_t j = 0; j < json_object_array_length(offsets); ++j) {
                    json_object* e = json_object_array_get_idx(offsets, j);
                    std::string slotName;
                    const int32_t slot = Str(e, "slot", &slotName) ? d_.FindSlot(slotName) : -1;
                    if (slot < 0) return Fail(owner + ": draw order slot \"" + slotName + "\" is missing");
                    int32_t offset = 0;
                    if (!Int(e, "offset", 0, &offset)) return false;
                    // Added in 64 bits, since an offset near the int32_t limit would overflow.
                    // With four slots, slot 0 with offset 3 lands on 3 and slot 3 with offset -3
                    // lands on 0, which is fine; a second slot landing on 3 fails, as does any
                    // place below 0 or above 3.
                    const int64_t place = static_cast<int64_t>(slot) + offset;
                    if (place < 0 || place >= slots || !places.insert(static_cast<int32_t>(place)).second ||
                        !moved.insert(slot).second)
                        return Fail(owner + ": a draw order key moves a slot out of the order");
                    pairs.push_back(slot);
                    pairs.push_back(offset);
                }
            }
            t.drawOrders.push_back(std::move(pairs));
        }
        if (!error.empty()) return false;
        if (!t.times.empty()) anim.duration = std::max(anim.duration, t.times.back());
        if (!t.times.empty()) anim.timelines.push_back(std::move(t));
    }
    if (json_object* events = Array(o, "events")) {
        Timeline t;
        t.kind = TimelineKind::kEvent;
        for (size_t i = 0; i < json_object_array_length(events); ++i) {
            json_object* k = json_object_array_get_idx(events, i);
            std::string eventName;
            Str(k, "name", &eventName);
            // The key keeps this pointer to the shared definition, and the definition also
            // supplies the numbers that the key leaves out.
            const EventData* data = d_.FindEvent(eventName);
            if (!data) return Fail(owner + ": event \"" + eventName + "\" is missing");
            Event e;
            e.data = data;
            e.time = Num(k, "time", 0);
            if (!Int(k, "int", data->intValue, &e.intValue)) return false;
            e.floatValue = Num(k, "float", data->floatValue);
            // Unlike the numbers, the text of the definition is not copied here; hasString says
            // whether the key brought its own.
            e.hasString = Str(k, "string", &e.stringValue);
            e.volume = Num(k, "volume", data->volume);
            e.balance = Num(k, "balance", data->balance);
            t.times.push_back(e.time);
            t.events.push_back(std::move(e));
        }
        if (!error.empty()) return false;
        if (!t.times.empty()) anim.duration = std::max(anim.duration, t.times.back());
        if (!t.times.empty()) anim.timelines.push_back(std::move(t));
    }
    // Collects what the timelines affect into one sorted list without repeats. The sort has to
    // come before std::unique, which removes just neighbouring duplicates.
    for (const Timeline& t : anim.timelines)
        for (int32_t c = 0; c < Timeline_PropertyCount(t); ++c) anim.properties.push_back(Timeline_Property(t, c));
    std::sort(anim.properties.begin(), anim.properties.end());
    anim.properties.erase(std::unique(anim.properties.begin(), anim.properties.end()), anim.properties.end());
    d_.animations.push_back(std::move(anim));
    return true;
}

// Runs the sections in order of need: the version decides key names, slots name bones, path
// constraints name slots, skins name constraints, and animations name all of these as well as
// events. Meant to run once per Reader, as it adds to the data and does not clear it.
bool Reader::Read(json_object* root) {
    if (!json_object_is_type(root, json_type_object)) return Fail("the skeleton text is not a JSON object");
    if (!ReadVersion(root) || !ReadBones(root) || !ReadSlots(root) || !ReadConstraints(root) || !ReadSkins(root) ||
        !ReadEvents(root))
        return false;
    if (json_object* animations = Object(root, "animations")) {
        json_object_object_foreach(animations, name, a) {
            if (!ReadAnimation(name, a)) return false;
        }
    }
    // Picks up errors that were recorded without stopping the work, such as a bad "time" in a
    // colour or deform key.
    return error.empty();
}

} // namespace

// Returns the finished data, or null with the reason in `error` if that was given. On success
// `error` is not written, so test the returned pointer and not the text.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SkeletonData> {
        if (error) *error = why;
        return nullptr;
    };
    if (!text || length == 0) return fail("the skeleton text is empty");
    // The parser takes its length as an int, and this bound makes the cast below exact.
    if (length > 0x7FFFFFFF) return fail("the skeleton text is too large");
    json_tokener* tok = json_tokener_new_ex(kMaxDepth);
    if (!tok) return fail("out of memory");
    // Strict mode would refuse anything after the value. The second flag makes the parser stop
    // there instead, and the loop further down decides what may follow.
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_ALLOW_TRAILING_CHARS);
    std::unique_ptr<json_object, JsonFree> root(json_tokener_parse_ex(tok, text, static_cast<int>(length)));
    // The status and the end position belong to the tokener, so they have to be read before it is
    // freed. The parsed tree is independent of it.
    const json_tokener_error jerr = json_tokener_get_error(tok);
    const size_t parsed = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (!root || jerr != json_tokener_success) {
        // The parser ran out of text in the middle of a value, which deserves a clearer message
        // than a syntax error.
        if (jerr == json_tokener_continue) return fail("the skeleton text is cut short");
        return fail(std::string("the skeleton text is not valid JSON near byte ") + std::to_string(parsed) + ": " +
                    json_tokener_error_desc(jerr));
    }
    // Allows blanks and zero bytes after the value, so a buffer ending in a newline or terminator
    // is accepted. For `{} x` parsing ends at 2, byte 2 is a blank and byte 3 is refused.
    for (size_t i = parsed; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
            return fail("the skeleton text goes on after its JSON value (byte " + std::to_string(i) + ")");
    }
    auto data = std::make_unique<SkeletonData>();
    Reader reader(atlas, *data);
    // On failure the partly filled data is released with the unique_ptr, so the caller does not
    // see a half-read skeleton.
    if (!reader.Read(root.get())) return fail(reader.error.empty() ? "the skeleton data does not parse" : reader.error);
    return data;
}

} // namespace skel
