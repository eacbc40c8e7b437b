/*
 * Gives scripts the gpu_ functions that read and change GPU_State. Most of them are instances of a
 * few templates, each fed by a constexpr descriptor that names the state, the conversion and the
 * message for a wrong argument count; functions with several values or special rules are written
 * out. Setters only change the record, so a value reaches the render-state manager at a later
 * flush. gpu_get_state and gpu_set_state carry a set of render states and all sampler states to a
 * map and back, through callbacks that GpuStateBuiltins_SetMapAccess installs.
 * GpuStateBuiltins_Register ties the script names to the handlers.
 */
#include "engine/gpu/gpu_state_builtins.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/gpu_state.h"

namespace {

// Both callbacks are null until installed. In that time gpu_get_state gives -1 and gpu_set_state
// raises its invalid-index error.
GpuStateMapAccess g_MapAccess = {nullptr, nullptr};

// Render states.
constexpr int kZTestEnable = 1;
// These numbers index the render arrays of CGPUState and must agree with its reset table, where
// entry 24, the colour write mask, starts as 15.
constexpr int kZWriteEnable = 4;
constexpr int kAlphaTestEnable = 5;
constexpr int kSrcBlend = 6;
constexpr int kDestBlend = 7;
constexpr int kCullMode = 8;
constexpr int kZFunc = 9;
constexpr int kAlphaTestRef = 10;
constexpr int kBlendEnable = 12;
constexpr int kFogEnable = 13;
constexpr int kFogColour = 15;
constexpr int kFogStart = 17;
constexpr int kFogEnd = 18;
constexpr int kColourWriteEnable = 24;
constexpr int kSepAlphaEnable = 33;
constexpr int kSrcBlendAlpha = 34;
constexpr int kDestBlendAlpha = 35;

// Sampler states.
constexpr int kMagFilter = 0;
constexpr int kMinFilter = 1;
// For both address states 0 wraps and 1 clamps, the opposite of the repeat flag that scripts pass.
constexpr int kAddressU = 2;
constexpr int kAddressV = 3;
constexpr int kMipFilter = 4;
constexpr int kMinMip = 5;
constexpr int kMaxMip = 6;
constexpr int kMipBias = 7;
constexpr int kMaxAniso = 8;
constexpr int kMipEnable = 9;

constexpr int kStages = CGPUState::kStages;

// Tells which states hold the raw bits of a float. Read as a plain number, a fog end of 1.0 would
// come out as 1065353216. RenderValue and ApplyEntry both ask here, so reading and writing stay in
// step.
bool IsFloatRenderState(int index) {
    return index == kFogStart || index == kFogEnd;
}
// The same test for the sampler states. Both maximum mip and maximum anisotropy reset to 16, but
// only the first is stored as a float.
bool IsFloatSamplerState(int index) {
    return index == kMinMip || index == kMaxMip || index == kMipBias;
}

// Undoes the bit copy made by the float setters of CGPUState. It uses memcpy because reading the
// integer through a float pointer would break the aliasing rules.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

void SetResult(RValue& result, double value) {
    RValue_SetReal(&result, value);
}

// The arguments of a built-in that takes its values one by one or as one array: reads value i from
// whichever was given.
struct Values {
    // GatherValues sets exactly one of these two pointers when it succeeds. Both are borrowed from
    // the call's arguments, so a Values must not outlive the call.
    RValue* args = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;

