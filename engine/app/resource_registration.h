// The resource family of built-ins: sprites, texture groups, fonts, scripts, paths, timelines, objects,
// rooms, assets, sequences, animation curves and tags, registered in the family's fixed order. Some
// built-ins exist in version-2 mode only.
//
// Main thread only.
#pragma once

void Resource_RegisterFunctions();
