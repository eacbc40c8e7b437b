/*
 * Script functions over the path table: argument 0 is a path index in the queries and edits, which
 * look the path up and then read or change it. Query_ and Edit_ hold the shared rule for a missing
 * path, so most bodies are a single lambda. Adding, copying, assigning and deleting go through the
 * table by index instead, and some of those raise a script error.
 */
#include "engine/app/path_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/world/path_table.h"

// The names of self, other and argc are commented out because no body uses them; result and args
// keep theirs.
#define DOREVU_PATH_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args)

namespace {

CPath* PathArg(const RValue* args) { return Path_Data(Arg_GetInt32(args, 0)); }

// A query: its value for an existing path, -1 for a missing one.
template <typename Query>
void Query_(RValue& result, const RValue* args, Query query) {
    // Every query result leaves as a double, counts and kinds included. A coordinate can be -1
    // too, so a script that must tell that from a missing path can call F_PathExists.
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? static_cast<double>(query(*path)) : -1.0);
}

// An edit: nothing for a missing path.
template <typename Edit>
void Edit_(const RValue* args, Edit edit) {
    // The edit runs before this returns, so the args pointer captured by the lambdas is still
    // good.
    if (CPath* path = PathArg(args)) edit(*path);
}

float F(const RValue* args, int k) { return Arg_GetFloat(args, k); }
int32_t I(const RValue* args, int k) { return Arg_GetInt32(args, k); }

} // namespace

DOREVU_PATH_BUILTIN(F_PathGetName) { RValue_SetString(&result, Path_GetName(I(args, 0))); }
DOREVU_PATH_BUILTIN(F_PathExists) { RValue_SetBool(&result, Path_Exists(I(args, 0))); }
DOREVU_PATH_BUILTIN(F_PathGetLength) { Query_(result, args, [](const CPath& p) { return p.GetLength(); }); }
DOREVU_PATH_BUILTIN(F_PathGetKind) { Query_(result, args, [](const CPath& p) { return p.GetKind(); }); }
// Has its own body because the answer is a boolean: a missing path gives false, where Query_ would
// give the number -1.
DOREVU_PATH_BUILTIN(F_PathGetClosed) {
    const CPath* path = PathArg(args);
    RValue_SetBool(&result, path && path->GetClosed());
}
DOREVU_PATH_BUILTIN(F_PathGetPrecision) { Query_(result, args, [](const CPath& p) { return p.GetPrecision(); }); }
DOREVU_PATH_BUILTIN(F_PathGetNumber) { Query_(result, args, [](const CPath& p) { return p.GetNumber(); }); }
DOREVU_PATH_BUILTIN(F_PathGetPointX) {
    // The point index is read inside the lambda, and so only when the path exists.
    Query_(result, args, [args](const CPath& p) { return p.GetPoint(I(args, 1)).x; });
}
DOREVU_PATH_BUILTIN(F_PathGetPointY) {
    Query_(result, args, [args](const CPath& p) { return p.GetPoint(I(args, 1)).y; });
}
DOREVU_PATH_BUILTIN(F_PathGetPointSpeed) {
    Query_(result, args, [args](const CPath& p) { return p.GetPoint(I(args, 1)).speed; });
}
DOREVU_PATH_BUILTIN(F_PathGetX) { Query_(result, args, [args](const CPath& p) { return p.GetX(F(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathGetY) { Query_(result, args, [args](const CPath& p) { return p.GetY(F(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathGetSpeed) { Query_(result, args, [args](const CPath& p) { return p.GetSpeed(F(args, 1)); }); }

DOREVU_PATH_BUILTIN(F_PathSetKind) { Edit_(args, [args](CPath& p) { p.SetKind(Arg_GetUint32(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathSetClosed) { Edit_(args, [args](CPath& p) { p.SetClosed(Arg_GetBool(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathSetPrecision) { Edit_(args, [args](CPath& p) { p.SetPrecision(I(args, 1)); }); }

DOREVU_PATH_BUILTIN(F_PathAdd) { RValue_SetReal(&result, Path_Add()); }

DOREVU_PATH_BUILTIN(F_PathDuplicate) {
    const int32_t source = I(args, 0);
    // Tested first, so that Path_Duplicate is asked only for an existing source; after the error
    // the result is left alone.
    if (!Path_Exists(source)) {
        Error_Runtime("Trying to duplicate non-existing path.");
        return;
    }
    RValue_SetReal(&result, Path_Duplicate(source));
}

DOREVU_PATH_BUILTIN(F_PathAssign) {
    // Needs no test beforehand, as Path_Assign reports failure through its return value.
    if (!Path_Assign(I(args, 0), I(args, 1))) Error_Runtime("Error assigning a path.");
}

DOREVU_PATH_BUILTIN(F_PathAppend) {
    CPath* target = PathArg(args);
    if (!target) {
        Error_Runtime("Appending to non-existing path.");
        return;
    }
    // Only the target is tested here; the source goes to Append just as Path_Data gives it.
    target->Append(Path_Data(I(args, 1)));
}

DOREVU_PATH_BUILTIN(F_PathDelete) {
    const int32_t index = I(args, 0);
    if (!Path_Exists(index)) {
        Error_Runtime("Trying to delete non-existing path.");
        return;
    }
    RValue_SetBool(&result, Path_Delete(index));
}

DOREVU_PATH_BUILTIN(F_PathAddPoint) {
    Edit_(args, [args](CPath& p) { p.AddPoint(F(args, 1), F(args, 2), F(args, 3)); });
}
DOREVU_PATH_BUILTIN(F_PathInsertPoint) {
    Edit_(args, [args](CPath& p) { p.InsertPoint(I(args, 1), F(args, 2), F(args, 3), F(args, 4)); });
}
DOREVU_PATH_BUILTIN(F_PathChangePoint) {
    Edit_(args, [args](CPath& p) { p.ChangePoint(I(args, 1), F(args, 2), F(args, 3), F(args, 4)); });
}
DOREVU_PATH_BUILTIN(F_PathDeletePoint) { Edit_(args, [args](CPath& p) { p.DeletePoint(I(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathClearPoints) { Edit_(args, [](CPath& p) { p.ClearPoints(); }); }
DOREVU_PATH_BUILTIN(F_PathReverse) { Edit_(args, [](CPath& p) { p.Reverse(); }); }
DOREVU_PATH_BUILTIN(F_PathMirror) { Edit_(args, [](CPath& p) { p.Mirror(); }); }
DOREVU_PATH_BUILTIN(F_PathFlip) { Edit_(args, [](CPath& p) { p.Flip(); }); }
DOREVU_PATH_BUILTIN(F_PathRotate) { Edit_(args, [args](CPath& p) { p.Rotate(F(args, 1)); }); }
DOREVU_PATH_BUILTIN(F_PathRescale) { Edit_(args, [args](CPath& p) { p.Rescale(F(args, 1), F(args, 2)); }); }
DOREVU_PATH_BUILTIN(F_PathShift) { Edit_(args, [args](CPath& p) { p.Shift(F(args, 1), F(args, 2)); }); }
