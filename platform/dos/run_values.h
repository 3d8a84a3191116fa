// What drive C: reads of the host once per run: the effective user and the
// file creation mask, so that no service asks the host for them again; and
// the random part of the run's unique names, asked of the host in batches.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

// The process's effective user id.
uid_t EffectiveUid();
// The process's file creation mask.
mode_t CreationMask();
// The next random value of the run: taken from a pool of the host's
// randomness that one call fills for the next 64 values, so that another
// user who sees one unique name cannot tell the next (a mixed counter could
// be run backwards from one value to its seed).
std::uint64_t RunRandom();

}  // namespace platform
