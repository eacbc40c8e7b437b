#include "engine/world/frame_first_forms.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"


