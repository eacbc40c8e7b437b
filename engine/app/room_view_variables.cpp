/*
 * Connects script variables to members of the current room and of its background and view records.
 * A registration names a member pointer; from it the templates work out the record type and the
 * value type, find the record and convert between the field and a script number. The current room
 * is looked up again on every access, so no record pointer outlives a room change. Colour,
 * background size and the current view need getters of their own, because what they report is not
 * a plain field value. The one piece of state held here is the reader function that the draw pass
 * installs.
 */
#include "engine/app/room_view_variables.h"

#include <cstdint>
#include <type_traits>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/world/room.h"

namespace {

// The record a variable works on: the current room itself, or its background or view at the clamped
// index; null without a current room.
template <typename Record>
Record* RecordAt(int32_t arrayIndex) {
    CRoom* room = Room_GetCurrent();
    if (!room) return nullptr;
    if constexpr (std::is_same_v<Record, CRoom>) {
        return room;
    } else if constexpr (std::is_same_v<Record, RoomBackground>) {
        // With eight slots, index 7 picks the last record, while 8 or -1 falls back to slot 0, so
        // the array access stays in range.
        return &room->backgrounds[BuiltinVariable_ClampIndex(arrayIndex, kRoomSlots)];
    } else {
        // A record type other than the three handled here stops the build instead of being treated
        // as a view.
        static_assert(std::is_same_v<Record, RoomView>);
        return &room->views[BuiltinVariable_ClampIndex(arrayIndex, kRoomSlots)];
    }
}

// Declared without a body, so an argument that is not a pointer to a data member fails to compile.
template <auto Member>
struct FieldOf;
// Splits a member pointer into its class and its value type: &RoomView::viewX gives RoomView and
// float, which then select the lookup in RecordAt and the conversion in SetField.
template <typename Record, typename Type, Type Record::*Member>
struct FieldOf<Member> {
    using RecordType = Record;
    using FieldType = Type;
};

// Each member gets its own instantiation with the plain getter signature, so the table needs no
// extra data to tell the variables apart.
template <auto Member>
bool GetField(PLObjectBase*, int32_t arrayIndex, RValue* out) {
    const auto* record = RecordAt<typename FieldOf<Member>::RecordType>(arrayIndex);
    // A bool reads as 0 or 1 and an int32_t fits a double exactly. A field that really holds -1
    // reads the same as having no room.
    RValue_SetReal(out, record ? static_cast<double>(record->*Member) : -1.0);
    return true;
}

// Chosen at compile time for each variable, so setters that do not affect the view bounds contain
// no call for it.
enum class After { Nothing, InvalidateViewBounds };

// Switches take "rounds to 1 or more", integers the rounded value, reals the value itself.
template <auto Member, After after = After::Nothing>
bool SetField(PLObjectBase*, int32_t arrayIndex, const RValue* value) {
    using Type = typename FieldOf<Member>::FieldType;
    // Without a room the value is not even converted, and the setter still returns true.
    if (auto* record = RecordAt<typename FieldOf<Member>::RecordType>(arrayIndex)) {
        // The field type decides the conversion: for a switch 1 stores true, while 0 and -3 store
        // false.
        if constexpr (std::is_same_v<Type, bool>) {
            record->*Member = BuiltinVariable_ReadRoundsToOneOrMore(value);
        } else if constexpr (std::is_same_v<Type, float>) {
            // Narrowing to float loses digits: a script that stores 0.1 reads back about
            // 0.1000000015.
            record->*Member = static_cast<float>(BuiltinVariable_ReadReal(value));
        } else {
            static_assert(std::is_same_v<Type, int32_t>);
            record->*Member = BuiltinVariable_ReadRounded(value);
        }
    }
    // Comes after the store, so bounds worked out again later start from the new field value.
    if constexpr (after == After::InvalidateViewBounds) Graphics_InvalidateViewBounds();
    return true;
}

// The colour reads as an unsigned 32-bit number.
bool GetBackgroundColour(PLObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Room_GetCurrent();
    // The field is signed, so the cast to uint32_t has to come before the one to double: the bits
    // 0xFF000000 read as 4278190080, not as -16777216.
    RValue_SetReal(out, room ? static_cast<double>(static_cast<uint32_t>(room->colour)) : -1.0);
    return true;
}

// The size of the background resource the record's index names; 0 when it names none or without a
// room.
template <int32_t (CBackground::*Size)() const>
bool GetBackgroundSize(PLObjectBase*, int32_t arrayIndex, RValue* out) {
    const RoomBackground* record = RecordAt<RoomBackground>(arrayIndex);
    // The record holds only a resource index, so the size is looked up on each read and follows a
    // change of background_index at once.
    const CBackground* background = record ? Background_Data(record->background) : nullptr;
    RValue_SetReal(out, background ? (background->*Size)() : 0);
    return true;
}

// Null until a reader is installed; GetViewCurrent tests it before calling.
int32_t (*g_currentViewReader)() = nullptr;

// The view the draw pass is drawing (0 outside the view loop and without a draw pass).
bool GetViewCurrent(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_currentViewReader ? g_currentViewReader() : 0);
    return true;
}

constexpr After kBounds = After::InvalidateViewBounds;

} // namespace

// Passing null takes the reader away again, after which view_current reads 0.
void RoomView_SetCurrentViewReader(int32_t (*reader)()) { g_currentViewReader = reader; }

