// A value that native code of the object runtime keeps while it works: released when the scope ends,
// also when a script exception or runtime error leaves through it.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/rvalue.h"

struct HeldValue {
    RValue v = RValue_MakeUndefined();

    HeldValue() = default;
    ~HeldValue() { v.Free(); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;

    // Hands the value over (raw destination); this one becomes undefined.
    void MoveTo(RValue* destination) {
        *destination = v;
        v = RValue_MakeUndefined();
    }
};

// Several values held together (an argument list), all undefined at first and released with the scope.
struct HeldValues {
    std::vector<RValue> v;

    explicit HeldValues(size_t count) : v(count, RValue_MakeUndefined()) {}
    ~HeldValues() {
        for (RValue& value : v) value.Free();
    }
    HeldValues(const HeldValues&) = delete;
    HeldValues& operator=(const HeldValues&) = delete;
};
