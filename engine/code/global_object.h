// The global object: the script object that holds every global variable as a property keyed by its
// variable id. It is self and other of code that runs outside any instance.
//
// First form: variable storage does not create the global object yet, so there is none (null); the
// variable-storage code completes this.
#pragma once

class PLObjectBase;

// The global object, or null before the game is loaded.
PLObjectBase* Variable_GetGlobalObject();
