// The iterator over an object's property names that for-in loops and the key-listing functions use.
//
// Names come in property-map order, then (for objects whose internal slot 1 holds an element store)
// the element indices in decimal, below the store's length, or (for String objects) the indices of
// their UTF-16 units. A name is passed over when it is hidden
// (longer than two characters and starting with "[[", unless withHidden), when its property has none of
// the required attribute bits (0 accepts all), or when its value is unset (so holes are passed over). With withPrototypes the walk goes on up the prototype
// chain; a prototype's name is yielded only when reading it on the start object gives the same value
// (it is not shadowed).
//
// Only named properties are walked: the internal slots an object keeps in its map under ids below the
// first user variable id (and the statics marker) are never yielded.
//
// Made with the ordinary heap allocator and freed by its owner (the for-in loop's delete step, or the
// function that made it). The object walked must stay alive while the iterator is used.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"

class PLObjectBase;

class PropertyIterator {
public:
    // Enumerable properties only (requiredBits 1).
    explicit PropertyIterator(PLObjectBase* object);
    PropertyIterator(PLObjectBase* object, uint32_t requiredBits);
    ~PropertyIterator();
    PropertyIterator(const PropertyIterator&) = delete;
    PropertyIterator& operator=(const PropertyIterator&) = delete;

    // True with out (raw) holding the next name as a new string; false at the end (out untouched).
    bool Next(RValue* out);

    PLObjectBase* object;
    int32_t phase;    // 0 property-map entries, 1 element indices, 2 done
    int32_t position; // index within the current phase
    uint32_t requiredBits;
    bool withPrototypes = false;
    bool withHidden = false;
    PLObjectBase* startObject = nullptr; // the object the iteration began at (on prototype iterators)
    PropertyIterator* next = nullptr;    // the iterator over the prototype, made on demand

private:
    // One raw step: true with name (raw, a new string) and value (bit copy) when a step was taken.
    bool RawStep(RValue* name, RValue* value);
    int32_t mapCursor = 0; // cursor of the property-map walk (entry index)
    bool prototypeDone = false;
};
