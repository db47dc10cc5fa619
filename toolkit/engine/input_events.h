// Input as the host hands it to the engine; the types live with the layers that consume them.
#pragma once

#include "toolkit/gestures/pointer_data.h"
#include "toolkit/services/key_data.h"
