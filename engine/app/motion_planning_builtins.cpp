/*
 * Gives scripts access to path planning, both over grids and by direct or potential steps. The
 * bodies unpack arguments by position and pass them to the MPGrid_ and MP_ functions; yes-or-no
 * outcomes go back through SetFlag as a real 1 or 0. Forms that fill a path first resolve it with
 * TargetPath, and leave the result unwritten when that gives null. Drawing a grid and copying it
 * to a ds_grid are done here, cell by cell, from the grid's own fields.
 */
#include "engine/app/motion_planning_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_tables.h"
#include "engine/render/primitives.h"
#include "engine/world/motion_planning.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"

namespace {

float F(const RValue* a, int k) { return Arg_GetFloat(a, k); }
int32_t I(const RValue* a, int k) { return Arg_GetInt32(a, k); }
bool B(const RValue* a, int k) { return Arg_GetBool(a, k); }
CInstance* Self(PLObjectBase* self) { return dynamic_cast<CInstance*>(self); }

void SetFlag(RValue& result, bool flag) { RValue_SetReal(&result, flag ? 1.0 : 0.0); }

// The path a path form writes; raises for a path that does not exist.
CPath* TargetPath(int32_t path) {
    // Checked before Path_Data so that a bad index becomes a script error. Callers must still test
    // for null before they use the path.
    if (!Path_Exists(path)) {
        Error_Runtime("Trying to assign to a non-existing path.");
        return nullptr;
    }
    return Path_Data(path);
}

// ---- Grids -------------------------------------------------------------------------------------------

void F_GridCreate(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // The number returned to the script is what MPGrid_Create gives; the other grid functions take
    // a grid number as their first argument.
    RValue_SetReal(&result, MPGrid_Create(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)));
}
void F_GridDestroy(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { MPGrid_Destroy(I(a, 0)); }
void F_GridClearAll(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { MPGrid_ClearAll(I(a, 0)); }
void F_GridClearCell(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { MPGrid_ClearCell(I(a, 0), I(a, 1), I(a, 2)); }
void F_GridClearRectangle(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    MPGrid_ClearRectangle(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4));
}
void F_GridAddCell(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { MPGrid_AddCell(I(a, 0), I(a, 1), I(a, 2)); }
void F_GridGetCell(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    RValue_SetReal(&result, MPGrid_GetCell(I(a, 0), I(a, 1), I(a, 2)));
}
void F_GridAddRectangle(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    MPGrid_AddRectangle(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4));
}
// The second argument selects the instances, and self and other are passed along so that the
// iterator can resolve selections relative to the caller. The grid number and the precise flag are
// read once, before the loop, and hold for all instances visited.
void F_GridAddInstances(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    const int32_t id = I(a, 0);
    const bool precise = B(a, 2);
    InstanceIterator it;
    // The loop ends when Current gives null. Objects that are not instances, and instances that
    // are no longer live, are passed over without ending it.
    for (it.Begin(I(a, 1), self, other); PLObjectBase* o = it.Current(); it.Advance()) {
        auto* instance = dynamic_cast<CInstance*>(o);
        if (instance && Instance_IsLive(instance)) MPGrid_AddInstance(id, instance, precise);
    }
}
void F_GridPath(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // The grid comes first in the script call but the path is resolved first, so a missing path
    // raises before the grid is looked at.
    CPath* path = TargetPath(I(a, 1));
    if (!path) return;
    SetFlag(result, MPGrid_Path(I(a, 0), path, I(a, 2), I(a, 3), I(a, 4), I(a, 5), B(a, 6)));
}
void F_GridDraw(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const CGrid* grid = MPGrid_Get(I(a, 0));
    // A missing grid draws nothing and raises no error, unlike the copy to a ds_grid below.
    if (!grid) return;
    for (int32_t i = 0; i < grid->columns; ++i) {
        for (int32_t j = 0; j < grid->rows; ++j) {
            // A cell holding exactly -1 gets the first colour; any other value gets the second.
            const uint32_t colour = grid->Cell(i, j) == -1 ? 0x0000FFu : 0x008000u;
            // The corner is computed in 64 bits because column times cell width can exceed int32
            // in a large grid. With left 32 and cell width 16, column 3 spans x from 80 to 96.
            const float x = static_cast<float>(int64_t{grid->left} + int64_t{i} * grid->cellWidth);
            const float y = static_cast<float>(int64_t{grid->top} + int64_t{j} * grid->cellHeight);
            Draw_RectangleColours(x, y, x + static_cast<float>(grid->cellWidth), y + static_cast<float>(grid->cellHeight),
                                  colour, colour, colour, colour, false);
        }
    }
}
// Registered with one argument: the destination, a second, is read only when the call passes it (no
// destination without).
void F_GridToDsGrid(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* a) {
    const CGrid* grid = MPGrid_Get(I(a, 0));
    // The count is tested before the second argument is touched, since the array may hold only
    // one. The -1 then fails the range test below and ends in the invalid-grid error.
    const int32_t target = argc > 1 ? I(a, 1) : -1;
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    // The number is checked against the table's size before indexing. A slot can itself be null,
    // which the next test catches together with a missing source.
    CDS_Grid* ds = target >= 0 && target < count ? table[target] : nullptr;
    if (!grid || !ds) {
        Error_Runtime("Invalid source or destination grid");
        return;
    }
    // Both dimensions must match exactly, because the copy uses the same column and row in both
    // grids. A 10 by 8 source is refused by an 8 by 10 target, and nothing has been written by
    // then.
    if (grid->columns != ds->width || grid->rows != ds->height) {
        Error_Runtime("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t j = 0; j < grid->rows; ++j) {
        for (int32_t i = 0; i < grid->columns; ++i) {
            // Cell values are converted to reals and stored through CellOp, so a -1 in the
            // planning grid arrives as -1.0.
            const RValue value = RValue_MakeReal(grid->Cell(i, j));
            ds->CellOp(target, kDsGridOpSet, i, j, &value);
        }
    }
}

// ---- Linear and potential planning -------------------------------------------------------------------

void F_LinearStep(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // The plain form passes -3 where the object form passes the script's fourth argument; here
    // that fourth argument is the flag, which the object form fixes at true. The other step and
    // path pairs below divide the same way.
    if (CInstance* i = Self(self)) SetFlag(result, MP_LinearStep(i, F(a, 0), F(a, 1), F(a, 2), -3, B(a, 3)));
}
void F_LinearStepObject(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) SetFlag(result, MP_LinearStep(i, F(a, 0), F(a, 1), F(a, 2), I(a, 3), true));
}
void F_LinearPath(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // The path is resolved before self is tested, so a missing path raises even when self is no
    // instance.
    CPath* path = TargetPath(I(a, 0));
    if (CInstance* i = Self(self); i && path) SetFlag(result, MP_LinearPath(i, path, F(a, 1), F(a, 2), F(a, 3), -3, B(a, 4)));
}
void F_LinearPathObject(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    CPath* path = TargetPath(I(a, 0));
    if (CInstance* i = Self(self); i && path) SetFlag(result, MP_LinearPath(i, path, F(a, 1), F(a, 2), F(a, 3), I(a, 4), true));
}
void F_PotentialSettings(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // No instance is passed, so these values are not set for self alone.
    MP_SetPotentialSettings(F(a, 0), F(a, 1), F(a, 2), B(a, 3));
}
void F_PotentialStep(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) SetFlag(result, MP_PotentialStep(i, F(a, 0), F(a, 1), F(a, 2), -3, B(a, 3)));
}
void F_PotentialStepObject(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) SetFlag(result, MP_PotentialStep(i, F(a, 0), F(a, 1), F(a, 2), I(a, 3), true));
}
// Takes one number more than the linear path, at index 4, which moves the flag, or the object in
// the object form, to index 5.
void F_PotentialPath(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    CPath* path = TargetPath(I(a, 0));
    if (CInstance* i = Self(self); i && path)
        SetFlag(result, MP_PotentialPath(i, path, F(a, 1), F(a, 2), F(a, 3), F(a, 4), -3, B(a, 5)));
}
void F_PotentialPathObject(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    CPath* path = TargetPath(I(a, 0));
    if (CInstance* i = Self(self); i && path)
        SetFlag(result, MP_PotentialPath(i, path, F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), true));
}

