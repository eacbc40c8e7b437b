// The skeleton JSON reader: versions, defaults, weighted and unweighted vertices, linked meshes and
// sequences, and bad input of every kind refused with a message (never a crash, never a huge
// allocation from a number in the text).
#include <gtest/gtest.h>

#include <string>

#include "engine/skeleton/skeleton_animation.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_pose.h"
#include "tests/skeleton/skeleton_fixtures.h"

namespace {

using skeltest::Load;
using skeltest::Loaded;

// Feeds small skeleton texts through the fixtures' Load, which parses an atlas first and then
// hands the text to SkeletonJson_Read, and checks either the data that comes back or the exact
// refusal. A test that reads values asserts l.data before it dereferences it, since a refused text
// leaves data null and puts the reason in l.error. The raw pointers taken from skins and
// attachments point into what the local Loaded owns, so they hold only while that object lives.
// Some tests go on to pose a Skeleton from the data, to show that what was parsed also gives the
// right vertices and frames.
constexpr float kTol = 1e-4f;

// Each row changes nothing but the version string of an otherwise minimal skeleton, so the version
// alone decides the outcome. A version that parses but lies outside the supported range is echoed
// bare in the message, while one that does not parse is echoed in quotes.
TEST(SkeletonJson, VersionsAreToldByTheSpineField) {
    const struct {
        const char* version;
        int major, minor;
        const char* error; // null: read
    } rows[] = {
        {"3.8.99", 3, 8, nullptr},
        {"4.0.64", 4, 0, nullptr},
        {"4.1.24", 4, 1, nullptr},
        {"4.2.43", 4, 2, nullptr},
        {"3.7.94", 0, 0, "skeleton version 3.7.94 is not supported (versions 3.8 and 4.0 to 4.2 are read)"},
        {"4.3.01", 0, 0, "skeleton version 4.3.01 is not supported (versions 3.8 and 4.0 to 4.2 are read)"},
        {"2.1", 0, 0, "skeleton version 2.1 is not supported (versions 3.8 and 4.0 to 4.2 are read)"},
        {"four", 0, 0, "skeleton version \"four\" does not parse"},
    };
    for (const auto& r : rows) {
        Loaded l = Load(skeltest::OneBone(r.version, "", ""));
        if (!r.error) {
            // ASSERT rather than EXPECT, because it leaves the test on failure; the lines below
            // would otherwise dereference a null data pointer.
            ASSERT_TRUE(l.data) << r.version << ": " << l.error;
            EXPECT_EQ(l.data->major, r.major);
            EXPECT_EQ(l.data->minor, r.minor);
        } else {
            EXPECT_FALSE(l.data) << r.version;
            // Compared whole, so any change to the wording of the message, including its list of
            // supported versions, has to be made here too.
            EXPECT_EQ(l.error, r.error);
        }
    }
    // Without the field the shape tells: split timelines' "value" keys mean 4.x, "angle" 3.8.
    Loaded four = Load(R"({"bones": [{"name": "b"}], "animations": {"a": {"bones": {"b": {"rotate": [{"value": 5}]}}}}})");
    ASSERT_TRUE(four.data) << four.error;
    EXPECT_EQ(four.data->major, 4);
    // There is no "skeleton" section at all here, so the reader has only the rotate key's name to
    // go by. Only the major number is checked for either shape.
    Loaded old = Load(R"({"bones": [{"name": "b"}], "animations": {"a": {"bones": {"b": {"rotate": [{"angle": 5}]}}}}})");
    ASSERT_TRUE(old.data) << old.error;
    EXPECT_EQ(old.data->major, 3);
}

// The text names the bones, slots and constraints and links them, and gives a value only where
// another default is derived from it (mixX, mixScaleX) or where the colour forms are compared.
TEST(SkeletonJson, AbsentValuesTakeTheirDefaults) {
    Loaded l = Load(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
      "slots": [{"name": "red", "bone": "b", "color": "FF000080"}, {"name": "green", "bone": "b", "color": "00FF00"}],
      "ik": [{"name": "k", "bones": ["b"], "target": "root"}],
      "transform": [{"name": "t", "bones": ["b"], "target": "root", "mixX": 0.5, "mixScaleX": 0.25}],
      "path": [{"name": "p", "bones": ["b"], "target": "red"}]})");
    ASSERT_TRUE(l.data) << l.error;
    const skel::BoneData& b = l.data->bones[1];
    // Links by name become indices: "root" is the first bone of the list, so the parent is stored
    // as 0.
    EXPECT_EQ(b.parent, 0);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.rotation, 0);
    EXPECT_EQ(b.scaleX, 1);
    EXPECT_EQ(b.scaleY, 1);
    EXPECT_EQ(b.shearX, 0);
    EXPECT_EQ(b.inherit, skel::Inherit::kNormal);
    const skel::SlotData& red = l.data->slots[0];
    EXPECT_NEAR(red.colour.r, 1, kTol);
    EXPECT_NEAR(red.colour.g, 0, kTol);
    // Eight hex digits carry alpha in the last pair: 80 is 128, so alpha is 128 / 255, about
    // 0.502. Upper-case digits are accepted as well.
    EXPECT_NEAR(red.colour.a, 128 / 255.0f, kTol);
    // "00FF00" has six digits and no alpha pair, which means fully opaque.
    EXPECT_NEAR(l.data->slots[1].colour.a, 1, kTol);
    EXPECT_FALSE(red.hasDark);
    EXPECT_FALSE(red.hasAttachment);
    EXPECT_EQ(red.blend, skel::BlendMode::kNormal);
    EXPECT_EQ(l.data->ik[0].mix, 1);
    EXPECT_EQ(l.data->ik[0].bendDirection, 1);
    EXPECT_FALSE(l.data->ik[0].compress || l.data->ik[0].stretch || l.data->ik[0].uniform);
    const skel::TransformData& t = l.data->transforms[0];
    // An absent mix means full strength, hence 1, whereas the offset checked below is added to a
    // value and so rests at 0.
    EXPECT_EQ(t.mixRotate, 1);
    EXPECT_EQ(t.mixY, 0.5f) << "mixY defaults to mixX";
    EXPECT_EQ(t.mixScaleY, 0.25f) << "mixScaleY defaults to mixScaleX";
    EXPECT_EQ(t.offsetScaleX, 0);
    const skel::PathData& p = l.data->paths[0];
    EXPECT_EQ(p.positionMode, skel::PositionMode::kPercent);
    EXPECT_EQ(p.spacingMode, skel::SpacingMode::kLength);
    EXPECT_EQ(p.rotateMode, skel::RotateMode::kTangent);
    // The text has no skins, and that is not an error: defaultSkin stays null, so code that looks
    // up attachments through it must allow for that.
    EXPECT_EQ(l.data->defaultSkin, nullptr);
}

