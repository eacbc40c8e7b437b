// The console's byte memory: bytes stored by their low 8 bits, addresses outside the 64 KB dropped or
// undefined, and the half-byte functions with their opposite flag senses.
#include <string>

#include "engine/core/script/script_exception.h"
#include "engine/library/buffer_builtins.h"
#include "game/console/console_names.h"
#include "game/console/memory.h"
#include "tests/game/lang/lang_fixture.h"

namespace {

using console::v_PEEK;
using console::v_PEEK_HALF;
using console::v_POKE;
using console::v_POKE_HALF;

class ByteMemory : public langtest::LangGame {
protected:
    static ScriptValue Peek(const ScriptValue& address) { return CallGlobal(v_PEEK, {address}); }
    static void Poke(const ScriptValue& address, const ScriptValue& value) { CallGlobal(v_POKE, {address, value}); }
    // The message of the runtime error the call raises; empty when it returns.
    template <typename F> static std::string ErrorOf(F call) {
        try {
            call();
        } catch (const PLTWCException& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ByteMemory, TheMemoryIsAFixedBufferOfZeroes) {
    const ScriptValue memory = GlobalVar(console::v_gMEMORY);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("buffer_get_size", &id));
    EXPECT_EQ(CallBuiltin(NameIdRef{"buffer_get_size", id}, {memory}).Real(), console::kMemorySize);
    ASSERT_TRUE(Code_Function_Find("buffer_get_type", &id));
    EXPECT_EQ(CallBuiltin(NameIdRef{"buffer_get_type", id}, {memory}).Real(), 0);
    for (double address : {0.0, 1.0, 65535.0}) EXPECT_EQ(Peek(address).Real(), 0) << address;
}

TEST_F(ByteMemory, PokeAndPeekBytes) {
    struct Row {
        double address, value, readAt, expected;
    };
    const Row rows[] = {
        {10, 300, 10, 44}, {10, -1, 10, 255}, {2.7, 9, 2, 9}, {65535, 7, 65535, 7}, {3, 200, 3.9, 200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        Poke(r.address, r.value);
        const ScriptValue byte = Peek(r.readAt);
        EXPECT_EQ(byte.Kind(), VALUE_INT32) << "a byte reads as a 32-bit integer";
        EXPECT_EQ(byte.Real(), r.expected);
    }
}

TEST_F(ByteMemory, AddressesOutsideTheMemory) {
    for (double address : {65536.0, -1.0, 70000.0}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Peek(address).Kind(), VALUE_UNDEFINED);
        Poke(address, 1);
        EXPECT_EQ(Peek(0).Real(), 0);
        EXPECT_EQ(Peek(65535).Real(), 0);
    }
    // The address test comes before the value is read.
    EXPECT_EQ(ErrorOf([] { CallGlobal(v_POKE, {ScriptValue(70000)}); }), "");
    for (const auto& call : {+[] { CallGlobal(v_PEEK_HALF, {ScriptValue(70000), ScriptValue(1)}); },
                             +[] { CallGlobal(v_PEEK_HALF, {ScriptValue(-1), ScriptValue(0)}); },
                             +[] { CallGlobal(v_POKE_HALF, {ScriptValue(65536), ScriptValue(1), ScriptValue(5)}); }})
        EXPECT_NE(ErrorOf(call).find("I64 argument is undefined"), std::string::npos);
    EXPECT_EQ(Peek(0).Real(), 0);
}

TEST_F(ByteMemory, HalfBytes) {
    struct Row {
        double byte;
        ScriptValue flag;
        double value; // for POKE_HALF
        double peeked; // PEEK_HALF(0, flag) on the byte
        double poked;  // the byte after POKE_HALF(0, flag, value)
    };
    const ScriptValue undefined;
    const Row rows[] = {
        {0xAB, ScriptValue(1), 5, 10, 0xA5},
        {0xAB, ScriptValue(0), 5, 11, 0x5B},
        {0xAB, undefined, 5, 11, 0x5B},  // a missing flag is false
        {0xAB, ScriptValue(0.5), 5, 11, 0x5B},
        {0xAB, ScriptValue(0.6), 5, 10, 0xA5},
        {0x12, ScriptValue(1), 0x35, 1, 0x35},  // v is not masked: its high bits reach the high nibble
        {0x12, ScriptValue(0), 0x35, 2, 0x52},  // ... or fall off above bit 7
        {0xAB, ScriptValue(1), -1, 10, 0xFF},
        {0xAB, ScriptValue(0), -1, 11, 0xFB},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
        Poke(0, r.byte);
        const ScriptValue half = CallGlobal(v_PEEK_HALF, {ScriptValue(0), r.flag});
        EXPECT_EQ(half.Kind(), VALUE_INT64);
        EXPECT_EQ(half.Real(), r.peeked);
        EXPECT_EQ(CallGlobal(v_POKE_HALF, {ScriptValue(0), r.flag, ScriptValue(r.value)}).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Peek(0).Real(), r.poked);
    }
    // The missing flag reads as false for PEEK_HALF called with the address alone.
    Poke(0, 0xAB);
    EXPECT_EQ(CallGlobal(v_PEEK_HALF, {ScriptValue(0)}).Real(), 11);
}

TEST_F(ByteMemory, PokeHalfWithoutAValueWritesNothing) {
    Poke(4, 0xAB);
    EXPECT_NE(ErrorOf([] { CallGlobal(v_POKE_HALF, {ScriptValue(4), ScriptValue(1)}); }).find("I64 argument is undefined"),
              std::string::npos);
    EXPECT_EQ(Peek(4).Real(), 0xAB);
}

TEST_F(ByteMemory, AnAddressThatIsNoNumberIsTheBuiltInsArgumentError) {
    const std::string message = ErrorOf([] { CallGlobal(v_PEEK, {ScriptValue("x")}); });
    EXPECT_NE(message.find("buffer_peek argument"), std::string::npos) << message;
    EXPECT_NE(message.find("expecting a Number"), std::string::npos) << message;
}

} // namespace
