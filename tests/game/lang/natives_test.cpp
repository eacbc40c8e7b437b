// The natives as programs call them: the call bridge (argument order, the eight-argument limit, missing
// arguments, shared arrays, errors of the bound function), the input and clock natives, plte and the
// palette.
#include <string>
#include <vector>

#include "engine/core/script_array.h"
#include "engine/input/input_state.h"
#include "game/console/console_names.h"
#include "game/console/native_bridge.h"
#include "game/console/natives.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "game/lang/script_support.h"
#include "engine/core/runtime_error.h"
#include "game/lang/vm_front.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::ProgramCase;
using langtest::VmTest;

using Natives = VmTest;
INSTANTIATE_VM_TESTS(Natives);

// The screen the palette reaches, without a room: an instance of Screen that holds only what
// Screen::UpdatePalette uses, its palette and that method bound to it.
class ScreenPalette {
public:
    ScreenPalette()
        : m_instance(new CInstance(0, 0, kFirstInstanceId + 9000, console::kScreenObject, false)),
          m_value(ScriptValue::Object(m_instance)) {
        World_AddInstance(m_instance, m_instance->id, console::kScreenObject, InstanceListKind::RoomActive);
        ScriptValue palette;
        for (int i = console::kScreenPaletteElements - 1; i >= 0; --i) {
            const ScriptValue unset(-1);
            RValue_SetElement(&palette.Raw(), &unset.Raw(), m_instance, i);
        }
        ScriptEntry::Set(m_instance, console::v_palette.id, palette);
        lang::DefineGlobalFunction(m_instance, console::v_UpdatePalette,
                                   console::twc_Script_UpdatePalette_twc_Object_Screen_Create_0);
    }
    ~ScreenPalette() { World_RemoveInstance(m_instance); }
    ScreenPalette(const ScreenPalette&) = delete;
    ScreenPalette& operator=(const ScreenPalette&) = delete;

    // Every entry back to -1 in all three channels.
    void Clear() {
        for (int i = 0; i < console::kScreenPaletteElements; ++i) {
            ScriptValue palette = ScriptEntry::Get(m_instance, console::v_palette.id);
            const ScriptValue unset(-1);
            Array_SetValue(&palette.Raw(), &unset.Raw(), m_instance, i);
        }
    }
    // The 0xRRGGBB colour entry `slot` shows, -1 while clear.
    static double Entry(int slot) {
        const double r = console::Screen::PaletteElement(3 * slot);
        if (r < 0) return -1;
        const auto channel = [](double v) { return static_cast<int64_t>(v * 256); };
        return static_cast<double>(channel(r) << 16 | channel(console::Screen::PaletteElement(3 * slot + 1)) << 8 |
                                   channel(console::Screen::PaletteElement(3 * slot + 2)));
    }

private:
    CInstance* m_instance;
    // Held so that the collector keeps the instance, which no room holds.
    ScriptValue m_value;
    HeldValues m_held{&m_value};
};

TEST_P(Natives, TheBridgeHandsOnTheArgumentsInSourceOrder) {
    ExpectPrints({
        // copy(dest, destIndex, src, srcIndex, length).
        {"var d = array(5, 0); var s = array(0); push(s, 10, 11, 12, 13, 14);"
         " copy(d, 0, s, 1, 3); for (var i = 0; i < 5; i = i + 1) print get(d, i);",
         "11|12|13|0|0"},
        // push changes the program's own array, in the order of its arguments.
        {"var a = array(0); push(a, 1); push(a, 2, 3); print length(a); print get(a, 0); print get(a, 2);",
         "3|1|3"},
        {"var a = array(2, 7); set(a, 1, 9); print get(a, 1); print pop(a); print length(a);", "9|9|1"},
        {"var a = array(0); print pop(a);", "undefined"},
        {"var a = array(3, 1); delete(a, 0, 2); print length(a);", "1"},
        // Eight arguments reach the function; the order decides which is the smallest.
        {"print min(8, 7, 6, 5, 4, 3, 2, 1); print max(1, 2, 3, 4, 5, 6, 7, 8);", "1|8"},
        {"print clamp(5, 1, 3); print ord(\"A\"); print sign(-2); print floor(1.5); print ceil(1.5);",
         "3|65|-1|1|2"},
        {"print min(); print max();", "0|0"},
        // A native whose function returns nothing yields nil.
        {"print rect(1, 2, 3, 4, 5, false); print push(array(0), 1);", "undefined|undefined"},
        // Natives are values like any other.
        {"var f = abs; print f(-2); print length;", "2|<native fn>"},
        // One call site calling one native, then another: each call reaches its own function.
        {"var f = abs; var s = 0; for (var i = 0; i < 3; i = i + 1) { s = s + f(-2.5); f = floor; } print s;",
         "-3.50"},
    });
}

