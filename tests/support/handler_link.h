// The code link of test game data whose events all run one script, "handler" (code index 0): the
// data's events name it, and the body given here runs for each of them. Install it with
// GameCodeLink_SetFillFunction(testsupport::HandlerLink<Body>::Fill) before the data is loaded.
#pragma once

#include "engine/core/code/game_code_link.h"

namespace testsupport {

template <RValue& (*Body)(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args)>
struct HandlerLink {
    static GameCodeLink* Fill(GameCodeLink* link) {
        static NameIdRef ref{"handler", 0};
        static ScriptTableEntry scripts[] = {{"handler", Body, &ref}};
        static NameIdRef* variables[] = {nullptr};
        static NameIdRef* functions[] = {nullptr};
        static ScriptStackFrame* stack = nullptr;
        *link = GameCodeLink{nullptr, 0, 1, 1, 1, variables, functions, scripts, &stack};
        return link;
    }
};

} // namespace testsupport
