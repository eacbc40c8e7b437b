#include "engine/app/graphics_start.h"

bool Graphics_Start() {
    return true;
}