// Longer vertex lists than two numbers per vertex are weighted: a bone count, then bone, x, y, weight
// per influence. Vertex 1 of the weighted box is half bone 0's (5, 5) and half bone 1's (-5, 5) with
// bone 1 at (100, 0): (50, 5).
TEST(SkeletonJson, WeightedVerticesAreToldByTheirLength) {
    // The lengths decide. "w" has 2 vertices but 14 numbers instead of 4: 1 + 4 for the vertex
    // with one influence, 1 + 8 for the one with two. "u" has 4 vertices and exactly 8 numbers, so
    // it is unweighted. "m" takes its count from its 3 uv pairs, and 15 numbers instead of 6 make
    // it weighted, five for each vertex.
    Loaded l = Load(R"({"skeleton": {"spine": "4.0.0"}, "bones": [{"name": "a"}, {"name": "b", "parent": "a", "x": 100}],
      "slots": [{"name": "s", "bone": "a", "attachment": "w"}],
      "skins": [{"name": "default", "attachments": {"s": {
        "w": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 0, 10, 20, 1, 2, 0, 5, 5, 0.5, 1, -5, 5, 0.5]},
        "u": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 1, 0, 1, 1, 0, 1]},
        "m": {"type": "mesh", "path": "gem", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
              "vertices": [1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1]}}}}]})");
    ASSERT_TRUE(l.data) << l.error;
    const skel::Skin& skin = *l.data->defaultSkin;
    const auto* w = static_cast<const skel::VertexAttachment*>(skin.Get(0, "w"));
    const auto* u = static_cast<const skel::VertexAttachment*>(skin.Get(0, "u"));
    const auto* m = static_cast<const skel::VertexAttachment*>(skin.Get(0, "m"));
    EXPECT_TRUE(w->Weighted());
    EXPECT_FALSE(u->Weighted());
    EXPECT_TRUE(m->Weighted());
    // Deform offsets are kept per influence, not per vertex: 1 + 2 influences give 3 pairs, so 6
    // numbers. The unweighted "u" has one pair for each of its 4 vertices, so 8.
    EXPECT_EQ(w->DeformLength(), 6u) << "two per influence";
    EXPECT_EQ(u->DeformLength(), 8u);
    skel::Skeleton sk(*l.data);
    // World vertices are built from the bones' world transforms, so these must be computed first;
    // otherwise bone 1 would not yet stand at (100, 0).
    sk.UpdateWorldTransform();
    float xy[4];
    // The count is in numbers, not vertices: 4 covers both (x, y) pairs and fills xy exactly. For
    // vertex 1, bone 0 puts its point at (5, 5) and bone 1 at (95, 5); half of each gives 2.5 +
    // 47.5 = 50 and 2.5 + 2.5 = 5.
    sk.ComputeWorldVertices(sk.slots[0], *w, 0, 4, xy);
    EXPECT_NEAR(xy[0], 10, kTol);
    EXPECT_NEAR(xy[1], 20, kTol);
    EXPECT_NEAR(xy[2], 50, kTol);
    EXPECT_NEAR(xy[3], 5, kTol);
}

