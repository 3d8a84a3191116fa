// The values of the host read once per run.
#include "run_values.h"

#include <sys/random.h>

#include <ctime>

#include "platform/host/host_calls.h"

namespace platform {

uid_t EffectiveUid() {
  static const uid_t uid = host::GetEUid();
  return uid;
}

mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t m = host::UMask(0);
    host::UMask(m);
    return m;
  }();
  return mask;
}

std::uint64_t RunRandom() {
  static const std::uint64_t seed = [] {
    std::uint64_t s = 0;
    const host::Result<std::size_t> got = host::GetRandom(&s, sizeof s, GRND_NONBLOCK);
    if (!got.ok() || got.value() != sizeof s) {
      // No randomness to be had yet: the clock and the process, which at
      // least differ from run to run.
      struct timespec now {};
      host::ClockGetTime(CLOCK_REALTIME).Into(now);
      s = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
          (static_cast<std::uint64_t>(host::GetPid()) << 44);
    }
    return s;
  }();
  static std::uint64_t counter = 0;
  std::uint64_t z = seed + ++counter * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace platform
