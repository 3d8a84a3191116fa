// What the tests that run the built programs look at in the files they leave:
// the bytes, the attributes a rewrite must keep, the names the programs give
// files beside others, and the system calls an strace log counts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace rel {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

// An extended attribute of the entry at path, "<none>" when it has none.
inline std::string Xattr(const std::string& path, const char* name) {
  char buf[512];
  const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? std::string("<none>") : std::string(buf, static_cast<std::size_t>(n));
}

// Everything of a file that a rewrite must keep, or a leftover must not give.
struct Meta {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string acl, note;
  friend bool operator==(const Meta&, const Meta&) = default;
};

inline Meta MetaOf(const std::string& path) {
  Meta m;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return m;
  m.mode = st.st_mode;
  m.uid = st.st_uid;
  m.gid = st.st_gid;
  m.acl = Xattr(path, "system.posix_acl_access");
  m.note = Xattr(path, "user.note");
  return m;
}

inline std::string Describe(const Meta& m) {
  std::ostringstream o;
  o << std::oct << m.mode << std::dec << " " << m.uid << ":" << m.gid << " acl " << m.acl.size()
    << " bytes, note " << m.note;
  return o.str();
}

// A name the programs give a file beside another one: a stem, '-', eight
// hex digits and an extension ("ZORVANE-1f0c93ab.TMP").
inline bool IsUniqueName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot == 0 ? name.size() : dot);
  return stem.size() >= 10 && stem[stem.size() - 9] == '-' &&
         stem.find_first_not_of("0123456789abcdef", stem.size() - 8) == std::string::npos;
}

// How often each system call stands in an strace log (pid, then the call).
inline std::map<std::string, unsigned> CountCalls(const std::string& log) {
  std::map<std::string, unsigned> counts;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, call;
    words >> pid >> call;
    call = call.substr(0, call.find('('));
    if (!call.empty() &&
        call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
      ++counts[call];
  }
  return counts;
}

}  // namespace rel
