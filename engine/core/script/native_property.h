// Native property objects (object type 4, class "Property"): a property whose value a native getter
// makes and a native setter applies, for an owner object. The owner, the getter and the setter are kept
// as pointer properties with ids 0, 1 and 2. Getters and setters take the array index pair of the
// access: (0x80000000, -1) when the script gave no index.
//
// First form: the instance code completes it (the object runtime's reads and writes through these
// objects, the native properties of the sequence classes).
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

inline constexpr int32_t kNoArrayIndex = INT32_MIN;

// Fills out; false when the property could not be read.
using NativePropertyGetter = bool (*)(PLObjectBase* owner, int32_t index, int32_t subIndex, RValue* out);
// Applies value; false when the property could not be written.
using NativePropertySetter = bool (*)(PLObjectBase* owner, int32_t index, int32_t subIndex, const RValue* value);

// A new native property object of the owner (may be null), the getter and the setter (either may be
// null).
PLObjectBase* NativeProperty_Define(PLObjectBase* owner, NativePropertyGetter getter, NativePropertySetter setter);

// Reads through a native property object: the getter's result, or false (out unchanged) when the object
// is no native property object or has no getter.
bool NativeProperty_Get(PLObjectBase* property, int32_t index, int32_t subIndex, RValue* out);
