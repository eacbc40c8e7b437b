// The texture built-ins of the resource family (version-2 mode): residency of a texture or of every
// texture of a group (texture_prefetch, texture_flush, texture_is_ready), the lists of a group
// (texturegroup_get_textures, _sprites, _fonts, _tilesets), and texture_debug_messages, whose level
// makes the texture code write a line when a texture is unpacked onto the device or flushed from it.
#pragma once

#include <cstdint>

// Registers the eight built-ins in the built-in table.
void TextureGroupBuiltins_Register();
// The debug-message level (0 at start).
int32_t TextureGroupBuiltins_DebugLevel();
