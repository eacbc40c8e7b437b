// The text form of a value (what `string`, debug messages, text drawing, string arguments and operator
// error messages show) and the growable text buffer it is built in.
//
// Text forms, by kind (independent of the process locale):
//   real       "NaN" for any NaN; a real that survives truncation to a 64-bit integer and back unchanged
//              as that integer ("%lld": 3.0 -> 3, -0.0 -> 0); any other real as "%.2f" (0.5 -> 0.50,
//              1e20 -> 100000000000000000000.00, infinity -> inf)
//   bool       "0" when its number is exactly 0, else "1"
//   string     its text; inside an array or struct (nesting depth above 0) in double quotes; a string
//              without text gives nothing
//   pointer    "null" for null, else "%p"
//   int32      "%d"; int64 "%lld"; undefined "undefined"
//   array      "[ ", the items in order separated by ",", " ]" (an empty array gives "[  ]")
//   object     "null" for null; otherwise the result of calling the object's "toString" property when it
//              is callable and returns a string; nothing when it is not callable
//   unset      nothing, after the runtime error "STRING argument is unset"
//   vec3, vec4, matrix, accessor, null, iterator: nothing
//
// An array or struct met again while its own text is still being made (it contains itself, directly or
// through other arrays and structs) is written as "\"Warning: recursive array found\"" or
// "\"Warning: recursive struct found\"" and the text goes on with the next item; the same array or
// struct appearing twice side by side is written twice. Nesting deeper than kValueTextMaxNesting arrays
// and structs is cut off with the same texts, so that no structure can exhaust the stack.
//
// All of this runs on the main thread; the text-building state is a global without a lock.
#pragma once

#include <cstdint>

struct RValue;

// A growable NUL-terminated text from the memory manager. Starts as {null, 0, 0}; plain data (no
// destructor): the owner calls Free.
struct TextBuffer {
    char* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0; // bytes before the terminator

    // Makes room for n more bytes after the contents plus the terminator, and returns the address where
    // they may be written (data + length). Growth: 3/2 of the old capacity (of n for an empty buffer),
    // raised to 3/2 of (length + n) when that is still too small, and never below length + n + 1.
    // Returns null, leaving the buffer unchanged, when the memory cannot be had.
    char* Reserve(int32_t n);
    // Appends a text (null appends nothing). Returns the buffer for chaining.
    TextBuffer& Append(const char* text);
    // Appends the text form of a value. An undefined value raises "unable to add undefined to a string"
    // and appends nothing.
    TextBuffer& AppendValue(const RValue* value);
    // Appends the text form of a value, undefined included ("undefined").
    TextBuffer& AppendValueText(const RValue* value);
    // Frees the block and resets to {null, 0, 0}; a buffer without a block is left alone.
    void Free();
};

// Appends the text form of a value to a text given as three variables: the write position, the start
// of the block (from the memory manager; may be null with capacity 0) and its capacity. The text stays
// NUL-terminated. When a text of n bytes does not fit (capacity < used + n + 1) the block is
// reallocated to the larger of twice the capacity and used + n + 2, and the three variables follow it.
void RValue_ToText(char** position, char** start, int32_t* capacity, const RValue* value);

// RValue_ToText that writes at most `limit` bytes (0 or more) into the block: its text, counted from
// the block's start, never grows past limit bytes, and the block's capacity never past limit + 1. A
// text that would be longer is written up to exactly the limit (the bytes RValue_ToText writes there)
// and the walk of the value stops: no further item is visited and no further "toString" is called, so
// the time it takes is bounded by the limit whatever the value holds. Returns false when the text was
// cut, true when all of it was written. A limit of kValueTextNoLimit is RValue_ToText.
inline constexpr int64_t kValueTextNoLimit = INT64_MAX;
bool RValue_ToTextLimited(char** position, char** start, int32_t* capacity, const RValue* value, int64_t limit);

// Texts written for a recursive (or too deeply nested) array or struct.
inline constexpr const char* kRecursiveArrayText = "\"Warning: recursive array found\"";
inline constexpr const char* kRecursiveStructText = "\"Warning: recursive struct found\"";

// The deepest nesting of arrays and structs whose text is made.
inline constexpr int32_t kValueTextMaxNesting = 512;

// The nesting depth of the text being built (strings are quoted above 0).
int32_t ValueText_GetDepth();

// Raises the nesting depth for its lifetime (also on exceptions).
class ValueTextNesting {
public:
    ValueTextNesting();
    ~ValueTextNesting();
    ValueTextNesting(const ValueTextNesting&) = delete;
    ValueTextNesting& operator=(const ValueTextNesting&) = delete;
};

// The next visit stamp of the text builder (the value written into an array's visitStamp or an
// object's printStamp when its text is made).
int32_t ValueText_NextStamp();

// True while the text of this array or object is being made. Takes the same time at any nesting depth.
bool ValueText_IsBeingPrinted(const void* container);

// Marks an array or object as being printed for its lifetime. Entered() is false, and nothing is
// marked, when it is being printed already or the nesting limit is reached: the caller then writes the
// recursion text instead of its contents.
class ValueTextEntry {
public:
    explicit ValueTextEntry(const void* container);
    ~ValueTextEntry();
    bool Entered() const { return m_entered; }
    ValueTextEntry(const ValueTextEntry&) = delete;
    ValueTextEntry& operator=(const ValueTextEntry&) = delete;

private:
    bool m_entered;
};

// The low-level form of ValueTextEntry: marks the container and returns true unless it is being printed
// already or the nesting limit is reached. Each true result is ended, innermost first, with
// ValueText_EndPrinting.
bool ValueText_BeginPrinting(const void* container);
void ValueText_EndPrinting();

// Formats a real, bool, int32, int64, pointer or undefined value into buffer (at least
// kScalarTextCapacity bytes), NUL-terminated, and returns its length; -1 for other kinds.
inline constexpr int kScalarTextCapacity = 400;
int ValueText_FormatScalar(char* buffer, const RValue* value);
