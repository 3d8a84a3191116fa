// `cat < fifo > out` for a test: a reader at a FIFO that a program under test
// writes to, and what it read.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace support {

// The FIFO has a writer held open by the test until Wait, so that neither
// side waits for the other to open it; the constructor returns once cat's end
// is open (Started() says whether it is). Wait gives what cat read.
class FifoReader {
 public:
  FifoReader(const std::string& fifo, const std::string& out) : out_(out) {
    hold_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    int ready[2];
    if (hold_ < 0 || ::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open(fifo.c_str(), O_RDONLY);
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || fd < 0 || ::dup2(in, 0) < 0 || ::dup2(fd, 1) < 0 ||
          ::write(ready[1], "r", 1) != 1)
        ::_exit(2);
      ::execl("/bin/cat", "cat", static_cast<char*>(nullptr));
      ::_exit(3);
    }
    ::close(ready[1]);
    char c = 0;
    if (pid_ > 0 && ::read(ready[0], &c, 1) != 1) pid_ = -1;
    ::close(ready[0]);
  }
  bool Started() const { return pid_ > 0; }
  std::string Wait() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::ifstream in(out_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ~FifoReader() { Wait(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

 private:
  std::string out_;
  int hold_ = -1;
  pid_t pid_ = -1;
};

}  // namespace support