void Variable_RoomView_Register() {
    // Both spellings of the colour variables are bound to the same functions and therefore to the
    // same fields.
    Variable_BuiltIn_Add("background_color", GetBackgroundColour, SetField<&CRoom::colour>);
    Variable_BuiltIn_Add("background_showcolor", GetField<&CRoom::showColour>, SetField<&CRoom::showColour>);
    Variable_BuiltIn_Add("background_colour", GetBackgroundColour, SetField<&CRoom::colour>);
    Variable_BuiltIn_Add("background_showcolour", GetField<&CRoom::showColour>, SetField<&CRoom::showColour>);
    Variable_BuiltIn_Add("background_visible", GetField<&RoomBackground::visible>, SetField<&RoomBackground::visible>);
    Variable_BuiltIn_Add("background_foreground", GetField<&RoomBackground::foreground>,
                         SetField<&RoomBackground::foreground>);
    Variable_BuiltIn_Add("background_index", GetField<&RoomBackground::background>,
                         SetField<&RoomBackground::background>);
    Variable_BuiltIn_Add("background_x", GetField<&RoomBackground::x>, SetField<&RoomBackground::x>);
    Variable_BuiltIn_Add("background_y", GetField<&RoomBackground::y>, SetField<&RoomBackground::y>);
    // The size belongs to the background resource and not to the room's record, so no setter is
    // given.
    Variable_BuiltIn_Add("background_width", GetBackgroundSize<&CBackground::GetWidth>, nullptr);
    Variable_BuiltIn_Add("background_height", GetBackgroundSize<&CBackground::GetHeight>, nullptr);
    Variable_BuiltIn_Add("background_htiled", GetField<&RoomBackground::htiled>, SetField<&RoomBackground::htiled>);
    Variable_BuiltIn_Add("background_vtiled", GetField<&RoomBackground::vtiled>, SetField<&RoomBackground::vtiled>);
    Variable_BuiltIn_Add("background_xscale", GetField<&RoomBackground::xscale>, SetField<&RoomBackground::xscale>);
    Variable_BuiltIn_Add("background_yscale", GetField<&RoomBackground::yscale>, SetField<&RoomBackground::yscale>);
    Variable_BuiltIn_Add("background_hspeed", GetField<&RoomBackground::hspeed>, SetField<&RoomBackground::hspeed>);
    Variable_BuiltIn_Add("background_vspeed", GetField<&RoomBackground::vspeed>, SetField<&RoomBackground::vspeed>);
    Variable_BuiltIn_Add("background_blend", GetField<&RoomBackground::blend>, SetField<&RoomBackground::blend>);
    Variable_BuiltIn_Add("background_alpha", GetField<&RoomBackground::alpha>, SetField<&RoomBackground::alpha>);

    // view_enabled is the room-wide switch and ignores the index; view_visible below is the switch
    // of a single view.
    Variable_BuiltIn_Add("view_enabled", GetField<&CRoom::enableViews>, SetField<&CRoom::enableViews>);
    Variable_BuiltIn_Add("view_current", GetViewCurrent, nullptr);
    Variable_BuiltIn_Add("view_visible", GetField<&RoomView::enabled>, SetField<&RoomView::enabled>);
    // The setters from here to view_angle mark the view bounds stale; those from view_hborder
    // onwards only store their value.
    Variable_BuiltIn_Add("view_xview", GetField<&RoomView::viewX>, SetField<&RoomView::viewX, kBounds>);
    Variable_BuiltIn_Add("view_yview", GetField<&RoomView::viewY>, SetField<&RoomView::viewY, kBounds>);
    Variable_BuiltIn_Add("view_wview", GetField<&RoomView::viewWidth>, SetField<&RoomView::viewWidth, kBounds>);
    Variable_BuiltIn_Add("view_hview", GetField<&RoomView::viewHeight>, SetField<&RoomView::viewHeight, kBounds>);
    Variable_BuiltIn_Add("view_xport", GetField<&RoomView::portX>, SetField<&RoomView::portX, kBounds>);
    Variable_BuiltIn_Add("view_yport", GetField<&RoomView::portY>, SetField<&RoomView::portY, kBounds>);
    Variable_BuiltIn_Add("view_wport", GetField<&RoomView::portWidth>, SetField<&RoomView::portWidth, kBounds>);
    Variable_BuiltIn_Add("view_hport", GetField<&RoomView::portHeight>, SetField<&RoomView::portHeight, kBounds>);
    Variable_BuiltIn_Add("view_angle", GetField<&RoomView::angle>, SetField<&RoomView::angle, kBounds>);
    Variable_BuiltIn_Add("view_hborder", GetField<&RoomView::borderH>, SetField<&RoomView::borderH>);
    Variable_BuiltIn_Add("view_vborder", GetField<&RoomView::borderV>, SetField<&RoomView::borderV>);
    Variable_BuiltIn_Add("view_hspeed", GetField<&RoomView::hspeed>, SetField<&RoomView::hspeed>);
    Variable_BuiltIn_Add("view_vspeed", GetField<&RoomView::vspeed>, SetField<&RoomView::vspeed>);
    Variable_BuiltIn_Add("view_object", GetField<&RoomView::object>, SetField<&RoomView::object>);
    Variable_BuiltIn_Add("view_surface_id", GetField<&RoomView::surfaceId>, SetField<&RoomView::surfaceId>);
    Variable_BuiltIn_Add("view_camera", GetField<&RoomView::cameraId>, SetField<&RoomView::cameraId>);
}
