// Short texts made by joining, kept once. A join whose text is at most kSharedTextMaxLength bytes long
// hands out the record already kept for that text, with one more reference, instead of making a new
// record: a program that makes the same short texts over and over (keys, labels, words) holds one
// record for each of them. Texts never change once a record holds them, so sharing a record is not
// seen by anyone reading it; a record held by more than one holder is never extended in place.
//
// The table holds one reference of every record it keeps. Records that only the table still holds are
// released when the table is full (before it grows), so the table keeps at most about as many records
// that no one else holds as it keeps records in use.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/ref_string.h"

// The longest text kept. Longer texts are seldom made again and again, and looking them up would slow
// down the joins that build long texts piece by piece.
inline constexpr int32_t kSharedTextMaxLength = 24;

// The `room` of every record the table keeps, a value no other record has (no join extends a kept
// record: it is always held twice). Such a record's text lies in the record's own block, behind it.
inline constexpr int32_t kSharedTextRoom = -1;

// True when a and b are two records the table keeps: their texts differ, since the table keeps one
// record per text.
inline bool SharedText_KeptApart(const RefString* a, const RefString* b) {
    return a != b && a && b && a->room == kSharedTextRoom && b->room == kSharedTextRoom;
}

// A record holding a's text followed by b's (an absent text adds nothing), of which the caller holds
// one reference: the kept record for that text, or a new one that is kept from now on. Both texts
// absent, or a joined text longer than kSharedTextMaxLength, give RefString::Join's new record,
// which is not kept. Null when no record could be had.
RefString* SharedText_Join(const RefString* a, const RefString* b);

// The kept record for a text of at most kSharedTextMaxLength bytes, of which the caller holds one
// reference: the one the table has, or a new one kept from now on (an ordinary record when the table
// can take no more). Null for a null or longer text, or when no record could be had.
RefString* SharedText_Keep(const char* text);

// The records the table keeps now (those only it holds included).
int32_t SharedText_KeptCount();

// Releases every kept record that only the table holds.
void SharedText_ReleaseUnheld();
