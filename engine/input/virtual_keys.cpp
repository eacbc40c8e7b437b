/*
 * Keeps a table of on-screen keys and turns touches on them into key and mouse-button flags of the
 * frame state. IO_CreateVirtualKeys must run before records can be added, by hand or from the
 * options file. Each update maps the touch snapshot to GUI coordinates, collects the touched
 * records in a bit mask and compares it with the previous frame's mask to find presses and
 * releases. The same table supplies the triangles for drawing and is written to and read from
 * saves.
 */
#include "engine/input/virtual_keys.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/code/constants.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/input/input_state.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/ini_file.h"

namespace {

struct VirtualKeyTable {
    VirtualKey keys[kVirtualKeyCount];
    // Loading a save can lower this, and then the records beyond it are neither found, updated nor
    // drawn.
    int32_t count = kVirtualKeyCount;
    uint32_t previousMask = 0; // bit i: record i was touched in the previous frame
    VirtualKeyTable() {
        for (int32_t i = 0; i < kVirtualKeyCount; ++i)
            keys[i].index = static_cast<int16_t>(i);
    }
};

std::unique_ptr<VirtualKeyTable> g_Table;
std::optional<std::string> g_Texture;

void IdentityToGui(float x, float y, float* guiX, float* guiY) {
    *guiX = x;
    *guiY = y;
}

void (*g_WindowToGui)(float, float, float*, float*) = IdentityToGui;
void (*g_Drawer)() = nullptr;

// The sum is done unsigned because signed overflow is undefined. A rectangle whose edge wraps gets
// a right below its x and so contains no point.
int32_t WrappingSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The low 8 bits of the named constant's value; 0 when no constant has that name.
int32_t ConstantByte(const char* name) {
    const RValue* value = Code_Constant_Find(name);
    if (!value) return 0;
    return static_cast<int32_t>(static_cast<uint64_t>(RValue_ToInt64(value)) & 0xFF);
}

// A VK_ name gives its constant, an MB_ name gives no key, and other text gives the code of its
// first character: "A" is 65, but "65" is 54, the code of '6'. Empty text or a leading blank gives
// 0, no key.
int32_t KeyOfText(const char* text) {
    if (StartsWith(text, "VK_")) return ConstantByte(text);
    if (StartsWith(text, "MB_")) return 0;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first == ' ' || (first >= '\t' && first <= '\r')) return 0;
    return first;
}

int32_t ButtonOfText(const char* text) {
    return StartsWith(text, "MB_") ? ConstantByte(text) : 0;
}

// Truncation toward zero of a GUI coordinate; out of range reads as INT32_MIN, inside no key.
int32_t TruncateCoordinate(float value) {
    // The cast is undefined for values that do not fit, so they are sorted out first. NaN fails
    // both comparisons and takes the INT32_MIN path too.
    if (value > -2147483649.0f && value < 2147483648.0f) return static_cast<int32_t>(value);
    return INT32_MIN;
}

// Adds one edge rule's result to the frame state of the key or button a record produces.
void Report(const VirtualKey& record, bool down, bool edge) {
    InputFrameState& frame = IO_FrameState();
    uint8_t* pressed = nullptr;
    uint8_t* held = nullptr;
    uint8_t* released = nullptr;
    // A nonzero key takes precedence; the button counts only when the key is 0.
    if (record.key != 0) {
        if (record.key < 0 || record.key >= kInputKeyCount) return;
        pressed = &frame.pressed[record.key];
        held = &frame.held[record.key];
        released = &frame.released[record.key];
    } else {
        if (record.button < 1 || record.button > kInputMouseButtons) return;
        const int slot = record.button - 1; // device 0
        pressed = &frame.mousePressed[slot];
        held = &frame.mouseHeld[slot];
        released = &frame.mouseReleased[slot];
    }
    // The first touched frame sets pressed alone, further touched frames set held, and the first
    // untouched frame sets released. Flags are only set here, so what other sources reported
    // stays.
    if (down && edge) *pressed = 1;
    if (down && !edge) *held = 1;
    if (!down && edge) *released = 1;
}

bool ReadS32(IBuffer* buffer, int32_t* out) {
    bool read = false;
    const double n = Buffer_ReadNumber(buffer, eBuffer_S32, &read);
    *out = read ? Real_TruncateToInt32(n) : 0;
    return read;
}

bool ReadS16(IBuffer* buffer, int16_t* out) {
    bool read = false;
    const double n = Buffer_ReadNumber(buffer, eBuffer_S16, &read);
    *out = read ? static_cast<int16_t>(Real_TruncateToInt32(n)) : 0;
    return read;
}

} // namespace

