/*
 * Writes live script state into debugger answers: instances, globals, struct fields, call frames
 * and render states. Fields are appended in a fixed order, and script values go through
 * DebugBuffer_WriteValue. Built-in variables are read by name through their getters, while other
 * variables come from walking an object's property map. Lists whose length is not known beforehand
 * use Counted, which patches the count on return. The include flag lets a caller decline a section
 * and still get a placeholder that keeps the answer readable.
 */
#include "engine/debug/debug_script_views.h"

#include <cstring>
#include <vector>

#include "engine/core/code/argument_variables.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/instance.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_views.h"
#include "engine/gpu/gpu_state.h"
#include "engine/net/debugger_link.h"
#include "engine/render/draw_state.h"

namespace {

constexpr int32_t kFirstUserVariable = 100000;
constexpr int32_t kPrototypeChainLimit = 100;

// A counted section: the placeholder now, the count at the end.
class Counted {
public:
    explicit Counted(DebugAnswer& out) : m_out(out), m_at(out.Size()) { out.U32(0); }
    // Runs on early returns as well, so a declined section reads as a count of 0.
    ~Counted() { m_out.PatchU32(m_at, m_count); }
    void Add() { ++m_count; }

private:
    DebugAnswer& m_out;
    size_t m_at;
    uint32_t m_count = 0;
};

// A built-in variable of the instance as a real (0 when it has no such variable or its getter fails).
double BuiltIn(PLObjectBase* self, const char* name, int32_t index = kNoIndex) {
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0) return 0;
    RValue value = RValue_MakeUndefined();
    {
        ErrorSuppressionScope suppress;
        // The pending flag is saved and put back, so a getter that fails during a debugger read
        // does not change the error state the game sees.
        const bool pendingBefore = g_ErrorPending;
        // A failed getter's value is dropped; the switch then takes its default and the result is
        // 0.
        if (!Variable_BuiltIn_Get(self, id, index, &value)) RValue_FreeToUndefined(&value);
        g_ErrorPending = pendingBefore;
    }
    double real = 0;
    // Booleans are held in the real member, hence the shared case. Kinds that are not numbers,
    // such as strings, give 0.
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: real = value.real; break;
    case VALUE_INT32: real = value.i32; break;
    case VALUE_INT64: real = static_cast<double>(value.i64); break;
    default: break;
    }
    RValue_FreeToUndefined(&value);
    return real;
}

// The step through int64_t keeps negative values defined: -1.0 becomes -1 and then 0xFFFFFFFF,
// whereas casting -1.0 straight to uint32_t is undefined. Fractions are cut towards zero.
uint32_t Word(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }

void F32s(DebugAnswer& out, PLObjectBase* self, std::initializer_list<const char*> names) {
    for (const char* name : names) out.F32(static_cast<float>(BuiltIn(self, name)));
}

void WritePhysics(DebugAnswer& out, PLObjectBase* self, bool body) {
    // u32 fields are 'u', f32 fields 'f'.
    static constexpr struct {
        const char* name;
        char type;
    } kFields[] = {
        {"phy_active", 'u'},        {"phy_fixed_rotation", 'u'}, {"phy_angular_velocity", 'f'},
        {"phy_linear_velocity_x", 'f'}, {"phy_linear_velocity_y", 'f'}, {"phy_speed_x", 'f'},
        {"phy_speed_y", 'f'},       {"phy_position_x", 'f'},     {"phy_position_y", 'f'},
        {"phy_rotation", 'f'},      {"phy_bullet", 'u'},         {"phy_com_x", 'f'},
        {"phy_com_y", 'f'},         {"phy_dynamic", 'u'},        {"phy_kinematic", 'u'},
        {"phy_inertia", 'f'},       {"phy_mass", 'f'},           {"phy_sleeping", 'u'},
    };
    for (const auto& field : kFields) {
        // Without a body the getters are not called, but the 18 fields are still written as zeros,
        // so the block is 18 * 4 = 72 bytes either way.
        const double v = body ? BuiltIn(self, field.name) : 0;
        if (field.type == 'u') out.U32(Word(v));
        else out.F32(static_cast<float>(v));
    }
}

void WriteArguments(DebugAnswer& out, const RValue* arguments, int32_t count) {
    out.U32(static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) DebugBuffer_WriteValue(out, arguments[k]);
}

void WriteCallEntry(DebugAnswer& out, const VMCallerView& view) {
    out.U64(DebugLink_CodeAddress(view.code, 0));
    out.U32(static_cast<uint32_t>(view.offset));
    DebugBuffer_WriteInstanceRef(out, view.self);
    DebugBuffer_WriteInstanceRef(out, view.other);
    WriteArguments(out, view.arguments, view.argumentCount);
    // A frame without locals passes null here and gets a count of 0.
    Debug_WriteStructVars(out, view.locals, true);
}

