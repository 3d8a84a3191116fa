// The values of the host read once per run.
#include "run_values.h"

#include <sys/random.h>

#include <array>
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
  static std::array<std::uint64_t, 64> pool{};
  static std::size_t next = pool.size();
  static std::uint64_t fallback = 0;
  if (next == pool.size()) {
    const host::Result<std::size_t> got = host::GetRandom(pool.data(), sizeof pool, GRND_NONBLOCK);
    if (got.ok() && got.value() == sizeof pool) {
      next = 0;
    } else {
      // No randomness to be had yet: the clock, the process and a counter,
      // mixed (a splitmix64 step). The names are made with O_EXCL, so a
      // guessed one costs another try, never a file of someone else's.
      struct timespec now {};
      host::ClockGetTime(CLOCK_REALTIME).Into(now);
      std::uint64_t z =
          static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
          (static_cast<std::uint64_t>(host::GetPid()) << 44) ^ (++fallback * 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
    }
  }
  return pool[next++];
}

}  // namespace platform
