#include "engine/core/struct_text.h"

#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"

namespace {

// A text buffer freed when the scope ends (also on exceptions).
struct ScopedText {
    TextBuffer buffer;
    ~ScopedText() { buffer.Free(); }
};

// The objects this text marked as being printed; unmarked when the scope ends.
struct PrintingMarks {
    int32_t count = 0;
    ~PrintingMarks() {
        while (count > 0) {
            ValueText_EndPrinting();
            --count;
        }
    }
    bool Mark(const PLObjectBase* object) {
        if (!ValueText_BeginPrinting(object)) return false;
        ++count;
        return true;
    }
};

// A copy of a value, released when the scope ends.
struct ValueCopy {
    RValue value;
    explicit ValueCopy(const RValue* source) { RValue_Copy(&value, source); }
    ~ValueCopy() { value.Free(); }
    ValueCopy(const ValueCopy&) = delete;
    ValueCopy& operator=(const ValueCopy&) = delete;
};

// Appends "name : value" for each property of the object's own map that is not unset, with ", "
// between them.
void AppendOwnProperties(TextBuffer& text, PLObjectBase* object) {
    bool first = true;
    int32_t cursor = 0;
    int32_t key = 0;
    // The map is read afresh at each step: a toString run for a value may add properties meanwhile.
    while (IntHashMap* map = object->Map()) {
        IntHashMap::Entry* entry = map->Next(&cursor, &key);
        if (!entry) break;
        if (entry->value->Kind() == VALUE_UNSET) continue;

        // The copy keeps the value alive while its text is made. A struct already being printed (this
        // one, or one that holds it) comes out as the recursion text.
        ValueCopy value(entry->value);
        if (!first) text.Append(", ");
        first = false;
        text.Append(Code_Variable_GetName(key)).Append(" : ").AppendValueText(&value.value);
    }
}

// True when candidate is one of the objects from self along the prototype chain up to last.
bool WalkedBefore(const PLObjectBase* self, const PLObjectBase* last, const PLObjectBase* candidate) {
    for (const PLObjectBase* object = self;; object = object->prototype) {
        if (object == candidate) return true;
        if (object == last) return false;
    }
}

} // namespace

void Struct_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    ScopedText text;
    text.buffer.Append("{ ");
    if (self) {
        // When self's text is made through its value text, self is marked already.
        PrintingMarks marks;
        marks.Mark(self);
        AppendOwnProperties(text.buffer, self);
    }
    text.buffer.Append(" }");
    RValue_SetString(&result, text.buffer.data);
}

void Struct_ToStringWithPrototypes(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    ScopedText text;
    text.buffer.Append("{ ");
    if (self) {
        PrintingMarks marks;
        marks.Mark(self);
        AppendOwnProperties(text.buffer, self);
        // Every object of the chain stays marked until the whole text is made. A chain that loops back
        // to an object already walked ends there.
        for (PLObjectBase* current = self; current->prototype; current = current->prototype) {
            PLObjectBase* prototype = current->prototype;
            if (WalkedBefore(self, current, prototype)) break;
            marks.Mark(prototype);
            prototype->SetPrintStamp(current->PrintStamp());
            text.buffer.Append(", ");
            AppendOwnProperties(text.buffer, prototype);
        }
    }
    text.buffer.Append(" }");
    RValue_SetString(&result, text.buffer.data);
}
