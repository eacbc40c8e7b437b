// CDS_List: the growable list of script values behind the list built-ins.
//
// Items are full 16-byte values at positions 0 to count - 1 of a storage block of `capacity` slots.
// Storage added by growth is zeroed, so a slot never written reads as the real 0. An item's kind word
// may carry a nesting mark (ds_proxy.h): bit 30 makes the item the index of a nested list, bit 31 of a
// nested map; clearing or destroying the list destroys what the marks own. Marks travel with items
// when they move, are sorted or shuffled.
//
// The list holds a reference to each stored string and array; stored arrays, structs and methods are
// kept alive by the list's collector proxy (type 2), made on the first store that needs it.
//
// Lists are used on the main thread. Only Clear (and so destruction) takes DsMutex, for its whole run.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

class CDS_List {
public:
    CDS_List();
    // Clear, then frees the storage and detaches the proxy.
    virtual ~CDS_List();

    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy of the value. Growth: when full, capacity += max(16, capacity / 8).
    void Add(const RValue* value);
    // 0 <= i <= count: inserts before position i (i == count appends); otherwise nothing. When the list
    // is full the capacity becomes count + 16.
    void Insert(int32_t i, const RValue* value);
    // 0 <= i < count: removes item i (its references released, marks dropped without destroying what
    // they own); otherwise nothing.
    void Delete(int32_t i);
    // 0 <= i < count: releases item i and stores the value there; otherwise nothing.
    void Replace(int32_t i, const RValue* value);
    // Writes item i, extending the list to i + 1 items when i >= count (the items in between read as
    // the real 0; when the new count reaches the capacity, the capacity becomes count + 16). With
    // `previous` (an initialised value) the item's former value is copied into it first. A negative i
    // raises "DS_LIST index is negative (%d)\n" and returns null without writing; an i above
    // INT32_MAX - 17 (a size the int32 count and capacity cannot hold) returns null without writing or
    // raising; otherwise returns previous.
    RValue* Set(int32_t i, const RValue* value, RValue* previous);
    // The item at 0 <= i < count, else null.
    RValue* GetItem(int32_t i) const;
    // The first position whose item compares equal to the value (item first), -1 when none.
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Sorts the items by the container comparison, ascending or descending. Equal items keep their
    // order. Items move as whole slots, marks included.
    void Sort(bool ascending);
    // 8 x count swaps of two slots drawn with Random_Int(count) (two draws per swap).
    void Shuffle();
    // Makes this list a copy of the source (null: Clear). The former items are released without
    // destroying what their marks owned. Copied items never carry nesting marks: the source stays the
    // only owner of its nested structures.
    void Assign(const CDS_List* source);
    // Empties the list under DsMutex, destroying the structures its marked items own, and detaches the
    // proxy. Storage and capacity stay.
    void Clear();
    // Queues items 0 .. count - 1 for the collector.
    void MarkValues();
    // Text form (ds_text.h): WriteText sets *out to a new text the caller frees with the memory
    // manager; ReadText rebuilds the contents (items in the legacy layout when `legacy` is set).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    uint32_t visitStamp = 0;
    DS_GCProxy* proxy = nullptr;
    // Set while Clear runs: nested destruction never destroys a list that is being cleared further up
    // the stack (a list that reaches itself through nesting marks).
    bool clearing = false;

private:
    // Grows the storage to newCapacity slots (zeroing the added part).
    void Reserve(int32_t newCapacity);
    // Makes the proxy when the value needs one and returns the proxy (null when there is none).
    DS_GCProxy* ProxyFor(const RValue* value);
};

// Destroys the list at a live index: its slot is emptied first, then the list is destroyed (so a list
// reaching itself through nesting marks never sees itself again). Nothing for a dead index.
void DsList_DestroyIndex(int32_t index);
