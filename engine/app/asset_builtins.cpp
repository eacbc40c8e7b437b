/*
 * Wraps the asset look-ups and the tag functions as script built-ins. A tag built-in first puts a
 * default in the result (0 or an empty array), checks the argument count, reads the asset, the tag
 * texts or both, and hands them to the Tags functions, whose answer replaces the default. A call
 * that stops early therefore still leaves a usable result. The tags themselves live in the tag
 * tables, and scripts reach the built-ins through the two register functions at the end.
 */
#include "engine/app/asset_builtins.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/asset_kinds.h"
#include "engine/app/asset_tags.h"
#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/asset_lookup.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/constants.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace {

// The comma expression runs Asset_SetLookups during static initialization, so neither register
// function has to do it; the bool only gives the call a place to stand.
[[maybe_unused]] const bool s_assetLookupsInstalled = (Asset_SetLookups(AssetKinds_Find, AssetKinds_Name), true);

// Frees the old value before arr is overwritten, since its reference would otherwise be lost. The
// array is stored into the fields by hand, so flags and kind must be set too, and the write
// barrier tells the collector about it.
RefDynamicArrayOfRValue* SetEmptyArray(RValue& result) {
    RValue_FreeToUndefined(&result);
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = Array_GetCurrentOwner();
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), array);
    return array;
}

// The tag texts of argument i: one string, or the string elements of an array in order. Any other
// kind logs on the debug console and gives false. The texts are copies (argument texts may move).
bool ReadTagList(RValue* args, int i, const char* builtin, std::vector<std::string>* out) {
    const RValue& arg = args[i];
    if (arg.Kind() == VALUE_STRING) {
        const char* text = RValue_GetCString(&arg);
        out->push_back(text ? text : "");
        return true;
    }
    if (arg.Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = RValue_GetArray(&arg);
        if (!array) {
            DebugConsole->Output("%s: array parameter %d invalid\n", builtin, i + 1);
            return false;
        }
        const int32_t length = Array_GetLength(array);
        // Elements of other kinds are skipped without a message: ["a", 5, "b"] yields a and b. An
        // array without strings still gives true, with an empty list.
        for (int32_t k = 0; k < length; ++k) {
            const RValue* item = Array_GetItem(array, k);
            if (item && item->Kind() == VALUE_STRING) {
                const char* text = RValue_GetCString(item);
                out->push_back(text ? text : "");
            }
        }
        return true;
    }
    DebugConsole->Output("%s: parameter %d should be string or array of strings\n", builtin, i + 1);
    return false;
}

// The pointers borrow from texts, so that vector must outlive them and stay unchanged; the
// built-ins keep it as a local across the Tags call.
std::vector<const char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    return pointers;
}

// The asset of argument 0 (a name, or an index with the kind at kindAt); raises the asset-type error
// when an index comes without its kind.
void ReadAsset(int argc, RValue* args, int kindAt, const char* label, int32_t* index, int32_t* kind) {
    *kind = -1;
    // A name settles the kind by itself, and a kind argument passed along with it is ignored.
    if (args[0].Kind() == VALUE_STRING) {
        *index = Asset_FindByName(Arg_GetString(args, 0), kind);
        // On a miss both outputs are negative, and the Tags functions answer false or null for
        // such an index.
        if (*index < 0) *kind = -1;
        return;
    }
    if (argc <= kindAt) {
        Error_Runtime("%s() - asset type argument is required", label);
        return;
    }
    *index = Arg_GetInt32(args, 0);
    *kind = Arg_GetInt32(args, kindAt);
}

// Both bounds are inclusive. The built-ins set their result before this call, so it already holds
// a value when the error is raised.
void CheckCount(int argc, int low, int high, const char* label) {
    if (argc < low || argc > high) Error_Runtime("%s() - wrong number of arguments", label);
}

void F_AssetGetIndex(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    Code_Constant_Get(name.c_str(), &result);
}

void F_AssetGetType(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // AssetKinds_Find writes the kind only on a hit, so an unknown name yields -1.
    int32_t kind = -1;
    Asset_FindByName(Arg_GetString(args, 0), &kind);
    RValue_SetReal(&result, kind);
}

