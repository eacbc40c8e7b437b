// RegExp objects of the object runtime: the RegExp constructor, the prototype's toString, exec and
// test, and the search and replacement helpers that the String prototype's match, replace, search and
// split use.
//
// A RegExp object is a plain object of class "RegExp" with the RegExp prototype, holding its compiled
// pattern (regexp_pattern.h) and the own properties "source", "global", "ignoreCase", "multiline"
// (no attribute bits) and "lastIndex" (writable). Offsets (lastIndex, index, match offsets) are byte
// offsets into the UTF-8 text.
//
// A search that reaches the match or depth limit raises the RangeError "RegExp: match limit
// exceeded". Any other engine error writes its line to the debug console and ends the search as if
// nothing matched.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class PLObjectBase;
class RegExpPattern;

void JS_InitRegExpPrototype();

// The constructor, called or with new: RegExp(pattern, flags) or RegExp(regexp).
void RegExp_Construct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void RegExp_Call(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void RegExp_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void RegExp_Exec(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void RegExp_Test(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// True for an object value holding a RegExp object.
bool RegExp_IsRegExpValue(const RValue* value);
// The object's compiled pattern; null for any other object (the RegExp prototype included).
RegExpPattern* RegExp_Pattern(PLObjectBase* regexp);
// The object's own boolean flag property ("global", "ignoreCase", "multiline").
bool RegExp_Flag(PLObjectBase* regexp, const char* name);

// One group of a match: its byte offsets and text; a group that took no part has start -1 and no text.
struct RegExpGroup {
    int64_t start = -1;
    int64_t end = -1;
    std::string text;
};
// A match: groups 0 (the whole match) up to the highest group that took part.
using RegExpMatchRecord = std::vector<RegExpGroup>;

// Runs the pattern on the text from `start`. Returns the match count (groups in *match) or a
// RegExpPattern code below 0; a limit raises the RangeError first. `unknownText` as in
// RegExpPattern::Search.
int RegExp_Search(RegExpPattern* pattern, const char* text, int64_t length, int64_t start, RegExpMatchRecord* match,
                  const char* unknownText = "unkown error\n");
// exec's search for the replace helper: on a match, lastIndex becomes the match's end (a put that
// throws) and the end offset is returned with the groups in *match; without one lastIndex becomes 0
// and the result is -1.
int64_t RegExp_ExecAt(PLObjectBase* regexp, const char* text, int64_t length, RegExpMatchRecord* match, int64_t start);

// Appends the result of a replace to out: the text from `start` up to the first match, then for each
// match its replacement and the text up to the next match or the end. A template (the replacement's
// text) expands "$$", "$&", "$'", "$`" and group numbers ("$1"; two digits when the pattern has at
// least 10 groups); a function (a method value) is called with the group texts, the match start and
// the source, and its result's text is appended ("unable to add undefined to a string" for undefined).
void RegExp_BuildReplacement(std::string& out, const RValue* source, bool replacementIsFunction, const RValue* replacement,
                             int64_t start, const std::vector<RegExpMatchRecord>& matches, int patternGroups);
