// The invoke entries' method caches (vm_invoke_sites.h): the table and the learning of a way.
#include "game/lang/vm_invoke_sites.h"

#include <cstdlib>
#include <new>
#include <type_traits>

namespace lang {

static_assert(std::is_trivially_copyable_v<InvokeSite> && std::is_trivially_destructible_v<InvokeSite>,
              "invoke sites are made zeroed by calloc");

InvokeSite* NewInvokeSites() {
    auto* sites = static_cast<InvokeSite*>(std::calloc(kInvokeSiteCount, sizeof(InvokeSite)));
    if (!sites) throw std::bad_alloc();
    return sites;
}

void VirtualMachine::FreeInvokeSites::operator()(InvokeSite* sites) const { std::free(sites); }

const ClosureInfo* VirtualMachine::LearnInvoke(InvokeSite& site, int32_t id, const PLObjectBase* key,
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
    int way = 0;
    while (way < InvokeSite::kWays && site.keys[way] != kNoKey && site.keys[way] != key) ++way;
    if (way == InvokeSite::kWays) {
        // Every way holds another key: the oldest learned gives way.
        way = static_cast<int>(site.next);
        site.next = (site.next + 1) % InvokeSite::kWays;
    }
    site.keys[way] = key;
    site.methods[way] = *info;
    return &site.methods[way];
}

} // namespace lang