// Calls fn(id, value) for each property in the object's map, in map order.
template <typename Fn>
void EachProperty(PLObjectBase* object, Fn fn) {
    IntHashMap* map = object ? object->Map() : nullptr;
    if (!map) return;
    int32_t cursor = 0;
    int32_t key = 0;
    // Entries without a value are skipped, so fn can take its argument by reference.
    while (const IntHashMap::Entry* e = map->Next(&cursor, &key))
        if (e->value) fn(key, *e->value);
}

bool HiddenGlobal(const RValue& v) {
    if (v.Kind() == VALUE_UNSET) return true;
    if (v.Kind() != VALUE_OBJECT) return false;
    // The null test comes first because the type is read through the pointer.
    return !v.obj || v.obj->objectType == OBJECT_TYPE_METHOD || v.obj->objectType == OBJECT_TYPE_CONTAINER;
}

} // namespace

void DebugBuffer_WriteInstanceRef(DebugAnswer& out, PLObjectBase* object) {
    // The first word tells the two forms apart: an instance is its id alone, while 0xFFFFFFFF
    // announces a full value after it. Null takes the second form, with an unset value.
    if (object && object->objectType == OBJECT_TYPE_INSTANCE) {
        out.U32(static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
        return;
    }
    out.U32(kDebugMissing);
    RValue value{};
    if (object) {
        value.obj = object;
        value.kind = VALUE_OBJECT;
    } else {
        value.kind = VALUE_UNSET;
    }
    DebugBuffer_WriteValue(out, value);
}

void DebugLink_WriteInstance(DebugAnswer& out, PLObjectBase* object) {
    // The cast is unchecked, so the caller must pass a non-null instance.
    auto* instance = static_cast<CInstance*>(object);
    out.U32(static_cast<uint32_t>(instance->id));
    out.U32(static_cast<uint32_t>(instance->objectIndex));
    F32s(out, object, {"x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed", "speed",
                       "xprevious", "yprevious"});
    out.U32(Word(BuiltIn(object, "sprite_index")));
    F32s(out, object, {"image_alpha", "image_angle"});
    out.U32(Word(BuiltIn(object, "image_blend")));
    F32s(out, object, {"image_index"});
    out.U32(Word(BuiltIn(object, "image_number")));
    F32s(out, object, {"image_speed", "image_xscale", "image_yscale"});
    // The slot number goes to the getter as the array index, 0 to 11; an alarm value of -1 is sent
    // as 0xFFFFFFFF.
    for (int32_t k = 0; k < 12; ++k) out.U32(Word(BuiltIn(object, "alarm", k)));
    out.U32(Word(BuiltIn(object, "path_index")));
    F32s(out, object, {"path_position", "path_positionprevious"});
    out.U32(Word(BuiltIn(object, "path_endaction")));
    F32s(out, object, {"path_scale", "path_speed", "path_orientation", "xstart", "ystart"});
    out.U32(Word(BuiltIn(object, "persistent")));
    F32s(out, object, {"depth"});
    out.U32(Word(BuiltIn(object, "visible")));
    out.S32(static_cast<int32_t>(BuiltIn(object, "mask_index")));
    out.U32(Word(BuiltIn(object, "solid")));
    for (const char* edge : {"bbox_top", "bbox_bottom", "bbox_left", "bbox_right"})
        out.S32(static_cast<int32_t>(BuiltIn(object, edge)));
    F32s(out, object, {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"});
    WritePhysics(out, object, instance->physicsObject != nullptr);
    out.U32(Word(BuiltIn(object, "timeline_index")));
    out.U32(Word(BuiltIn(object, "timeline_running")));
    F32s(out, object, {"timeline_speed", "timeline_position"});
    out.U32(Word(BuiltIn(object, "timeline_loop")));
    // This field exists from major version 2 on. Below that, the variable section starts right
    // here, so a reader needs the version to parse the answer.
    if (GameHeader_GetMajorVersion() >= 2) F32s(out, object, {"layer"});
    Debug_WriteInstanceVars(out, object, true, 0);
}

void Debug_WriteGlobals(DebugAnswer& out, bool include) {
    Counted section(out);
    if (!include) return;
    EachProperty(Variable_GetGlobalObject(), [&](int32_t id, const RValue& value) {
        // Ids below 100000 are left out and the rest are rebased: 100007 is sent as 7.
        if (id < kFirstUserVariable || HiddenGlobal(value)) return;
        out.S32(id - kFirstUserVariable);
        DebugBuffer_WriteValue(out, value);
        section.Add();
    });
}

void Debug_WriteInstanceVars(DebugAnswer& out, PLObjectBase* instance, bool include, int32_t idOffset) {
    Counted section(out);
    if (!include) return;
    EachProperty(instance, [&](int32_t id, const RValue& value) {
        if (value.Kind() == VALUE_UNSET) return;
        // The offset lets a caller rebase the ids: 100005 with an offset of -100000 is sent as 5,
        // and 0 leaves ids as they are.
        out.S32(id + idOffset);
        DebugBuffer_WriteValue(out, value);
        section.Add();
    });
}

void Debug_WriteStructVars(DebugAnswer& out, PLObjectBase* object, bool include) {
    Counted section(out);
    if (!include || !object) return;
    // Slots come first under their indices, then the map's properties under their ids, all in one
    // count: 3 slots and 2 properties give 5. Unset values are sent too, unlike in
    // Debug_WriteInstanceVars.
    if (const RValue* slots = object->Slots()) {
        for (int32_t k = 0; k < object->slotCount; ++k) {
            out.S32(k);
            DebugBuffer_WriteValue(out, slots[k]);
            section.Add();
        }
    }
    EachProperty(object, [&](int32_t id, const RValue& value) {
        out.S32(id);
        DebugBuffer_WriteValue(out, value);
        section.Add();
    });
}

void Debug_WriteObjectChain(DebugAnswer& out, PLObjectBase* object, bool include) {
    Counted section(out);
    if (!include) return;
    // The limit ends the walk even if the prototypes form a loop. A name defined at several levels
    // is sent once for each of them, nearest object first.
    for (int32_t depth = 0; object && depth < kPrototypeChainLimit; object = object->prototype, ++depth) {
        // Method objects contribute no properties, but the walk still goes on to their prototype,
        // since the step is in the loop header.
        if (object->objectType == OBJECT_TYPE_METHOD ||
            (object->className && std::strcmp(object->className, "[[Method]]") == 0))
            continue;
        EachProperty(object, [&](int32_t id, const RValue& value) {
            if (value.Kind() == VALUE_UNSET) return;
            out.String(Code_Variable_GetName(id));
            DebugBuffer_WriteValue(out, value);
            section.Add();
        });
    }
}

void DebugLink_WriteVMCallStack(DebugAnswer& out, const VMState* state, bool include) {
    if (!include) {
        // Differs from the 0 of other declined sections, because here the first word is the
        // argument count and 0 means a call without arguments.
        out.U32(kDebugMissing);
        return;
    }
    // These are the running code's arguments; without a current area the count is forced to 0, so
    // nothing is read through the null pointer.
    WriteArguments(out, Argument_GetCurrentArea(), Argument_GetCurrentArea() ? Argument_GetCurrentCount() : 0);
    Counted section(out);
    std::vector<VMCallerView> callers(kDebugCallStackFrames);
    for (const VMState* st = state; st; st = st->older) {
        // The newest state's own frame is not listed, just its callers. An older state adds its
        // own frame first and then its callers: a newest state with 2 callers and an older one
        // with 1 give 2 + 1 + 1 = 4 entries.
        if (st != state) {
            VMCallerView run;
            run.code = st->code;
            run.offset = VM_CurrentOffset(st);
            run.self = st->self;
            run.other = st->other;
            run.locals = st->locals;
            run.arguments = st->arguments;
            run.argumentCount = st->argumentCount;
            WriteCallEntry(out, run);
            section.Add();
        }
        // The buffer is reused for the next state, so the frame limit applies per state and not to
        // the whole stack.
        const int32_t n = VM_CallerViews(st, callers.data(), kDebugCallStackFrames);
        for (int32_t k = 0; k < n; ++k) {
            WriteCallEntry(out, callers[static_cast<size_t>(k)]);
            section.Add();
        }
    }
}

void DebugLink_WriteRenderState(DebugAnswer& out, bool include) {
    if (!include) {
        out.U32(0);
        return;
    }
    // 35 render states, the colour, the alpha and the depth test flag: 35 + 3 = 38. The number
    // must change with the writes below, as the reader takes it as the length.
    constexpr uint32_t kWords = 38;
    constexpr int32_t kZTestEnable = 1;
    out.U32(kWords);
    const CGPUState& gpu = GPU_State();
    for (int32_t k = 1; k <= 35; ++k) out.U32(gpu.GetRenderState(k));
    out.U32(Draw_GetColour());
    out.U32(Draw_GetAlphaByte());
    // State 1 was already sent raw in the loop; here it is reduced to 0 or 1.
    out.U32(gpu.GetRenderState(kZTestEnable) != 0 ? 1 : 0);
}
