// Virtual keys: the table's life with the input start-up, the options.ini buttons, a touch (the left
// mouse button) in a key's rectangle giving press, hold and release in the frame state, the overlay's
// geometry and the saved-game section.
#include "engine/input/virtual_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/constants.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/ini_file.h"

namespace {

constexpr int kVkA = 65;

class VirtualKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        IO_ResetRecording();
        IO_ResetState();
        IO_UnsetKeyMap();
        IO_SetShiftPoll(nullptr);
        IO_SetCursorPoll(nullptr);
        IO_SetWindowToGui(nullptr);
        IO_Init();
        Frame(); // the first transfer has seeded the message side
    }
    void TearDown() override {
        IO_Shutdown();
        IO_SetWindowToGui(nullptr);
        IO_ResetState();
    }

    // One pass of the main loop as far as input goes: the touch snapshot, then the frame's update.
    static void Frame() {
        IO_SnapshotTouch();
        IO_Update();
    }

    // The left button goes down at a window point (the pointer moves there first, as it does).
    static void Touch(int x, int y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
    }

    static VirtualKey& Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button = 0) {
        VirtualKey* record = IO_AddVirtualKey();
        EXPECT_NE(record, nullptr);
        VirtualKey_SetRect(*record, x, y, w, h);
        record->key = key;
        record->button = button;
        record->flags = kVirtualKeyInUse;
        return *record;
    }
};

struct Flags {
    bool held, pressed, released;
    bool operator==(const Flags& o) const { return held == o.held && pressed == o.pressed && released == o.released; }
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{held " << f.held << ", pressed " << f.pressed << ", released " << f.released << "}";
}

Flags KeyFlags(int key) {
    return {IO_KeyHeld(key), IO_KeyPressed(key), IO_KeyReleased(key)};
}

Flags ButtonFlags(int button) {
    return {IO_MouseButtonHeld(button, 0), IO_MouseButtonPressed(button, 0), IO_MouseButtonReleased(button, 0)};
}

TEST_F(VirtualKeysTest, ATouchInTheRectangleGivesPressThenHoldThenRelease) {
    Add(10, 20, 30, 40, kVkA); // x 10..39, y 20..59
    Touch(12, 25);
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, true, false})) << "the frame the touch arrives";
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{true, false, false})) << "while it stays";
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{true, false, false}));
    IO_OnMouseUp(1, 12, 25);
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, false, true})) << "the frame after it leaves";
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, false, false}));

    // Sliding off the key while the button stays down releases it; sliding back presses it again.
    Touch(39, 59);
    Frame();
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{true, false, false}));
    IO_OnMouseMove(40, 59); // the right edge is outside
    Frame();                // the transfer moves the touch point
    Frame();                // the next snapshot sees it
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, false, true}));
    IO_OnMouseMove(10, 20);
    Frame();
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, true, false}));
}

