// A look at the file open as a handle, through a descriptor of its own, so
// that its bytes can be read while it is written and after the handle is
// closed: a file the programs create has no name until it is whole.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace support {

class HeldFile {
 public:
  explicit HeldFile(int handle)
      : fd_(::open(("/proc/self/fd/" + std::to_string(handle)).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::uint64_t Size() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  std::string Content() const {
    std::string out(Size(), '\0');
    ssize_t n = out.empty() ? 0 : ::pread(fd_, out.data(), out.size(), 0);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
  }

 private:
  int fd_;
};

}  // namespace support