// A body can be reached through MotionPlanningBuiltins_Bodies only if it has a row here. The array
// has static storage, so the returned span stays valid for the whole run.
constexpr BuiltinBody kBodies[] = {
    {"mp_linear_step", F_LinearStep},
    {"mp_linear_path", F_LinearPath},
    {"mp_linear_step_object", F_LinearStepObject},
    {"mp_linear_path_object", F_LinearPathObject},
    {"mp_potential_settings", F_PotentialSettings},
    {"mp_potential_step", F_PotentialStep},
    {"mp_potential_path", F_PotentialPath},
    {"mp_potential_step_object", F_PotentialStepObject},
    {"mp_potential_path_object", F_PotentialPathObject},
    {"mp_grid_create", F_GridCreate},
    {"mp_grid_destroy", F_GridDestroy},
    {"mp_grid_clear_all", F_GridClearAll},
    {"mp_grid_clear_cell", F_GridClearCell},
    {"mp_grid_clear_rectangle", F_GridClearRectangle},
    {"mp_grid_add_cell", F_GridAddCell},
    {"mp_grid_get_cell", F_GridGetCell},
    {"mp_grid_add_rectangle", F_GridAddRectangle},
    {"mp_grid_add_instances", F_GridAddInstances},
    {"mp_grid_path", F_GridPath},
    {"mp_grid_draw", F_GridDraw},
    {"mp_grid_to_ds_grid", F_GridToDsGrid},
};

} // namespace

std::span<const BuiltinBody> MotionPlanningBuiltins_Bodies() { return kBodies; }
