// The script classes of keyframe stores, keyframes and track keys.
#include <cmath>

#include "engine/core/runtime_error.h"
#include "engine/core/script/struct_object.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/script_class.h"
#include "engine/sequence/script_objects.h"
#include "engine/sequence/sequence.h"

namespace {

// Lets scripts read and edit keyframe stores, the keyframes in them and the typed keys on each
// keyframe's channels. A store gets its accessor defined directly on the object, while keyframes
// and keys share class objects built from property tables, with the key's kind choosing the class.
// List setters check every entry before they replace anything, so a refused array leaves the old
// contents intact. Setters that store references then report them to the garbage collector. For
// colour and real keys a constant value and a curve are alternatives: writing the constant drops
// the curve.
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";

// ---- Keyframe lists ------------------------------------------------------------------------------------

const SequenceListTexts kKeyframesTexts = {
    "Can't currently set an individual element of the keyframes property",
    nullptr,
    "Invalid value found in keyframe array passed to keyframes property",
};

// ---- Keyframe stores -----------------------------------------------------------------------------------

// The store's own accessor: its target is the store.
RValue& GetStoreKeyframes(PLObjectBase* self, PLObjectBase*, RValue& result, int argc, RValue** args) {
    // A self that is not a store fails the cast and leaves result as it came in. The final true
    // allows element reads such as keyframes[2].
    if (auto* store = dynamic_cast<CKeyframeStore*>(self))
        SequenceScript_GetKeyframes(store, NativeProperty_GetterIndex(argc, args), result, true);
    return result;
}
RValue& SetStoreKeyframes(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue** args) {
    // The new value is args[0], which is dereferenced below, so a missing argument list or value
    // ends the call here.
    if (!args || !args[0]) return result;
    if (auto* store = dynamic_cast<CKeyframeStore*>(self))
        SequenceScript_SetKeyframes(store, NativeProperty_SetterIndex(args), *args[0]);
    return result;
}

// ---- Keyframes -----------------------------------------------------------------------------------------

// The occupied entries of a keyframe's channel map, in entry order.
std::vector<CTrackKeyBase*> KeysOf(const CKeyframe& k) {
    std::vector<CTrackKeyBase*> keys;
    // A map entry may hold a null key. Those are skipped, so callers can use each pointer without
    // a test.
    for (const auto& entry : k.channels.Entries())
        if (entry.second) keys.push_back(entry.second);
    return keys;
}

void GetChannels(CKeyframe& k, int32_t index, RValue& result) {
    std::vector<CTrackKeyBase*> keys = KeysOf(k);
    // For channels 3, 0, 1 the first pass swaps to 0, 3, 1 and then to 0, 1, 3. As many passes as
    // there are keys are enough for any starting order, and the i + 1 bound keeps an empty list
    // from wrapping below zero.
    if (index == kNoArrayIndex) {
        // Sorted by channel with adjacent exchanges: keys of one channel keep their order.
        for (size_t pass = 0; pass < keys.size(); ++pass)
            for (size_t i = 0; i + 1 < keys.size(); ++i)
                if (keys[i + 1]->channel < keys[i]->channel) std::swap(keys[i], keys[i + 1]);
    }
    SequenceScript_GetList(keys, index, result, kIndexOutOfRange);
}

const SequenceListTexts kChannelsTexts = {
    "Can't currently set an individual element of the channels property",
    "Invalid array passed to channels property",
    "Entry %d in array passed to channels property is not an keyframe channel",
};

// Replaces the whole channel map from a script array. The current map is not touched until every
// entry has passed the checks.
void SetChannels(CKeyframe& k, int32_t index, const RValue& value) {
    std::vector<CTrackKeyBase*> keys;
    if (!SequenceScript_TakeList(value, index, kChannelsTexts, &keys)) return;
    // A key of another kind would be read as the keyframe's own kind by the evaluation.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i]->kind != k.keyKind) {
            Error_Runtime(
                "Entry %d in array passed to channels property is a keyframe channel of another type",
                static_cast<int32_t>(i));
            return;
        }
    }
    // Starting from an empty map drops the keys that are absent from the new array.
    k.channels = KeyChannelMap();
    // A key is filed under its own channel number, not under its position in the array.
    for (CTrackKeyBase* key : keys)
        k.channels.Set(key->channel, key);
    // Must run after the map is filled, because it walks the map's entries; earlier it would find
    // none of the new keys.
    SequenceScript_KeyframeWriteBarrier(&k);
}

