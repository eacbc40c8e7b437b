/*
 * Turns sequence records of the game data file into sequence objects with their tracks, keys and
 * curves, then binds the script functions they name. A pass starts with Sequence_BeginChunkPass,
 * which fixes the track id that link tags count from; Sequence_Load and Sequence_ReadRecord then
 * send each record through one RecordReader. The reader walks a single cursor strictly forward, so
 * the order of the reads is the file format itself. The first failure appends a message and
 * unwinds as false or null. Sequence_Prepare runs after loading, when the sequences are in the
 * table, and makes the method values.
 */
#include "engine/app/sequence_chunk.h"

#include <cstdio>
#include <cstring>

#include "engine/app/anim_curve_chunk.h"
#include "engine/app/file_cursor.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/library/type_builtins.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"

namespace {

// Five 4-byte fields: frame, length, stretch, disabled and channel count. It serves as the least
// size of one keyframe when a count is checked.
constexpr uint32_t kKeyframeHeaderSize = 20;
// Two text fields and six integers of 4 bytes each. Tags, curves, sub-tracks and keys come on top,
// so a count that passes this check can still run out of file later.
constexpr uint32_t kTrackHeaderSize = 32;
// Deeper nesting of sub-tracks than this is refused (each level is a native call).
constexpr int kMostTrackDepth = 256;

struct ModelName {
    const char* name;
    int32_t type;
};
// Compared after the two-letter prefix of the model name.
constexpr ModelName kModels[] = {
    {"RealTrack", kTrackReal},       {"GraphicTrack", kTrackGraphic},         {"InstanceTrack", kTrackInstance},
    {"ColourTrack", kTrackColour},   {"SpriteFramesTrack", kTrackSpriteFrames}, {"SequenceTrack", kTrackSequence},
    {"AudioTrack", kTrackAudio},     {"GroupTrack", kTrackGroup},             {"ClipMaskTrack", kTrackClipMask},
    {"ClipMask_Mask", kTrackClipMaskMask}, {"ClipMask_Subject", kTrackClipMaskSubject},
    {"StringTrack", kTrackString},   {"BoolTrack", kTrackBool},
};

// The two prefix characters are skipped without being looked at, so "XXRealTrack" gives
// kTrackReal. The length test keeps model + 2 inside the string; a bare "XX" leaves an empty rest
// that matches no entry and gives -1.
int32_t TypeOfModel(const char* model) {
    if (!model || std::strlen(model) < 2) return -1;
    for (const ModelName& m : kModels)
        if (std::strcmp(model + 2, m.name) == 0) return m.type;
    return -1;
}

// The fixed head of a keyframe as stored. The two flags stay integers here and become bools when
// the keyframe is added to its store.
struct Keyframe {
    float frame = 0, length = 0;
    int32_t stretch = 0, disabled = 0, channels = 0;
};

// Reads one record and is then discarded. It undoes nothing on failure: the sequence keeps what
// was read so far, and the caller decides what to do with it.
class RecordReader {
public:
    // Link tags name tracks counted from `firstTrackId`.
    RecordReader(CSequence* sequence, FileCursor& cursor, int32_t firstTrackId, std::string* error)
        : m_sequence(sequence), m_c(cursor), m_error(error), m_firstTrackId(firstTrackId) {}

    bool Read() {
        CSequence* s = m_sequence;
        const char* name = nullptr;
        int32_t x = 0, y = 0;
        if (!m_c.Text(&name)) return Fail("the name lies outside the file");
        // Stored before anything else is read, so that later messages from Fail can give the name
        // instead of the index.
        s->name = SequenceText_Copy(name);
        if (!m_c.I32(&s->loopmode) || !m_c.F32(&s->playbackSpeed) || !m_c.I32(&s->playbackSpeedType) ||
            !m_c.F32(&s->length) || !m_c.I32(&x) || !m_c.I32(&y) || !m_c.F32(&s->volume))
            return Fail("the record runs past the end of the file");
        s->xorigin = static_cast<float>(x);
        s->yorigin = static_cast<float>(y);
        // Must follow the fields above, because ReadEventKeyframes compares message frames with
        // the sequence's length.
        if (!ReadEventKeyframes(s->messageEventKeyframes, true)) return false;
        int32_t tracks = 0;
        if (!m_c.I32(&tracks) || !m_c.Fits(tracks, kTrackHeaderSize)) return Fail("the track count runs past the end of the file");
        for (int32_t k = 0; k < tracks; ++k) {
            CSequenceBaseTrack* track = ReadTrack(0);
            if (!track) return false;
            s->AddTrackFront(track);
        }
        if (!ReadEventFunctions()) return false;
        return ReadEventKeyframes(s->momentKeyframes, false);
    }

private:
    // Always returns false, so that callers can return it directly; functions that return a
    // pointer write "return Fail(...), nullptr". Text is appended to the error string, and a line
    // longer than the buffer is cut off.
    bool Fail(const char* what) {
        if (m_error) {
            char line[256];
            if (m_sequence->name) std::snprintf(line, sizeof line, "Sequence %s: %s\n", m_sequence->name, what);
            else std::snprintf(line, sizeof line, "Sequence %d: %s\n", m_sequence->index, what);
            *m_error += line;
        }
        return false;
    }
    bool Overrun() { return Fail("a record runs past the end of the file"); }

