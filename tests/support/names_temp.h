// A temporary host directory for the name tests: host paths, the same paths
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

class NamesTempDir {
 public:
  NamesTempDir() {
    char tmpl[] = "/tmp/zkn_XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
  }
  ~NamesTempDir() {
    std::error_code ec;
    // Read-only entries must not keep the tree from going away.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      ::chmod(e.path().c_str(), 0700);
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }
  const std::string& host() const { return dir_; }
  std::string host(const std::string& rel) const { return dir_ + "/" + rel; }
  // The DOS spelling of a path below the directory: drive, backslashes.
  std::string dos(const std::string& rel = "") const {
    std::string s = "C:" + dir_ + (rel.empty() ? "" : "/" + rel);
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

 private:
  std::string dir_;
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