// Only channels needs accessors of its own; the other rows map straight to a field, and this table
// sets no limits on frame or length.
const NativePropertyEntry kKeyframeProperties[] = {
    SequenceFloatProperty<CKeyframe, &CKeyframe::frame>("frame"),
    SequenceFloatProperty<CKeyframe, &CKeyframe::length>("length"),
    SequenceFlagProperty<CKeyframe, &CKeyframe::stretch>("stretch"),
    SequenceFlagProperty<CKeyframe, &CKeyframe::disabled>("disabled"),
    SequenceProperty<CKeyframe, GetChannels, SetChannels>("channels"),
};

// ---- Keys ----------------------------------------------------------------------------------------------

#define KEY_CHANNEL SequenceIntProperty<CTrackKeyBase, &CTrackKeyBase::channel>("channel")

// For keys that offer nothing but their channel; the last entry of g_keyClasses uses it.
const NativePropertyEntry kKeyProperties[] = {KEY_CHANNEL};

// The sound and emitter are plain numbers to scripts, unlike curve and sequence, which are handed
// out as objects.
const NativePropertyEntry kAudioKeyProperties[] = {
    KEY_CHANNEL,
    SequenceIntProperty<CAudioTrackKey, &CAudioTrackKey::soundIndex>("soundIndex"),
    SequenceIntProperty<CAudioTrackKey, &CAudioTrackKey::emitterIndex>("emitterIndex"),
    SequenceIntProperty<CAudioTrackKey, &CAudioTrackKey::playbackMode>("playbackMode"),
};

const NativePropertyEntry kBoolKeyProperties[] = {
    KEY_CHANNEL,
    SequenceFlagProperty<CBoolTrackKey, &CBoolTrackKey::value>("value"),
};

// These three fields together say that a key has no curve. They are reset as a group because
// GetCurve looks at the embedded pair first and then falls back to the index.
void ClearCurve(CCurveKey& key) {
    key.curveIndex = -1;
    key.embedded = 0;
    key.embeddedCurve = nullptr;
}

void GetCurve(CCurveKey& key, int32_t index, RValue& result) {
    if (!SequenceScript_NoIndex(index)) return;
    // An embedded curve wins, but only if both the flag and the pointer are set. Otherwise the
    // index is looked up in the curve table.
    CAnimCurve* curve =
        key.embedded && key.embeddedCurve ? key.embeddedCurve : AnimCurve_Data(key.curveIndex);
    SequenceScript_SetObjectOr(result, curve);
}

