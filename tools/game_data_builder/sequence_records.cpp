/*
 * Turns sequence, animation-curve and timeline descriptions into the little-endian bytes of their
 * chunks. The Name functions walk a description and hand its non-empty texts to a callback; the
 * writers ask another callback for the offset of each text they refer to, so a text field added to
 * a writer needs adding to the naming walk too. Record offsets are absolute file offsets: a chunk
 * function reserves a table of zero words, appends the records and patches each slot once its
 * record's position is known.
 */
#include "tools/game_data_builder/sequence_records.h"

#include <cstring>

namespace gamedata {

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Add(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AddI(Bytes& b, int32_t v) { Add(b, static_cast<uint32_t>(v)); }
void AddF(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Add(b, v);
}
void Put(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

enum class Section { kNone, kOneWord, kAudio, kReal, kColour, kString };

// The key section a track model has (after its two-letter prefix).
Section SectionOf(const std::string& model) {
    // The first two characters are dropped unchecked, so "TWRealTrack" gives "RealTrack"; a
    // shorter name gives an empty kind and ends as kNone.
    const std::string kind = model.size() >= 2 ? model.substr(2) : std::string();
    if (kind == "RealTrack") return Section::kReal;
    if (kind == "ColourTrack") return Section::kColour;
    if (kind == "AudioTrack") return Section::kAudio;
    if (kind == "StringTrack") return Section::kString;
    for (const char* oneWord : {"GraphicTrack", "InstanceTrack", "SpriteFramesTrack", "SequenceTrack", "BoolTrack"})
        if (kind == oneWord) return Section::kOneWord;
    return Section::kNone;
}

// Shared by chunk curves, track resources and curves embedded in keys. The curve's own name is
// left out here, and CurveChunk writes it just before the body.
void AppendCurveBody(Bytes& b, const CurveDef& c, const TextOffset& text) {
    Add(b, 0);
    Add(b, static_cast<uint32_t>(c.channels.size()));
    for (const CurveChannelDef& ch : c.channels) {
        Add(b, text(ch.name));
        AddI(b, ch.type);
        AddI(b, ch.iterations);
        Add(b, static_cast<uint32_t>(ch.points.size()));
        for (const CurvePointDef& p : ch.points)
            for (float f : {p.x, p.value, p.inX, p.inY, p.outX, p.outY}) AddF(b, f);
    }
}

void AppendKeyframeHeader(Bytes& b, const SequenceKeyframeDef& k) {
    AddF(b, k.frame);
    AddF(b, k.length);
    Add(b, k.stretch ? 1 : 0);
    Add(b, k.disabled ? 1 : 0);
    Add(b, static_cast<uint32_t>(k.keys.size()));
}

// Keyframes of message and moment events. With `messages` set a key is its channel, a count and
// one text offset per message; otherwise it is its channel and a single text offset.
void AppendEventKeyframes(Bytes& b, const std::vector<SequenceKeyframeDef>& keyframes, bool messages,
                          const TextOffset& text) {
    Add(b, static_cast<uint32_t>(keyframes.size()));
    for (const SequenceKeyframeDef& k : keyframes) {
        AppendKeyframeHeader(b, k);
        for (const SequenceKeyDef& key : k.keys) {
            AddI(b, key.channel);
            if (messages) {
                Add(b, static_cast<uint32_t>(key.messages.size()));
                for (const std::string& m : key.messages) Add(b, text(m));
            } else {
                Add(b, text(key.text));
            }
        }
    }
}

// `at` is the file offset of b[0], not of this track, and goes unchanged into the recursion so
// that the padding below is reckoned from the file's start at any depth.
void AppendTrack(Bytes& b, uint32_t at, const SequenceTrackDef& t, const TextOffset& text) {
    Add(b, text(t.model));
    Add(b, text(t.name));
    AddI(b, t.subType);
    AddI(b, t.traits);
    Add(b, t.evalFlag ? 1 : 0);
    Add(b, static_cast<uint32_t>(t.tags.size()));
    Add(b, static_cast<uint32_t>(t.resources.size()));
    Add(b, static_cast<uint32_t>(t.subTracks.size()));
    for (const auto& [kind, linked] : t.tags) {
        AddI(b, kind);
        // A tag is two words for kind 0 and one word otherwise, so a reader has to look at the
        // kind before it can step on.
        if (kind == 0) AddI(b, linked);
    }
    for (const TrackResourceDef& r : t.resources) {
        Add(b, text(r.model));
        if (r.model == "TWAnimCurve") AppendCurveBody(b, r.curve, text);
    }
    for (const SequenceTrackDef& sub : t.subTracks) AppendTrack(b, at, sub, text);
    // A track's own keys come after all its sub-tracks. A model without a key section ends here,
    // without even a keyframe count, so keyframes set on such a track are not written.
    const Section section = SectionOf(t.model);
    if (section == Section::kNone) return;
    while ((at + b.size()) % 4 != 0) b.push_back(0);
    // Padding comes before this word, not after it. With b[0] at file offset 4098 and 40 bytes
    // written, 4138 leaves 2 over, so two zero bytes bring the section to 4140.
    if (section == Section::kReal || section == Section::kColour) AddI(b, t.interpolation);
    Add(b, static_cast<uint32_t>(t.keyframes.size()));
    for (const SequenceKeyframeDef& k : t.keyframes) {
        AppendKeyframeHeader(b, k);
        for (const SequenceKeyDef& key : k.keys) {
            AddI(b, key.channel);
            switch (section) {
            case Section::kAudio:
                for (int32_t w : {key.a, key.b, key.c}) AddI(b, w);
                break;
            case Section::kReal:
            case Section::kColour:
                if (section == Section::kReal) AddF(b, key.value);
                else Add(b, key.colour);
                // The flag tells whether a curve body follows curveIndex; the index is written in
                // both cases.
                Add(b, key.embeddedCurve ? 1 : 0);
                AddI(b, key.curveIndex);
                if (key.embeddedCurve) AppendCurveBody(b, *key.embeddedCurve, text);
                break;
            case Section::kString: Add(b, text(key.text)); break;
            // Only kOneWord gets here, since kNone returned above.
            default: AddI(b, key.a); break;
            }
        }
    }
}

// Goes by which texts are filled in, not by the track's type, so it may name texts that
// AppendTrack leaves out; the reverse would have a writer ask for an unnamed text.
void NameKeyframeTexts(const std::vector<SequenceKeyframeDef>& keyframes, const TextNamer& name) {
    for (const SequenceKeyframeDef& k : keyframes) {
        for (const SequenceKeyDef& key : k.keys) {
            if (!key.text.empty()) name(key.text);
            for (const std::string& m : key.messages)
                if (!m.empty()) name(m);
            if (key.embeddedCurve) NameCurveTexts(*key.embeddedCurve, name);
        }
    }
}

void NameTrackTexts(const SequenceTrackDef& t, const TextNamer& name) {
    if (!t.model.empty()) name(t.model);
    if (!t.name.empty()) name(t.name);
    for (const TrackResourceDef& r : t.resources) {
        if (!r.model.empty()) name(r.model);
        NameCurveTexts(r.curve, name);
    }
    for (const SequenceTrackDef& sub : t.subTracks) NameTrackTexts(sub, name);
    NameKeyframeTexts(t.keyframes, name);
}

} // namespace

void NameCurveTexts(const CurveDef& c, const TextNamer& name) {
    if (!c.name.empty()) name(c.name);
    for (const CurveChannelDef& ch : c.channels)
        if (!ch.name.empty()) name(ch.name);
}

void NameSequenceTexts(const SequenceDef& s, const TextNamer& name) {
    if (!s.name.empty()) name(s.name);
    NameKeyframeTexts(s.messages, name);
    for (const SequenceTrackDef& t : s.tracks) NameTrackTexts(t, name);
    for (const auto& entry : s.eventFunctions)
        if (!entry.second.empty()) name(entry.second);
    NameKeyframeTexts(s.moments, name);
}

void AppendSequenceRecord(Bytes& b, uint32_t at, const SequenceDef& s, const TextOffset& text) {
    // `at` is where this record starts, so the bytes already in b are taken off: a record at 1016
    // with 16 bytes before it gives 1000.
    const uint32_t base = at - static_cast<uint32_t>(b.size()); // file offset of b[0]
    Add(b, text(s.name));
    AddI(b, s.playbackMode);
    AddF(b, s.playbackSpeed);
    AddI(b, s.playbackSpeedType);
    AddF(b, s.length);
    AddI(b, s.xOrigin);
    AddI(b, s.yOrigin);
    AddF(b, s.volume);
    AppendEventKeyframes(b, s.messages, true, text);
    Add(b, static_cast<uint32_t>(s.tracks.size()));
    for (const SequenceTrackDef& t : s.tracks) AppendTrack(b, base, t, text);
    Add(b, static_cast<uint32_t>(s.eventFunctions.size()));
    for (const auto& [id, function] : s.eventFunctions) {
        AddI(b, id);
        Add(b, text(function));
    }
    AppendEventKeyframes(b, s.moments, false, text);
}

Bytes SequenceChunk(const std::vector<std::optional<SequenceDef>>& sequences, uint32_t at, const TextOffset& text) {
    Bytes b;
    Add(b, 0);
    Add(b, static_cast<uint32_t>(sequences.size()));
    const size_t offsets = b.size();
    for (size_t i = 0; i < sequences.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < sequences.size(); ++i) {
        // An empty entry keeps its zero slot, so later sequences keep their index.
        if (!sequences[i]) continue;
        const uint32_t record = at + static_cast<uint32_t>(b.size());
        Put(b, offsets + 4 * i, record);
        AppendSequenceRecord(b, record, *sequences[i], text);
    }
    return b;
}

Bytes CurveChunk(const std::vector<CurveDef>& curves, uint32_t at, const TextOffset& text) {
    Bytes b;
    Add(b, 0);
    Add(b, static_cast<uint32_t>(curves.size()));
    const size_t offsets = b.size();
    for (size_t i = 0; i < curves.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < curves.size(); ++i) {
        Put(b, offsets + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, text(curves[i].name));
        AppendCurveBody(b, curves[i], text);
    }
    return b;
}

Bytes TimelineChunk(const std::vector<std::optional<TimelineDef>>& timelines, uint32_t at, const TextOffset& text) {
    constexpr uint32_t kActionSize = 36;
    Bytes b;
    // No reserved word precedes the count here, so the table starts at byte 4 instead of 8.
    Add(b, static_cast<uint32_t>(timelines.size()));
    const size_t offsets = b.size();
    for (size_t i = 0; i < timelines.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (!timelines[i]) continue;
        const TimelineDef& t = *timelines[i];
        Put(b, offsets + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, text(t.name));
        Add(b, static_cast<uint32_t>(t.moments.size()));
        // Positions of the event-record words, which stay zero until the second loop knows where
        // each record lands.
        std::vector<size_t> recordWords;
        for (const TimelineMomentDef& m : t.moments) {
            AddI(b, m.time);
            recordWords.push_back(b.size());
            Add(b, 0);
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            if (t.moments[k].code < 0) continue;
            const uint32_t record = at + static_cast<uint32_t>(b.size());
            Put(b, recordWords[k], record);
            Add(b, 1);
            // The action follows the two words of the event record directly, hence 8 bytes on.
            Add(b, record + 8);
            const size_t action = b.size();
            b.resize(action + kActionSize, 0);
            Put(b, action + 32, static_cast<uint32_t>(t.moments[k].code));
        }
    }
    return b;
}

} // namespace gamedata
