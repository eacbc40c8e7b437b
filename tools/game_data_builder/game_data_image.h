// Writes a game data file from a description of its contents, byte for byte: the same description
// always gives the same bytes.
//
// The file: "FORM", then the chunks in a fixed order: the header ("GEN8", format version 17 or later),
// the string table ("STRG": every text of the file, each as a u32 length, the text and a zero; the
// table names the length words, every other text field names the text), the options ("OPTN", new
// layout), the extension packages ("EXTN") when there are any, the sounds ("SOND") and audio groups ("AGRP") when there are any, the sprites ("SPRT") and
// backgrounds ("BGND") and paths ("PATH") when there are any, then the scripts, global scripts, texture-page items, code
// names, variables, functions and texture pages, the shaders ("SHDR"), objects ("OBJT"), fonts ("FONT"),
// rooms ("ROOM") and texture groups ("TGIN", after the texture-page items) when there are any, and a
// zero-length chunk for every kind of the format that the
// game does not use; the audio data ("AUDO") is the last chunk.
// Texts are stored once, in the order they are first named.
//
// The code is compiled into the program, so the code entries carry no bytecode, the function chunk is
// empty and the variable chunk lists the instance slots without references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/game_data_builder/sequence_records.h"

namespace gamedata {

// The constructor mark of a script record's code index.
inline constexpr uint32_t kConstructorBit = 0x80000000u;

struct HeaderFields {
    bool debug = false;            // bit 0 of the first byte clear
    uint8_t formatVersion = 17;    // 17 or later
    std::string overlayName;       // empty: none
    std::string configName = "Default";
    std::string gameName;          // empty: none
    std::string displayName;       // empty: none
    uint32_t lastObjectId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint32_t guid[4] = {};
    int32_t majorVersion = 2;      // 2 or later
    int32_t minorVersion = 0, releaseVersion = 0, buildVersion = 0;
    int32_t windowWidth = 800, windowHeight = 480;
    uint32_t infoFlags = 0;        // never the prototype object model (0x8000)
    uint64_t functionClassifications = 0;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60;          // steps per second
};

struct OptionsFields {
    uint64_t flags = 0;
    uint32_t windowColour = 0;
    int32_t colourDepthCode = 0, resolutionCode = 0, frequencyCode = 0;
    // (name, value text); a missing value is written as offset 0.
    std::vector<std::pair<std::string, std::optional<std::string>>> constants;
};

struct ScriptRecord {
    std::string name;
    uint32_t codeIndex; // kConstructorBit marks a constructor
};

struct TexturePage {
    uint32_t flags = 0;  // bit 0: may be scaled down
    uint32_t scale = 0;
    std::vector<uint8_t> image; // a "RAW " or PNG block
};

struct TextureItem {
    int16_t fields[10] = {}; // source x, y, w, h; target x, y, w, h; bounding w, h
    int16_t page = 0;        // index into the texture pages
};

// An object: its fields and its event handlers, each naming the code entry that runs it.
struct ObjectEvent {
    uint32_t type = 0;
    uint32_t subtype = 0;
    int32_t code = -1; // code index; -1: a handler without code
};
struct ObjectDef {
    std::string name;
    int32_t sprite = -1, mask = -1, parent = -1;
    int32_t depth = 0;
    bool visible = true, solid = false, persistent = false;
    std::vector<ObjectEvent> events;
};

// A room and the instances placed in it (creation and pre-create code name code indices, -1 none).
struct RoomInstanceDef {
    int32_t x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0; // 0: the next id after the header's last object id
    int32_t creationCode = -1, preCreateCode = -1;
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu; // alpha in the top byte, blend 0xBBGGRR below
    float angle = 0;
};
// A view of a room (at most 8; written only when the room enables views).
struct RoomViewDef {
    bool enabled = true;
    int32_t x = 0, y = 0, width = 640, height = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t borderH = 32, borderV = 32, hspeed = -1, vspeed = -1, object = -1;
};
// A background slot of a room (at most 8), 40 bytes: visible, foreground, background index, x, y,
// tile horizontally, tile vertically, horizontal speed, vertical speed, stretch.
struct RoomBackgroundDef {
    bool visible = true, foreground = false;
    int32_t background = -1;
    int32_t x = 0, y = 0;
    bool htiled = false, vtiled = false;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};
// A legacy tile of a room.
struct RoomTileDef {
    int32_t x = 0, y = 0, background = 0, sourceLeft = 0, sourceTop = 0, width = 16, height = 16, depth = 0, id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
};
// A room layer. Type 1 background, 2 instances, 3 assets, 4 tilemap; any other type is written
// without a type-specific part (a layer without elements).
struct RoomLayerBackgroundDef {
    bool visible = true, foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu; // alpha in the top byte, blend 0xBBGGRR below
    float imageIndex = 0, animationSpeed = 15;
    int32_t speedType = 0;
};
// A sprite or sequence placed on an assets layer (the index names a sprite or a sequence).
struct RoomLayerAssetDef {
    std::string name; // empty: none
    int32_t index = -1;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1;          // animation speed of a sprite, speed scale of a sequence
    int32_t speedType = 0;
    float position = 0;       // image index of a sprite, head position of a sequence
    float rotation = 0;       // degrees
};
struct RoomLayerDef {
    std::string name; // empty: none
    int32_t id = 0;
    int32_t type = 2;
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    RoomLayerBackgroundDef background;          // type 1
    std::vector<int32_t> instances;             // type 2: positions in the room's instances
    std::vector<RoomTileDef> tiles;             // type 3 (no list written when all three are empty)
    std::vector<RoomLayerAssetDef> sprites;     // type 3
    std::vector<RoomLayerAssetDef> sequences;   // type 3
    int32_t tileSet = -1;                       // type 4
    int32_t tilemapWidth = 0, tilemapHeight = 0;
    std::vector<uint32_t> cells;                // type 4: width x height cells, row after row
};
struct RoomDef {
    std::string name, caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    bool enableViews = false;
    std::vector<RoomBackgroundDef> backgrounds;
    std::vector<RoomViewDef> views;
    std::vector<RoomInstanceDef> instances;
    std::vector<RoomTileDef> tiles;
    // With layers the record is written at level 2 with its layer list; without, at level 1.
    std::vector<RoomLayerDef> layers;
};

// A game shader: GLSL 330 text per stage with the tables the engine needs around it (derived from the
// text by shader_source.h). Each stage is written as one shader block:
//
//   header, 13 words: kind (kShaderKindGlsl), the counts of constant buffers, variables, samplers,
//     a fourth table (0) and vertex inputs, the text's size in bytes, then the offsets of the five
//     tables and of the text (offsets from the block's start; 0 for an empty table);
//   the tables, records back to back: constant buffers 20 bytes {name, register, 0, 0, size},
//     variables 32 bytes {name, buffer index, offset, size, type, columns, rows, elements},
//     samplers 12 bytes {name, stage, 0}, vertex inputs 20 bytes {semantic, index, 0, 0, 0};
//   the names in table order, each zero-terminated (the name words are their offsets);
//   the text, then a zero that its size does not count; zeros up to a multiple of 4 bytes.
//
// The shader chunk: the count, one file offset per entry, the entries {name, kind, six blocks for
// other targets (0), vertex block, pixel block, attribute count, attribute names} (names are texts of
// the string table), then the blocks, vertex before pixel, in entry order.
inline constexpr uint32_t kShaderKindGlsl = 0x4C534C47; // "GLSL"
struct ShaderBuffer {
    std::string name;
    uint32_t reg = 0, size = 0;
};
struct ShaderVariable {
    std::string name;
    uint32_t buffer = 0, offset = 0, size = 0;
    uint32_t type = 0, columns = 0, rows = 0, elements = 0; // type 1 bool, 2 int, 3 float, 5 float matrix
};
struct ShaderSampler {
    std::string name;
    uint32_t slot = 0;
};
struct ShaderInput {
    std::string semantic;
    uint32_t index = 0;
};
struct ShaderStage {
    std::vector<ShaderBuffer> buffers;
    std::vector<ShaderVariable> variables;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderInput> inputs; // vertex stage only
    std::string text;
};
struct ShaderDef {
    std::string name;
    ShaderStage vertex, pixel;
    std::vector<std::string> attributes; // the vertex stage's input names, in order
};

// The payload of a skeleton sprite: its skeleton JSON and atlas texts as they read (the writer
// scrambles both) and its atlas page images (encoded, PNG or "RAW "). Version 2 writes one record per
// page (width, height, length, image); versions 0 and 1 write the one page's length, width and height
// before the texts and its image after them. Other versions are written as given, with no pages.
struct SkeletonPageDef {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> image;
};
struct SkeletonPayloadDef {
    uint32_t version = 2;
    std::string json, atlas;
    std::vector<SkeletonPageDef> pages;
};

// A sprite record. Frames name texture items by index (-1: none); the packed masks are written as
// given, after their count. A sprite with a skeleton is a skeleton sprite (kind 2, extended records
// only): its payload takes the place of the frames and masks.
struct SpriteDef {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool removeBack = false, smooth = false, preload = false;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0; // 1 precise, 2 rotated rectangle
    int32_t xOrigin = 0, yOrigin = 0;
    bool extended = true;       // frame count word -1, then the record version, kind and playback fields
    int32_t recordVersion = 1;  // 2: a sequence offset, 3: and a nine-slice offset
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    std::optional<std::vector<int32_t>> nineSlice; // ten words, with record version 3 or later
    std::optional<SequenceDef> sequence;           // the frame sequence, with record version 2 or later
    std::vector<int32_t> frames;
    int32_t maskCount = 0;
    std::vector<uint8_t> masks;
    std::optional<SkeletonPayloadDef> skeleton;
};

// A background (an entry of the background chunk, "BGND"): a tile set over a texture item. The item is
// named by index (-1: none). The tile-set data version is written at +20; with version 2 or more the
// tile set follows: tile size, borders, columns, frames per tile, tile count, an unused word, the frame
// length (s64 microseconds), then the frame table of tileCount x framesPerTile image tiles.
struct BackgroundDef {
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    int32_t item = -1;
    uint32_t tileSetVersion = 2;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 0;
    int32_t framesPerTile = 1;
    int32_t tileCount = 0;
    int64_t frameLength = 0;
    std::vector<uint32_t> frames; // tile t, frame f: entry t x framesPerTile + f
};

// A sound (an entry of the sound chunk, "SOND"). The kind word chooses how the audio is played: 101 a
// WAV image, 100 streamed from its file, 102 Ogg kept in memory, 103 Ogg decoded when loaded. The audio
// index names the entry of the sound's group's audio data (the game data file's "AUDO" chunk for group
// 0, the group's "audiogroup%d.dat" file for the others); -1: none.
//   Entry, 36 bytes: name, kind, 0, file name, 0, gain (f32), 0, group, audio index.
struct SoundDef {
    std::string name;
    int32_t kind = 101;
    std::string file;
    float gain = 1;
    int32_t group = 0;
    int32_t audioIndex = -1;
};

// A font record of the font chunk ("FONT"): a u32 word each for the name and face name texts, the size
// (an f32 with its sign bit set; an integer instead when `integerSize`), bold, italic, the range word
// (first character, character set << 16, (antialias level + 1) << 24), the last character, the texture
// item's file offset (0: none), the x and y scales (f32), the ascender offset, the glyph count and the
// glyph records' file offsets. A glyph record: u16 code point; i16 x, y, width, height, shift, offset,
// kerning count; the kerning pairs {u16 code point, i16 amount}. Glyphs in ascending code-point order.
struct FontGlyphDef {
    uint16_t code = 0;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning;
};
struct FontDef {
    std::string name, face;
    float size = 12;
    bool integerSize = false;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;       // 0: the font keeps its own
    uint8_t antialiasPlusOne = 0; // 0: the font keeps its own
    int32_t last = 127;
    int32_t item = -1;         // texture item index; -1: none
    float xscale = 1, yscale = 1;
    int32_t ascender = 0;
    std::vector<FontGlyphDef> glyphs;
};
// A path (an entry of the path chunk, "PATH"): name, kind (0 straight, 1 smooth; other values are
// written as given), closed flag, precision and the points {x, y, speed}.
//   Record: name, kind, closed, precision, point count, then 12 bytes per point (f32 x, y, speed).
struct PathPointDef {
    float x = 0, y = 0, speed = 100;
};
struct PathDef {
    std::string name;
    uint32_t kind = 0;
    bool closed = false;
    uint32_t precision = 4;
    std::vector<PathPointDef> points;
};
// An extension package (an entry of the extension chunk, "EXTN"): folder, name and class name, then its
// files, each naming a library with its finalisation and initialisation functions and its functions.
// An empty text is written as offset 0. Types: 1 string, 2 real; kind 12 the C convention.
//   Package: folder, name, class name, file count, file record offsets.
//   File: file name, finalisation name, initialisation name, kind, function count, function offsets.
//   Function: name, id, kind, return type, external name, argument count, argument types.
struct ExtensionFunctionDef {
    std::string name;
    uint32_t id = 0;
    uint32_t kind = 12;
    uint32_t returnType = 2;
    std::string externalName;
    std::vector<uint32_t> argTypes;
};
struct ExtensionFileDef {
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    uint32_t kind = 1;
    std::vector<ExtensionFunctionDef> functions;
};
struct ExtensionPackageDef {
    std::string folder;
    std::string name;
    std::string className;
    std::vector<std::optional<ExtensionFileDef>> files; // empty: a file offset of 0
};
// A texture group (an entry of the texture-group chunk, "TGIN", written at version 1): a name and its
// lists of texture pages (indices into the texture pages), sprites, skeleton sprites, fonts and tile
// sets, each written as given.
//   Chunk: version, group count, the groups' record offsets, then the records and their lists.
//   Record: six u32 file offsets: the name text and the five lists, each {i32 count; count x i32 ids}.
struct TextureGroupDef {
    std::string name;
    std::vector<int32_t> pages, sprites, skeletonSprites, fonts, tilesets;
};
struct GameDataContents {
    HeaderFields header;
    OptionsFields options;
    std::vector<std::string> variables; // instance slot k = variables[k]
    std::vector<std::string> codeNames; // position = code index
    std::vector<ScriptRecord> scripts;
    std::vector<uint32_t> globalScripts; // code indices in run order
    std::vector<TexturePage> texturePages;
    std::vector<TextureItem> textureItems;
    std::vector<ObjectDef> objects; // position = object index
    std::vector<RoomDef> rooms;     // position = room index
    std::vector<ShaderDef> shaders; // position = shader index
    std::vector<std::optional<SpriteDef>> sprites; // position = sprite index; empty: an empty slot
    std::vector<std::optional<SoundDef>> sounds;   // position = sound index; empty: an empty slot
    std::vector<std::optional<BackgroundDef>> backgrounds; // position = background index; empty: an empty slot
    std::vector<std::optional<FontDef>> fonts;     // position = font index; empty: an empty slot
    std::vector<std::optional<PathDef>> paths;     // position = path index; empty: an empty slot
    std::vector<std::optional<SequenceDef>> sequences; // "SEQN", position = sequence index; empty: offset 0
    std::vector<CurveDef> animCurves;                  // "ACRV", position = curve index
    std::vector<std::optional<TimelineDef>> timelines; // "TMLN", position = timeline index; empty: an empty slot
    std::vector<std::optional<ExtensionPackageDef>> extensions; // "EXTN", by slot; empty: an empty slot
    std::vector<TextureGroupDef> textureGroups;    // "TGIN"; none: the chunk is written empty
    std::vector<std::string> audioGroups;          // the audio groups' names ("AGRP"), group 0 first
    std::vector<std::vector<uint8_t>> audio;       // group 0's audio entries ("AUDO"), by audio index
    // The other groups' audio entries, by group index (entry 0 unused): each group with entries gets
    // its own file (WriteAudioGroupFile).
    std::vector<std::vector<std::vector<uint8_t>>> groupAudio;
};

// Checks what the writer relies on (versions, flags, indices in range). Empty when fine, else one line
// per problem.
std::string CheckGameData(const GameDataContents& game);
// The file's bytes. The contents must pass CheckGameData.
std::vector<uint8_t> WriteGameData(const GameDataContents& game);
// An audio group's file ("audiogroup%d.dat"): "FORM" and the length of what follows, then one "AUDO"
// chunk holding the entries (its offsets count from the start of the file).
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);
// A skeleton sprite's payload, as its sprite record holds it.
std::vector<uint8_t> WriteSkeletonPayload(const SkeletonPayloadDef& skeleton);
// One stage's shader block, as the shader chunk holds it.
std::vector<uint8_t> WriteShaderBlock(const ShaderStage& stage);

} // namespace gamedata
