// Hand-written skeletons for the skeleton library's tests: one in the 4.x form (4.2) and one in the
// 3.8 form, each with an atlas, and a small builder for one-off skeletons.
//
// The 4.x fixture (y up, skeleton at the origin):
//   root
//   body    parent root, (100, 0), rotation 90, length 50   -> world axes X (0, 1), Y (-1, 0)
//   arm     parent body, (50, 0), rotation -90, scaleX 2      -> world (100, 50), a 2 b 0 c 0 d 1
//   hand    parent arm, (20, 0), noScale                      -> world (140, 50), identity
//   pad     parent arm, (10, 0), rotation 30, onlyTranslation -> world (120, 50), rotation 30
//   badge   parent body, (0, 10), noRotationOrReflection      -> world (90, 0), identity
//   target  parent root, (100, 150), rotation 60               (IK and transform target)
//   follower parent root, (-50, 0)                              (transform constraint "copy")
//   rider   parent root, (-100, 0), length 10                  (path constraint "ride")
//   tail    parent root, (0, -20)                               (bone timelines of "walk")
//   fin     parent root, (0, 40)                                (split bone timelines of "jump")
// Slots in setup order: torso, clip, arm, shade, hitbox, track.
#pragma once

#include <memory>
#include <string>

#include "engine/skeleton/skeleton_atlas.h"
#include "engine/skeleton/skeleton_data.h"
#include "engine/skeleton/skeleton_json.h"

namespace skeltest {

inline const char* const kAtlas = R"(fixture.png
size: 64, 64
format: RGBA8888
filter: Linear, Linear
repeat: none
pma: false
torso
  bounds: 0, 0, 20, 40
armmesh
  bounds: 20, 0, 40, 10
gem
  bounds: 0, 40, 8, 8
)";

inline const char* const kSkeleton4 = R"({
"skeleton": {"hash": "fixture", "spine": "4.2.43", "x": -50, "y": -20, "width": 300, "height": 200},
"bones": [
  {"name": "root"},
  {"name": "body", "parent": "root", "x": 100, "rotation": 90, "length": 50},
  {"name": "arm", "parent": "body", "x": 50, "rotation": -90, "scaleX": 2, "length": 40},
  {"name": "hand", "parent": "arm", "x": 20, "inherit": "noScale"},
  {"name": "pad", "parent": "arm", "x": 10, "rotation": 30, "inherit": "onlyTranslation"},
  {"name": "badge", "parent": "body", "y": 10, "inherit": "noRotationOrReflection"},
  {"name": "target", "parent": "root", "x": 100, "y": 150, "rotation": 60},
  {"name": "follower", "parent": "root", "x": -50},
  {"name": "rider", "parent": "root", "x": -100, "length": 10},
  {"name": "tail", "parent": "root", "y": -20},
  {"name": "fin", "parent": "root", "y": 40}
],
"slots": [
  {"name": "torso", "bone": "body", "color": "ff0000ff", "attachment": "torso"},
  {"name": "clip", "bone": "root", "attachment": "clip"},
  {"name": "arm", "bone": "arm", "attachment": "armmesh"},
  {"name": "shade", "bone": "hand", "color": "ffffff80", "dark": "102030", "blend": "additive"},
  {"name": "hitbox", "bone": "body", "attachment": "hitbox"},
  {"name": "track", "bone": "root", "attachment": "track"}
],
"ik": [{"name": "reach", "bones": ["arm"], "target": "target", "mix": 0}],
"transform": [{"name": "copy", "order": 1, "bones": ["follower"], "target": "target",
               "mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 0}],
"path": [{"name": "ride", "order": 2, "bones": ["rider"], "target": "track", "positionMode": "fixed",
          "rotation": 40, "mixRotate": 0, "mixX": 0}],
"skins": [
  {"name": "default", "attachments": {
    "torso": {"torso": {"width": 20, "height": 40}},
    "clip": {"clip": {"type": "clipping", "end": "arm", "vertexCount": 4,
                      "vertices": [90, -10, 150, -10, 150, 60, 90, 60]}},
    "arm": {"armmesh": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                        "vertices": [0, 5, 40, 5, 40, -5, 0, -5], "hull": 4}},
    "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -10, 50, -10, 50, 10, 0, 10]}},
    "track": {"track": {"type": "path", "vertexCount": 6, "lengths": [100],
                        "vertices": [-100, 0, -100, 0, -66.666667, 0, -33.333333, 0, 0, 0, 0, 0]}}
  }},
  {"name": "red", "attachments": {
    "torso": {"torso": {"name": "torso-red", "path": "torso", "width": 20, "height": 40, "color": "ff8080ff"}},
    "shade": {"gem": {"width": 8, "height": 8}}
  }}
],
"events": {"step": {"int": 1, "float": 0.5, "string": "left"}},
"animations": {
  "walk": {
    "bones": {
      "tail": {
        "rotate": [{"value": 0}, {"time": 1, "value": 90}],
        "translate": [{"x": 0, "y": 0}, {"time": 1, "x": 10, "y": 20}],
        "scale": [{"x": 1, "y": 1, "curve": "stepped"}, {"time": 0.5, "x": 2, "y": 3}],
        "shear": [{"x": 0, "y": 0}, {"time": 1, "x": 0, "y": 30}]
      }
    },
    "slots": {
      "torso": {"rgba": [{"color": "ff0000ff"}, {"time": 1, "color": "0000ff80"}]},
      "shade": {"rgba2": [{"light": "ffffffff", "dark": "000000"}, {"time": 1, "light": "00000000", "dark": "ffffff"}]},
      "arm": {"attachment": [{"time": 0.5, "name": null}]}
    },
    "ik": {"reach": [{"mix": 0}, {"time": 1, "mix": 1}]},
    "attachments": {"default": {"arm": {"armmesh": {"deform": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [10, 0]}]}}}},
    "drawOrder": [{"time": 0.25, "offsets": [{"slot": "torso", "offset": 2}]}],
    "events": [{"time": 0.5, "name": "step"}, {"time": 0.9, "name": "step", "string": "right"}]
  },
  "jump": {
    "bones": {
      "tail": {"translatex": [{"value": 5}, {"time": 2, "value": 25}], "translatey": [{"value": -10}]},
      "fin": {
        "scalex": [{"value": 2}], "scaley": [{"value": 0.5}],
        "shearx": [{"value": 0}], "sheary": [{"value": 0}, {"time": 2, "value": 60}]
      },
      "pad": {"inherit": [{"time": 1, "inherit": "normal"}]}
    },
    "slots": {
      "torso": {"rgb": [{"color": "00ff00"}], "alpha": [{"value": 1}, {"time": 2, "value": 0}]},
      "shade": {"rgb2": [{"light": "ff0000", "dark": "00ff00"}], "attachment": [{"name": "gem"}]}
    },
    "transform": {"copy": [{"mixRotate": 1, "mixX": 0.5}]},
    "path": {"ride": {"position": [{"value": 10}], "spacing": [{"value": 4}], "mix": [{"mixRotate": 0.25, "mixX": 0.75}]}},
    "events": [{"name": "step"}]
  }
}
})";

