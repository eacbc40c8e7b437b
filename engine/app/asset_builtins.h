// The asset built-ins: asset_get_index and asset_get_type (assets by name across the kinds, then the
// named constants), the asset tag built-ins and tag_get_asset_ids / tag_get_assets.
#pragma once

// asset_get_index and asset_get_type.
void AssetBuiltins_RegisterLookup();
// tag_get_asset_ids, tag_get_assets and the asset_*_tags built-ins, in that order.
void AssetBuiltins_RegisterTags();
