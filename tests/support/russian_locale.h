// A ru_RU.UTF-8 locale for the programs a test starts through the shell: the
// system's when it has one, else one that localedef builds from the system's
// locale sources into a directory of the test process's own, reached through
// LOCPATH.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace support {

// The assignments to put before a command ("LOCPATH='...' LC_ALL=ru_RU.<set>")
// for a Russian locale of the character set given (UTF-8, KOI8-R, CP1251),
// or "" when no such locale can be had (the test then skips).
inline std::string RussianEnv(const std::string& set) {
  static std::map<std::string, std::string> made;
  const auto known = made.find(set);
  if (known != made.end()) return known->second;
  const std::string wanted = "LC_ALL=ru_RU." + set;
  // locale tells "Cannot set ..." of a locale it does not find.
  auto works = [&](const std::string& assignments) {
    const std::string said = Capture("env " + assignments + " locale charmap 2>&1");
    return said.find("Cannot") == std::string::npos && said == set + "\n";
  };
  std::string env;
  if (works(wanted)) {
    env = wanted;
  } else {
    static std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    const std::string out = dir->path() + "/ru_RU." + set;
    Capture("localedef -i ru_RU -f " + set + " " + Quote(out) + " 2>&1");
    struct stat st;
    const std::string local = "LOCPATH=" + Quote(dir->path()) + " " + wanted;
    if (::stat((out + "/LC_CTYPE").c_str(), &st) == 0 && works(local)) env = local;
  }
  made[set] = env;
  return env;
}

// The same for ru_RU.UTF-8.
inline std::string RussianUtf8Env() {
  return RussianEnv("UTF-8");
}

}  // namespace support
