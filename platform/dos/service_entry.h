// Where each DOS service of this layer starts, and the steps of the layer
// that tests vary or count. They are defined where the link chooses: the
// programs link platform/shipped, where every call goes to the host as it
// is; tests and fuzzers link platform/testing, where a call first asks the
// plan a test set (a call that fails with an errno, a write cut short, no
// nameless files) and the steps are counted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/host/result.h"
#include "platform/runtime/services.h"

namespace platform {

// The start of service s: what it does with a held erase, then the break
// check DOS makes on each call. True (err set) when the call must fail.
bool EnterService(Service s, int& err);
// The start of the write service, as EnterService(Service::Write): n, the
// bytes to write, may come back smaller (the write then transfers only those).
bool EnterWrite(std::uint32_t& n, int& err);
// A new file with no name in dir, as host::OpenAnonymous makes it.
host::Result<int> OpenNameless(const std::string& dir, mode_t mode);

// How long the run's private directories (private_dirs.h) stay: in the
// programs, made once, for the rest of the run; in tests, which look at a
// directory between two services, each goes again at the end of the step
// that used it, as soon as nothing is left in it.
bool PrivateDirsLastTheRun();

// The name layer has listed a directory into a table.
void DirectoryListed();
// The name layer has looked a directory up afresh, component by component.
void DirectoryLookedUp();

}  // namespace platform
