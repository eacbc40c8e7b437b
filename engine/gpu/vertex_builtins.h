// The vertex_* built-ins: script code creates vertex buffers, writes them element by element against a
// vertex format, ends, submits and freezes them, and makes them from byte buffers.
//
// The element writers and vertex_submit / vertex_freeze come in two sets under the same names: checked
// bodies that test every call and raise a runtime error naming what is wrong, and fast bodies that
// append without tests (vertex_select.h switches between them). Main thread only.
#pragma once

// Appends the built-ins to the built-in table, in their fixed order, with the checked bodies.
void Vertex_RegisterFunctions();
