// What drive C: reads of the host once per run: the effective user, the file
// creation mask, and the seed of the random part of the run's unique names,
// so that no service asks the host for them again.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

// The process's effective user id.
uid_t EffectiveUid();
// The process's file creation mask.
mode_t CreationMask();
// The next value of the run's random sequence: one seed drawn from the
// host's randomness at the first call, mixed with a counter (a splitmix64
// step), so that another user cannot tell the next value from the last.
std::uint64_t RunRandom();

}  // namespace platform