// Which records register for a touch at (5, 5), as keys or as mouse buttons of device 0.
TEST_F(VirtualKeysTest, WhichRecordsRegister) {
    struct Row {
        const char* name;
        int32_t key, button;
        int position;     // table position of the record (earlier positions hold far-away keys)
        uint16_t flags;
        int checkedKey;   // key to look at, or 0 to look at button `checkedButton`
        int checkedButton;
        bool registers;
    };
    const Row rows[] = {
        {"a key", kVkA, 0, 0, kVirtualKeyInUse, kVkA, 0, true},
        {"a hidden or shown key alike", kVkA, 0, 0, kVirtualKeyInUse | kVirtualKeyShown, kVkA, 0, true},
        {"the last position with a bit", kVkA, 0, 31, kVirtualKeyInUse, kVkA, 0, true},
        {"a position past 31", kVkA, 0, 40, kVirtualKeyInUse, kVkA, 0, false},
        {"a free record", kVkA, 0, 0, 0, kVkA, 0, false},
        {"a right button", 0, 2, 0, kVirtualKeyInUse, 0, 2, true},
        {"a key wins over its button", 66, 2, 0, kVirtualKeyInUse, 0, 2, false},
        {"a button outside 1..3", 0, 4, 0, kVirtualKeyInUse, 0, 3, false},
        {"key 255", 255, 0, 0, kVirtualKeyInUse, 255, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IO_Init();
        Frame();
        for (int i = 0; i < r.position; ++i) Add(1000, 1000, 1, 1, 90);
        VirtualKey& record = Add(0, 0, 10, 10, r.key, r.button);
        record.flags = r.flags;
        Touch(5, 5);
        Frame();
        const bool pressed = r.checkedKey ? IO_KeyPressed(r.checkedKey) : IO_MouseButtonPressed(r.checkedButton, 0);
        EXPECT_EQ(pressed, r.registers);
        IO_OnMouseUp(1, 5, 5);
        Frame();
    }
}

TEST_F(VirtualKeysTest, OverlappingKeysBothTriggerAndAddToTheRealKeyboard) {
    Add(0, 0, 50, 50, kVkA);
    Add(25, 25, 50, 50, 66);
    Add(0, 0, 100, 100, 0, 1); // the left button itself: already pressed by the mouse
    IO_OnKeyDown(67, false);
    Touch(30, 30);
    Frame();
    EXPECT_TRUE(IO_KeyPressed(kVkA));
    EXPECT_TRUE(IO_KeyPressed(66));
    EXPECT_TRUE(IO_KeyPressed(67));
    EXPECT_EQ(ButtonFlags(1), (Flags{true, true, false}));
    // A real key held under a released virtual key stays held.
    IO_OnKeyDown(kVkA, false);
    IO_OnMouseUp(1, 30, 30);
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{true, true, true}));
    EXPECT_EQ(KeyFlags(66), (Flags{false, false, true}));
}

TEST_F(VirtualKeysTest, TouchesAreMappedIntoGuiCoordinatesAndTakenFromTheSnapshot) {
    // The GUI layer is half the window's size, moved 10 to the right.
    IO_SetWindowToGui([](float x, float y, float* gx, float* gy) {
        *gx = x * 0.5f + 10;
        *gy = y * 0.5f;
    });
    Add(60, 50, 10, 10, kVkA);
    Touch(101, 101); // (60.5, 50.5): truncated to (60, 50)
    Frame();
    EXPECT_TRUE(IO_KeyPressed(kVkA));
    EXPECT_EQ(IO_TouchSnapshot()[0].state, 0u) << "the test takes the touch it read";
    IO_OnMouseUp(1, 101, 101);
    Frame();
    Touch(99, 101); // (59.5, ...) truncates to 59: outside
    Frame();
    EXPECT_FALSE(IO_KeyPressed(kVkA));
}

TEST_F(VirtualKeysTest, DuringPlaybackTheKeysAreNotRead) {
    Add(0, 0, 10, 10, kVkA);
    FILE* empty = std::tmpfile();
    ASSERT_NE(empty, nullptr);
    IO_PlaybackStream(empty);
    Touch(5, 5);
    Frame();
    Frame();
    EXPECT_EQ(KeyFlags(kVkA), (Flags{false, false, false}));
    IO_ResetRecording();
}

