// A ru_RU.UTF-8 locale for the programs a test starts through the shell: the
// system's when it has one, else one that localedef builds from the system's
// locale sources into a directory of the test process's own, reached through
// LOCPATH.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace support {

// The assignments to put before a command ("LOCPATH='...' LC_ALL=ru_RU.UTF-8"),
// or "" when no such locale can be had (the test then skips).
inline std::string RussianUtf8Env() {
  static const std::string env = [] {
    const std::string wanted = "LC_ALL=ru_RU.UTF-8";
    // locale tells "Cannot set ..." of a locale it does not find.
    auto works = [](const std::string& assignments) {
      const std::string said = Capture("env " + assignments + " locale charmap 2>&1");
      return said.find("Cannot") == std::string::npos && said.size() >= 6 &&
             said.compare(said.size() - 6, 6, "UTF-8\n") == 0;
    };
    if (works(wanted)) return wanted;
    static std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    const std::string out = dir->path() + "/ru_RU.UTF-8";
    Capture("localedef -i ru_RU -f UTF-8 " + Quote(out) + " 2>&1");
    struct stat st;
    if (::stat((out + "/LC_CTYPE").c_str(), &st) != 0) return std::string();
    const std::string local = "LOCPATH=" + Quote(dir->path()) + " " + wanted;
    return works(local) ? local : std::string();
  }();
  return env;
}

}  // namespace support
