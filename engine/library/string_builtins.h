// The string built-ins: length and position queries, copying, deletion, insertion, replacement,
// counting, case conversion, filtering, repetition, byte access, number formatting and conversions
// between characters and code points.
//
// All text is UTF-8 (engine/base/utf8.h). Positions are 1-based and count code points, except in the
// built-ins whose names contain "byte", which count bytes. Every text result is a new string value
// holding the bytes up to the first zero byte.
//
// Main thread only (as all script code).
#pragma once

struct RValue;
class PLObjectBase;

// Registers `string` (1 argument). Its place in the library's registration order is between `bool` and
// `int64`, so the family's registrar calls this on its own.
void String_RegisterConversion();

// Registers, in this order: string_format 3, chr 1, ansi_char 1, ord 1, string_length 1, string_pos 2,
// string_pos_ext 3, string_last_pos 2, string_last_pos_ext 3, string_copy 3, string_char_at 2,
// string_ord_at 2, string_byte_length 1, string_byte_at 2, string_set_byte_at 3, string_delete 3,
// string_insert 3, string_lower 1, string_upper 1, string_repeat 2, string_letters 1, string_digits 1,
// string_lettersdigits 1, string_replace 3, string_replace_all 3, string_count 2,
// string_hash_to_newline 1. The function ids follow from this order.
void String_RegisterFunctions();

// ord's quick form, for a machine's dispatch loop: for one string argument, the code point of its
// first character (0 for an empty or absent text), a real as ord's body gives it, into `result`
// (undefined on entry), the argument read and never changed. False, having done nothing, for any other
// call, which the body then makes. It raises no error.
bool String_OrdQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_STRING_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
DOREVU_STRING_BUILTIN(F_String);
DOREVU_STRING_BUILTIN(F_StringFormat);
DOREVU_STRING_BUILTIN(F_Chr);
DOREVU_STRING_BUILTIN(F_AnsiChar);
DOREVU_STRING_BUILTIN(F_Ord);
DOREVU_STRING_BUILTIN(F_StringLength);
DOREVU_STRING_BUILTIN(F_StringPos);
DOREVU_STRING_BUILTIN(F_StringPosExt);
DOREVU_STRING_BUILTIN(F_StringLastPos);
DOREVU_STRING_BUILTIN(F_StringLastPosExt);
DOREVU_STRING_BUILTIN(F_StringCopy);
DOREVU_STRING_BUILTIN(F_StringCharAt);
DOREVU_STRING_BUILTIN(F_StringOrdAt);
DOREVU_STRING_BUILTIN(F_StringByteLength);
DOREVU_STRING_BUILTIN(F_StringByteAt);
DOREVU_STRING_BUILTIN(F_StringSetByteAt);
DOREVU_STRING_BUILTIN(F_StringDelete);
DOREVU_STRING_BUILTIN(F_StringInsert);
DOREVU_STRING_BUILTIN(F_StringLower);
DOREVU_STRING_BUILTIN(F_StringUpper);
DOREVU_STRING_BUILTIN(F_StringRepeat);
DOREVU_STRING_BUILTIN(F_StringLetters);
DOREVU_STRING_BUILTIN(F_StringDigits);
DOREVU_STRING_BUILTIN(F_StringLettersDigits);
DOREVU_STRING_BUILTIN(F_StringReplace);
DOREVU_STRING_BUILTIN(F_StringReplaceAll);
DOREVU_STRING_BUILTIN(F_StringCount);
DOREVU_STRING_BUILTIN(F_StringHashToNewline);
#undef DOREVU_STRING_BUILTIN

// The replacement work of string_replace (all = false: the first occurrence only) and
// string_replace_all (every occurrence, left to right, without overlap). A new text from the memory
// manager (the caller frees it with MemoryManager_Free); null when memory cannot be had. An empty needle
// gives a copy of the text.
char* Utf8_Replace(const char* text, const char* needle, const char* replacement, bool all);