TEST_P(Natives, NineArgumentsPrintTwoLinesAndLeaveTheStackBalanced) {
    // The call's value is nil and takes the callee's place: the locals around it keep their slots.
    const char* source = "fun f() { var before = 1; var r = max(1, 2, 3, 4, 5, 6, 7, 8, 9);"
                         " var after = 2; print before; print r; print after; }"
                         " f(); print \"done\";";
    ASSERT_EQ(RunSource(source), kRunOk);
    EXPECT_EQ(Output(), "Error at Native function|> Too many arguments.|1|undefined|2|done");
    EXPECT_EQ(vm->StackTop(), 0);
    // The array counts as an argument: push takes the array and at most seven values.
    ASSERT_EQ(RunSource("var a = array(0); push(a, 1, 2, 3, 4, 5, 6, 7); print length(a);"
                        " push(a, 1, 2, 3, 4, 5, 6, 7, 8); print length(a);"),
              kRunOk);
    EXPECT_EQ(Output(), "7|Error at Native function|> Too many arguments.|7");
}

TEST_P(Natives, TheBridgeReadsNoArgumentPastTheEighth) {
    // Nine or more: nothing at `arguments` is read (here there is nothing to read).
    ScriptValue result(5);
    console::NativeExecute(Global(), ScriptValue(0).Raw(), 9, nullptr, result.Raw());
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(ConsoleLines()[0], "> Too many arguments.");
    EXPECT_EQ(ConsoleLines()[1], "Error at Native function ");
}

TEST_P(Natives, NativeExecuteCallsWithTheArgumentsOnTheMachinesStack) {
    // The function of the native max, and a VirtualMachine front holding max, 3, 9, 4 on its stack.
    ASSERT_EQ(RunSource("print 0;"), kRunOk);
    ScriptValue native;
    for (int32_t i = 0; i < Length(vm->GlobalNames()); ++i)
        if (Str(At(vm->GlobalNames(), i)) == "max") native = At(vm->Globals(), i);
    ASSERT_EQ(native.Kind(), VALUE_OBJECT);
    const ScriptValue function = Field(native, v_funktion);
    const ScriptValue front = New(f_VirtualMachine, {});
    for (const ScriptValue& v : {native, ScriptValue(3), ScriptValue(9), ScriptValue(4)})
        CallMethod(front, v_push, {v});
    const ScriptValue execute = GlobalVar(console::v_native_execute);
    const auto call = [&](const ScriptValue& count, const ScriptValue& first) {
        return CallValue(front.Obj(), execute, {function, count, first});
    };
    EXPECT_EQ(call(ScriptValue(3), ScriptValue(1)).Real(), 9);
    EXPECT_EQ(call(ScriptValue(2), ScriptValue(2)).Real(), 9);
    EXPECT_EQ(call(ScriptValue(1), ScriptValue(3)).Real(), 4);
    EXPECT_EQ(call(ScriptValue(0), ScriptValue(99)).Real(), 0); // max of nothing; nothing read
    EXPECT_EQ(Field(front, v_stackTop).Real(), 4);              // the stack is left as it was
    // Any count but 0 to 8: the two console lines, undefined, nothing read.
    for (const ScriptValue& count : {ScriptValue(9), ScriptValue(2.5), ScriptValue(-1)}) {
        const size_t before = ConsoleLines().size();
        EXPECT_EQ(call(count, ScriptValue(1)).Kind(), VALUE_UNDEFINED);
        ASSERT_EQ(ConsoleLines().size(), before + 2);
        EXPECT_EQ(ConsoleLines()[0], "> Too many arguments.");
    }
    // Arguments outside the stack array are refused before anything is read.
    for (const double first : {-1.0, 126.0}) {
        std::string error;
        try {
            call(ScriptValue(3), ScriptValue(first));
        } catch (const ScriptRuntimeError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("native_execute: arguments"), std::string::npos) << first << error;
    }
}

