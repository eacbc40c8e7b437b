// The invoke entries' method caches (vm_invoke_sites.h): the table and the learning of a way.
#include "game/lang/vm_invoke_sites.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace lang {

// Both traits matter: calloc's zero bytes stand in for construction, and the table goes back
// through std::free with no destructor run.
static_assert(std::is_trivially_copyable_v<InvokeSite> && std::is_trivially_destructible_v<InvokeSite>,
              "invoke sites are made zeroed by calloc");

InvokeSite* NewInvokeSites() {
    auto* sites = static_cast<InvokeSite*>(std::calloc(kInvokeSiteCount, sizeof(InvokeSite)));
    if (!sites) throw std::bad_alloc();
    return sites;
}

void VirtualMachine::FreeInvokeSites::operator()(InvokeSite* sites) const { std::free(sites); }

// Copies the method's call information into the way for the key and returns that way; with a null
// key or method, or one InfoOf knows nothing of, it returns null and leaves the site unchanged.
InvokeWay* VirtualMachine::LearnInvoke(InvokeSite& site, int32_t id, const PLObjectBase* key,
                                      PLObjectBase* method) {
    const ClosureInfo* info = method && key ? InfoOf(method) : nullptr;
    if (!info) return nullptr;
    if (site.run != m_instanceRun || site.id != id) {
        // Ways of another stamp or name: the site starts again.
        site.run = m_instanceRun;
        site.id = id;
        site.next = 0;
        for (const PLObjectBase*& k : site.keys) k = kNoKey;
    }
    // Ways fill from 0 upwards, so the first free one ends the search, and a key already present
    // is relearned in place, never held twice.
    int w = 0;
    while (w < InvokeSite::kWays && site.keys[w] != kNoKey && site.keys[w] != key) ++w;
    if (w == InvokeSite::kWays) {
        // Every way holds another key: the oldest learned gives way.
        w = static_cast<int>(site.next);
        // The victim index runs 0, 1, 2, 3, 0: a fifth key replaces way 0, a sixth way 1.
        site.next = (site.next + 1) % InvokeSite::kWays;
    }
    site.keys[w] = key;
    InvokeWay& way = site.ways[w];
    way.method = *info;
    way.layoutKeys = 0;
    // The layout belonged to the way's former key; kNoLayout makes LayoutHolds fail until
    // LearnLayout runs.
    way.layoutCount = kNoLayout;
    return &way;
}

void LearnLayout(InvokeWay& way, const PLObjectBase* fields, int32_t id) {
    if (fields->inlineCount == 0 || fields->properties || (fields->extra && !fields->extra->shared)) return;
    const uint32_t key = static_cast<uint32_t>(id) - PLObjectBase::kInlineKeyBase;
    for (int32_t i = 0; i < fields->inlineCount; ++i)
        if (fields->inlineKeys[i] == key) return;
    static_assert(sizeof(fields->inlineKeys) == sizeof(way.layoutKeys));
    // The whole key array is copied, entries past inlineCount included, because LayoutHolds
    // compares it as one word.
    std::memcpy(&way.layoutKeys, fields->inlineKeys, sizeof way.layoutKeys);
    way.layoutCount = fields->inlineCount;
}

} // namespace lang
