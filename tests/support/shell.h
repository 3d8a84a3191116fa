// A shell command run for a test: its standard output and error together,
// and its exit code (1000 + the signal when a signal ended it).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace support {

struct ShellResult {
  int code = -1;
  std::string out;
};

inline ShellResult RunShell(const std::string& command) {
  ShellResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

}  // namespace support