// add, remove, has (all) and has any: (asset, tags[, kind]).
template <int Which> void F_AssetTags(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // One body serves four built-ins, with Which as the index into both lists and the switch.
    // kLabels names the call in count and asset-type errors, kNames in tag-list messages.
    static const char* const kNames[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tags", "asset_has_any_tag"};
    static const char* const kLabels[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tag", "asset_has_any_tag"};
    RValue_SetReal(&result, 0);
    CheckCount(argc, 2, 3, kLabels[Which]);
    int32_t index = -1;
    int32_t kind = -1;
    ReadAsset(argc, args, 2, kLabels[Which], &index, &kind);
    std::vector<std::string> tags;
    if (!ReadTagList(args, 1, kNames[Which], &tags)) return;
    bool answer = false;
    switch (Which) {
    case 0: answer = Tags_Add(index, kind, Pointers(tags)); break;
    case 1: answer = Tags_Remove(index, kind, Pointers(tags)); break;
    case 2: answer = Tags_Has(index, kind, Pointers(tags), true); break;
    default: answer = Tags_Has(index, kind, Pointers(tags), false); break;
    }
    RValue_SetReal(&result, answer ? 1 : 0);
}

// Gives 1 whenever the asset has an entry, even one whose list is already empty.
void F_AssetClearTags(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    CheckCount(argc, 1, 2, "asset_clear_tags");
    int32_t index = -1;
    int32_t kind = -1;
    ReadAsset(argc, args, 1, "asset_clear_tags", &index, &kind);
    RValue_SetReal(&result, Tags_Clear(index, kind) ? 1 : 0);
}

void F_AssetGetTags(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetEmptyArray(result);
    CheckCount(argc, 1, 2, "asset_get_tags");
    int32_t index = -1;
    int32_t kind = -1;
    ReadAsset(argc, args, 1, "asset_get_tags", &index, &kind);
    // This is the live list in the tag tables, not a copy, so the loop must not change tags.
    const std::vector<const char*>* tags = Tags_Get(index, kind);
    if (!tags) return;
    for (size_t i = 0; i < tags->size(); ++i) {
        RValue text;
        RValue_InitString(&text, (*tags)[i]);
        Array_SetValue(&result, &text, nullptr, static_cast<int32_t>(i));
        text.Free();
    }
}

void F_TagGetAssetIds(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetEmptyArray(result);
    if (argc != 2) Error_Runtime("tag_get_asset_ids() - wrong number of arguments");
    std::vector<std::string> tags;
    if (!ReadTagList(args, 0, "tag_get_asset_ids", &tags)) return;
    // Ids carry no kind: with -1, a sprite 3 and an object 3 that share the tag both come back as
    // 3.
    const std::vector<int32_t> ids = Tags_AssetIds(Pointers(tags), Arg_GetInt32(args, 1));
    for (size_t i = 0; i < ids.size(); ++i) {
        const RValue id = RValue_MakeReal(ids[i]);
        Array_SetValue(&result, &id, nullptr, static_cast<int32_t>(i));
    }
}

void F_TagGetAssets(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetEmptyArray(result);
    if (argc != 1) Error_Runtime("tag_get_assets() - wrong number of arguments");
    std::vector<std::string> tags;
    if (!ReadTagList(args, 0, "tag_get_assets", &tags)) return;
    const std::vector<const char*> names = Tags_AssetNames(Pointers(tags));
    for (size_t i = 0; i < names.size(); ++i) {
        RValue text;
        RValue_InitString(&text, names[i]);
        Array_SetValue(&result, &text, nullptr, static_cast<int32_t>(i));
        text.Free();
    }
}

} // namespace

void AssetBuiltins_RegisterLookup() {
    Code_Function_Add("asset_get_index", F_AssetGetIndex, 1);
    Code_Function_Add("asset_get_type", F_AssetGetType, 1);
}

// The last number is the smallest argument count the body accepts; the body itself checks the
// upper bound, which leaves room for the optional asset kind.
void AssetBuiltins_RegisterTags() {
    Code_Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2);
    Code_Function_Add("tag_get_assets", F_TagGetAssets, 1);
    Code_Function_Add("asset_get_tags", F_AssetGetTags, 1);
    Code_Function_Add("asset_add_tags", F_AssetTags<0>, 2);
    Code_Function_Add("asset_remove_tags", F_AssetTags<1>, 2);
    Code_Function_Add("asset_has_tags", F_AssetTags<2>, 2);
    Code_Function_Add("asset_has_any_tag", F_AssetTags<3>, 2);
    Code_Function_Add("asset_clear_tags", F_AssetClearTags, 1);
}
