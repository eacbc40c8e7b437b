// The motion commands: moving an instance, or changing its motion, relative to the other instances of
// the room — bouncing off what blocks it, moving until contact, moving out of a collision, heading for
// a point, snapping to a grid, and adding a motion to its own.
//
// The commands that look for free space ask, at a place (x, y), with the instance's own shape there
// (engine/world/collision_queries.h): against solid instances only, Command_PlaceFree; against every
// instance (the "all" forms), Command_PlaceEmpty with -3. Angles are in degrees, turned into radians
// with the float pi 3.1415927; cosine and sine are taken in double precision and used in single.
//
// The commands taking a value that is no instance raise "current self is not an instance" and do
// nothing more.
//
// Main thread only.
#pragma once

class CInstance;
class PLObjectBase;

// Blocked where it stands: back to its previous position. Plain: the speed components that would run
// into something are reversed. Advanced: probes every 10 degrees either way from its direction (at
// most 35 each) for the first free heading, and turns its direction by what they find.
void Command_MoveBounce(PLObjectBase* instance, bool advanced, bool againstAll);
// Steps one pixel at a time in the direction while the next step is free, at most maxDistance steps
// (1000 for a distance of 0 or less); an instance that starts blocked does not move.
void Command_MoveContact(PLObjectBase* instance, float direction, float maxDistance, bool againstAll);
// From a blocked place, steps in the direction until free, at most maxDistance steps (1000 for 0 or
// less); a free instance does not move.
void Command_MoveOutside(PLObjectBase* instance, float direction, float maxDistance, bool againstAll);
// hspeed and vspeed point at (x, y), then the speed becomes the one given.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
// x and y to the nearest multiple of the snaps (ties to even); a snap of 0 or less leaves it.
void Command_MoveSnap(PLObjectBase* instance, float hsnap, float vsnap);
// Adds a motion of `speed` in `direction` to the speed components; direction and speed follow.
void Instance_AddMotion(CInstance* instance, float direction, float speed);