    int32_t Int(int i) const {
        // An array element is handed over as an argument list of one, hence index 0. The index is
        // not checked here: callers stay below the count they gave to GatherValues.
        return array ? Arg_GetInt32(Array_GetItem(array, i), 0) : Arg_GetInt32(args, i);
    }
    double Real(int i) const {
        return array ? Arg_GetReal(Array_GetItem(array, i), 0) : Arg_GetReal(args, i);
    }
};

// AtLeast accepts a longer array and ignores what follows the needed values; gpu_set_blendmode_ext
// uses it. The other callers ask for Exactly.
enum class Length { Exactly, AtLeast };

// Gathers `count` values given separately or as the single argument's array. Raises `countMessage`
// for another argument count, `arrayMessage` for a single argument that is no array of a fitting
// length; false after either (when the error returns).
bool GatherValues(int argc, RValue* args, int count, Length length, const char* countMessage,
                  const char* arrayMessage, Values& out) {
    // Tested before the single-argument case. The two cannot be confused, because callers ask for
    // 2 or 4 values and never for 1.
    if (argc == count) {
        out.args = args;
        return true;
    }
    if (argc != 1) {
        Error_Runtime("%s", countMessage);
        return false;
    }
    // The kind is checked first because arr only means something for an array value.
    RefDynamicArrayOfRValue* array = args[0].Kind() == VALUE_ARRAY ? args[0].arr : nullptr;
    const int32_t size = array ? Array_GetLength(array) : -1;
    if (array == nullptr || (length == Length::Exactly ? size != count : size < count)) {
        Error_Runtime("%s", arrayMessage);
        return false;
    }
    out.array = array;
    return true;
}

// Error_Runtime may return, so a caller has to stop on false instead of relying on the error to
// end the call.
bool CountIs(int argc, int expected, const char* message) {
    if (argc == expected) return true;
    Error_Runtime("%s", message);
    return false;
}

// CGPUState already answers 0 for a stage out of range. Testing here as well lets a getter keep
// its own fallback, such as -1, in place of that 0.
bool ValidStage(int32_t stage) {
    return stage >= 0 && stage < kStages;
}

// ---- Render-state setters ------------------------------------------------------------------------

struct RenderSetter {
    int state;
    bool boolean; // read as a boolean and stored as 1 or 0; else read as an int32 and stored as is
    const char* message;
};

// The descriptor is a template argument because a built-in has a fixed signature with no room for
// extra data; each descriptor thus yields its own function. Descriptors must be objects with
// static storage, which the namespace-scope constants are.
template <const RenderSetter& S>
void F_SetRender(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // Set before the count test, so that -1 is the result after a refused call as well as after a
    // successful one.
    SetResult(result, -1.0);
    if (!CountIs(argc, 1, S.message)) return;
    // The integer path keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and a getter reads it
    // back as 4294967295.
    const uint32_t value =
        S.boolean ? (Arg_GetBool(args, 0) ? 1u : 0u) : static_cast<uint32_t>(Arg_GetInt32(args, 0));
    GPU_State().SetRenderState(S.state, value);
}

#define WRONG_BOOL_COUNT(name) name "() - wrong number of parameters (takes a single true\false parameter)"

// Stored as the integer given: 2 stays 2 in the record, while gpu_get_blendenable reports it as 1.
constexpr RenderSetter kSetBlendEnable = {kBlendEnable, false, WRONG_BOOL_COUNT("gpu_set_blendenable")};
// Writes render state 1 directly. The z-test request behind GPU_GetZTestRequest does not change,
// so a later GPU_SetZTestEnable replaces this value from that request and the depth-test switch.
constexpr RenderSetter kSetZTestEnable = {kZTestEnable, false, WRONG_BOOL_COUNT("gpu_set_ztestenable")};
constexpr RenderSetter kSetZFunc = {kZFunc, false, "gpu_set_zfunc() - should be passed a single parameter"};
// Read as a boolean, so only 0 or 1 can reach the record from this setter.
constexpr RenderSetter kSetZWriteEnable = {kZWriteEnable, true, WRONG_BOOL_COUNT("gpu_set_zwriteenable")};
constexpr RenderSetter kSetCullMode = {kCullMode, false,
                                       "gpu_set_cullmode() - should be passed a single parameter"};
constexpr RenderSetter kSetAlphaTestEnable = {kAlphaTestEnable, true,
                                              WRONG_BOOL_COUNT("gpu_set_alphatestenable")};
constexpr RenderSetter kSetAlphaTestRef = {
    kAlphaTestRef, false,
    "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"};

#undef WRONG_BOOL_COUNT

// Takes four values or one array of four. Start and end stay reals here, so 0.5 survives, unlike
// in GPU_SetFog, which cuts them to 16-bit integers. The companion fog values are not updated.
void F_SetFog(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    Values v;
    if (!GatherValues(
            argc, args, 4, Length::Exactly,
            "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
            "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    // All four values are read before the first state changes, since reading one may run script
    // code that looks at the state itself.
    const int32_t enable = v.Int(0);
    const uint32_t colour = static_cast<uint32_t>(v.Int(1));
    const double start = v.Real(2);
    const double end = v.Real(3);
    CGPUState& state = GPU_State();
    state.SetRenderState(kFogEnable, static_cast<uint32_t>(enable));
    // Switching fog off stops here, which keeps the earlier colour and range for gpu_get_fog to
    // report.
    if (enable == 0) return;
    // The top byte is forced to 255, so a colour of 255 is stored as 0xFF0000FF and read back as
    // 4278190335.
    state.SetRenderState(kFogColour, (colour & 0x00FFFFFFu) | 0xFF000000u);
    state.SetRenderStateFloat(kFogStart, static_cast<float>(start));
    state.SetRenderStateFloat(kFogEnd, static_cast<float>(end));
}

void F_SetBlendMode(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    GPU_SetBlendModeSimple(Arg_GetInt32(args, 0));
    // GPU_SetBlendModeSimple sets the four factors but not this flag. Without this line an earlier
    // gpu_set_blendmode_ext_sepalpha would leave it at 1.
    GPU_State().SetRenderState(kSepAlphaEnable, 0);
}

void F_SetBlendModeExt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    Values v;
    if (!GatherValues(argc, args, 2, Length::AtLeast,
                      "gpu_set_blendmode_ext() - should be passed two parameters",
                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    const uint32_t source = static_cast<uint32_t>(v.Int(0));
    const uint32_t destination = static_cast<uint32_t>(v.Int(1));
    CGPUState& state = GPU_State();
    // Colour and alpha get the same pair, which keeps the result recognisable to
    // gpu_get_blendmode: factors 5 and 2 given here are reported as mode 1.
    state.SetRenderState(kSrcBlend, source);
    state.SetRenderState(kSrcBlendAlpha, source);
    state.SetRenderState(kDestBlend, destination);
    state.SetRenderState(kDestBlendAlpha, destination);
    state.SetRenderState(kSepAlphaEnable, 0);
}

void F_SetBlendModeExtSepAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    Values v;
    if (!GatherValues(argc, args, 4, Length::Exactly,
                      "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                      "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    // The order is colour source, colour destination, alpha source, alpha destination, the same
    // order in which gpu_get_blendmode_ext_sepalpha returns them. All are read before any is
    // stored.
    uint32_t factors[4];
    for (int i = 0; i < 4; ++i)
        factors[i] = static_cast<uint32_t>(v.Int(i));
    CGPUState& state = GPU_State();
    state.SetRenderState(kSrcBlend, factors[0]);
    state.SetRenderState(kDestBlend, factors[1]);
    state.SetRenderState(kSrcBlendAlpha, factors[2]);
    state.SetRenderState(kDestBlendAlpha, factors[3]);
    // This is the one handler here that turns separate alpha on directly; the other two blend
    // setters clear the flag.
    state.SetRenderState(kSepAlphaEnable, 1);
}

void F_SetColourWriteEnable(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    Values v;
    if (!GatherValues(argc, args, 4, Length::Exactly,
                      "gpu_set_colourwriteenable() - should be passed four parameters",
                      "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Value i becomes bit i, and any non-zero number counts as on: 1, 0, 1, 1 gives 1 + 4 + 8 =
    // 13.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (v.Int(i) != 0) mask |= 1u << i;
    GPU_State().SetRenderState(kColourWriteEnable, mask);
}

// ---- Sampler-state setters -----------------------------------------------------------------------

enum class SamplerValue {
    Filter, // boolean: 1 linear, 0 point
    Repeat, // boolean: 0 wrap, 1 clamp
    Int,    // int32 as is
    Float,  // real, stored as a 32-bit float
    Aniso,  // int32, 1-16 only
};

// Describes one sampler setting for both templates. The plain and the _ext function have a
// descriptor each only because their messages differ; the state numbers and the kind must match
// between the two.
struct SamplerSetter {
    int first;
    int second; // a second state set to the same value, or -1
    SamplerValue kind;
    const char* message;
};

constexpr const char* kAnisoRangeMessage = "gpu_set_tex_max_aniso() - value must be between 1 and 16";

// Reads the value argument; false when it is refused (an anisotropy out of range, logged).
bool ReadSamplerValue(SamplerValue kind, RValue* args, int index, uint32_t& bits, float& real) {
    // Float fills only real and the other kinds fill only bits. SetSampler chooses between them by
    // the same kind, so the unused one may keep the caller's zero.
    switch (kind) {
    case SamplerValue::Filter:
        bits = Arg_GetBool(args, index) ? 1u : 0u;
        return true;
    case SamplerValue::Repeat:
        // Repeat on is stored as 0 and off as 1, because 0 is the wrap mode.
        bits = Arg_GetBool(args, index) ? 0u : 1u;
        return true;
    case SamplerValue::Int:
        bits = static_cast<uint32_t>(Arg_GetInt32(args, index));
        return true;
    case SamplerValue::Float:
        real = static_cast<float>(Arg_GetReal(args, index));
        return true;
    case SamplerValue::Aniso: {
        const int32_t value = Arg_GetInt32(args, index);
        // Values such as 0 and 17 are logged and refused without a runtime error. The caller then
        // returns before any stage changes, so the earlier setting stays.
        if (value < 1 || value > 16) {
            Log(kAnisoRangeMessage);
            return false;
        }
        bits = static_cast<uint32_t>(value);
        return true;
    }
    }
    // Reached only by a kind outside the enumeration, since each case above returns.
    return false;
}

void SetSampler(const SamplerSetter& s, int stage, uint32_t bits, float real) {
    CGPUState& state = GPU_State();
    // Covers one or two states with one loop: filter writes states 0 and 1, while a descriptor
    // with -1 as its second state writes just the first.
    for (int index : {s.first, s.second}) {
        if (index < 0) continue;
        if (s.kind == SamplerValue::Float)
            state.SetSamplerStateFloat(stage, index, real);
        else
            state.SetSamplerState(stage, index, bits);
    }
}

// Sets every stage.
template <const SamplerSetter& S>
void F_SetSampler(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 1, S.message)) return;
    uint32_t bits = 0;
    float real = 0.0f;
    // The value is read once, ahead of the loop: a conversion that runs script code runs a single
    // time, and a refused value leaves all eight stages alone.
    if (!ReadSamplerValue(S.kind, args, 0, bits, real)) return;
    for (int stage = 0; stage < kStages; ++stage)
        SetSampler(S, stage, bits, real);
}

// Sets the stage of argument 0 (nothing for a stage outside 0-7).
template <const SamplerSetter& S>
void F_SetSamplerExt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 2, S.message)) return;
    const int32_t stage = Arg_GetInt32(args, 0);
    uint32_t bits = 0;
    float real = 0.0f;
    // Read even when the stage turns out to be invalid, so an anisotropy out of range is still
    // logged in that case.
    if (!ReadSamplerValue(S.kind, args, 1, bits, real)) return;
    if (ValidStage(stage)) SetSampler(S, stage, bits, real);
}

// Magnification and minification are set together, which is why the getter can answer from the
// magnification state alone.
constexpr SamplerSetter kSetTexFilter = {kMagFilter, kMinFilter, SamplerValue::Filter,
                                         "gpu_set_texfilter() - should be passed a single parameter"};
constexpr SamplerSetter kSetTexFilterExt = {
    kMagFilter, kMinFilter, SamplerValue::Filter,
    "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
// A call with true writes 0 to states 2 and 3 of each of the eight stages.
constexpr SamplerSetter kSetTexRepeat = {kAddressU, kAddressV, SamplerValue::Repeat,
                                         "gpu_set_texrepeat() - should be passed a single parameter"};
constexpr SamplerSetter kSetTexRepeatExt = {
    kAddressU, kAddressV, SamplerValue::Repeat,
    "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr SamplerSetter kSetMipFilter = {kMipFilter, -1, SamplerValue::Int,
                                         "gpu_set_texmipfilter() - should be passed a single parameter"};
constexpr SamplerSetter kSetMipFilterExt = {
    kMipFilter, -1, SamplerValue::Int,
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SamplerSetter kSetMipBias = {kMipBias, -1, SamplerValue::Float,
                                       "gpu_set_texmipbias() - should be passed a single parameter"};
constexpr SamplerSetter kSetMipBiasExt = {
    kMipBias, -1, SamplerValue::Float,
    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SamplerSetter kSetMinMip = {kMinMip, -1, SamplerValue::Float,
                                      "gpu_set_texminmip() - should be passed a single parameter"};
constexpr SamplerSetter kSetMinMipExt = {
    kMinMip, -1, SamplerValue::Float,
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SamplerSetter kSetMaxMip = {kMaxMip, -1, SamplerValue::Float,
                                      "gpu_set_texmaxmip() - should be passed a single parameter"};
constexpr SamplerSetter kSetMaxMipExt = {
    kMaxMip, -1, SamplerValue::Float,
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
constexpr SamplerSetter kSetMaxAniso = {kMaxAniso, -1, SamplerValue::Aniso,
                                        "gpu_set_texmaxaniso() - should be passed a single parameter"};
constexpr SamplerSetter kSetMaxAnisoExt = {
    kMaxAniso, -1, SamplerValue::Aniso,
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
// An integer and not a boolean, because this state has more than two values: it resets to 2, which
// a boolean could not bring back.
constexpr SamplerSetter kSetMipEnable = {kMipEnable, -1, SamplerValue::Int,
                                         "gpu_set_texmipenable() - should be passed a single parameter"};
constexpr SamplerSetter kSetMipEnableExt = {
    kMipEnable, -1, SamplerValue::Int,
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// ---- Render-state getters ------------------------------------------------------------------------

struct RenderGetter {
    int state;
    bool isSwitch; // 1 or 0 for a non-zero or zero state; else the state as an unsigned number
    const char* message;
};

// The preset 0 is what the script gets when the argument count is wrong and the error returns.
template <const RenderGetter& G>
void F_GetRender(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    SetResult(result, 0.0);
    if (!CountIs(argc, 0, G.message)) return;
    // Reads the current value, not the committed one, so a script sees its own setting at once,
    // before any flush.
    const uint32_t value = GPU_State().GetRenderState(G.state);
    SetResult(result, G.isSwitch ? (value != 0 ? 1.0 : 0.0) : static_cast<double>(value));
}

constexpr RenderGetter kGetBlendEnable = {kBlendEnable, true,
                                          "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZTestEnable = {kZTestEnable, true,
                                          "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZFunc = {kZFunc, false, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr RenderGetter kGetZWriteEnable = {kZWriteEnable, true,
                                           "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetCullMode = {kCullMode, false, "gpu_get_cullmode() - shouldn't take any arguments"};
// The four factor getters return the raw numbers from the record, so after a reset source gives 5
// and destination gives 6.
constexpr RenderGetter kGetBlendSrc = {kSrcBlend, false,
                                       "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendDest = {kDestBlend, false,
                                        "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendSrcAlpha = {kSrcBlendAlpha, false,
                                            "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendDestAlpha = {kDestBlendAlpha, false,
                                             "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaTestEnable = {kAlphaTestEnable, true,
                                              "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaTestRef = {kAlphaTestRef, false,
                                           "gpu_get_alphatestref() - shouldn't take any arguments"};

// Gives a state as the number a script expects: float states are decoded from their bits, the rest
// are read as unsigned. Shared by the fog and blend getters and by F_GetState.
double RenderValue(int state) {
    const uint32_t value = GPU_State().GetRenderState(state);
    return IsFloatRenderState(state) ? static_cast<double>(AsFloat(value)) : static_cast<double>(value);
}

// The count is not tested.
void F_GetFog(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Only the enable is reduced to 1 or 0. The colour comes back with the opaque top byte that
    // the setters add, so it can differ from the number the script passed.
    const double values[4] = {GPU_State().GetRenderState(kFogEnable) != 0 ? 1.0 : 0.0,
                              RenderValue(kFogColour), RenderValue(kFogStart), RenderValue(kFogEnd)};
    Array_SetRealsResult(result, values, 4);
}

void F_GetBlendMode(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) return;
    const CGPUState& state = GPU_State();
    const uint32_t src = state.GetRenderState(kSrcBlend);
    const uint32_t dst = state.GetRenderState(kDestBlend);
    // Colour and alpha factors that differ match no simple mode, and the result stays -1.
    if (src != state.GetRenderState(kSrcBlendAlpha) || dst != state.GetRenderState(kDestBlendAlpha)) return;
    struct Mode {
        uint32_t src, dst;
        double mode;
    };
    // Mirrors the pairs in GPU_SetBlendModeSimple; a change to one table has to be made in the
    // other. Factors 5 and 4, for example, give mode 2.
    static constexpr Mode kModes[] = {{5, 6, 0.0}, {5, 2, 1.0}, {5, 4, 2.0}, {1, 4, 3.0}};
    // The pairs are all different, so at most one row matches. Any other pair, such as 2 and 1,
    // leaves the -1 in place.
    for (const Mode& m : kModes)
        if (m.src == src && m.dst == dst) SetResult(result, m.mode);
}

void F_GetBlendModeExt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
    // Reports the colour factors only; differing alpha factors are visible through the sepalpha
    // getter.
    const double values[2] = {RenderValue(kSrcBlend), RenderValue(kDestBlend)};
    Array_SetRealsResult(result, values, 2);
}

void F_GetBlendModeExtSepAlpha(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
    const double values[4] = {RenderValue(kSrcBlend), RenderValue(kDestBlend), RenderValue(kSrcBlendAlpha),
                              RenderValue(kDestBlendAlpha)};
    Array_SetRealsResult(result, values, 4);
}

void F_GetColourWriteEnable(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    // The fallback here is 0, where the other array getters with a count test use -1.
    SetResult(result, 0.0);
    if (!CountIs(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const uint32_t mask = GPU_State().GetRenderState(kColourWriteEnable);
    double values[4];
    // Undoes the packing in F_SetColourWriteEnable: a mask of 13 gives 1, 0, 1, 1.
    for (int i = 0; i < 4; ++i)
        values[i] = (mask & (1u << i)) != 0 ? 1.0 : 0.0;
    Array_SetRealsResult(result, values, 4);
}

// ---- Sampler-state getters -----------------------------------------------------------------------

enum class SamplerRead {
    IsLinear, // the state equals 1, as 1 or 0
    IsWrap,   // the state equals 0, as 1 or 0
    Value,    // the state as an unsigned number, or as its float for the float states
};

// The read-side partner of SamplerSetter. It names a single state, so for the settings written in
// pairs only the first of the two is looked at.
struct SamplerGetter {
    int index;
    SamplerRead read;
    double fallback; // the result before the count test, and for a stage outside 0-7
    const char* message;
};

// The stage must already be valid; a bad one would read as 0, which IsWrap would report as
// repeating.
double SamplerResult(const SamplerGetter& g, int stage) {
    const uint32_t value = GPU_State().GetSamplerState(stage, g.index);
    switch (g.read) {
    case SamplerRead::IsLinear:
        return value == 1 ? 1.0 : 0.0;
    case SamplerRead::IsWrap:
        return value == 0 ? 1.0 : 0.0;
    case SamplerRead::Value:
        // Leaves the switch for the shared conversion below, which decodes the three mip states
        // kept as floats.
        break;
    }
    return IsFloatSamplerState(g.index) ? static_cast<double>(AsFloat(value)) : static_cast<double>(value);
}

// Reads stage 0.
template <const SamplerGetter& G>
void F_GetSampler(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    SetResult(result, G.fallback);
    if (!CountIs(argc, 0, G.message)) return;
    SetResult(result, SamplerResult(G, 0));
}

// Reads the stage of argument 0.
template <const SamplerGetter& G>
void F_GetSamplerExt(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, G.fallback);
    if (!CountIs(argc, 1, G.message)) return;
    const int32_t stage = Arg_GetInt32(args, 0);
    // For an invalid stage the fallback set above remains the result, with no error raised.
    if (ValidStage(stage)) SetResult(result, SamplerResult(G, stage));
}

// Looks at magnification only. If a map restored by gpu_set_state gave the two filters different
// values, minification would not show here.
constexpr SamplerGetter kGetTexFilter = {kMagFilter, SamplerRead::IsLinear, 0.0,
                                         "gpu_get_texfilter() - shouldn't take any arguments"};
constexpr SamplerGetter kGetTexFilterExt = {
    kMagFilter, SamplerRead::IsLinear, 0.0,
    "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetTexRepeat = {kAddressU, SamplerRead::IsWrap, 0.0,
                                         "gpu_get_texrepeat() - shouldn't take any arguments"};
constexpr SamplerGetter kGetTexRepeatExt = {
    kAddressU, SamplerRead::IsWrap, 0.0,
    "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
// This and the other numeric getters fall back to -1, while the two boolean ones fall back to 0.
constexpr SamplerGetter kGetMipFilter = {kMipFilter, SamplerRead::Value, -1.0,
                                         "gpu_get_texmipfilter() - shouldn't take any arguments"};
constexpr SamplerGetter kGetMipFilterExt = {
    kMipFilter, SamplerRead::Value, -1.0,
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMipBias = {kMipBias, SamplerRead::Value, -1.0,
                                       "gpu_get_texmipbias() - shouldn't take any parameters"};
constexpr SamplerGetter kGetMipBiasExt = {
    kMipBias, SamplerRead::Value, -1.0,
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMinMip = {kMinMip, SamplerRead::Value, -1.0,
                                      "gpu_get_texminmip() - shouldn't take any parameters"};
constexpr SamplerGetter kGetMinMipExt = {
    kMinMip, SamplerRead::Value, -1.0,
    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMaxMip = {kMaxMip, SamplerRead::Value, -1.0,
                                      "gpu_get_texmaxmip() - shouldn't take any parameters"};
constexpr SamplerGetter kGetMaxMipExt = {kMaxMip, SamplerRead::Value, -1.0,
                                         "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SamplerGetter kGetMaxAniso = {kMaxAniso, SamplerRead::Value, -1.0,
                                        "gpu_get_texmaxaniso() - shouldn't take any parameters"};
constexpr SamplerGetter kGetMaxAnisoExt = {kMaxAniso, SamplerRead::Value, -1.0,
                                           "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SamplerGetter kGetMipEnable = {kMipEnable, SamplerRead::Value, -1.0,
                                         "gpu_get_texmipenable() - shouldn't take any parameters"};
constexpr SamplerGetter kGetMipEnableExt = {kMipEnable, SamplerRead::Value, -1.0,
                                            "gpu_get_texmipenable_ext() - should take stage index"};

// ---- The state stack and the state maps ----------------------------------------------------------

// The count is not tested; the result stays as the caller set it.
void F_PushState(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Saves the full record, including states without a script key. A push onto a full stack is
    // logged and saves nothing.
    GPU_State().Push();
}
void F_PopState(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Restores through the setters, so only values that differ from the current ones are written.
    GPU_State().Pop();
}

// Ties a map key to a state number. F_GetState and ApplyEntry walk the same two tables, so a row
// added to one of them is both saved and restored.
struct Key {
    const char* name;
    int index;
};

// The render states a map holds, in the order they are added.
constexpr Key kRenderKeys[] = {
    {"blendenable", kBlendEnable},
    {"ztestenable", kZTestEnable},
    {"zfunc", kZFunc},
    {"zwriteenable", kZWriteEnable},
    {"fogenable", kFogEnable},
    {"fogcolor", kFogColour},
    {"fogstart", kFogStart},
    {"fogend", kFogEnd},
    {"cullmode", kCullMode},
    {"srcblend", kSrcBlend},
    {"destblend", kDestBlend},
    {"srcblendalpha", kSrcBlendAlpha},
    {"destblendalpha", kDestBlendAlpha},
    {"sepalphaenable", kSepAlphaEnable},
    {"colorwriteenable", kColourWriteEnable},
    {"alphatestenable", kAlphaTestEnable},
    {"alphatestref", kAlphaTestRef},
    {"alphatestfunc", 11},
};

// The sampler states, each held once per stage under its name and the stage's digit.
constexpr Key kSamplerKeys[] = {
    {"magfilter", kMagFilter}, {"minfilter", kMinFilter}, {"mipfilter", kMipFilter}, {"addressu", kAddressU},
    {"addressv", kAddressV},   {"mipmip", kMinMip},       {"maxmip", kMaxMip},       {"mipbias", kMipBias},
    {"maxaniso", kMaxAniso},   {"mipenable", kMipEnable},
};

constexpr int kRenderKeyCount = static_cast<int>(std::size(kRenderKeys));
constexpr int kSamplerKeyCount = static_cast<int>(std::size(kSamplerKeys));
// 18 render keys plus 10 sampler keys for each of 8 stages make 98 entries. The arrays in
// F_GetState are sized from this, so they grow with the tables.
constexpr int kMapEntryCount = kRenderKeyCount + kSamplerKeyCount * kStages;

void F_GetState(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    SetResult(result, -1.0);
    if (g_MapAccess.create == nullptr) return;
    // Holds the built sampler names, one row each, because the pairs store only pointers. The rows
    // end with this call, so the create callback has to copy any name it keeps.
    char names[kSamplerKeyCount * kStages][24];
    GpuStateMapPair pairs[kMapEntryCount];
    int n = 0;
    for (const Key& key : kRenderKeys)
        pairs[n++] = {key.name, RenderValue(key.index)};
    // Counts rows of the name buffer separately from n, since render keys use their constant names
    // and take no row.
    int named = 0;
    for (const Key& key : kSamplerKeys) {
        for (int stage = 0; stage < kStages; ++stage) {
            char* name = names[named++];
            // Appends the stage number: the first sampler key gives magfilter0 to magfilter7.
            // StageOfKey takes the number off again.
            std::snprintf(name, sizeof names[0], "%s%d", key.name, stage);
            const uint32_t value = GPU_State().GetSamplerState(stage, key.index);
            pairs[n++] = {name, IsFloatSamplerState(key.index) ? static_cast<double>(AsFloat(value))
                                                               : static_cast<double>(value)};
        }
    }
    // The callback's return value, as a number, is what the script receives and can later hand to
    // gpu_set_state.
    SetResult(result, static_cast<double>(g_MapAccess.create(n, pairs)));
}

// One entry of a map, copied out of the map before any of it is applied: reading a value may run
// script code (an object's conversion to a number), which must not find the map half walked.
struct MapEntryCopy {
    std::string key;
    RValue value{};
    MapEntryCopy() = default;
    // Copying is forbidden because the destructor frees the value; two copies would free the same
    // one twice.
    MapEntryCopy(const MapEntryCopy&) = delete;
    MapEntryCopy& operator=(const MapEntryCopy&) = delete;
    ~MapEntryCopy() { value.Free(); }
};

void CollectEntry(void* context, const RValue* key, const RValue* value) {
    // Keys that are not strings cannot name a state and are skipped without an error.
    if (key->Kind() != VALUE_STRING) return;
    auto& entries = *static_cast<std::deque<MapEntryCopy>*>(context);
    const char* text = RValue_GetCString(key);
    // The entry is created inside the deque and filled there, as it can be neither copied nor
    // moved. Adding to the end of a deque leaves the existing entries where they are.
    entries.emplace_back();
    // A std::string must not be built from a null pointer, so a null text becomes an empty key.
    entries.back().key = text ? text : "";
    RValue_Copy(&entries.back().value, value);
}

// The stage number of a sampler key: its leading decimal digits (none: 0). A number past the last
// stage stays past it rather than growing without bound.
int StageOfKey(const char* digits) {
    int stage = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        stage = stage * 10 + (*digits - '0');
        // Checked after each digit, so a long run of digits cannot overflow. For "12" the stage
        // goes to 1, then 12, and 8 is returned, which the CGPUState setters ignore.
        if (stage >= kStages) return kStages;
    }
    return stage;
}

// Render keys are tried first and must match in full, then sampler keys by prefix. A key that fits
// neither is ignored, so a map may hold unrelated entries.
void ApplyEntry(const MapEntryCopy& entry) {
    CGPUState& state = GPU_State();
    const char* key = entry.key.c_str();
    for (const Key& render : kRenderKeys) {
        if (std::strcmp(key, render.name) != 0) continue;
        // Uses the same float test as RenderValue, so a number saved by gpu_get_state goes back in
        // the form it came from.
        if (IsFloatRenderState(render.index))
            state.SetRenderStateFloat(render.index, static_cast<float>(Arg_GetReal(&entry.value, 0)));
        else
            state.SetRenderState(render.index, static_cast<uint32_t>(Arg_GetInt32(&entry.value, 0)));
        return;
    }
    for (const Key& sampler : kSamplerKeys) {
        const size_t length = std::strlen(sampler.name);
        // Compares only the name part and leaves the stage digits. No sampler name is the
        // beginning of another, so the order of the table does not affect the match.
        if (std::strncmp(key, sampler.name, length) != 0) continue;
        // For maxmip3 the name takes six characters and the rest, "3", gives stage 3. Without
        // digits the setting goes to stage 0.
        const int stage = StageOfKey(key + length);
        if (IsFloatSamplerState(sampler.index))
            state.SetSamplerStateFloat(stage, sampler.index,
                                       static_cast<float>(Arg_GetReal(&entry.value, 0)));
        else
            state.SetSamplerState(stage, sampler.index, static_cast<uint32_t>(Arg_GetInt32(&entry.value, 0)));
        return;
    }
}

void F_SetState(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CountIs(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
    const int32_t index = Arg_GetInt32(args, 0);
    // Filled completely before the first entry is applied. A deque is used because its entries
    // never have to be moved as it grows.
    std::deque<MapEntryCopy> entries;
    // A missing callback and an index that the callback refuses end in the same error, before any
    // state has changed.
    if (g_MapAccess.forEach == nullptr || !g_MapAccess.forEach(index, CollectEntry, &entries)) {
        Error_Runtime("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Applied in the order in which the callback delivered them. If two keys name the same state,
    // such as magfilter and magfilter0, the later one wins; states without an entry keep their
    // value.
    for (const MapEntryCopy& entry : entries)
        ApplyEntry(entry);
}

} // namespace

// Replaces both callbacks at once. It has to be called before scripts use the two map functions,
// and passing null pointers disables them again.
void GpuStateBuiltins_SetMapAccess(const GpuStateMapAccess& access) {
    g_MapAccess = access;
}

// The last argument is the number of parameters. It is -1 for the functions that go through
// GatherValues, because they accept either separate values or one array and count the arguments
// themselves.
void GpuStateBuiltins_Register() {
    Code_Function_Add("gpu_set_blendenable", F_SetRender<kSetBlendEnable>, 1);
    Code_Function_Add("gpu_set_ztestenable", F_SetRender<kSetZTestEnable>, 1);
    Code_Function_Add("gpu_set_zfunc", F_SetRender<kSetZFunc>, 1);
    Code_Function_Add("gpu_set_zwriteenable", F_SetRender<kSetZWriteEnable>, 1);
    Code_Function_Add("gpu_set_fog", F_SetFog, -1);
    Code_Function_Add("gpu_set_cullmode", F_SetRender<kSetCullMode>, 1);
    Code_Function_Add("gpu_set_blendmode", F_SetBlendMode, 1);
    Code_Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1);
    Code_Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1);
    // Both spellings share one handler, here and for the getter below, so they cannot drift apart.
    Code_Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1);
    Code_Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1);
    Code_Function_Add("gpu_set_alphatestenable", F_SetRender<kSetAlphaTestEnable>, 1);
    Code_Function_Add("gpu_set_alphatestref", F_SetRender<kSetAlphaTestRef>, 1);
    Code_Function_Add("gpu_set_texfilter", F_SetSampler<kSetTexFilter>, 1);
    Code_Function_Add("gpu_set_texfilter_ext", F_SetSamplerExt<kSetTexFilterExt>, 2);
    Code_Function_Add("gpu_set_texrepeat", F_SetSampler<kSetTexRepeat>, 1);
    Code_Function_Add("gpu_set_texrepeat_ext", F_SetSamplerExt<kSetTexRepeatExt>, 2);
    // The same instances as the texfilter and texrepeat names above, registered under a second
    // form of the name.
    Code_Function_Add("gpu_set_tex_filter", F_SetSampler<kSetTexFilter>, 1);
    Code_Function_Add("gpu_set_tex_filter_ext", F_SetSamplerExt<kSetTexFilterExt>, 2);
    Code_Function_Add("gpu_set_tex_repeat", F_SetSampler<kSetTexRepeat>, 1);
    Code_Function_Add("gpu_set_tex_repeat_ext", F_SetSamplerExt<kSetTexRepeatExt>, 2);
    Code_Function_Add("gpu_set_tex_mip_filter", F_SetSampler<kSetMipFilter>, 1);
    Code_Function_Add("gpu_set_tex_mip_filter_ext", F_SetSamplerExt<kSetMipFilterExt>, 2);
    Code_Function_Add("gpu_set_tex_mip_bias", F_SetSampler<kSetMipBias>, 1);
    Code_Function_Add("gpu_set_tex_mip_bias_ext", F_SetSamplerExt<kSetMipBiasExt>, 2);
    Code_Function_Add("gpu_set_tex_min_mip", F_SetSampler<kSetMinMip>, 1);
    Code_Function_Add("gpu_set_tex_min_mip_ext", F_SetSamplerExt<kSetMinMipExt>, 2);
    Code_Function_Add("gpu_set_tex_max_mip", F_SetSampler<kSetMaxMip>, 1);
    Code_Function_Add("gpu_set_tex_max_mip_ext", F_SetSamplerExt<kSetMaxMipExt>, 2);
    Code_Function_Add("gpu_set_tex_max_aniso", F_SetSampler<kSetMaxAniso>, 1);
    Code_Function_Add("gpu_set_tex_max_aniso_ext", F_SetSamplerExt<kSetMaxAnisoExt>, 2);
    Code_Function_Add("gpu_set_tex_mip_enable", F_SetSampler<kSetMipEnable>, 1);
    Code_Function_Add("gpu_set_tex_mip_enable_ext", F_SetSamplerExt<kSetMipEnableExt>, 2);

    // The getters take no parameters, apart from the _ext ones, which take the stage.
    Code_Function_Add("gpu_get_blendenable", F_GetRender<kGetBlendEnable>, 0);
    Code_Function_Add("gpu_get_ztestenable", F_GetRender<kGetZTestEnable>, 0);
    Code_Function_Add("gpu_get_zfunc", F_GetRender<kGetZFunc>, 0);
    Code_Function_Add("gpu_get_zwriteenable", F_GetRender<kGetZWriteEnable>, 0);
    Code_Function_Add("gpu_get_fog", F_GetFog, 0);
    Code_Function_Add("gpu_get_cullmode", F_GetRender<kGetCullMode>, 0);
    Code_Function_Add("gpu_get_blendmode", F_GetBlendMode, 0);
    Code_Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0);
    Code_Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0);
    Code_Function_Add("gpu_get_blendmode_src", F_GetRender<kGetBlendSrc>, 0);
    Code_Function_Add("gpu_get_blendmode_dest", F_GetRender<kGetBlendDest>, 0);
    Code_Function_Add("gpu_get_blendmode_srcalpha", F_GetRender<kGetBlendSrcAlpha>, 0);
    Code_Function_Add("gpu_get_blendmode_destalpha", F_GetRender<kGetBlendDestAlpha>, 0);
    Code_Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0);
    Code_Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0);
    Code_Function_Add("gpu_get_alphatestenable", F_GetRender<kGetAlphaTestEnable>, 0);
    Code_Function_Add("gpu_get_alphatestref", F_GetRender<kGetAlphaTestRef>, 0);
    Code_Function_Add("gpu_get_texfilter", F_GetSampler<kGetTexFilter>, 0);
    Code_Function_Add("gpu_get_texfilter_ext", F_GetSamplerExt<kGetTexFilterExt>, 1);
    Code_Function_Add("gpu_get_texrepeat", F_GetSampler<kGetTexRepeat>, 0);
    Code_Function_Add("gpu_get_texrepeat_ext", F_GetSamplerExt<kGetTexRepeatExt>, 1);
    Code_Function_Add("gpu_get_tex_filter", F_GetSampler<kGetTexFilter>, 0);
    Code_Function_Add("gpu_get_tex_filter_ext", F_GetSamplerExt<kGetTexFilterExt>, 1);
    Code_Function_Add("gpu_get_tex_repeat", F_GetSampler<kGetTexRepeat>, 0);
    Code_Function_Add("gpu_get_tex_repeat_ext", F_GetSamplerExt<kGetTexRepeatExt>, 1);
    Code_Function_Add("gpu_get_tex_mip_filter", F_GetSampler<kGetMipFilter>, 0);
    Code_Function_Add("gpu_get_tex_mip_filter_ext", F_GetSamplerExt<kGetMipFilterExt>, 1);
    Code_Function_Add("gpu_get_tex_mip_bias", F_GetSampler<kGetMipBias>, 0);
    Code_Function_Add("gpu_get_tex_mip_bias_ext", F_GetSamplerExt<kGetMipBiasExt>, 1);
    Code_Function_Add("gpu_get_tex_min_mip", F_GetSampler<kGetMinMip>, 0);
    Code_Function_Add("gpu_get_tex_min_mip_ext", F_GetSamplerExt<kGetMinMipExt>, 1);
    Code_Function_Add("gpu_get_tex_max_mip", F_GetSampler<kGetMaxMip>, 0);
    Code_Function_Add("gpu_get_tex_max_mip_ext", F_GetSamplerExt<kGetMaxMipExt>, 1);
    Code_Function_Add("gpu_get_tex_max_aniso", F_GetSampler<kGetMaxAniso>, 0);
    Code_Function_Add("gpu_get_tex_max_aniso_ext", F_GetSamplerExt<kGetMaxAnisoExt>, 1);
    Code_Function_Add("gpu_get_tex_mip_enable", F_GetSampler<kGetMipEnable>, 0);
    Code_Function_Add("gpu_get_tex_mip_enable_ext", F_GetSamplerExt<kGetMipEnableExt>, 1);

    // Neither of these two handlers looks at its argument count or writes a result.
    Code_Function_Add("gpu_push_state", F_PushState, 0);
    Code_Function_Add("gpu_pop_state", F_PopState, 0);
    Code_Function_Add("gpu_get_state", F_GetState, 0);
    Code_Function_Add("gpu_set_state", F_SetState, 1);
}
