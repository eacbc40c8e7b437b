// The name of the built-in function being called: the built-in call paths set it around each call, and
// the argument readers put it first in their error texts.
//
// First form: the built-in function table completes it (its call paths keep the current table entry and
// set the name from it).
#pragma once

// The current built-in's name; "" when no built-in is being called. Never null.
const char* Builtin_GetCurrentName();
// Sets the current name (null reads back as ""); the text must outlive its use as current name.
void Builtin_SetCurrentName(const char* name);

// Sets the current name for a scope and restores the previous one on exit (also on exceptions).
class BuiltinNameScope {
public:
    explicit BuiltinNameScope(const char* name) : m_saved(Builtin_GetCurrentName()) { Builtin_SetCurrentName(name); }
    ~BuiltinNameScope() { Builtin_SetCurrentName(m_saved); }
    BuiltinNameScope(const BuiltinNameScope&) = delete;
    BuiltinNameScope& operator=(const BuiltinNameScope&) = delete;

private:
    const char* m_saved;
};