// A linked mesh takes its parent's geometry from the named skin (or the default skin) and its own
// region; whether it follows the parent's deform keys is read from "deform" (up to 4.0) or
// "timelines" (4.1 on).
TEST(SkeletonJson, LinkedMeshesResolveAfterEverySkin) {
    // The parent mesh sits in the skin "red", which is listed after the default skin that links to
    // it. A reader that resolved links while reading each skin would not find it yet, so links
    // have to wait until every skin is in.
    const std::string mesh = R"("m": {"type": "mesh", "path": "armmesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                                     "vertices": [0, 0, 1, 0, 0, 1], "hull": 3})";
    for (const char* version : {"4.0.0", "4.1.0"}) {
        const bool v41 = std::string(version) == "4.1.0";
        // The same meaning under the key name of each version. Only "own" carries the flag;
        // "plain" leaves it out and so shows the default, which is to follow the parent.
        const std::string flag = v41 ? "\"timelines\": false" : "\"deform\": false";
        Loaded l = Load(std::string("{\"skeleton\": {\"spine\": \"") + version + "\"}, \"bones\": [{\"name\": \"r\"}]," +
                        "\"slots\": [{\"name\": \"s\", \"bone\": \"r\"}], \"skins\": [" +
                        "{\"name\": \"default\", \"attachments\": {\"s\": {" +
                        "\"plain\": {\"type\": \"linkedmesh\", \"parent\": \"m\", \"skin\": \"red\", \"path\": \"gem\"}}}}," +
                        "{\"name\": \"red\", \"attachments\": {\"s\": {" + mesh + ", \"own\": {\"type\": \"linkedmesh\", " +
                        "\"parent\": \"m\", \"skin\": \"red\", \"path\": \"armmesh\", " + flag + "}}}}]}");
        ASSERT_TRUE(l.data) << version << ": " << l.error;
        const skel::Skin& red = *l.data->FindSkin("red");
        const auto* source = static_cast<const skel::MeshAttachment*>(red.Get(0, "m"));
        const auto* plain = static_cast<const skel::MeshAttachment*>(l.data->defaultSkin->Get(0, "plain"));
        const auto* own = static_cast<const skel::MeshAttachment*>(red.Get(0, "own"));
        EXPECT_EQ(plain->triangles, source->triangles);
        EXPECT_EQ(plain->vertices, source->vertices);
        // timelineAttachment is the mesh whose deform keys apply. Without the flag it is the
        // parent; with the flag false, as for "own" below, the mesh points to itself and reacts
        // only to keys of its own.
        EXPECT_EQ(plain->timelineAttachment, source) << version;
        EXPECT_EQ(own->timelineAttachment, own) << version;
        // The parent's region is "armmesh", so finding "gem" here shows that the region comes from
        // the linked mesh's own path and is not copied along with the geometry.
        EXPECT_EQ(plain->sequence.regions[0]->name, "gem");
        EXPECT_EQ(own->sequence.regions[0]->name, "armmesh");
    }
}