    // Also checks that the channel count fits the file, given the least size of a channel record,
    // so callers can loop over the channels without another count check.
    bool ReadKeyframeHeader(Keyframe* k, uint32_t channelSize) {
        if (!m_c.F32(&k->frame) || !m_c.F32(&k->length) || !m_c.I32(&k->stretch) || !m_c.I32(&k->disabled) ||
            !m_c.I32(&k->channels) || !m_c.Fits(k->channels, channelSize))
            return Overrun();
        return true;
    }

    // Messages and moments share this layout up to the channel number. After it a message key has
    // a counted list of texts, a moment key a single function name.
    bool ReadEventKeyframes(CKeyframeStore* store, bool messages) {
        int32_t count = 0;
        if (!m_c.I32(&count) || !m_c.Fits(count, kKeyframeHeaderSize)) return Overrun();
        for (int32_t i = 0; i < count; ++i) {
            Keyframe k;
            // Eight bytes is the least for both forms: the channel number plus either an event
            // count or a name.
            if (!ReadKeyframeHeader(&k, 8)) return false;
            const float length = m_sequence->length;
            // Moves a key that rounding left just short of the end onto the end. With a length of
            // 60, frame 59.9999 becomes 60, while 59.9 stays as it is.
            if (length - 0.0002f < k.frame && k.frame < length) k.frame = length;
            KeyChannelMap channels;
            for (int32_t j = 0; j < k.channels; ++j) {
                int32_t channel = 0;
                if (!m_c.I32(&channel)) return Overrun();
                if (messages) {
                    int32_t events = 0;
                    if (!m_c.I32(&events) || !m_c.Fits(events, 4)) return Overrun();
                    auto* key = new CMessageEventKey();
                    key->channel = channel;
                    channels.Set(channel, key);
                    key->events.reserve(static_cast<size_t>(events));
                    for (int32_t e = 0; e < events; ++e) {
                        const char* text = nullptr;
                        if (!m_c.Text(&text)) return Fail("a message lies outside the file");
                        key->events.push_back(SequenceText_Copy(text));
                    }
                } else {
                    const char* text = nullptr;
                    if (!m_c.Text(&text)) return Fail("a moment's function name lies outside the file");
                    auto* key = new CMomentEventKey();
                    key->channel = channel;
                    key->eventName = SequenceText_Copy(text);
                    channels.Set(channel, key);
                }
            }
            // The stored length is read to keep the cursor in step but not used: event keyframes
            // get length 0.
            store->AddKeyframe(k.frame, 0, k.stretch != 0, k.disabled != 0, channels);
        }
        return true;
    }

    // Functions are looked up by name during the read, so the script functions must be known by
    // then. A name that isn't found is no error and binds nothing. Moments differ: they keep their
    // name until Sequence_Prepare.
    bool ReadEventFunctions() {
        int32_t count = 0;
        if (!m_c.I32(&count) || !m_c.Fits(count, 8)) return Overrun();
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            const char* name = nullptr;
            if (!m_c.I32(&id) || !m_c.Text(&name)) return Fail("an event function's name lies outside the file");
            if (!name || name[0] == '\0') continue;
            // Counts each entry that has a name, including those that bind nothing below.
            ++m_sequence->eventFunctionCount;
            int32_t function = -1;
            // Ids outside the table of event functions name no property: they bind nothing.
            if (id >= 0 && id < kSequenceEventFunctionCount && Code_Function_Find(name, &function))
                m_sequence->SetEventFunction(id, function);
        }
        return true;
    }

