// The particle and effect built-ins: particle types (part_type_*), systems (part_system_*), their
// particles (part_particles_*) and emitters (part_emitter_*), and the effects (effect_*). The three
// built-ins about layers (part_system_create_layer, part_system_get_layer, part_system_layer) exist
// only in version-2 mode. Invalid indices are handled by the operations (mostly silently); only the
// argument readers' errors and the error of a particle that would make its own type are raised.
//
// Main thread only.
#pragma once

// Appends the family's built-ins to the built-in table in their fixed order: 61 in version-2 mode,
// 58 otherwise.
void InitParticleFunctions();
