// The phy_ built-in variables: per-instance views of the instance's physics body in room units
// (pixels, degrees, pixels per step) over the body's metres, radians and metres per second. Reading
// one on an instance without a physics object (or, where the world's scale is needed, in a room
// without a world) gives undefined.
//
// Main thread only.
#pragma once

// Registers the 28 variables, in their order, at the current end of the table.
void PhysicsVariables_Register();