TEST_F(VirtualKeysTest, TheTableLivesFromStartUpToShutdownAndRoomsEmptyIt) {
    EXPECT_EQ(IO_VirtualKeyCount(), kVirtualKeyCount);
    for (int i = 0; i < kVirtualKeyCount; ++i) {
        VirtualKey* record = IO_AddVirtualKey();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->index, i);
        record->flags = kVirtualKeyInUse;
    }
    EXPECT_EQ(IO_AddVirtualKey(), nullptr);
    IO_DeleteVirtualKey(7);
    EXPECT_EQ(IO_AddVirtualKey(), IO_GetVirtualKey(7));
    IO_ClearVirtualKeys(); // a room ends
    EXPECT_EQ(IO_AddVirtualKey(), IO_GetVirtualKey(0));
    EXPECT_EQ(IO_GetVirtualKey(128), nullptr);
    EXPECT_EQ(IO_GetVirtualKey(-1), nullptr);

    // After shutdown there is no table: nothing is found, nothing is read into it, nothing registers.
    IO_Shutdown();
    EXPECT_EQ(IO_VirtualKeyCount(), 0);
    EXPECT_EQ(IO_AddVirtualKey(), nullptr);
    EXPECT_EQ(IO_GetVirtualKey(0), nullptr);
    IniFile ini;
    ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n[IO_BUTTON_0]\nW=5\nH=5\nKEY=A\n");
    IO_ReadOptions(ini);
    Touch(1, 1);
    Frame();
    EXPECT_FALSE(IO_KeyPressed(kVkA));
    // A second start-up makes a fresh table.
    IO_Init();
    EXPECT_EQ(IO_VirtualKeyCount(), kVirtualKeyCount);
    EXPECT_EQ(IO_GetVirtualKey(0)->flags, 0);
}

class VirtualKeyOptionsTest : public VirtualKeysTest {
protected:
    void SetUp() override {
        VirtualKeysTest::SetUp();
        Code_Constant_RegisterAll();
    }
    void TearDown() override {
        Code_Constant_FreeAll();
        VirtualKeysTest::TearDown();
    }
};

TEST_F(VirtualKeyOptionsTest, ButtonSectionsFillRecords) {
    IniFile ini;
    ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=pad.png\n"
                       "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_SPACE\n"
                       "[IO_BUTTON_1]\nX=-3\nBUTTON=MB_RIGHT\n"
                       "[IO_BUTTON_2]\nKEY=A\n");
    IO_ReadOptions(ini);
    const VirtualKey& first = *IO_GetVirtualKey(0);
    EXPECT_EQ(first.flags, kVirtualKeyInUse) << "in use, not shown";
    EXPECT_EQ(first.index, 0);
    const int32_t fields[] = {first.x, first.y, first.width, first.height, first.right, first.bottom,
                              first.u, first.v, first.key, first.button};
    const int32_t expected[] = {10, 20, 30, 40, 40, 60, 5, 6, 32, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    const VirtualKey& second = *IO_GetVirtualKey(1);
    EXPECT_EQ(second.x, -3);
    EXPECT_EQ(second.right, -3);
    EXPECT_EQ(second.key, 0);
    EXPECT_EQ(second.button, 2);
    EXPECT_EQ(IO_GetVirtualKey(2)->flags, 0) << "only NUM_BUTTONS sections are read";
    EXPECT_STREQ(IO_VirtualKeyTexture(), "pad.png");

    IniFile none;
    none.LoadFromString("[IO_BUTTON_0]\nKEY=A\n");
    IO_ReadOptions(none);
    EXPECT_EQ(IO_GetVirtualKey(2)->flags, 0) << "no NUM_BUTTONS: no section";
    EXPECT_EQ(IO_VirtualKeyTexture(), nullptr);
}

TEST_F(VirtualKeyOptionsTest, KeyAndButtonTexts) {
    struct Row {
        const char* key;    // null: absent
        const char* button; // null: absent
        int32_t expectedKey, expectedButton;
    };
    const Row rows[] = {
        {"A", nullptr, 65, 0},
        {"abc", nullptr, 'a', 0},
        {"VK_SPACE", nullptr, 32, 0},
        {"VK_F1", nullptr, 112, 0},
        {"VK_ANYKEY", nullptr, 1, 0},
        {"VK_NOSUCHKEY", nullptr, 0, 0},
        {"vk_space", nullptr, 'v', 0},   // the prefix is upper case
        {"MB_LEFT", nullptr, 0, 0},      // a button name gives no key
        {"\" A\"", nullptr, 0, 0}, // quoted, so that the white space stays
        {"\"\tA\"", nullptr, 0, 0},
        {"\xC3\xA9", nullptr, 0xC3, 0}, // the first byte, unsigned
        {"", nullptr, 0, 0},
        {nullptr, "MB_LEFT", 0, 1},
        {nullptr, "MB_MIDDLE", 0, 3},
        {nullptr, "MB_ANY", 0, 255}, // -1 cut to 8 bits: no button
        {nullptr, "MB_NOSUCHBUTTON", 0, 0},
        {nullptr, "2", 0, 0},
        {nullptr, "VK_SPACE", 0, 0},
        {"VK_SPACE", "MB_LEFT", 32, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key ? r.key : "-") + " / " + (r.button ? r.button : "-"));
        IO_ClearVirtualKeys();
        IniFile ini;
        std::string text = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\n";
        if (r.key) text += std::string("KEY=") + r.key + "\n";
        if (r.button) text += std::string("BUTTON=") + r.button + "\n";
        ini.LoadFromString(text.c_str());
        IO_ReadOptions(ini);
        EXPECT_EQ(IO_GetVirtualKey(0)->key, r.expectedKey);
        EXPECT_EQ(IO_GetVirtualKey(0)->button, r.expectedButton);
    }
}

