// The layer in which the game's compiled scripts are written.
//
// A compiled script is a function of the compiled-script signature (engine/core/code/compiled_script.h). It
// opens a ScriptEntry first thing; the entry links the script's call-stack frame, makes self the current
// array owner and the collector's top root (so that values stored into new objects pass the write
// barrier with a holder), and undoes all three on every exit, normal or by exception. Variables,
// built-ins and scripts are named through the compiled game's references (NameIdRef), whose ids the
// loader filled:
//
//     RValue& twc_Script_add_score(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc,
//                                  RValue** args) {
//         ScriptEntry s("twc_Script_add_score", self, other, result, argc, args);
//         s.SetSelf(ref_score, s.Self(ref_score).Real() + s.Arg(0).Real());
//         return s.Return(s.Self(ref_score));
//     }
//
// Values are handled through ScriptValue, an owning script value (copies take references, the
// destructor releases).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/value_conversion.h"

// An owning script value.
class ScriptValue {
public:
    ScriptValue() { RValue_SetUndefinedRaw(&m_value); }
    ScriptValue(double d) : m_value(RValue_MakeReal(d)) {}
    ScriptValue(int d) : m_value(RValue_MakeReal(d)) {}
    ScriptValue(const char* text) { RValue_InitString(&m_value, text); }
    // A counted copy of a value.
    static ScriptValue Copy(const RValue& value) {
        ScriptValue v;
        RValue_Copy(&v.m_value, &value);
        return v;
    }
    static ScriptValue Object(PLObjectBase* object) {
        ScriptValue v;
        v.m_value.obj = object;
        v.m_value.flags = 0;
        v.m_value.kind = VALUE_OBJECT;
        return v;
    }
    ScriptValue(const ScriptValue& other) { RValue_Copy(&m_value, &other.m_value); }
    ScriptValue(ScriptValue&& other) noexcept : m_value(other.m_value) { RValue_SetUndefinedRaw(&other.m_value); }
    ScriptValue& operator=(const ScriptValue& other) {
        if (this != &other) {
            RValue copy;
            RValue_Copy(&copy, &other.m_value);
            RValue_FreeToUndefined(&m_value);
            m_value = copy;
        }
        return *this;
    }
    ScriptValue& operator=(ScriptValue&& other) noexcept {
        if (this != &other) {
            RValue_FreeToUndefined(&m_value);
            m_value = other.m_value;
            RValue_SetUndefinedRaw(&other.m_value);
        }
        return *this;
    }
    ~ScriptValue() { RValue_FreeToUndefined(&m_value); }

    double Real() const { return RValue_ToReal(&m_value); }
    int32_t Int() const { return RValue_ToInt32(&m_value); }
    // The text of a string value; null for other kinds.
    const char* Text() const { return m_value.Kind() == VALUE_STRING ? RValue_GetCString(&m_value) : nullptr; }
    PLObjectBase* Obj() const { return m_value.Kind() == VALUE_OBJECT ? m_value.obj : nullptr; }
    uint32_t Kind() const { return m_value.Kind(); }

    RValue& Raw() { return m_value; }
    const RValue& Raw() const { return m_value; }

private:
    RValue m_value;
};

// Keeps script values that C++ code holds in its own variables reachable by the collector while they
// are held (a collection inside a long run marks them as roots). The values must outlive the holder.
class HeldValues {
public:
    explicit HeldValues(std::initializer_list<const ScriptValue*> values) : m_values(values) {
        GC_AddRootHook(&HeldValues::Mark, this);
    }
    ~HeldValues() { GC_RemoveRootHook(&HeldValues::Mark, this); }
    HeldValues(const HeldValues&) = delete;
    HeldValues& operator=(const HeldValues&) = delete;
    // Holds one more value.
    void Add(const ScriptValue* value) { m_values.push_back(value); }

private:
    static void Mark(void* held) {
        for (const ScriptValue* value : static_cast<HeldValues*>(held)->m_values) GC_QueueValue(&value->Raw());
    }
    std::vector<const ScriptValue*> m_values;
};

// Pointers to the values of an argument list, as calls take them: on the stack for up to 16 values.
class ArgumentPointers {
public:
    explicit ArgumentPointers(std::initializer_list<ScriptValue> args) {
        if (args.size() > kOnStack) {
            m_more.resize(args.size());
            m_pointers = m_more.data();
        }
        for (const ScriptValue& a : args) m_pointers[m_count++] = const_cast<RValue*>(&a.Raw());
    }
    // Pointers to count values laid out one after another.
    ArgumentPointers(RValue* values, int count) {
        if (count > static_cast<int>(kOnStack)) {
            m_more.resize(static_cast<size_t>(count));
            m_pointers = m_more.data();
        }
        for (; m_count < count; ++m_count) m_pointers[m_count] = &values[m_count];
    }
    ArgumentPointers(const ArgumentPointers&) = delete;
    ArgumentPointers& operator=(const ArgumentPointers&) = delete;
    int Count() const { return m_count; }
    // Null for no arguments.
    RValue** Data() { return m_count ? m_pointers : nullptr; }

private:
    static constexpr size_t kOnStack = 16;
    RValue* m_onStack[kOnStack];
    std::vector<RValue*> m_more;
    RValue** m_pointers = m_onStack;
    int m_count = 0;
};