TEST_P(Natives, WithoutTheBridgeANativeCallIsARuntimeError) {
    lang::SetNativeCaller(nullptr);
    EXPECT_EQ(RunSource("print abs(-1);"), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: Natives are not available. script \n"});
    lang::SetNativeCaller(console::NativeExecute);
    EXPECT_EQ(RunSource("print abs(-1);"), kRunOk);
    EXPECT_EQ(Output(), "1");
}

TEST_P(Natives, ErrorsOfTheBoundFunctionEndTheProgram) {
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"var a = array(1); set(a, 0);", "array_set :: takes 3 arguments"},
        {"var a = array(1); copy(a, 0, a, 0);", "array_copy :: takes 5 arguments"},
        // A missing argument reads undefined, never another stack value.
        {"var x = 5; print sin();", "undefined"},
        {"var a = array(1); print get(a);", "undefined"},
        {"plte();", "I32 argument is undefined"},
        {"plte(0);", "I32 argument is undefined"},
    };
    for (const auto& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        EXPECT_EQ(RunSource(c.source), kRunRuntimeError) << c.source;
        const std::vector<std::string> shorts = ErrorShorts();
        ASSERT_FALSE(shorts.empty()) << c.source;
        EXPECT_NE(shorts[0].find(c.text), std::string::npos) << c.source << ": " << shorts[0];
        EXPECT_EQ(vm->StackTop(), 0);
    }
}

TEST_P(Natives, InputAndClockNativesWithoutInputDevices) {
    // Keys and the mouse read 0; extra arguments are ignored; the clock counts seconds.
    ASSERT_EQ(RunSource("print left(); print right(1, 2, 3); print up(); print down(); print space();"
                        " print key(37); print press(37); print release(37);"
                        " print mx(); print my(); print mpress();"
                        " var t = clock(); print t >= 0; print clock() >= t;"),
              kRunOk);
    EXPECT_EQ(Output(), "0|0|0|0|0|0|0|0|0|0|0|1|1");
}

// The key natives read the engine's key tests: the arrows and space as held keys, key, press and
// release as keyboard_check, keyboard_check_pressed and keyboard_check_released.
TEST_P(Natives, KeyNativesReadTheFramesKeys) {
    struct Case {
        int key;
        bool held, pressed, released;
        const char* source;
        const char* output;
    };
    const Case cases[] = {
        {37, true, false, false, "print left(); print right(); print key(37); print key(0);", "1|0|1|0"},
        {39, true, true, false, "print right(); print press(39); print press(37); print release(39);", "1|1|0|0"},
        {38, true, false, false, "print up(); print down(); print key(1);", "1|0|1"},
        {40, false, false, true, "print down(); print release(40); print release(0);", "0|1|0"},
        {32, true, false, false, "print space(); print key(32); print key(256);", "1|1|0"},
    };
    for (const Case& c : cases) {
        IO_ResetState();
        IO_SetKeyState(c.key, c.held, c.pressed, c.released);
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
    }
    IO_ResetState();
}