// Linked meshes whose parents are linked meshes: a chain listed child first resolves every link to the
// source's geometry; parents that lead round in a circle are refused.
TEST(SkeletonJson, LinkedMeshChainsResolveInAnyOrderAndCirclesAreRefused) {
    const std::string head = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
      "skins": [{"name": "default", "attachments": {"s": {)";
    const std::string source = R"("a0": {"type": "mesh", "path": "gem", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                                       "vertices": [0, 0, 4, 0, 0, 4]})";
    // Writes one linked mesh entry: link(2, 1) is a mesh "a2" whose parent is "a1". It adds no
    // separator, so callers join entries with commas themselves.
    auto link = [](int i, int parent) {
        return "\"a" + std::to_string(i) + "\": {\"type\": \"linkedmesh\", \"path\": \"gem\", \"parent\": \"a" +
               std::to_string(parent) + "\"}";
    };
    constexpr int kChain = 500;
    std::string chain;
    // Counts down so that every child precedes its parent in the text: a500 names a499, and so on
    // to a1, which names a0, added last. Resolving the links in a single pass in text order would
    // copy from parents that have no geometry yet.
    for (int i = kChain; i >= 1; --i) chain += link(i, i - 1) + ", ";
    Loaded l = Load(head + chain + source + "}}}]}");
    ASSERT_TRUE(l.data) << l.error;
    const skel::Skin& skin = *l.data->defaultSkin;
    const auto* root = static_cast<const skel::MeshAttachment*>(skin.Get(0, "a0"));
    for (int i = 1; i <= kChain; ++i) {
        const auto* m = static_cast<const skel::MeshAttachment*>(skin.Get(0, "a" + std::to_string(i)));
        // ASSERT stops at the first broken link, since one bad link would otherwise be reported
        // again for each mesh that depends on it.
        ASSERT_EQ(m->vertices, root->vertices) << i;
        ASSERT_EQ(m->triangles, root->triangles) << i;
        // The whole chain points to the source and not to the next link up: a500 follows the keys
        // of a0, not those of a499.
        ASSERT_EQ(m->timelineAttachment, root) << i;
    }
    // Circles of one, two and three: a1 names itself; a1 and a2 name each other; a3 leads to a1,
    // a1 to a2 and a2 back to a3. The valid source mesh is in the skin as well, but no link of a
    // circle reaches it.
    for (const std::string& circle : {link(1, 1), link(1, 2) + ", " + link(2, 1), link(3, 1) + ", " + link(1, 2) + ", " + link(2, 3)}) {
        Loaded bad = Load(head + circle + ", " + source + "}}}]}");
        EXPECT_FALSE(bad.data) << circle;
        EXPECT_EQ(bad.error, "linked meshes name each other as parents") << circle;
    }
}

// What a few numbers in the text make many of is bounded: a mesh's texture coordinates kept once per
// sequence frame, and a mesh's geometry copied into each mesh linked to it. Past the bound the text is
// refused; modest skeletons of the same shape load.
TEST(SkeletonJson, CopiesOfAttachmentNumbersAreBounded) {
    auto numbers = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i ? ",0" : "0";
        return list;
    };
    // Writes as many vertex numbers as uv numbers, so the mesh reads as unweighted. Whatever is
    // passed as extra lands behind the vertex list and must therefore begin with a comma.
    auto mesh = [&](const char* name, size_t vertices, const std::string& extra) {
        return std::string("\"") + name + "\": {\"type\": \"mesh\", \"path\": \"f\", \"uvs\": [" + numbers(vertices * 2) +
               "], \"triangles\": [0, 1, 2], \"vertices\": [" + numbers(vertices * 2) + "]" + extra + "}";
    };
    auto skeleton = [](const std::string& attachments) {
        return R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
          "skins": [{"name": "default", "attachments": {"s": {)" + attachments + "}}}]}";
    };
    // Each entry begins with a comma, so the result can only follow another attachment, here the
    // mesh "m" that every link names as its parent.
    auto links = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i)
            list += ", \"l" + std::to_string(i) + "\": {\"type\": \"linkedmesh\", \"path\": \"f\", \"parent\": \"m\"}";
        return list;
    };
    std::string atlas = "p.png\nsize: 8, 8\nf\nbounds: 0, 0, 1, 1\n";
    // Adds f0 to f1999, so that every frame of the longest sequence has its region. Without them
    // that row would be refused for a missing region and would say nothing about the bound.
    for (int i = 0; i < 2000; ++i) atlas += "f" + std::to_string(i) + "\nbounds: 0, 0, 1, 1\n";
    // The sizes straddle the bound of 16,777,216 numbers. 10,000 vertices have 20,000 uv numbers:
    // times 2,000 frames that is 40,000,000, times 100 frames 2,000,000. 4,000 vertices have 8,000
    // vertex numbers: copied into 2,100 links that is 16,800,000, just past the bound, and into
    // 100 links 800,000.
    const struct {
        const char* what;
        std::string json;
        bool loads;
    } rows[] = {
        {"10,000 vertices in 2,000 frames", skeleton(mesh("m", 10000, R"(, "sequence": {"count": 2000, "start": 0})")), false},
        {"10,000 vertices in 100 frames", skeleton(mesh("m", 10000, R"(, "sequence": {"count": 100, "start": 0})")), true},
        {"4,000 vertices linked 2,100 times", skeleton(mesh("m", 4000, "") + links(2100)), false},
        {"4,000 vertices linked 100 times", skeleton(mesh("m", 4000, "") + links(100)), true},
    };
    for (const auto& r : rows) {
        Loaded l = Load(r.json, atlas.c_str());
        EXPECT_EQ(l.data != nullptr, r.loads) << r.what << ": " << l.error;
        if (!r.loads) {
            // Searches within the message instead of comparing it whole, so the reader may put the
            // place of the trouble in front.
            EXPECT_NE(l.error.find("the attachments hold more than 16777216 numbers"), std::string::npos) << l.error;
        }
    }
}

