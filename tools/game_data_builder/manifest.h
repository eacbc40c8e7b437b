// The game-data manifest: a JSON file that describes a game's data file (read with json-c).
//
//   {
//     "header": {"name": "M-ORB", "displayName": ..., "configName": "Default", "overlayName": ...,
//                "formatVersion": 17, "majorVersion": 2, "minorVersion": 0, "releaseVersion": 0,
//                "buildVersion": 0, "gameId": 0, "guid": [0, 0, 0, 0], "lastObjectId": 100000,
//                "lastTileId": 10000000, "windowWidth": 800, "windowHeight": 480,
//                "infoFlags": ["show_cursor", ...], "functionClassifications": 0, "steamAppId": 0,
//                "debuggerPort": 6502, "debug": false, "roomOrder": [], "stepsPerSecond": 60},
//     "options": {"flags": ["show_cursor", ...], "windowColour": 0, "colourDepthCode": 0,
//                 "resolutionCode": 0, "frequencyCode": 0,
//                 "constants": [["NAME", "value text"], ["NAME", null], ...]},
//     "variables": ["name of instance slot 0", ...],
//     "code": ["code name of code index 0", ...],
//     "scripts": [{"code": "code name", "name": "script name (default: the code name)",
//                  "constructor": false}, ...],
//     "globalScripts": ["code name", ...],
//     "texturePages": [{"image": "file beside the manifest"} or
//                      {"raw": {"width": 2, "height": 2, "colour": 4294967295}},
//                      plus "mayScale": false, "scale": 0],
//     "textureItems": [{"page": 0, "source": [x, y, w, h], "target": [x, y, w, h], "bounds": [w, h]}],
//     "sprites": [{"name": "spr", "art": "art file beside the manifest", "origin": [0, 0]}, or null
//                 for an empty slot, ...],
//     "objects": [{"name": "obj", "parent": "object name", "depth": 0, "persistent": false, "visible": true,
//                  "solid": false, "events": [{"type": 3, "subtype": 0, "code": "code name"}, ...]}, ...],
//     "rooms": [{"name": "room", "caption": "", "width": 640, "height": 480, "speed": 30,
//                "persistent": false, "colour": 0, "showColour": true, "creationCode": "code name",
//                "instances": [{"object": "object name", "x": 0, "y": 0, "id": 0 (0: the next id),
//                               "creationCode": "code name", "preCreateCode": "code name"}, ...]}, ...],
//     "shaders": [{"name": "shader", "vertex": "GLSL file", "pixel": "GLSL file"}, ...],
//     "audioGroups": ["audiogroup_default", ...],
//     "sounds": [{"name": "snd", "file": "snd.wav" (default: the name), "kind": 101, "gain": 1,
//                 "group": 0, "audio": "WAV or Ogg file"} or {..., "audioIndex": 0} or null, ...]
//   }
// A sound's "audio" file becomes the next entry of its group's audio data: the game data file's for
// group 0, the file "audiogroup%d.dat" for the others. Audio files are looked up in the audio folder
// (by default beside the manifest).
// A room's instances are put on instance layers, one per depth of their objects in ascending depth,
// with layer ids from 1: "Instances" at depth 0, "Instances_<depth>" at any other; each layer lists
// its instances in room order. A room without instances has no layers.
// A sprite's frames come from its art file (sprite_art.h): size, frame count and frames; its bounding
// box is the box of all its frames' ink. The frames of all sprites are placed on texture pages of their
// own (sprite_pages.h), after the listed pages, with one texture item each after the listed items.
// Sprites, objects, rooms and shaders take their indices from their places in the lists; the header's
// roomOrder names room indices. A shader's files lie beside the manifest (like image files); their tables come
// from the text (shader_source.h).
// Only "header" is required. Scripts and global scripts name their code by its code name, so a code
// index is only ever written down once (its place in "code"). Unknown keys, unknown flag names, wrong
// types and names that are not code entries are errors.
#pragma once

#include <string>

#include "tools/game_data_builder/game_data_image.h"

namespace gamedata {

// Reads a manifest text; `baseDir` is where image files are looked up. False with the reasons in
// `error` (one line each, naming the place in the manifest).
// `audioDir` (empty: `baseDir`) is where sounds' audio files are looked up.
bool ReadManifest(const std::string& text, const std::string& baseDir, GameDataContents* game, std::string* error,
                  const std::string& audioDir = "");
// The highest audio group a sound may name plus one.
inline constexpr int32_t kMaxAudioGroups = 1000;

// An audio group's file: the group index and the file's bytes.
struct AudioGroupFile {
    int32_t group;
    std::vector<uint8_t> bytes;
};

// Reads the manifest file and writes the data file's bytes, and (when `groupFiles` is given) those of
// each audio group whose sounds name audio files. False with the reasons in `error`.
bool BuildFromManifestFile(const std::string& manifestPath, std::vector<uint8_t>* bytes, std::string* error,
                           const std::string& audioDir = "", std::vector<AudioGroupFile>* groupFiles = nullptr);

} // namespace gamedata
