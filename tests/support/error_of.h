// The message of the runtime error that a call raises, for tests of what raises.
#pragma once

#include <functional>
#include <string>

#include "engine/core/runtime_error.h"

// The message of the runtime error that the call raises, or "<no error>".
inline std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}