// Bad input: each row is refused with its message.
TEST(SkeletonJson, BadInputIsRefusedWithAMessage) {
    // Ends after a comma with the outer object still open, so that each row or helper can add its
    // sections and the closing brace. Used alone, in the first row, it serves as the text that is
    // cut short.
    const std::string bone = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], )";
    // Wraps one attachment, named "a", in slot "s" of the default skin; the messages of these rows
    // mention "a" for that reason.
    auto withSkin = [&](const std::string& attachment) {
        return bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": {"s": {"a": )" +
               attachment + "}}}]}";
    };
    // Wraps one animation, also named "a", around a slot "s" and an event "e". It writes no skins,
    // which is what the row about the missing skin "default" relies on.
    auto withAnimation = [&](const std::string& animation) {
        return bone + R"("slots": [{"name": "s", "bone": "r"}], "events": {"e": {}}, "animations": {"a": )" + animation + "}}";
    };
    // Holds 65,536 uv pairs. Its vertex list of a single number does not fit them either, so the
    // expected message also shows that the vertex count is checked before that list.
    std::string hugeMesh = R"({"type": "mesh", "path": "gem", "uvs": [)";
    for (int i = 0; i < 65536 * 2; ++i) hugeMesh += i ? ",0" : "0";
    hugeMesh += R"(], "triangles": [], "vertices": [0]})";
    // Some rows turn on arithmetic. In weighted vertices, [5, 0, 0, 0, 1] promises five influences
    // but holds numbers for one, [1, 7, ...] names bone 7 where only bone 0 exists, and a trailing
    // 9 is left over once the single vertex is read. Two uv pairs allow the indices 0 and 1, so
    // triangle 0, 1, 2 fails. A draw order offset of 5 leaves an order of one slot. A vertex count
    // of 1,000,000,000 is held against the two numbers present.
    const struct {
        std::string json;
        const char* message;
    } rows[] = {
        {bone, "the skeleton text is cut short"},
        {"{\"bones\": [}", "the skeleton text is not valid JSON"},
        {"[1, 2]", "the skeleton text is not a JSON object"},
        {"{} x", "the skeleton text goes on after its JSON value"},
        {"", "the skeleton text is empty"},
        {R"({"skins": {"default": {}}, "bones": [{"name": "r"}]})", "skins written as an object are from editor version 3.7"},
        {R"({"skeleton": {"spine": "4.1.0"}, "bones": []})", "the skeleton has no bones"},
        {R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}, {"name": "c", "parent": "x"}]})",
         "bone \"c\": parent bone \"x\" is missing"},
        {R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}, {"name": "r", "parent": "r"}]})", "bone \"r\" is named twice"},
        {R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r", "x": 1e999}]})", "x is out of range"},
        {R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r", "transform": "sideways"}]})", "bone \"r\": unknown inheritance"},
        {bone + R"("slots": [{"name": "s", "bone": "nope"}]})", "slot \"s\": bone \"nope\" is missing"},
        {bone + R"("slots": [{"name": "s", "bone": "r", "color": "red"}]})", "color \"red\" is not a colour"},
        {bone + R"("ik": [{"name": "k", "bones": ["r"], "target": "t"}]})", "IK constraint \"k\": target bone \"t\" is missing"},
        {bone + R"("ik": [{"name": "k", "bones": ["q"], "target": "r"}]})", "IK constraint \"k\": bone \"q\" is missing"},
        {bone + R"("path": [{"name": "p", "bones": ["r"], "target": "s"}]})", "path constraint \"p\": target slot \"s\" is missing"},
        {withSkin(R"({"width": 4, "height": 4})"), "attachment \"a\": region \"a\" is missing from the atlas"},
        {withSkin(R"({"type": "spring"})"), "attachment \"a\": unknown attachment type \"spring\""},
        {withSkin(R"({"type": "boundingbox", "vertexCount": -1, "vertices": []})"), "attachment \"a\" has a negative vertex count"},
        {withSkin(R"({"type": "boundingbox", "vertexCount": 1000000000, "vertices": [0, 0]})"),
         "attachment \"a\": vertex count 1000000000 exceeds its vertices"},
        {withSkin(R"({"type": "boundingbox", "vertexCount": 1, "vertices": [5, 0, 0, 0, 1]})"),
         "attachment \"a\": bad bone count in weighted vertices"},
        {withSkin(R"({"type": "boundingbox", "vertexCount": 1, "vertices": [1, 7, 0, 0, 1]})"),
         "attachment \"a\": weighted vertex names a missing bone"},
        {withSkin(R"({"type": "boundingbox", "vertexCount": 1, "vertices": [1, 0, 0, 0, 1, 9]})"),
         "attachment \"a\": vertex list does not match the vertex count"},
        {withSkin(R"({"type": "mesh", "path": "gem", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 1, 1]})"),
         "attachment \"a\": triangle index out of range"},
        {withSkin(R"({"type": "mesh", "path": "gem", "uvs": [0, 0, 1], "triangles": [], "vertices": [0, 0, 1, 1]})"),
         "attachment \"a\": odd number of uvs"},
        {withSkin(R"({"type": "mesh", "path": "gem", "uvs": [0, 0, 1, 1], "triangles": [0, 1], "vertices": [0, 0, 1, 1]})"),
         "attachment \"a\": triangle list is not a multiple of three"},
        {withSkin(R"({"type": "mesh", "path": "gem", "hull": -2, "uvs": [0, 0], "triangles": [], "vertices": [0, 0]})"),
         "attachment \"a\": bad hull count"},
        {withSkin(R"({"path": "gem", "sequence": {"count": 50}})"), "attachment \"a\": sequence count 50 does not match the atlas"},
        {withSkin(R"({"type": "linkedmesh", "path": "gem", "parent": "nothing"})"), "linked mesh \"a\": parent mesh \"nothing\" is missing"},
        {withSkin(R"({"type": "clipping", "end": "x", "vertexCount": 0, "vertices": []})"), "attachment \"a\": end slot \"x\" is missing"},
        {withSkin(hugeMesh), "attachment \"a\": mesh has too many vertices"},
        {withAnimation(R"({"bones": {"x": {"rotate": []}}})"), "animation \"a\": bone \"x\" is missing"},
        {withAnimation(R"({"slots": {"x": {"rgba": []}}})"), "animation \"a\": slot \"x\" is missing"},
        {withAnimation(R"({"bones": {"r": {"wobble": []}}})"), "animation \"a\": unknown bone timeline \"wobble\""},
        {withAnimation(R"({"bones": {"r": {"rotate": {}}}})"), "animation \"a\": keys are not a list"},
        {withAnimation(R"({"bones": {"r": {"rotate": [{"value": 1, "curve": [1, 2]}, {"time": 1}]}}})"), "a key's curve has too few numbers"},
        {withAnimation(R"({"ik": {"x": []}})"), "animation \"a\": IK constraint \"x\" is missing"},
        {withAnimation(R"({"events": [{"name": "nope"}]})"), "animation \"a\": event \"nope\" is missing"},
        {withAnimation(R"({"drawOrder": [{"offsets": [{"slot": "s", "offset": 5}]}]})"),
         "animation \"a\": a draw order key moves a slot out of the order"},
        {withAnimation(R"({"attachments": {"default": {"s": {"a": {"deform": []}}}}})"), "animation \"a\": skin \"default\" is missing"},
    };
    for (const auto& r : rows) {
        Loaded l = Load(r.json);
        // Only the first 200 characters are printed, since the row with the oversized mesh is more
        // than 260,000 characters long.
        EXPECT_FALSE(l.data) << r.json.substr(0, 200);
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the message; the reader may add detail after it.
        EXPECT_EQ(l.error.rfind(r.message, 0), 0u) << r.json.substr(0, 200) << "\n -> " << l.error;
    }
    // A deform key whose offset reaches past the attachment's numbers.
    Loaded deform = Load(bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": {"s": {
        "b": {"type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 1, 1]}}}}],
        "animations": {"a": {"attachments": {"default": {"s": {"b": {"deform": [{"offset": 3, "vertices": [1, 2]}]}}}}}}})");
    // Two unweighted vertices make 4 numbers. The key starts at 3 and brings 2, so it would write
    // numbers 3 and 4, one past the end. The case stands apart from the rows because it needs a
    // skin and an animation in one text.
    EXPECT_FALSE(deform.data);
    EXPECT_EQ(deform.error, "animation \"a\": deform key of \"b\" does not fit the attachment's vertices");
}

