// The math family's registration order. Each run registers its own names in its own fixed order; the
// runs follow each other as below, so every built-in of the family gets the same function id on every
// start.
#include "engine/library/array_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/string_builtins.h"
#include "engine/library/type_builtins.h"

void Math_RegisterFunctions() {
    Type_RegisterTestFunctions();    // is_bool ... instanceof
    Array_RegisterFunctions();       // array_length ... @@array_set_owner@@
    Math_RegisterNumberFunctions();  // random ... lerp
    Type_RegisterRealBool();         // real, bool
    String_RegisterConversion();     // string
    Type_RegisterInt64Ptr();         // int64, ptr
    String_RegisterFunctions();      // string_format ... string_hash_to_newline
    Math_RegisterVectorFunctions();  // point_distance ... angle_difference
    Type_RegisterWeakRefFunctions(); // weak_ref_create, weak_ref_alive, weak_ref_any_alive
}
