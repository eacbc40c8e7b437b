// Binding the checked or fast bodies of the vertex-writing built-ins.
//
// First form: the vertex built-ins do not exist yet, so there is nothing to bind; the vertex-buffer
// work completes it.
#pragma once

void Vertex_SelectBuiltins(bool checked);
