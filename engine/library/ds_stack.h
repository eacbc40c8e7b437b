// CDS_Stack: the last-in, first-out container of script values behind the stack built-ins.
//
// Values sit in slots 0 .. count - 1 of a storage block of `capacity` slots; the top is slot
// count - 1. When the storage is full a push grows it to count + 16 slots (zero-filled, so unused
// slots read as the real 0). The stack holds a reference to every stored string and array; stored
// arrays, structs and methods are kept alive by its collector proxy (type 3), made on the first push
// that needs one.
//
// A pop moves the top value out to the caller and leaves its slot as the real 0, so the stack never
// keeps a reference to a value it no longer holds (a later copy or the collector would otherwise see
// it).
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    // Clear (which also detaches the proxy).
    virtual ~CDS_Stack();

    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // Stores a copy of the value on top.
    void Push(const RValue* value);
    // Removes the top value into `out` (an initialised value, released first; it takes over the
    // stack's references). False, with `out` unchanged, when the stack is empty.
    bool Pop(RValue* out);
    // The top value (the stored slot; copy it), or null when empty.
    const RValue* Top() const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases the values, frees the storage (count and capacity 0) and detaches the proxy.
    void Clear();
    // Makes this stack a copy of the source (null: Clear).
    void Assign(const CDS_Stack* source);
    // Queues slots 0 .. count - 1 for the collector.
    void MarkValues();
    // Text form (ds_text.h): WriteText sets *out to a new text the caller frees with the memory
    // manager; ReadText rebuilds the contents (items in the legacy layout when `legacy` is set).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* data = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    void Reserve(int32_t newCapacity);
};