    // Reads a track and, by recursion, its sub-tracks. Returns null after reporting a failure.
    // Top-level tracks have depth 0, so depth 256 is still read and 257 is refused.
    CSequenceBaseTrack* ReadTrack(int depth) {
        if (depth > kMostTrackDepth) {
            Fail("the sub-tracks nest too deeply");
            return nullptr;
        }
        const char* model = nullptr;
        const char* name = nullptr;
        int32_t h[6] = {};
        if (!m_c.Text(&model) || !m_c.Text(&name)) {
            Fail("a track's name lies outside the file");
            return nullptr;
        }
        for (int32_t& v : h)
            if (!m_c.I32(&v)) return Overrun(), nullptr;
        const int32_t type = TypeOfModel(model);
        if (type < 0) {
            std::string what = std::string("the track model \"") + (model ? model : "") + "\" is unknown";
            Fail(what.c_str());
            return nullptr;
        }
        // Created before the sub-tracks are read, which keeps the parent-first numbering that link
        // tags rely on.
        CSequenceBaseTrack* track = SequenceTrack_Create(type);
        // Nothing refers to the track until the caller attaches it, so the root keeps it alive
        // while curves, keys and sub-tracks are allocated.
        GCRootScope root(track);
        track->name = SequenceText_Copy(name);
        track->subType = h[0];
        track->traits = h[1];
        track->evalFlag = h[2] != 0;
        const int32_t tags = h[3], resources = h[4], children = h[5];
        if (!m_c.Fits(tags, 4)) return Overrun(), nullptr;
        if (tags > 0) track->EnsureTagMap();
        for (int32_t k = 0; k < tags; ++k) {
            int32_t kind = 0;
            if (!m_c.I32(&kind)) return Overrun(), nullptr;
            if (kind == kTagLink) {
                int32_t linked = 0;
                if (!m_c.I32(&linked)) return Overrun(), nullptr;
                // Turns a number within the pass into a track id: link 3 in a pass that began at
                // id 120 names track 123. The sum is done unsigned because signed overflow would
                // be undefined.
                track->AddTag(new TagLink(static_cast<int32_t>(static_cast<uint32_t>(linked) + static_cast<uint32_t>(m_firstTrackId))));
            } else if (kind == kTagInvisible || kind == kTagDisable) {
                track->AddTag(new TrackTag(kind));
            }
        }
        if (!m_c.Fits(resources, 4)) return Overrun(), nullptr;
        for (int32_t k = 0; k < resources; ++k) {
            const char* resource = nullptr;
            if (!m_c.Text(&resource)) return Overrun(), nullptr;
            if (!resource || std::strcmp(resource, "TWAnimCurve") != 0) continue;
            CAnimCurve* curve = nullptr;
            const char* why = nullptr;
            const bool read = AnimCurve_ReadBody(m_c, true, &curve, &why);
            // Attached before the result is checked, so a curve that was only partly read also has
            // an owner.
            if (curve) track->AddOwnedCurve(curve);
            if (!read) return Fail(why), nullptr;
        }
        if (!m_c.Fits(children, kTrackHeaderSize)) return Overrun(), nullptr;
        for (int32_t k = 0; k < children; ++k) {
            CSequenceBaseTrack* child = ReadTrack(depth + 1);
            if (!child) return nullptr;
            track->AddChildFront(child);
        }
        KeyKind kind;
        // Track types without a key kind have no key section. They return before the alignment,
        // leaving the cursor right after the last sub-track.
        if (!SequenceTrack_KeyKind(type, &kind)) return track;
        // Key sections start on a multiple of 4 in the file, so a cursor at 1002 moves to 1004.
        // Without this step every later field would be read from the wrong place.
        m_c.Align4();
        if (!ReadKeys(track, kind)) return nullptr;
        return track;
    }

