// Secure map save and load: ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer and
// ds_map_secure_save_buffer, which store a map as machine-tagged JSON text in a file of the save area or
// in a buffer and read it back into a new map.
//
// First form: the storage layer these need (digests, Base64, JSON encoding of maps, buffers and the
// save area) is not built yet, so each body raises the runtime error "<name> is not available yet: the
// storage layer is not built". The files/storage subsystem replaces these bodies with the working ones;
// ds_map_builtins.cpp registers them in the map family's order.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_DS_SECURE_BUILTIN(name)                                                                       \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// (map, file name) -> 0.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureSave);
// (file name) -> the index of a new map, or -1.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureLoad);
// (buffer) -> the index of a new map, or -1.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureLoadBuffer);
// (map, buffer) -> the buffer write's outcome.
DOREVU_DS_SECURE_BUILTIN(F_DsMapSecureSaveBuffer);
#undef DOREVU_DS_SECURE_BUILTIN