// Sequences name their regions path + a zero-padded number; sequence keys pick the frame.
TEST(SkeletonJson, SequencesFindTheirNumberedRegions) {
    // The regions lie side by side, one unit each on a page 8 wide, so the left texture coordinate
    // tells them apart: 0, 1/8 and 2/8.
    const char* atlas = "p.png\nsize: 8, 8\nboom01\nbounds: 0, 0, 1, 1\nboom02\nbounds: 1, 0, 1, 1\nboom03\nbounds: 2, 0, 1, 1\n";
    Loaded l = Load(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "boom"}],
      "skins": [{"name": "default", "attachments": {"s": {"boom": {"width": 1, "height": 1, "sequence": {"count": 3, "start": 1, "digits": 2, "setup": 1}}}}}],
      "animations": {"a": {"slots": {"s": {"sequence": [{"mode": "loop", "index": 0, "delay": 0.5}]}}}}})", atlas);
    ASSERT_TRUE(l.data) << l.error;
    const auto* boom = static_cast<const skel::RegionAttachment*>(l.data->defaultSkin->Get(0, "boom"));
    ASSERT_EQ(boom->sequence.regions.size(), 3u);
    // With start 1 and two digits, frame i is number 1 + i padded to two places, so frame 2 is
    // "boom03".
    EXPECT_EQ(boom->sequence.regions[2]->name, "boom03");
    skel::Skeleton sk(*l.data);
    // No animation has been applied yet, so the slot shows the setup frame: "setup": 1 is a frame
    // index, not a region number, and picks "boom02" at x = 1.
    EXPECT_NEAR(boom->FrameAt(sk.slots[0].sequenceIndex).uvs[0], 1 / 8.0f, kTol) << "setup frame 1";
    // One frame lasts 0.5 seconds: 0.6 / 0.5 is 1.2, so frame 1; 1.2 / 0.5 is 2.4, so frame 2; 1.6
    // / 0.5 is 3.2, and step 3 of three frames loops back to frame 0.
    const struct {
        float time;
        int32_t frame;
    } rows[] = {{0, 0}, {0.6f, 1}, {1.2f, 2}, {1.6f, 0}};
    for (const auto& r : rows) {
        skel::Animation_Apply(l.data->animations[0], sk, r.time, false, 1, skel::MixBlend::kSetup, skel::MixDirection::kIn);
        EXPECT_EQ(sk.slots[0].sequenceIndex, r.frame) << r.time;
    }
}

