// Secure map save and load: ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer and
// ds_map_secure_save_buffer, which store a map as machine-tagged JSON text in a file of the save area or
// in a buffer and read it back into a new map (ds_map_builtins.cpp registers them in the map family's
// order).
//
// Stored form: an 80-character machine tag (lower-case hexadecimal, derived from the game's form of the
// machine id, OS_GetMachineIdFor of engine/platform/machine_id.h with the header's game name), then the
// Base64 text of the map's JSON text and its terminating zero byte, nothing after. The tag only binds the
// data to the machine: the content is not enciphered and anyone can read or change it, so this is no
// protection of any kind. A load whose tag differs from this machine's (another machine, or a changed tag)
// gives -1 before any decoding.
//
// ds_map_secure_save gives 0, or -1 when the file could not be written (also reported on the debug
// console). Main thread only.
#pragma once

#include <string>

struct RValue;
class PLObjectBase;

// The machine tag of a machine id text: 80 lower-case hexadecimal digits.
std::string DsSecure_MakeTag(const std::string& machineId);
// True when the first 80 characters of the stored header equal this machine's tag for this game (a zero byte
// inside ends the comparison with a mismatch).
bool DsSecure_CheckTag(const char* header);

#define DOREVU_DS_SECURE_BUILTIN(name)                                                                       \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// (map, file name) -> 0, or -1 when the file could not be written.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureSave);
// (file name) -> the index of a new map, or -1.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureLoad);
// (buffer) -> the index of a new map, or -1.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureLoadBuffer);
// (map, buffer) -> the buffer write's outcome.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureSaveBuffer);
#undef DOREVU_DS_SECURE_BUILTIN