// The 3.8 form: key names and curves of that version, a skins array, a "deform" section.
//   root; hip parent root (0, 0) length 10; leg parent hip (10, 0) rotation 0, length 10;
//   goal parent root (10, 10). IK "knee" on hip and leg toward goal (mix 0 in the setup pose).
inline const char* const kSkeleton38 = R"({
"skeleton": {"hash": "old", "spine": "3.8.99"},
"bones": [
  {"name": "root"},
  {"name": "hip", "parent": "root", "length": 10},
  {"name": "leg", "parent": "hip", "x": 10, "length": 10},
  {"name": "goal", "parent": "root", "x": 10, "y": 10},
  {"name": "spin", "parent": "root", "transform": "noScaleOrReflection"}
],
"slots": [
  {"name": "a", "bone": "hip", "attachment": "box"},
  {"name": "b", "bone": "leg", "color": "808080", "attachment": "skin"},
  {"name": "c", "bone": "root"}
],
"ik": [{"name": "knee", "bones": ["hip", "leg"], "target": "goal", "mix": 0}],
"transform": [{"name": "t", "bones": ["spin"], "target": "goal", "rotateMix": 0, "translateMix": 0, "scaleMix": 0, "shearMix": 0}],
"skins": [
  {"name": "default", "attachments": {
    "a": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 10, 0, 0, 10]}},
    "b": {"skin": {"type": "mesh", "path": "armmesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                   "vertices": [1, 1, 0, 0, 1, 1, 2, 10, 0, 1, 1, 1, 0, 10, 1]}},
    "c": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, -10, 0, 0, -10]}}
  }},
  {"name": "alt", "attachments": {
    "b": {"skin": {"type": "linkedmesh", "parent": "skin", "deform": false, "path": "armmesh"}}
  }}
],
"events": {"beat": {"string": "x"}},
"animations": {
  "swing": {
    "bones": {
      "spin": {"rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}]},
      "hip": {"rotate": [{"time": 0, "angle": 0, "curve": 0.25, "c3": 0.75}, {"time": 1, "angle": 90}]}
    },
    "slots": {
      "a": {"color": [{"time": 0, "color": "ff0000ff", "curve": "stepped"}, {"time": 1, "color": "00ff00ff"}]},
      "b": {"twoColor": [{"time": 0, "light": "ffffffff", "dark": "000000"}, {"time": 1, "light": "000000ff", "dark": "ffffff"}]},
      "c": {"attachment": [{"time": 0.5, "name": "box"}]}
    },
    "ik": {"knee": [{"time": 0, "mix": 1, "bendPositive": false}]},
    "transform": {"t": [{"time": 0, "rotateMix": 0.5, "translateMix": 0.25}]},
    "deform": {"default": {"b": {"skin": [{"time": 0}, {"time": 1, "vertices": [4, 0]}]}}},
    "drawOrder": [{"time": 0.5, "offsets": [{"slot": "a", "offset": 2}]}],
    "events": [{"time": 0.25, "name": "beat"}]
  }
}
})";

// A skeleton of one root bone "b" (setup values from `bone`), one slot "s" on it and the given
// animations, at the given version.
inline std::string OneBone(const std::string& version, const std::string& bone, const std::string& animations) {
    return "{\"skeleton\": {\"spine\": \"" + version + "\"}, \"bones\": [{\"name\": \"b\"" + bone +
           "}], \"slots\": [{\"name\": \"s\", \"bone\": \"b\"}], \"animations\": {" + animations + "}}";
}

struct Loaded {
    std::unique_ptr<skel::Atlas> atlas = std::make_unique<skel::Atlas>();
    std::unique_ptr<skel::SkeletonData> data;
    std::string error;
};

inline Loaded Load(const std::string& json, const char* atlasText = kAtlas) {
    Loaded out;
    std::string atlasError;
    if (!out.atlas->Read(atlasText, std::char_traits<char>::length(atlasText), &atlasError)) {
        out.error = atlasError;
        return out;
    }
    out.data = skel::SkeletonJson_Read(json.data(), json.size(), *out.atlas, &out.error);
    return out;
}

} // namespace skeltest
