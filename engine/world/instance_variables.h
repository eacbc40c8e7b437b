// The per-instance built-in variables: the fields of the instance given as self.
//
// Every getter and setter that reads or writes instance fields first checks that self is an instance
// (object type 1, a CInstance). On any other self such a getter gives undefined and returns false, and
// such a setter changes nothing and returns false; `id` on a plain struct (class name "Object") gives
// -1, and `image_index` gives 0. The variables that do not read self (async_load, event_data,
// iap_data, display_aa, delta_time, webgl_enabled) answer for any self.
//
// Main thread only.
#pragma once

// Registers the family in its fixed order (the first entries of the built-in variable table).
void Variable_Instance_Register();
