// The start of every DOS service.
#include "service_entry.h"

#include "erase_hold.h"
#include "platform/runtime/vectors.h"

namespace platform {

bool EnterService(Service s, int& err) {
  bool fail = TakeFault(s, err);
  // A held erase stands until a service that does not know of it: the
  // attribute read answers for the erased name, and a rename may replace it.
  if (s != Service::GetAttr && s != Service::Rename) CarryOutHeldErase();
  CheckBreakIfEnabled();
  return fail;
}

}  // namespace platform