TEST_F(VirtualKeyOptionsTest, SectionsPastAFullTableAreSkipped) {
    for (int i = 0; i < 100; ++i) Add(0, 0, 1, 1, 90);
    IniFile ini;
    ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2000000000\n[IO_BUTTON_27]\nKEY=Q\n[IO_BUTTON_28]\nKEY=R\n");
    IO_ReadOptions(ini); // ends at once when the table is full
    EXPECT_EQ(IO_GetVirtualKey(127)->key, 'Q');
    EXPECT_EQ(IO_AddVirtualKey(), nullptr);
}

TEST_F(VirtualKeysTest, TheOverlayMapsShownKeysFromGuiToWindowPixels) {
    Add(0, 0, 10, 10, kVkA); // hidden: not drawn
    VirtualKey& shown = Add(25, 50, 25, 50, kVkA);
    shown.flags |= kVirtualKeyShown;
    // A 100 x 100 GUI on a 220 x 100 window whose GUI area starts 10 pixels in on each side.
    const VirtualKeyView view{100, 100, 220, 100, 10, 0};
    float out[24] = {};
    ASSERT_EQ(IO_VirtualKeyTriangles(view, out, 2), 1);
    const float left = 25 / 100.0f * 200 + 10, right = 50 / 100.0f * 200 + 10, top = 50, bottom = 100;
    const float expected[12] = {left, top, right, top, right, bottom, right, bottom, left, bottom, left, top};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(IO_VirtualKeyTriangles(view, nullptr, 0), 1) << "counting only";

    int drawn = 0;
    static int* s_drawn = nullptr;
    s_drawn = &drawn;
    IO_SetVirtualKeyDrawer([] { ++*s_drawn; });
    IO_DrawVirtualKeys();
    EXPECT_EQ(drawn, 1);
    shown.flags = kVirtualKeyInUse;
    IO_DrawVirtualKeys();
    EXPECT_EQ(drawn, 1) << "nothing shown: nothing drawn";
    IO_SetVirtualKeyDrawer(nullptr);
}

// ---- The saved-game section ------------------------------------------------------------------------

class VirtualKeySaveTest : public VirtualKeysTest {
protected:
    Buffer_Standard m_buffer{0, eBuffer_Grow, 1};

    void Rewind() { m_buffer.Seek(eBuffer_SeekStart, 0); }
};

std::vector<int32_t> Fields(const VirtualKey& k) {
    return {k.flags, k.index, k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button};
}

