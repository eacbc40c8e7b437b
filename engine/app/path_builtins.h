// The path built-ins of the resource family (path_exists, path_get_*, path_set_*, path_add, ...):
// their bodies, registered in the family's order by Resource_RegisterFunctions
// (engine/app/resource_registration.cpp). A path is looked up in the path table; the queries give -1
// (or false, or "<undefined>") for a missing path, and the edits do nothing and set no result.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

#define DOREVU_PATH_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_PATH_BUILTIN(F_PathGetName);
DOREVU_PATH_BUILTIN(F_PathExists);
DOREVU_PATH_BUILTIN(F_PathGetLength);
DOREVU_PATH_BUILTIN(F_PathGetKind);
DOREVU_PATH_BUILTIN(F_PathGetClosed);
DOREVU_PATH_BUILTIN(F_PathGetPrecision);
DOREVU_PATH_BUILTIN(F_PathGetNumber);
DOREVU_PATH_BUILTIN(F_PathGetPointX);
DOREVU_PATH_BUILTIN(F_PathGetPointY);
DOREVU_PATH_BUILTIN(F_PathGetPointSpeed);
DOREVU_PATH_BUILTIN(F_PathGetX);
DOREVU_PATH_BUILTIN(F_PathGetY);
DOREVU_PATH_BUILTIN(F_PathGetSpeed);
DOREVU_PATH_BUILTIN(F_PathSetKind);
DOREVU_PATH_BUILTIN(F_PathSetClosed);
DOREVU_PATH_BUILTIN(F_PathSetPrecision);
DOREVU_PATH_BUILTIN(F_PathAdd);
DOREVU_PATH_BUILTIN(F_PathDuplicate);
DOREVU_PATH_BUILTIN(F_PathAssign);
DOREVU_PATH_BUILTIN(F_PathAppend);
DOREVU_PATH_BUILTIN(F_PathDelete);
DOREVU_PATH_BUILTIN(F_PathAddPoint);
DOREVU_PATH_BUILTIN(F_PathInsertPoint);
DOREVU_PATH_BUILTIN(F_PathChangePoint);
DOREVU_PATH_BUILTIN(F_PathDeletePoint);
DOREVU_PATH_BUILTIN(F_PathClearPoints);
DOREVU_PATH_BUILTIN(F_PathReverse);
DOREVU_PATH_BUILTIN(F_PathMirror);
DOREVU_PATH_BUILTIN(F_PathFlip);
DOREVU_PATH_BUILTIN(F_PathRotate);
DOREVU_PATH_BUILTIN(F_PathRescale);
DOREVU_PATH_BUILTIN(F_PathShift);

#undef DOREVU_PATH_BUILTIN
