// The method caches of the decoded path's invoke entries: each invoke (and super invoke) entry has a
// site, found by the entry's address, that remembers for a few classes the call information of the
// method its name finds there, so that a call site which sees the same classes again opens the
// method's frame without looking the method up.
//
// A site's ways are keyed by the methods struct of the receiver's class (an invoke) or by the
// superclass (a super invoke), together with the method name's id, and hold only under the run stamp
// they were learned in (VirtualMachine::m_instanceRun): the stamp moves whenever a class gains a
// method or inherits, and whenever the caches keyed by objects' addresses are emptied (a collection,
// a run's start and end), so that an address names the same object, and the methods it holds the
// same closures, as long as a way holds. Entries that share a site (two entries at addresses that
// fall on one site, or a freed decoded form's address taken by a new one) just take it over from
// each other.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/lang/vm.h"

namespace lang {

// What a site learned for one key: the method's call information, and the inline keys (and their
// count, kNoLayout while it knows none) of a fields struct that keeps its fields inline and holds
// none under the site's id: a struct with the same keys holds none either.
struct InvokeWay {
    ClosureInfo method;
    uint64_t layoutKeys = 0;
    uint32_t layoutCount = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(InvokeWay) == 64);
inline constexpr uint32_t kNoLayout = 0xFF; // no inline count is this
// Zero bytes are an empty site: no run has stamp 0. A way not in use holds kNoKey, which no key is.
// (A site is 512 bytes: its place in the table is a shift.)
struct InvokeSite {
    static constexpr int kWays = 4;
    uint64_t run = 0;   // the run stamp the ways were learned in
    int32_t id = 0;     // the method name's id
    uint32_t next = 0;  // the way a new key takes once all are in use
    const PLObjectBase* keys[kWays] = {};
    uint64_t unused[2] = {}; // (the ways start on a cache line of their own)
    InvokeWay ways[kWays];
    uint8_t room[192] = {};
};
static_assert(sizeof(InvokeSite) == 512);
inline const PLObjectBase* const kNoKey = reinterpret_cast<const PLObjectBase*>(uintptr_t(1));

// Sites in the machine's table.
inline constexpr size_t kInvokeSiteCount = 256;
// The machine's table of empty sites, made zeroed from the C heap (only the pages a run uses are
// touched); throws std::bad_alloc when there is no room.
InvokeSite* NewInvokeSites();

// The site of the decoded entry d. Entries lie 48 bytes apart: consecutive ones fall three sites
// apart.
__attribute__((always_inline)) inline InvokeSite& InvokeSiteOf(InvokeSite* sites, const DecodedOp* d) {
    return sites[(reinterpret_cast<uintptr_t>(d) >> 4) % kInvokeSiteCount];
}

// The way the site learned for `key` (an object, or null) under the method id in run stamp `run`;
// null when it holds none.
__attribute__((always_inline)) inline InvokeWay* SiteWay(InvokeSite& site, uint64_t run, int32_t id,
                                                        const PLObjectBase* key) {
    if (site.run != run || site.id != id) return nullptr;
    for (int w = 0; w < InvokeSite::kWays; ++w)
        if (site.keys[w] == key) return &site.ways[w];
    return nullptr;
}

// True when the fields struct surely has no field under the site's id: it keeps the inline keys the
// way found without one, and has no side block of its own (a shared one holds no fields). (A struct
// whose fields moved to a map keeps no inline keys: its count, 0, is never a learned one; an instance
// keeping its fields in itself is its own fields struct.) False when that cannot be told so
// (InstanceInfo::FieldNear then looks, and LearnLayout remembers what it found).
__attribute__((always_inline)) inline bool LayoutHolds(const InvokeWay& way, const PLObjectBase* fields) {
    if (fields->inlineCount != way.layoutCount || (fields->extra && !fields->extra->shared)) return false;
    uint64_t keys;
    std::memcpy(&keys, fields->inlineKeys, sizeof keys);
    return keys == way.layoutKeys;
}
// The way remembers the fields struct's inline keys when it keeps one or more fields inline, has
// neither map nor side block of its own, and none of its keys is the id's.
__attribute__((noinline)) void LearnLayout(InvokeWay& way, const PLObjectBase* fields, int32_t id);

} // namespace lang