TEST_F(VirtualKeySaveTest, TheSectionRoundTripsAt5640Bytes) {
    for (int i = 0; i < kVirtualKeyCount; i += 3) {
        VirtualKey& k = *IO_GetVirtualKey(i);
        VirtualKey_SetRect(k, i, -i, 2 * i + 1, 70000);
        k.u = -7;
        k.v = i * 1000;
        k.key = i % 256;
        k.button = i % 4;
        k.flags = static_cast<uint16_t>(i % 2 ? kVirtualKeyInUse : kVirtualKeyInUse | kVirtualKeyShown);
    }
    std::vector<std::vector<int32_t>> before;
    for (int i = 0; i < kVirtualKeyCount; ++i) before.push_back(Fields(*IO_GetVirtualKey(i)));

    InputTable_WriteSave(&m_buffer);
    EXPECT_EQ(m_buffer.position, kVirtualKeySaveBytes);
    EXPECT_EQ(kVirtualKeySaveBytes, 5640);

    IO_Init(); // a fresh, empty table
    Rewind();
    ASSERT_TRUE(InputTable_ReadSave(&m_buffer));
    EXPECT_EQ(m_buffer.position, 5640);
    EXPECT_EQ(IO_VirtualKeyCount(), kVirtualKeyCount);
    for (int i = 0; i < kVirtualKeyCount; ++i) EXPECT_EQ(Fields(*IO_GetVirtualKey(i)), before[i]) << i;
}

TEST_F(VirtualKeySaveTest, AWrongMarkChangesNothing) {
    Add(1, 2, 3, 4, kVkA);
    Buffer_WriteNumber(&m_buffer, eBuffer_S32, 851);
    Buffer_WriteNumber(&m_buffer, eBuffer_S32, 0);
    Rewind();
    EXPECT_FALSE(InputTable_ReadSave(&m_buffer));
    EXPECT_EQ(m_buffer.position, 4) << "only the mark is read";
    EXPECT_EQ(IO_VirtualKeyCount(), kVirtualKeyCount);
    EXPECT_EQ(IO_GetVirtualKey(0)->key, kVkA);
}

// A stored count is taken as it is up to the table's 128 records; every stored record is read, so what
// follows the section is read from its place.
TEST_F(VirtualKeySaveTest, TheStoredCountIsClampedToTheTable) {
    struct Row {
        int32_t stored;
        int32_t count;
    };
    const Row rows[] = {{3, 3}, {0, 0}, {200, 128}, {-5, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        IO_Init();
        m_buffer.Seek(eBuffer_SeekStart, 0);
        Buffer_WriteNumber(&m_buffer, eBuffer_S32, kVirtualKeySaveMark);
        Buffer_WriteNumber(&m_buffer, eBuffer_S32, r.stored);
        for (int32_t i = 0; i < r.stored; ++i) {
            Buffer_WriteNumber(&m_buffer, eBuffer_S16, kVirtualKeyInUse);
            Buffer_WriteNumber(&m_buffer, eBuffer_S16, i);
            for (int f = 0; f < 10; ++f) Buffer_WriteNumber(&m_buffer, eBuffer_S32, i);
        }
        Buffer_WriteNumber(&m_buffer, eBuffer_S32, 12345); // the next section
        Rewind();
        ASSERT_TRUE(InputTable_ReadSave(&m_buffer));
        EXPECT_EQ(IO_VirtualKeyCount(), r.count);
        EXPECT_EQ(Buffer_ReadS32(&m_buffer), 12345);
        if (r.count > 0) {
            EXPECT_EQ(IO_GetVirtualKey(r.count - 1)->key, r.count - 1);
        }
        EXPECT_EQ(IO_GetVirtualKey(r.count), nullptr);
    }
}

TEST_F(VirtualKeySaveTest, ASectionCutShortIsReadAsFarAsItGoes) {
    Buffer_WriteNumber(&m_buffer, eBuffer_S32, kVirtualKeySaveMark);
    Buffer_WriteNumber(&m_buffer, eBuffer_S32, 128);
    Buffer_WriteNumber(&m_buffer, eBuffer_S16, kVirtualKeyInUse);
    Buffer_WriteNumber(&m_buffer, eBuffer_S16, 0);
    Buffer_WriteNumber(&m_buffer, eBuffer_S32, 9);
    Rewind();
    EXPECT_TRUE(InputTable_ReadSave(&m_buffer));
    EXPECT_EQ(IO_GetVirtualKey(0)->x, 9);
    EXPECT_EQ(IO_GetVirtualKey(0)->y, 0);
}

} // namespace
