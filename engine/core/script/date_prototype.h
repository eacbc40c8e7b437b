// Date objects of the object runtime: the Date constructor with now, UTC and parse, and the Date
// prototype.
//
// A Date object has class "Date", the Date prototype, and its time value (milliseconds since
// 1970-01-01 00:00:00 UTC, NaN for an invalid date) as the own real "[[PrimitiveValue]]".
//
// Of the prototype's methods only toISOString is built: every other method of the standard's Date
// prototype is there but raises the ReferenceError "unimplemented function" (so does Date called
// without new, which converts the new date to text).
//
// Calendar arithmetic is edition 5's, with one kept quirk: the year of a time value is found by
// counting up from 1970, so every time value before 1970 lies in the year 1970 (with its month and
// day counted from 1970-01-01). There is no local time zone: the constructor's components, UTC, parse
// and toISOString are UTC. The current time has a resolution of one second.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

void JS_InitDatePrototype();

// A new Date object of the time value in the result (initialised).
void JS_NewDateObject(RValue& result, double time);

// The constructor: with new, no arguments give the current time, one string is parsed, one other value
// is the time value, and two or more are the components year, month, date, hours, minutes, seconds and
// milliseconds; called without new it makes the same date and converts it to text, which raises
// "unimplemented function".
void JS_DateFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_DateConstruct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_DateNow(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_DateUTC(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// Reads YYYY-MM-DDTHH:MM:SS:mmm and an optional offset +HH, +HH:MM (or -), stopping at the first part
// that does not match and keeping the fields read so far; text that matches nothing gives 0.
void JS_DateParse(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ" of the time value; the RangeError "NoMessage" for an object
// without one.
void JS_DateToISOString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
