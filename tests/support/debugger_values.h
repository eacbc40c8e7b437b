// Reading the debugger link's encodings back in tests: values as short texts, the ids of what the
// globals hold, and the built-in state of an instance field by field.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/rvalue.h"
#include "tests/support/debugger_client.h"

namespace dbg {

// A value as "<kind> <payload>": "real 2.5", "string text", "int32 7", "array <id>", "object <id>
// <type>", "undefined", "unset"; an id 0 reads "0".
inline std::string ReadValue(Answer& a) {
    const uint32_t kind = a.U32() & 0x0FFFFFFFu;
    auto number = [](double d) {
        std::string s = std::to_string(d);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    switch (kind) {
    case VALUE_REAL: return "real " + number(a.F64());
    case VALUE_BOOL: return "bool " + number(a.F64());
    case VALUE_STRING: return "string " + a.String();
    case VALUE_ARRAY: return "array " + std::to_string(a.U64());
    case VALUE_PTR: return "ptr " + std::to_string(a.U64());
    case VALUE_OBJECT: {
        const uint64_t id = a.U64();
        return "object " + std::to_string(id) + " " + std::to_string(a.S32());
    }
    case VALUE_INT32: return "int32 " + std::to_string(a.S32());
    case VALUE_INT64: return "int64 " + std::to_string(static_cast<int64_t>(a.U64()));
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    default: return "kind " + std::to_string(kind);
    }
}

// An instance reference: the instance id as text, or "-1 " and the value for any other object.
inline std::string ReadRef(Answer& a) {
    const uint32_t id = a.U32();
    if (id != 0xFFFFFFFFu) return std::to_string(id);
    return "-1 " + ReadValue(a);
}

// The id of a value read as "array <id>" or "object <id> <type>" (0 otherwise).
inline uint64_t IdOf(const std::string& value) {
    const size_t space = value.find(' ');
    if (value.rfind("array ", 0) != 0 && value.rfind("object ", 0) != 0) return 0;
    return std::stoull(value.substr(space + 1));
}

// A counted section of s32 id and value: id -> value text.
inline std::map<int32_t, std::string> ReadIdValues(Answer& a) {
    std::map<int32_t, std::string> entries;
    const uint32_t n = a.U32();
    for (uint32_t k = 0; k < n && !a.overrun; ++k) {
        const int32_t id = a.S32();
        entries[id] = ReadValue(a);
    }
    return entries;
}

// The ids of the objects and arrays the globals hold, by global variable id (100000 and up), from the
// running world's globals (request 11 with flag bit 3); 0 for other values.
inline std::map<int32_t, uint64_t> GlobalIds(Client& c) {
    Answer a = c.Ask(11, Fields().S32(8));
    a.U32();
    std::map<int32_t, uint64_t> ids;
    for (const auto& [id, value] : ReadIdValues(a))
        ids[id + 100000] = IdOf(value);
    return ids;
}

// The built-in state of an instance (without its own variables), by field name; u32 and s32 fields as
// signed numbers.
inline std::map<std::string, double> ReadInstanceState(Answer& a, bool layer = false) {
    // 'u' u32 read as signed, 's' s32, 'f' f32.
    static const std::pair<const char*, char> kFields[] = {
        {"id", 'u'}, {"object_index", 'u'}, {"x", 'f'}, {"y", 'f'}, {"direction", 'f'}, {"friction", 'f'},
        {"gravity", 'f'}, {"gravity_direction", 'f'}, {"hspeed", 'f'}, {"vspeed", 'f'}, {"speed", 'f'},
        {"xprevious", 'f'}, {"yprevious", 'f'}, {"sprite_index", 'u'}, {"image_alpha", 'f'}, {"image_angle", 'f'},
        {"image_blend", 'u'}, {"image_index", 'f'}, {"image_number", 'u'}, {"image_speed", 'f'},
        {"image_xscale", 'f'}, {"image_yscale", 'f'}, {"alarm0", 'u'}, {"alarm1", 'u'}, {"alarm2", 'u'},
        {"alarm3", 'u'}, {"alarm4", 'u'}, {"alarm5", 'u'}, {"alarm6", 'u'}, {"alarm7", 'u'}, {"alarm8", 'u'},
        {"alarm9", 'u'}, {"alarm10", 'u'}, {"alarm11", 'u'}, {"path_index", 'u'}, {"path_position", 'f'},
        {"path_positionprevious", 'f'}, {"path_endaction", 'u'}, {"path_scale", 'f'}, {"path_speed", 'f'},
        {"path_orientation", 'f'}, {"xstart", 'f'}, {"ystart", 'f'}, {"persistent", 'u'}, {"depth", 'f'},
        {"visible", 'u'}, {"mask_index", 's'}, {"solid", 'u'}, {"bbox_top", 's'}, {"bbox_bottom", 's'},
        {"bbox_left", 's'}, {"bbox_right", 's'}, {"sprite_width", 'f'}, {"sprite_height", 'f'},
        {"sprite_xoffset", 'f'}, {"sprite_yoffset", 'f'}, {"phy_active", 'u'}, {"phy_fixed_rotation", 'u'},
        {"phy_angular_velocity", 'f'}, {"phy_linear_velocity_x", 'f'}, {"phy_linear_velocity_y", 'f'},
        {"phy_speed_x", 'f'}, {"phy_speed_y", 'f'}, {"phy_position_x", 'f'}, {"phy_position_y", 'f'},
        {"phy_rotation", 'f'}, {"phy_bullet", 'u'}, {"phy_com_x", 'f'}, {"phy_com_y", 'f'}, {"phy_dynamic", 'u'},
        {"phy_kinematic", 'u'}, {"phy_inertia", 'f'}, {"phy_mass", 'f'}, {"phy_sleeping", 'u'},
        {"timeline_index", 'u'}, {"timeline_running", 'u'}, {"timeline_speed", 'f'}, {"timeline_position", 'f'},
        {"timeline_loop", 'u'},
    };
    std::map<std::string, double> state;
    for (const auto& [name, type] : kFields) state[name] = type == 'f' ? a.F32() : static_cast<double>(a.S32());
    if (layer) state["layer"] = a.F32();
    return state;
}

} // namespace dbg