TEST_P(Natives, PlteShowsAMasterColourInAScreenSlot) {
    struct Case {
        const char* call;
        double result;
        int slot;      // the screen slot that changed, -1 for none
        int colour;    // the master entry it shows
    } cases[] = {
        {"plte(0, 5)", 1, 0, 5},   {"plte(15, 47)", 1, 15, 47}, {"plte(3, 16)", 1, 3, 16},
        {"plte(16, 0)", 0, -1, 0}, {"plte(-1, 0)", 0, -1, 0},   {"plte(0, 48)", 0, -1, 0},
        {"plte(0, -1)", 0, -1, 0}, {"plte(15.5, 0)", 1, 15, 0}, {"plte(2, 7.9)", 1, 2, 7},
    };
    ScreenPalette screen;
    for (const Case& c : cases) {
        screen.Clear();
        ASSERT_EQ(RunSource(std::string("print ") + c.call + ";"), kRunOk) << c.call;
        EXPECT_EQ(Output(), c.result == 1 ? "1" : "0") << c.call;
        for (int i = 0; i < console::kScreenPaletteSize; ++i)
            EXPECT_EQ(ScreenPalette::Entry(i), i == c.slot ? static_cast<double>(console::MasterPalette()[c.colour]) : -1.0)
                << c.call << " slot " << i;
    }
}

TEST_P(Natives, TheMasterPaletteAndPaletteChange) {
    ScreenPalette screen;
    const ScriptValue palette = GlobalVar(console::v_gCOLOR_PALETTE);
    ASSERT_EQ(Length(palette), 48);
    EXPECT_EQ(At(palette, 1).Real(), 1911635); // 0x1D2B53
    EXPECT_EQ(At(palette, 47).Real(), 0xFF8080);
    EXPECT_EQ(At(palette, 7).Real(), At(palette, 39).Real());
    EXPECT_EQ(GlobalVar(console::v_gBACKGROUND_COLOR).Real(), 0);

    struct Case {
        double offset;
        int first; // master entry shown in screen slot 0; slot i shows (first + i) mod 48
    } cases[] = {{0, 0}, {16, 16}, {32, 32}, {40, 40}, {48, 0}, {96, 0}, {32.7, 32}};
    for (const Case& c : cases) {
        CallGlobal(console::v_PaletteChange, {ScriptValue(c.offset), ScriptValue(0)});
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(ScreenPalette::Entry(i), console::MasterPalette()[(c.first + i) % 48])
                << c.offset << " slot " << i;
    }
    CallGlobal(console::v_PaletteChange, {ScriptValue(32), ScriptValue(5)});
    EXPECT_EQ(GlobalVar(console::v_gBACKGROUND_COLOR).Real(), 5);

    // A negative index fails after the background was set and nothing was installed.
    screen.Clear();
    try {
        CallGlobal(console::v_PaletteChange, {ScriptValue(-1), ScriptValue(0)});
        ADD_FAILURE() << "PaletteChange(-1, 0) returned";
    } catch (const PLTWCException& e) {
        EXPECT_NE(std::string(e.what()).find("index out of bounds request -1 maximum size is 48"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(GlobalVar(console::v_gBACKGROUND_COLOR).Real(), 0);
    EXPECT_EQ(ScreenPalette::Entry(0), -1);
    try {
        CallGlobal(console::v_PaletteChange, {ScriptValue("a"), ScriptValue(0)});
        ADD_FAILURE() << "PaletteChange(\"a\", 0) returned";
    } catch (const PLTWCException& e) {
        EXPECT_NE(std::string(e.what()).find("unable to add a number to string"), std::string::npos) << e.what();
    }
}

TEST_P(Natives, DefineNativeTwiceKeepsBothSlots) {
    compiler = NewCompiler();
    ASSERT_EQ(CompileWith(compiler, Scan("print 1;")).Kind(), VALUE_OBJECT);
    // With the compiler as self, as defineNatives calls it.
    ScriptValue name("sin"), id(0);
    RValue* args[] = {&name.Raw(), &id.Raw()};
    ScriptValue ignored;
    console::twc_Script_defineNative(compiler.Obj(), Global(), ignored.Raw(), 2, args);
    const ScriptValue globals = Field(compiler, v_globals);
    EXPECT_EQ(Length(globals), 40);
    EXPECT_EQ(Member(Field(compiler, v_globalTable), "sin").Real(), 39);
    EXPECT_EQ(Field(At(globals, 26), v_type).Raw().i64, 5);
}

} // namespace
