// The per-instance built-in variables: the fields of the instance given as self.
//
// Main thread only.
#pragma once

// Registers the family in its fixed order (the first entries of the built-in variable table).
void Variable_Instance_Register();