// Right and bottom are derived values, so position and size should change through here to keep
// them in step.
void VirtualKey_SetRect(VirtualKey& key, int32_t x, int32_t y, int32_t width, int32_t height) {
    key.x = x;
    key.y = y;
    key.width = width;
    key.height = height;
    key.right = WrappingSum(x, width);
    key.bottom = WrappingSum(y, height);
}

void IO_CreateVirtualKeys() {
    // An existing table is replaced, which frees its records and forgets the previous touch mask.
    g_Table = std::make_unique<VirtualKeyTable>();
}

void IO_FreeVirtualKeys() {
    g_Table.reset();
}

int32_t IO_VirtualKeyCount() {
    return g_Table ? g_Table->count : 0;
}

// A record is free while its flags are 0, and it is not reserved by this call: the caller must set
// flags before asking for another, or it gets the same one. Other fields may still hold a deleted
// key's values. Null means the table is full or not created.
VirtualKey* IO_AddVirtualKey() {
    for (int32_t i = 0; i < IO_VirtualKeyCount(); ++i)
        if (g_Table->keys[i].flags == 0) return &g_Table->keys[i];
    return nullptr;
}

VirtualKey* IO_GetVirtualKey(int32_t slot) {
    return slot >= 0 && slot < IO_VirtualKeyCount() ? &g_Table->keys[slot] : nullptr;
}

void IO_DeleteVirtualKey(int32_t slot) {
    // A key deleted while touched reports no release, since the update skips records not in use.
    if (VirtualKey* key = IO_GetVirtualKey(slot)) key->flags = 0;
}

void IO_ClearVirtualKeys() {
    if (!g_Table) return;
    for (VirtualKey& key : g_Table->keys)
        key.flags = 0;
}

void IO_ReadOptions(const IniFile& ini) {
    const int n = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    const char* texture = ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
    if (texture) g_Texture = texture;
    else g_Texture.reset();
    // Once the table is full every further section would be skipped: the loop stops there.
    for (int i = 0; i < n; ++i) {
        VirtualKey* record = IO_AddVirtualKey();
        if (!record) break;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        VirtualKey_SetRect(*record, ini.ReadInt(section, "X", 0), ini.ReadInt(section, "Y", 0),
                           ini.ReadInt(section, "W", 0), ini.ReadInt(section, "H", 0));
        record->u = ini.ReadInt(section, "U", 0);
        record->v = ini.ReadInt(section, "V", 0);
        const char* key = ini.ReadString(section, "KEY", nullptr);
        record->key = key ? KeyOfText(key) : 0;
        const char* button = ini.ReadString(section, "BUTTON", nullptr);
        record->button = button ? ButtonOfText(button) : 0;
        // This claims the record; without it the next pass would be handed the same slot.
        record->flags = kVirtualKeyInUse;
    }
}

const char* IO_VirtualKeyTexture() {
    return g_Texture ? g_Texture->c_str() : nullptr;
}

void IO_SetWindowToGui(void (*map)(float x, float y, float* guiX, float* guiY)) {
    g_WindowToGui = map ? map : IdentityToGui;
}

void IO_UpdateVirtualKeys() {
    if (!g_Table) return;
    VirtualKeyTable& table = *g_Table;
    uint32_t mask = 0;
    TouchPoint* snapshot = IO_TouchSnapshotPoints();
    for (int p = 0; p < kTouchPointCount; ++p) {
        if ((snapshot[p].state & 0x80000000u) == 0) continue;
        float fx = 0, fy = 0;
        g_WindowToGui(static_cast<float>(snapshot[p].x), static_cast<float>(snapshot[p].y), &fx, &fy);
        const int32_t gx = TruncateCoordinate(fx), gy = TruncateCoordinate(fy);
        // The masks have 32 bits, so records from 32 on take no part in touch handling.
        for (int32_t i = 0; i < table.count && i < 32; ++i) {
            const VirtualKey& record = table.keys[i];
            if ((record.flags & kVirtualKeyInUse) == 0) continue;
            // Left and top are inside, right and bottom outside: x 10 with width 20 covers 10 to
            // 29, so adjoining keys do not share a pixel. Overlapping keys are all touched.
            if (record.x <= gx && gx < record.right && record.y <= gy && gy < record.bottom) mask |= 1u << i;
        }
        // The touch is consumed from the snapshot whether or not it hit a key; the live touch
        // block is not changed.
        snapshot[p].state = 0;
    }
    // A bit is set where the touch state differs. If the finger slides from record 0 to record 1,
    // the masks 1 and 2 give 3: record 0 is released and record 1 pressed in the same frame.
    const uint32_t changed = mask ^ table.previousMask;
    for (int32_t i = 0; i < table.count && i < 32; ++i) {
        const VirtualKey& record = table.keys[i];
        if ((record.flags & kVirtualKeyInUse) == 0) continue;
        Report(record, (mask >> i) & 1u, (changed >> i) & 1u);
    }
    table.previousMask = mask;
}

