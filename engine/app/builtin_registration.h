// Registration of every built-in family into the built-in table, in the engine's fixed family order
// (the order fixes the function ids; for a name registered twice the earlier family's entry is the
// one found by name). Before each group its label goes to the release console, then "Fini\n".
//
//   "HighScore.."   HighScore_Load (the table, not built-ins)
//   "Game.."        game family                 "Math.."        math, strings, arrays, types
//   "Graphic.."     drawing                     "Action.."      audio hook
//   "File.."        files, INI, JSON, ...       "Resource.."    asset built-ins
//   "Interaction.." input, high scores          "3D.."          matrices
//   "Particle.."    particles                   "Misc.."        variables, collector (version-2
//                                                               mode), dates, misc
//   "DS.."          data structures             "Sound.."       audio
//   "Physics.."     physics                     "Gamepad.."     gamepads
//   "Buffers.."     buffers, vertex buffers     "Networking.."  networking
//   "Shaders.."     shaders, vertex formats, Steam, push
//   "Pellarin.."    the runtime's own family (its operator built-ins last), live tiles, layers
//
// Main thread only.
#pragma once

// Registers every family (called from the first pass over the game data, before the window exists).
void InitTWCFunctions();