// The entry guard and context of a running compiled script.
class ScriptEntry {
public:
    ScriptEntry(const char* name, PLObjectBase* self, PLObjectBase* other, RValue& result, int argc = 0,
                RValue** args = nullptr)
        : m_frame(name, self), m_root(self), m_self(self), m_other(other), m_result(result), m_argc(argc),
          m_args(args) {}
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;

    PLObjectBase* SelfObject() const { return m_self; }
    PLObjectBase* OtherObject() const { return m_other; }
    void SetLine(int32_t line) { m_frame.SetLine(line); }

    // Argument i (a copy); undefined beyond the arguments given.
    ScriptValue Arg(int i) const {
        if (i < 0 || i >= m_argc || !m_args || !m_args[i]) return ScriptValue();
        return ScriptValue::Copy(*m_args[i]);
    }
    int ArgCount() const { return m_argc; }

    // Variables of self and other, by reference.
    ScriptValue Self(const NameIdRef& var) const { return Get(m_self, var.id); }
    void SetSelf(const NameIdRef& var, const ScriptValue& value) const { Set(m_self, var.id, value); }
    ScriptValue Other(const NameIdRef& var) const { return Get(m_other, var.id); }
    void SetOther(const NameIdRef& var, const ScriptValue& value) const { Set(m_other, var.id, value); }

    // Globals, by reference.
    static ScriptValue Global(const NameIdRef& var) {
        ScriptValue out;
        Variable_GetGlobal(var.id, kNoIndex, &out.Raw(), false, false);
        return out;
    }
    static void SetGlobal(const NameIdRef& var, const ScriptValue& value) {
        Variable_SetGlobal(var.id, kNoIndex, &value.Raw());
    }

    // Fields of a struct (or instance) value, by reference. Reading a value that holds no object, or
    // a field it lacks, raises the runtime's variable errors.
    static ScriptValue Field(const ScriptValue& target, const NameIdRef& var) {
        ScriptValue out;
        if (!Variable_GetFrom(&target.Raw(), var.id, kNoIndex, &out.Raw(), false, false))
            Error_Runtime("Unable to get variable %s", var.name);
        return out;
    }
    static void SetField(const ScriptValue& target, const NameIdRef& var, const ScriptValue& value) {
        Variable_SetOn(&target.Raw(), var.id, kNoIndex, &value.Raw());
    }
    static ScriptValue Get(PLObjectBase* object, int32_t id) {
        ScriptValue out;
        Variable_GetInstanceValue(object, id, kNoIndex, &out.Raw(), false, false);
        return out;
    }
    static void Set(PLObjectBase* object, int32_t id, const ScriptValue& value) {
        Variable_SetOnObject(object, id, kNoIndex, &value.Raw());
    }

    // Calls the function a reference names (a built-in or a script) with this script's self and other.
    ScriptValue Call(const NameIdRef& function, std::initializer_list<ScriptValue> args) const {
        return CallOn(m_self, function, args);
    }
    // The same with another self.
    ScriptValue CallOn(PLObjectBase* self, const NameIdRef& function, std::initializer_list<ScriptValue> args) const {
        ArgumentPointers pointers(args);
        const int argc = pointers.Count();
        RValue** argv = pointers.Data();
        ScriptValue out;
        const int32_t id = function.id;
        if (id >= kFirstScriptFunctionId && id < kFirstExtensionFunctionId) {
            CScript* script = Script_Data(id - kFirstScriptFunctionId);
            if (!script || !script->entry || !script->entry->function)
                Error_Runtime("attempting to call invalid function with script index %d", id);
            else
                script->entry->function(self, m_other, out.Raw(), argc, argv);
        } else {
            Builtin_CallByIndex(self, m_other, out.Raw(), argc, id, argv);
        }
        return out;
    }

    // Calls a method value (a struct's method, a function value) with `target`'s object as self (this
    // script's self when it holds none) and this script's other; a bound method runs with its own self.
    ScriptValue CallMethod(const ScriptValue& target, const ScriptValue& method,
                           std::initializer_list<ScriptValue> args) const {
        ArgumentPointers pointers(args);
        ScriptValue out;
        Method_Call(target.Obj() ? target.Obj() : m_self, m_other, out.Raw(), pointers.Count(), &method.Raw(),
                    pointers.Data());
        return out;
    }

    // Raises a runtime error with that message (leaves as PLTWCException through the script's
    // callers; while errors are suppressed it only marks the error pending and returns).
    static void Fail(const char* message) { Error_Runtime("%s", message); }

    // Stores the script's result and returns it.
    RValue& Return(const ScriptValue& value) {
        RValue copy;
        RValue_Copy(&copy, &value.Raw());
        RValue_FreeToUndefined(&m_result);
        m_result = copy;
        return m_result;
    }
    RValue& Return() { return m_result; }

private:
    ScriptStackFrameScope m_frame;
    GCRootScope m_root;
    PLObjectBase* m_self;
    PLObjectBase* m_other;
    RValue& m_result;
    int m_argc;
    RValue** m_args;
};
