// The one instance of the line mover's state.
#include "linemover/state.h"

KelmithState Kelmith;
