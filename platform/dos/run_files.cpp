// The one record of the run's files (run_files.h).
#include "run_files.h"

namespace platform {

RunFiles runFiles;

}  // namespace platform
