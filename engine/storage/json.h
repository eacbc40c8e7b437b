// JSON text over json-c's node tree: the parser with this engine's rules and the text writer.
//
// Parsing (Json_Parse) uses json-c's lenient tokener: literals in any letter case, strings in double
// or single quotes, /* */ and // comments as whitespace, numbers as runs of "0123456789.+-eE" (so 1.,
// -.5, 012 and 1e+ are numbers), and everything after the first complete value ignored. On top of it:
// containers nest at most kJsonMaxParseDepth deep; a comma before a closing bracket or brace, a raw
// control character (below 0x20) inside a string and the bare words NaN and Infinity are refused
// (non-finite numbers travel as the strings the writer makes). Whole numbers are
// read as 64-bit integers; callers read them as doubles, which gives the nearest double outside int32
// range (numbers beyond the 64-bit range saturate at its ends).
//
// Writing (Json_WriteText) is the spaced form, done by this file rather than json-c: "[ 1.0, 2.0 ]",
// "{ \"a\": 1.0 }", "[ ]", "{ }"; doubles with "%.32g" and ".0" appended when the text has no '.', NaN
// and the infinities as the strings "nan", "infinity" and "-infinity"; strings escaped with \b \t \n
// \r \" \/ \\ and \u00xx (lower case) for the other bytes below 0x20, bytes from 0x80 copied unchanged.
// A null node is written "null".
#pragma once

#include <cstdint>
#include <string>

struct json_object;

// Containers nested deeper than this fail to parse.
inline constexpr int kJsonMaxParseDepth = 31;

// True when the text parses; *node is then its tree (null for the literal null), which the caller puts.
bool Json_Parse(const char* text, json_object** node);
// The node tree of the text, or null when it does not parse or is the literal null. The caller puts
// the tree (json_object_put). A null text is no text.
json_object* Json_ParseText(const char* text);

// The text of a node tree (null: "null").
std::string Json_WriteText(const json_object* node);
// One double as the writer prints it ("5.0", "\"nan\"", ...).
std::string Json_DoubleText(double value);

// The 64-bit marker text "@i64@<hex>$i64$" of a value, and the reverse: true when the text is a marker
// (begins with "@i64@", ends with "$i64$", longer than 10 characters), the value then in *value (0 when
// no hexadecimal digit follows the prefix).
std::string Json_Int64Marker(int64_t value);
bool Json_ReadInt64Marker(const char* text, int64_t* value);
