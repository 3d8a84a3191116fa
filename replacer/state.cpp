// The one instance of the replacer's state.
#include "replacer/state.h"

ReplacerState Replacer;
