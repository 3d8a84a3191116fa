// The start of every DOS service of this layer: the fault seam's answer, what
// the service does with a held erase, and the break check that DOS makes on
// each call.
#pragma once

#include "platform/runtime/faults.h"

namespace platform {

// Asks the seam about s, then checks for break as DOS does on each call. True
// (err set) when the call must fail with an injected errno.
bool EnterService(Service s, int& err);

}  // namespace platform