// A curve object outside the curve table becomes the key's own; a table curve (or a number naming
// one) is kept by its index.
void SetCurve(CCurveKey& key, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    CAnimCurve* curve = SequenceScript_ObjectAs<CAnimCurve>(value);
    // A number is tried only when the value is not a curve object. Anything else, or a number that
    // finds no curve, ends in the error below with the key's old curve kept.
    if (!curve && SequenceScript_IsNumber(value)) curve = AnimCurve_Data(RValue_ToInt32(&value));
    if (!curve) {
        Error_Runtime("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    // An index of -1 marks a curve that is not in the table. No number could find it again, so the
    // key has to hold the pointer itself.
    if (curve->index == -1) {
        key.embeddedCurve = curve;
        key.embedded = 1;
        key.curveIndex = -1;
    } else {
        // Only the index is kept, so GetCurve finds the curve in the table anew on each read. The
        // embedded pair is cleared because it would otherwise take precedence there.
        key.curveIndex = curve->index;
        key.embedded = 0;
        key.embeddedCurve = nullptr;
    }
    GC_WriteBarrier(&key, curve);
}

// Colour channels: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha; script arrays are [a, r, g, b].
constexpr int kColourShift[4] = {24, 0, 8, 16};

// Unpacks all four channels first, so whole and element reads agree on the order and index 0 is
// alpha.
void GetColour(CColorTrackKey& key, int32_t index, RValue& result) {
    float channels[4];
    // For 0x80FF3300 the shifts 24, 0, 8 and 16 pick 0x80, 0x00, 0x33 and 0xFF, giving about
    // [0.502, 0, 0.2, 1].
    for (int k = 0; k < 4; ++k)
        channels[k] = static_cast<float>((key.colour >> kColourShift[k]) & 0xFF) / 255.0f;
    if (index == kNoArrayIndex) {
        Array_SetRealsResult(result, channels, 4);
        return;
    }
    if (index < 0 || index >= 4) {
        Error_Runtime("trying to access index %d from an array with 4 elements", index);
        return;
    }
    SequenceScript_SetReal(result, channels[index]);
}

// value x 255, truncated toward zero, low 8 bits.
uint32_t ColourByte(const RValue& element) {
    // 0.5 scales to 127.5 and gives 127. Values outside 0 to 1 wrap instead of being limited: 1.5
    // scales to 382.5, and the low 8 bits of 382 are 126.
    const double scaled = RValue_ToReal(&element) * 255.0;
    // Converting a double that does not fit into int64_t is undefined in C++. The limit lies just
    // below 2^63 (about 9.22e18); NaN, infinities and larger values give 0.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFF;
}

// Accepts [a, r, g, b] reals or a packed number. The result is assembled in a local, so a refused
// array changes neither the colour nor the curve.
void SetColour(CColorTrackKey& key, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    uint32_t colour;
    if (value.Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        if (!array || array->length != 4 || !array->items) {
            Error_Runtime("Invalid array passed to color property");
            return;
        }
        // The elements are merged with OR, so this has to start at zero. [1, 1, 0, 0] puts 0xFF at
        // bit 24 and 0xFF at bit 0, giving 0xFF0000FF.
        colour = 0;
        for (int k = 0; k < 4; ++k)
            colour |= ColourByte(array->items[k]) << kColourShift[k];
    } else {
        // The cast keeps the bit pattern, so a negative number is simply a colour with the top
        // alpha bit set.
        colour = static_cast<uint32_t>(RValue_ToInt32(&value));
    }
    key.colour = colour;
    // A constant colour replaces a curve; without this the curve property would still return the
    // old one.
    ClearCurve(key);
}

// The curve row uses accessors written for CCurveKey, the part that colour keys share with real
// keys.
const NativePropertyEntry kColourKeyProperties[] = {
    KEY_CHANNEL,
    SequenceProperty<CColorTrackKey, GetColour, SetColour>("color"),
    SequenceProperty<CColorTrackKey, GetColour, SetColour>("colour"),
    SequenceProperty<CCurveKey, GetCurve, SetCurve>("curve"),
};

const NativePropertyEntry kGraphicKeyProperties[] = {
    KEY_CHANNEL,
    SequenceIntProperty<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>("spriteIndex"),
};

const NativePropertyEntry kInstanceKeyProperties[] = {
    KEY_CHANNEL,
    SequenceIntProperty<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>("objectIndex"),
};

void GetEvents(CMessageEventKey& key, int32_t index, RValue& result) {
    const int32_t count = static_cast<int32_t>(key.events.size());
    if (index == kNoArrayIndex) {
        RValue* elements = SequenceScript_NewArray(result, count);
        // A null entry reads as an empty string in the array, so the script array has one element
        // for each stored event.
        for (int32_t i = 0; i < count; ++i)
            RValue_SetString(&elements[i],
                             key.events[static_cast<size_t>(i)] ? key.events[static_cast<size_t>(i)] : "");
        return;
    }
    if (SequenceScript_InRange(index, count, "Trying to access entry %d in an array with %d elements"))
        SequenceScript_SetText(result, key.events[static_cast<size_t>(index)]);
}

const SequenceListTexts kEventsTexts = {
    "Can't currently set an individual element of the events property",
    "Invalid array passed to events property",
    "Entry %d in array passed to events property is not a string",
};

// Works in two passes over the script array: the first only checks, the second copies. One bad
// entry therefore leaves the old events untouched.
void SetEvents(CMessageEventKey& key, int32_t index, const RValue& value) {
    RValue* elements = nullptr;
    int32_t count = 0;
    if (!SequenceScript_ListArray(value, index, kEventsTexts, &elements, &count)) return;
    for (int32_t i = 0; i < count; ++i) {
        // The text pointer is tested as well as the type, so the copying pass below is not handed
        // a null.
        if (elements[i].Kind() != VALUE_STRING || !RValue_GetCString(&elements[i])) {
            Error_Runtime(kEventsTexts.notElement, i);
            return;
        }
    }
    // The key owns these strings. They must be freed before clear(), which drops only the
    // pointers.
    for (char* text : key.events)
        SequenceText_Free(text);
    key.events.clear();
    // The key stores its own copies, in array order, which are the ones freed by the next
    // assignment.
    for (int32_t i = 0; i < count; ++i)
        key.events.push_back(SequenceText_Copy(RValue_GetCString(&elements[i])));
}

const NativePropertyEntry kMessageKeyProperties[] = {
    KEY_CHANNEL,
    SequenceProperty<CMessageEventKey, GetEvents, SetEvents>("events"),
};

// Returns the stored constant and does not consult the curve, even when one is set.
void GetRealValue(CRealTrackKey& key, int32_t index, RValue& result) {
    SequenceScript_GetNumber<CRealTrackKey, float, &CRealTrackKey::value>(key, index, result);
}
// As with colours, assigning a constant also removes the key's curve. An indexed write is refused
// before either changes.
void SetRealValue(CRealTrackKey& key, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    key.value = static_cast<float>(RValue_ToReal(&value));
    ClearCurve(key);
}

const NativePropertyEntry kRealKeyProperties[] = {
    KEY_CHANNEL,
    SequenceProperty<CRealTrackKey, GetRealValue, SetRealValue>("value"),
    SequenceProperty<CCurveKey, GetCurve, SetCurve>("curve"),
};

// The key holds an index, so the sequence object is looked up on each read.
void GetSequence(CSequenceTrackKey& key, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetObjectOr(result, Sequence_Data(key.sequence));
}

void SetSequence(CSequenceTrackKey& key, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    CSequence* sequence = SequenceScript_ObjectAs<CSequence>(value);
    // A number is a second way to name the sequence, tried only when the value is not a sequence
    // object.
    if (!sequence && SequenceScript_IsNumber(value)) sequence = Sequence_Data(RValue_ToInt32(&value));
    // Only the index is stored, so the table must return this very object for it. A sequence that
    // is not in the table would otherwise read back as a different one or as none.
    if (!sequence || Sequence_Data(sequence->index) != sequence) {
        Error_Runtime("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    key.sequence = sequence->index;
}

const NativePropertyEntry kSequenceKeyProperties[] = {
    KEY_CHANNEL,
    SequenceProperty<CSequenceTrackKey, GetSequence, SetSequence>("sequence"),
};

const NativePropertyEntry kSpriteFramesKeyProperties[] = {
    KEY_CHANNEL,
    SequenceIntProperty<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>("imageIndex"),
};

const NativePropertyEntry kStringKeyProperties[] = {
    KEY_CHANNEL,
    SequenceTextProperty<CStringTrackKey, &CStringTrackKey::value>("value"),
};

#undef KEY_CHANNEL

SequenceScriptClass g_keyframeClass =
    SequenceScriptClass_Make("SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties);

// The key classes, by KeyKind.
SequenceScriptClass g_keyClasses[] = {
    SequenceScriptClass_Make("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype",
                             kGraphicKeyProperties),
    SequenceScriptClass_Make("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype",
                             kAudioKeyProperties),
    SequenceScriptClass_Make("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype",
                             kRealKeyProperties),
    SequenceScriptClass_Make("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype",
                             kColourKeyProperties),
    SequenceScriptClass_Make("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype",
                             kBoolKeyProperties),
    SequenceScriptClass_Make("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype",
                             kStringKeyProperties),
    SequenceScriptClass_Make("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype",
                             kSequenceKeyProperties),
    SequenceScriptClass_Make("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
                             kSpriteFramesKeyProperties),
    SequenceScriptClass_Make("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype",
                             kInstanceKeyProperties),
    SequenceScriptClass_Make("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
                             kMessageKeyProperties),
    SequenceScriptClass_Make("SequenceKeyframeData", "SequenceKeyframeDataPrototype",
                             kKeyProperties), // moments
};
// Ties the table to the enum, since SequenceScript_SetupKey indexes it by kind: a kind added
// before kMoment without a class here stops the build. It checks the number of entries, not their
// order, which has to follow KeyKind by hand.
static_assert(sizeof(g_keyClasses) / sizeof(g_keyClasses[0]) == static_cast<size_t>(KeyKind::kMoment) + 1);

} // namespace

// The indexed argument says whether element reads are allowed; when it is false, a call with an
// index is passed to SequenceScript_NoIndex and ends there if refused.
void SequenceScript_GetKeyframes(CKeyframeStore* store, int32_t index, RValue& result, bool indexed) {
    if (!indexed && !SequenceScript_NoIndex(index)) return;
    // A missing store reads as -1 when asked for as a whole, and as an array of 0 elements when
    // asked for an entry, so any index is an error.
    if (!store) {
        if (index == kNoArrayIndex)
            SequenceScript_SetReal(result, -1);
        else
            Error_Runtime(kIndexOutOfRange, index, 0);
        return;
    }
    SequenceScript_GetList(store->keyframes, index, result, kIndexOutOfRange);
}

// Replaces the store's whole list. Unlike the getter, this requires a non-null store.
void SequenceScript_SetKeyframes(CKeyframeStore* store, int32_t index, const RValue& value) {
    std::vector<CKeyframe*> keyframes;
    if (!SequenceScript_TakeList(value, index, kKeyframesTexts, &keyframes)) return;
    // A keyframe of another kind would be read as the store's own kind by the evaluation.
    for (size_t i = 0; i < keyframes.size(); ++i) {
        // Checked for all entries before the list is replaced, so a mismatch at any position
        // leaves the store as it was.
        if (keyframes[i]->keyKind != store->keyKind) {
            Error_Runtime("Entry %d in array passed to keyframes property is a keyframe of another type",
                          static_cast<int32_t>(i));
            return;
        }
    }
    // The array's order becomes the store's order; nothing here sorts by frame.
    store->keyframes = std::move(keyframes);
    // Walks the store's list and not the local vector, whose contents have just been moved away.
    for (CKeyframe* k : store->keyframes)
        GC_WriteBarrier(store, k);
}

// Reports each key currently in the map to the collector, so it has to be called once the map
// holds its final entries. Null entries are skipped.
void SequenceScript_KeyframeWriteBarrier(CKeyframe* keyframe) {
    for (const auto& entry : keyframe->channels.Entries())
        if (entry.second) GC_WriteBarrier(keyframe, entry.second);
}

// A store has no shared class object: its class name and its one property are set on each store
// separately.
void SequenceScript_SetupKeyframeStore(CKeyframeStore* store) {
    InitStructObject(store);
    store->className = "SequenceKeyframeStore";
    // The property is bound to this store, whose accessors receive it back as self.
    store->AddObject("keyframes", NativeProperty_Define(store, GetStoreKeyframes, SetStoreKeyframes), 0);
}

void SequenceScript_SetupKeyframe(CKeyframe* keyframe) {
    SequenceScriptClass_Setup(keyframe, g_keyframeClass);
}

void SequenceScript_SetupKey(CTrackKeyBase* key) {
    // The kind is used as the table index without a range check, so key->kind must already hold a
    // valid KeyKind when this is called. It also decides which properties the script sees.
    SequenceScriptClass_Setup(key, g_keyClasses[static_cast<size_t>(key->kind)]);
}
