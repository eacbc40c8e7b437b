// Binding the checked or fast bodies of the vertex-writing built-ins (the release-mode switch picks the
// fast ones).
#pragma once

void Vertex_SelectBuiltins(bool checked);