// Returns how many keys are shown, even beyond capacity, so a call with a null buffer just counts.
// The buffer needs 12 floats for each key of capacity.
int32_t IO_VirtualKeyTriangles(const VirtualKeyView& view, float* out, int32_t capacity) {
    int32_t shown = 0;
    // The offset is a margin on both sides. With window width 220, offset 10 and GUI width 100,
    // the span is 200 and x 50 lands at 50 / 100 * 200 + 10 = 110.
    const float spanX = view.windowWidth - 2 * view.offsetX;
    const float spanY = view.windowHeight - 2 * view.offsetY;
    for (int32_t i = 0; i < IO_VirtualKeyCount(); ++i) {
        const VirtualKey& record = g_Table->keys[i];
        if ((record.flags & kVirtualKeyShown) == 0) continue;
        if (shown < capacity && out) {
            const float left = static_cast<float>(record.x) / view.guiWidth * spanX + view.offsetX;
            const float right = static_cast<float>(record.right) / view.guiWidth * spanX + view.offsetX;
            const float top = static_cast<float>(record.y) / view.guiHeight * spanY + view.offsetY;
            const float bottom = static_cast<float>(record.bottom) / view.guiHeight * spanY + view.offsetY;
            // Two triangles of three x, y corners each, sharing the diagonal from top left to
            // bottom right.
            const float corners[12] = {left, top, right, top, right, bottom, right, bottom, left, bottom, left, top};
            std::memcpy(out + shown * 12, corners, sizeof corners);
        }
        ++shown;
    }
    return shown;
}

void IO_SetVirtualKeyDrawer(void (*drawer)()) {
    g_Drawer = drawer;
}

void IO_DrawVirtualKeys() {
    // The default view is enough here because no coordinates are computed without an output
    // buffer.
    if (!g_Drawer || IO_VirtualKeyTriangles(VirtualKeyView{}, nullptr, 0) == 0) return;
    g_Drawer();
}

// Layout: the mark, the record count, then 44 bytes per record (two 16-bit and ten 32-bit values).
// Without a table the count is 0. The field order must match InputTable_ReadSave.
void InputTable_WriteSave(IBuffer* buffer) {
    const int32_t count = IO_VirtualKeyCount();
    Buffer_WriteNumber(buffer, eBuffer_S32, kVirtualKeySaveMark);
    Buffer_WriteNumber(buffer, eBuffer_S32, count);
    for (int32_t i = 0; i < count; ++i) {
        const VirtualKey& k = g_Table->keys[i];
        Buffer_WriteNumber(buffer, eBuffer_S16, static_cast<int16_t>(k.flags));
        Buffer_WriteNumber(buffer, eBuffer_S16, k.index);
        for (const int32_t v : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
            Buffer_WriteNumber(buffer, eBuffer_S32, v);
    }
}

// Only a missing or different mark gives false. A section cut short still returns true, with the
// fields that could not be read set to 0.
bool InputTable_ReadSave(IBuffer* buffer) {
    int32_t mark = 0;
    if (!ReadS32(buffer, &mark) || mark != kVirtualKeySaveMark) return false;
    int32_t stored = 0;
    ReadS32(buffer, &stored);
    const int32_t kept = stored < 0 ? 0 : stored > kVirtualKeyCount ? kVirtualKeyCount : stored;
    if (g_Table) g_Table->count = kept;
    // Every stored record is read, so that what follows the section is read from its place; records
    // past the table are dropped.
    for (int32_t i = 0; i < stored; ++i) {
        VirtualKey record;
        int16_t flags = 0;
        bool ok = ReadS16(buffer, &flags);
        // The read stands before "&& ok" so that it runs even after an earlier failure.
        ok = ReadS16(buffer, &record.index) && ok;
        // Flags with the top bit set were written as a negative 16-bit number; the cast restores
        // the bits.
        record.flags = static_cast<uint16_t>(flags);
        for (int32_t* field : {&record.x, &record.y, &record.right, &record.bottom, &record.width, &record.height,
                               &record.u, &record.v, &record.key, &record.button})
            ok = ReadS32(buffer, field) && ok;
        if (g_Table && i < kept) g_Table->keys[i] = record;
        if (!ok) break; // the buffer ended: nothing more to read
    }
    return true;
}