    // The channel record of a key kind: its size, and the key it makes.
    bool ReadKeys(CSequenceBaseTrack* track, KeyKind kind) {
        // The tags must already be on the track, since a link can send these keys to another
        // track's store.
        CKeyframeStore* store = track->EffectiveKeyframeStore();
        // Keys go only into a store of their own kind (a link to a track of another type is not followed).
        if (!store || store->keyKind != kind) store = track->GetKeyframeStore();
        if (kind == KeyKind::kReal || kind == KeyKind::kColour) {
            if (!m_c.I32(&static_cast<CSequenceParameterTrack*>(track)->interpolation)) return Overrun();
        }
        const bool curveKeys = kind == KeyKind::kReal || kind == KeyKind::kColour;
        // The least size of a channel record. Audio has a channel and three integers; real and
        // colour have a channel, a value, the embedded flag and a curve index, 16 bytes each. The
        // other kinds have a channel and one value. An embedded curve comes on top of the 16.
        const uint32_t channelSize = kind == KeyKind::kAudio || curveKeys ? 16 : 8;
        int32_t count = 0;
        if (!m_c.I32(&count) || !m_c.Fits(count, kKeyframeHeaderSize)) return Overrun();
        for (int32_t i = 0; i < count; ++i) {
            Keyframe k;
            if (!ReadKeyframeHeader(&k, channelSize)) return false;
            KeyChannelMap channels;
            for (int32_t j = 0; j < k.channels; ++j) {
                CTrackKeyBase* key = ReadKey(kind);
                if (!key) return false;
                channels.Set(key->channel, key);
            }
            store->AddKeyframe(k.frame, k.length, k.stretch != 0, k.disabled != 0, channels);
        }
        return true;
    }

    // Reads one channel record, whose layout depends on the kind, and returns a new key, or null
    // when it can't be read.
    CTrackKeyBase* ReadKey(KeyKind kind) {
        int32_t channel = 0, a = 0;
        if (!m_c.I32(&channel)) return Overrun(), nullptr;
        CTrackKeyBase* key = nullptr;
        switch (kind) {
        case KeyKind::kAudio: {
            auto* audio = new CAudioTrackKey();
            key = audio;
            if (!m_c.I32(&audio->soundIndex) || !m_c.I32(&audio->emitterIndex) || !m_c.I32(&audio->playbackMode))
                return Overrun(), nullptr;
            break;
        }
        case KeyKind::kReal:
        case KeyKind::kColour: {
            CCurveKey* curveKey;
            if (kind == KeyKind::kReal) {
                auto* real = new CRealTrackKey();
                curveKey = real;
                if (!m_c.F32(&real->value)) return Overrun(), nullptr;
            } else {
                auto* colour = new CColorTrackKey();
                curveKey = colour;
                if (!m_c.U32(&colour->colour)) return Overrun(), nullptr;
            }
            key = curveKey;
            if (!m_c.I32(&curveKey->embedded) || !m_c.I32(&curveKey->curveIndex)) return Overrun(), nullptr;
            if (curveKey->embedded != 0) {
                // The new key isn't in any store yet, so it is rooted while the curve is allocated
                // and read.
                GCRootScope root(curveKey);
                CAnimCurve* curve = nullptr;
                const char* why = nullptr;
                const bool read = AnimCurve_ReadBody(m_c, false, &curve, &why);
                curveKey->embeddedCurve = curve;
                // The pointer is stored directly in a collected object, so the collector has to be
                // told. Both happen before the result is checked.
                GC_WriteBarrier(curveKey, curve);
                if (!read) return Fail(why), nullptr;
            }
            break;
        }
        default: {
            if (!m_c.I32(&a)) return Overrun(), nullptr;
            switch (kind) {
            case KeyKind::kGraphic: key = new CGraphicTrackKey(); static_cast<CGraphicTrackKey*>(key)->spriteIndex = a; break;
            // Only the low byte counts: 257 gives true, 256 gives false.
            case KeyKind::kBool: key = new CBoolTrackKey(); static_cast<CBoolTrackKey*>(key)->value = (a & 0xFF) != 0; break;
            case KeyKind::kString: {
                // The word is a file offset. Zero means no text and is accepted; any other offset
                // must lead to a text or the load fails.
                const char* text = m_c.File().Text(static_cast<uint32_t>(a));
                if (a != 0 && !text) return Fail("a string key lies outside the file"), nullptr;
                auto* s = new CStringTrackKey();
                s->value = SequenceText_Copy(text);
                key = s;
                break;
            }
            case KeyKind::kSequence: key = new CSequenceTrackKey(); static_cast<CSequenceTrackKey*>(key)->sequence = a; break;
            case KeyKind::kSpriteFrames:
                key = new CSpriteFramesTrackKey();
                static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = a;
                break;
            case KeyKind::kInstance: key = new CInstanceTrackKey(); static_cast<CInstanceTrackKey*>(key)->objectIndex = a; break;
            default: return nullptr;
            }
            break;
        }
        }
        // Set here once for all kinds; ReadKeys files the key under this number.
        key->channel = channel;
        return key;
    }

