// The sequence, animation-curve and timeline records of a game data file: their descriptions and
// their writers (game_data_image.cpp places the chunks).
//
// Sequence chunk ("SEQN"): a reserved word, the count, one file offset per sequence (0 for an empty
// entry), then the records. Animation-curve chunk ("ACRV"): a reserved word, the count, one file offset
// per curve, then the records {name, curve body}. Timeline chunk ("TMLN"): the count, one file offset
// per slot (0 for an empty slot), then the records {name, moment count, moments {step, event record}}
// with each moment's event record {action count 1, action offset} and its 36-byte action record (code
// id at +32) after them. The record layouts are the engine's (engine/app/*_chunk.h); a key section
// starts at the next multiple of 4 in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

struct CurvePointDef {
    float x = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};
struct CurveChannelDef {
    std::string name; // empty: none
    int32_t type = 0; // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePointDef> points;
};
struct CurveDef {
    std::string name; // empty: none (written for chunk curves only)
    std::vector<CurveChannelDef> channels;
};

// One key of a keyframe; which fields are written depends on the track's type (its model name):
// graphic {a: sprite}, audio {a: sound, b: emitter, c: mode}, real {value, curve}, colour {colour,
// curve}, bool / sequence / sprite frames / instance {a}, string {text}; message keys {messages},
// moment keys {text: the function name}. Empty texts are written as offset 0.
struct SequenceKeyDef {
    int32_t channel = 0;
    int32_t a = -1, b = -1, c = 0;
    float value = 0;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t curveIndex = -1;
    std::optional<CurveDef> embeddedCurve;
    std::string text;
    std::vector<std::string> messages;
};
struct SequenceKeyframeDef {
    float frame = 0, length = 1;
    bool stretch = false, disabled = false;
    std::vector<SequenceKeyDef> keys;
};
// An owned resource of a track: a curve when the model is "TWAnimCurve" (any other model has no body).
struct TrackResourceDef {
    std::string model = "TWAnimCurve";
    CurveDef curve;
};
struct SequenceTrackDef {
    std::string model; // "TW" then the class: "RealTrack", "GraphicTrack", ... (see the engine's reader)
    std::string name;
    int32_t subType = 0, traits = 0;
    bool evalFlag = false;
    std::vector<std::pair<int32_t, int32_t>> tags; // (kind, linked track id: written for kind 0 only)
    std::vector<TrackResourceDef> resources;
    std::vector<SequenceTrackDef> subTracks;
    int32_t interpolation = 0; // real and colour tracks
    std::vector<SequenceKeyframeDef> keyframes;
};
struct SequenceDef {
    std::string name;
    int32_t playbackMode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t xOrigin = 0, yOrigin = 0;
    float volume = 1;
    std::vector<SequenceKeyframeDef> messages; // keys with `messages`
    std::vector<SequenceTrackDef> tracks;
    std::vector<std::pair<int32_t, std::string>> eventFunctions; // (event-function id, function name)
    std::vector<SequenceKeyframeDef> moments; // keys with `text`
};
struct TimelineMomentDef {
    int32_t time = 0;
    int32_t code = -1; // code index run by the moment; -1: no event record
};
struct TimelineDef {
    std::string name;
    std::vector<TimelineMomentDef> moments;
};

using TextNamer = std::function<void(const std::string&)>;
using TextOffset = std::function<uint32_t(const std::string&)>; // 0 for the empty text

// Names every non-empty text the records use.
void NameSequenceTexts(const SequenceDef& s, const TextNamer& name);
void NameCurveTexts(const CurveDef& c, const TextNamer& name);

// Appends a sequence record to `b`, whose first byte lies at file offset `at`.
void AppendSequenceRecord(std::vector<uint8_t>& b, uint32_t at, const SequenceDef& s, const TextOffset& text);

// The chunk bodies, for a body starting at file offset `at`.
std::vector<uint8_t> SequenceChunk(const std::vector<std::optional<SequenceDef>>& sequences, uint32_t at,
                                   const TextOffset& text);
std::vector<uint8_t> CurveChunk(const std::vector<CurveDef>& curves, uint32_t at, const TextOffset& text);
std::vector<uint8_t> TimelineChunk(const std::vector<std::optional<TimelineDef>>& timelines, uint32_t at,
                                   const TextOffset& text);

} // namespace gamedata
