#include "engine/library/ds_secure.h"

#include "engine/core/runtime_error.h"

namespace {

void RaiseNotAvailable(const char* name) {
    Error_Runtime("%s is not available yet: the storage layer is not built", name);
}

} // namespace

void F_DsMapSecureSave(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RaiseNotAvailable("ds_map_secure_save");
}

void F_DsMapSecureLoad(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RaiseNotAvailable("ds_map_secure_load");
}

void F_DsMapSecureLoadBuffer(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RaiseNotAvailable("ds_map_secure_load_buffer");
}

void F_DsMapSecureSaveBuffer(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RaiseNotAvailable("ds_map_secure_save_buffer");
}
