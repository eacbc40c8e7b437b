// The join of a string and a number on the run loop's fast path: the number's text is made in a buffer
// on the stack and joined to the string in one copy, without a string value of its own.
//
// Main thread only.
#pragma once

#include "engine/core/rvalue.h"

namespace lang {

// x + y where one operand is a string holding a text and the other a number (real, int32, int64 or
// bool): x becomes the joined string, exactly the value, work count and string-limit outcome of the
// addition's general body; y is left alone. False, nothing changed and nothing counted, for any other
// operands, while an array's or struct's text is being made (strings come out quoted there), and for a
// join past the string limit (the general body reports it).
bool JoinStringAndNumber(RValue& x, const RValue& y);

} // namespace lang
