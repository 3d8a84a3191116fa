// The start of every DOS service.
#include "service_entry.h"

#include "erase_hold.h"
#include "platform/runtime/vectors.h"

namespace platform {

bool EnterService(Service s, int& err) {
  bool fail = TakeFault(s, err);
  HeldEraseAtService(s);
  CheckBreakIfEnabled();
  return fail;
}

}  // namespace platform
