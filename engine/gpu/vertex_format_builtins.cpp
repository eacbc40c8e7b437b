/*
 * Turns the script calls that build a vertex format into calls on the format table, and turns its
 * result codes into runtime errors that name the built-in. A script begins a format, adds elements
 * in the order they lie in memory, then ends it to receive the id it draws with. The format being
 * built lives behind the VertexFormat functions, so these handlers keep no state of their own. The
 * fixed adds share one template, while the custom add takes type and usage from the script.
 */
#include "engine/gpu/vertex_format_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"

namespace {

// Raises the message of a failed add for the built-in `name`.
void ReportAdd(VertexFormatResult r, const char* name) {
    // Only these two failures are handled; any other result returns silently, so the custom add
    // reports its illegal type and usage itself.
    if (r == VertexFormatResult::NotStarted) Error_Runtime("%s(): haven't started a new format.", name);
    if (r == VertexFormatResult::TooManyElements) Error_Runtime("%s(): Too many elements", name);
}

// Type and usage are template arguments, so a fixed add supplies only its layout and the name its
// errors show.
template <uint32_t Type, uint32_t Usage>
void AddFixed(const char* name) {
    ReportAdd(VertexFormat_Add(Type, Usage), name);
}

void F_VertexFormatBegin(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    // Begin has no id to give yet, so the script gets -1; the real id comes from
    // vertex_format_end.
    RValue_SetReal(&result, -1.0);
    if (argc != 0) Error_Runtime("vertex_format_begin(): Illegal argument count");
    if (VertexFormat_Begin() == VertexFormatResult::StillBuilding)
        Error_Runtime("vertex_format_begin(): Can't start a new format, still creating another one.");
}

void F_VertexFormatDelete(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const uint32_t id = Arg_GetUint32(args, 0);
    // The flush must come before the delete, so that vertices already batched are dealt with while
    // their format can still be found.
    VertexBatch_Flush();
    VertexFormat_Delete(id);
}

void F_VertexFormatEnd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    int32_t id = 0;
    if (VertexFormat_End(&id) == VertexFormatResult::NotStarted)
        Error_Runtime("vertex_format_end(): Can't end format, you haven't started one yet.");
    // A double holds every 32-bit integer exactly, so the id comes back from the script unchanged.
    RValue_SetReal(&result, static_cast<double>(id));
}

void F_AddPosition(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    AddFixed<kVertexFloat2, kUsagePosition>("vertex_format_add_position");
}

void F_AddPosition3d(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    AddFixed<kVertexFloat3, kUsagePosition>("vertex_format_add_position_3d");
}

void F_AddColour(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    AddFixed<kVertexColour, kUsageColour>("vertex_format_add_colour");
}

void F_AddNormal(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    AddFixed<kVertexFloat3, kUsageNormal>("vertex_format_add_normal");
}

void F_AddTexcoord(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    AddFixed<kVertexFloat2, kUsageTexCoord>("vertex_format_add_textcoord");
}

// Unknown types and usages are refused first; with nothing begun or no room left it reports what the
// fixed adds report, so it never writes to a format that does not exist.
void F_AddCustom(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const VertexFormatResult r = VertexFormat_AddCustom(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
    if (r == VertexFormatResult::IllegalType) Error_Runtime("vertex_format_add_custom(): illegal types");
    if (r == VertexFormatResult::IllegalUsage) Error_Runtime("vertex_format_add_custom(): illegal usage");
    // The illegal results match neither test in ReportAdd, so one failure gives one message.
    ReportAdd(r, "vertex_format_add_custom");
}

} // namespace

// The last argument of each entry is the argument count, which has to match what the handler
// reads: the custom add reads args 0 and 1, so it is 2.
void VertexFormat_RegisterFunctions() {
    Code_Function_Add("vertex_format_begin", F_VertexFormatBegin, 0);
    Code_Function_Add("vertex_format_delete", F_VertexFormatDelete, 1);
    Code_Function_Add("vertex_format_end", F_VertexFormatEnd, 0);
    Code_Function_Add("vertex_format_add_position", F_AddPosition, 0);
    Code_Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0);
    Code_Function_Add("vertex_format_add_colour", F_AddColour, 0);
    // Both spellings share one handler, so an error from either names vertex_format_add_colour.
    Code_Function_Add("vertex_format_add_color", F_AddColour, 0);
    Code_Function_Add("vertex_format_add_normal", F_AddNormal, 0);
    Code_Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0);
    Code_Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0);
    Code_Function_Add("vertex_format_add_custom", F_AddCustom, 2);
}
