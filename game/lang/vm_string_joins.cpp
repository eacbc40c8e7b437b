#include "game/lang/vm_string_joins.h"

#include "engine/core/ref_string.h"
#include "engine/core/shared_texts.h"
#include "engine/core/value_text.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

bool JoinStringAndNumber(RValue& x, const RValue& y) {
    const bool stringFirst = x.Kind() == VALUE_STRING;
    const RValue& string = stringFirst ? x : y;
    const RValue& number = stringFirst ? y : x;
    if (!IsNumeric(number) || !IsOwnText(string)) return false;
    char digits[kScalarTextCapacity];
    const int length = ValueText_FormatScalar(digits, &number);
    if (length < 0 || !JoinFits(0, length, g_stringLimit) || !JoinFits(string.str->length, length, g_stringLimit))
        return false;
    // The general body makes the number's text as a string of its own (that making counts) and joins
    // the two without counting.
    CountTextWork(length);
    if (stringFirst && VmOps::ExtendString(x, digits, length)) return true;
    // The digits as a record on the stack: Join only reads a record's text and length.
    const RefString digitsRecord{digits, 1, length, 0, 0};
    RefString* joined =
        stringFirst ? SharedText_Join(string.str, &digitsRecord) : SharedText_Join(&digitsRecord, string.str);
    RValue_FreeToUndefined(&x);
    x.str = joined;
    x.flags = 0;
    x.kind = VALUE_STRING;
    return true;
}

} // namespace lang
