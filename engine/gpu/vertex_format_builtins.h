// The vertex_format_* built-ins: script code builds its own vertex formats element by element.
//
// Each wrong use (a second begin, an add or end with nothing begun, a 33rd element, a custom element
// of an unknown type or usage) is a runtime error naming the built-in; the format being built is left
// as it was. Main thread only.
#pragma once

// Appends the built-ins to the built-in table, in their fixed order.
void VertexFormat_RegisterFunctions();