// An attachment's sequence key list may be empty: it makes no timeline, and the timeline read before
// it (if any) keeps its own names.
TEST(SkeletonJson, AnEmptySequenceKeyListMakesNoTimeline) {
    // Ends inside the open animation "a", so each row supplies only that animation's sections, and
    // the three braces added in the loop close the rest.
    const std::string head = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}],
      "slots": [{"name": "s", "bone": "r", "attachment": "gem"}],
      "skins": [{"name": "default", "attachments": {"s": {"gem": {"width": 8, "height": 8},
        "box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}}}}],
      "animations": {"a": {)";
    // The empty list comes first on its own, then after an attachment timeline, then after a
    // deform timeline of the same attachment. The count is thus 0 where nothing else is read and 1
    // where only the earlier timeline remains.
    const struct {
        const char* animation;
        size_t timelines;
    } rows[] = {
        {R"("attachments": {"default": {"s": {"gem": {"sequence": []}}}})", 0},
        {R"("slots": {"s": {"attachment": [{"name": "gem"}]}},
            "attachments": {"default": {"s": {"gem": {"sequence": []}}}})", 1},
        {R"("attachments": {"default": {"s": {"box": {"deform": [{"vertices": [1, 1]}], "sequence": []}}}})", 1},
    };
    for (const auto& r : rows) {
        Loaded l = Load(head + r.animation + "}}}");
        ASSERT_TRUE(l.data) << r.animation << ": " << l.error;
        const skel::Animation& a = l.data->animations[0];
        ASSERT_EQ(a.timelines.size(), r.timelines) << r.animation;
        // Attachment timelines hold one name per key and the other kinds here hold none. In the
        // second row the single attachment key must still have its one name after the empty
        // sequence list has been read.
        for (const skel::Timeline& t : a.timelines)
            EXPECT_EQ(t.kind == skel::TimelineKind::kAttachment ? t.Keys() : 0u, t.names.size()) << r.animation;
    }
}

// Integer fields take every 32-bit value and refuse what lies beyond (a float would round 2147483647
// up to 2147483648, which no int holds).
TEST(SkeletonJson, IntegerFieldsHoldTheWhole32BitRange) {
    // The rows take both ends of the range, the first value beyond each end, a value far outside,
    // and 0.5, which is in range but not whole. The lowest value is written as -2147483647 - 1
    // because 2147483648, which a minus sign would be applied to, does not fit a 32-bit int.
    const struct {
        const char* number;
        bool read;
        int32_t value;
    } rows[] = {
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"1e12", false, 0},
        {"0.5", false, 0},
    };
    for (const auto& r : rows) {
        Loaded l = Load(std::string(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], "events": {"e": {"int": )") +
                        r.number + "}}}");
        if (!r.read) {
            EXPECT_FALSE(l.data) << r.number;
            EXPECT_EQ(l.error, "int is not an integer") << r.number;
            // A refused text has no data, so the value check below must be skipped.
            continue;
        }
        ASSERT_TRUE(l.data) << r.number << ": " << l.error;
        EXPECT_EQ(l.data->events[0]->intValue, r.value) << r.number;
    }
    // Mesh edges are integers too.
    Loaded edges = Load(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "gem", "uvs": [0, 0, 1, 0, 0, 1],
        "triangles": [0, 1, 2], "vertices": [0, 0, 1, 0, 0, 1], "edges": [0, 3e30]}}}}]})");
    // The first edge, 0, is valid; 3e30 is a whole number but far beyond 32 bits, so the entire
    // text is refused and not just that edge.
    EXPECT_FALSE(edges.data);
    EXPECT_EQ(edges.error, "edge is not an integer");
}

} // namespace