    CSequence* m_sequence;
    FileCursor& m_c;
    std::string* m_error;
    int32_t m_firstTrackId;
};

// The id of the first track the current chunk pass read (or reads).
int32_t g_passFirstTrackId = 0;

// Offset 0 succeeds without reading, leaving the sequence at its defaults. Otherwise the sequence
// stays rooted for the whole read.
bool ReadRecord(CSequence* sequence, uint32_t at, const GameDataView& file, int32_t firstTrackId, std::string* error) {
    if (!sequence || at == 0) return true;
    GCRootScope root(sequence);
    FileCursor cursor(file, at);
    return RecordReader(sequence, cursor, firstTrackId, error).Read();
}

bool ChunkFail(std::string* error, const char* what) {
    if (error) *error += std::string("Sequence chunk: ") + what + "\n";
    return false;
}

} // namespace

// Call this before the first record of a pass, including those of sprites, and not again until the
// next pass. A later call would shift the base and make link tags name the wrong tracks.
void Sequence_BeginChunkPass() { g_passFirstTrackId = TrackMap_NextId(); }

bool Sequence_ReadRecord(CSequence* sequence, uint32_t at, const GameDataView& file, std::string* error) {
    return ReadRecord(sequence, at, file, g_passFirstTrackId, error);
}

bool Sequence_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    if (length == 0) return true;
    uint32_t count = 0;
    // The offsets start at byte 8. A chunk of 20 bytes has room for 3 of them, so a count of 4
    // fails. The product is taken in 64 bits because a huge count would wrap in 32, and length - 8
    // is reached only once the count at byte 4 has been read.
    if (!GameDataView::U32(body, length, 4, &count) || uint64_t{count} * 4 > length - 8)
        return ChunkFail(error, "the sequence count runs past the end of the chunk");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 8 + 4 * size_t{i}, &at);
        CSequence* sequence = Sequence_Create();
        // Set before reading, since messages fall back on the index while there is no name. An
        // entry with offset 0 takes a number too.
        sequence->index = static_cast<int32_t>(i);
        sequence->fromFile = true;
        if (!ReadRecord(sequence, at, file, g_passFirstTrackId, error)) {
            // One bad record drops all sequences, not just the one that failed.
            Sequence_FreeAll();
            return false;
        }
    }
    return true;
}

namespace {

// The method value of `method`(undefined, function); undefined when it makes none.
RValue MethodOf(int32_t function) {
    RValue result = RValue_MakeUndefined();
    const RValue target = RValue_MakeUndefined();
    const RValue id = RValue_MakeReal(function);
    Method_Bind(result, nullptr, nullptr, &target, &id);
    return result;
}

} // namespace

// Empty table slots are skipped. Names without a script function are passed over silently, which
// is why the result can't be false.
bool Sequence_Prepare() {
    for (int32_t slot = 0; slot < Sequence_TableLength(); ++slot) {
        CSequence* s = Sequence_Data(slot);
        if (!s) continue;
        GCRootScope root(s);
        // The id can index the name table directly because ReadEventFunctions lets through only
        // ids inside it.
        for (const auto& [id, function] : s->eventFunctions) {
            RValue method = MethodOf(function);
            if (method.Kind() == VALUE_OBJECT) s->AddValue(SequenceEventFunctionNames[id], &method, 0);
            RValue_FreeToUndefined(&method);
        }
        for (CKeyframe* keyframe : s->momentKeyframes->keyframes) {
            CTrackKeyBase* first = keyframe->GetFirstChannelKey();
            // The kind is checked first, since the cast below is valid only for moment keys.
            if (!first || first->kind != KeyKind::kMoment) continue;
            auto* key = static_cast<CMomentEventKey*>(first);
            if (!key->eventName) continue;
            int32_t function = -1;
            if (Code_Function_Find(key->eventName, &function)) {
                RValue method = MethodOf(function);
                key->AddValue("event", &method, 0);
                RValue_FreeToUndefined(&method);
            }
            // The name is dropped whether or not a function was found. A second run therefore
            // skips this key at the null check above.
            SequenceText_Free(key->eventName);
            key->eventName = nullptr;
        }
    }
    return true;
}
