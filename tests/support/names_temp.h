// The temporary host directory of the name tests: host paths, the same paths
// as DOS names ("C:\tmp\..."), small files, and a working-directory guard.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

// The shared temporary directory (temp_dir.h) in the names the name tests use.
class NamesTempDir : public support::TempDir {
 public:
  const std::string& host() const { return path(); }
  std::string host(const std::string& rel) const { return Path(rel); }
  // The DOS spelling of a path below the directory: drive, backslashes.
  std::string dos(const std::string& rel = "") const {
    std::string s = "C:" + path() + (rel.empty() ? "" : "/" + rel);
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  void put(const std::string& rel, const std::string& content = "x", mode_t mode = 0644) const {
    std::ofstream(host(rel), std::ios::binary) << content;
    ::chmod(host(rel).c_str(), mode);
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }
  bool exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(host(rel).c_str(), &st) == 0;
  }
  mode_t mode(const std::string& rel) const {
    struct stat st;
    return ::stat(host(rel).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
};

// Changes the working directory for one test and goes back afterwards.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir) {
    old_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  ~CwdGuard() {
    if (old_ >= 0) {
      if (::fchdir(old_) != 0) {
      }
      ::close(old_);
    }
  }
  bool ok() const { return ok_; }

 private:
  int old_ = -1;
  bool ok_ = false;
};
