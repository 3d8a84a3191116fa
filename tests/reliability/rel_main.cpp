// The reliability tests' main: gtest's flags, then the run's own figures
// (--kills=N moments per program, --mib=N for the large file, --seed=N).
// `make stress` passes the full figures and runs the disabled long tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/reliability/rel_util.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  rel::Options& o = rel::Opts();
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* flag, unsigned long& out) {
      std::size_t n = std::strlen(flag);
      if (std::strncmp(argv[i], flag, n) != 0) return false;
      out = std::strtoul(argv[i] + n, nullptr, 10);
      return true;
    };
    unsigned long v = 0;
    if (value("--kills=", v)) {
      o.kills = static_cast<unsigned>(v);
    } else if (value("--mib=", v)) {
      o.mib = static_cast<unsigned>(v);
    } else if (value("--seed=", v)) {
      o.seed = static_cast<std::uint32_t>(v);
    } else if (value("--huge-gib=", v)) {
      o.hugeGiB = static_cast<unsigned>(v);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
