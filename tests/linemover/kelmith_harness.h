// Helpers of the line mover's tests: temporary directories, whole-file reads
// and writes, a directory snapshot, the built kelmith run as a child process
// with piped input and output, and in-process code run in a forked child.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kt {

namespace fs = std::filesystem;

inline const char* const kKelmith = ZK_BUILD_DIR "/linemover/kelmith";

inline const std::string kBanner = "Kelmith version 1.00\r\nMoving of strings with context\r\n";
inline const std::string kWorking = "\rWorking..." + std::string(60, ' ') + "\r";
inline std::string CountLine(long n) {
  return "\r" + std::to_string(n) + " string(s) is searched" + std::string(30, ' ') + "\r\n";
}
inline const std::string kUsage =
    "   This program moving strings with contexst from sourse file to new file.\r\n"
    "   Use call:\r\n"
    "      kelmith sourse_file [m] \"context\"\r\n"
    "      m - delete strings from sourse file\r\n";

using support::TempDir;

inline void WriteFile(const std::string& path, std::string_view content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry under dir: files with their content, directories as "<dir>".
using Snapshot = std::map<std::string, std::string>;
inline Snapshot TakeSnapshot(const std::string& dir) {
  Snapshot snap;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    snap[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
  }
  return snap;
}
inline void Populate(const std::string& dir, const Snapshot& files) {
  for (const auto& [name, content] : files) {
    if (content == "<dir>") {
      fs::create_directories(dir + "/" + name);
    } else {
      WriteFile(dir + "/" + name, content);
    }
  }
}

// Exit code, or 1000 + signal number when a signal ended the process.
inline int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return -1;
}

// The built kelmith, started in dir with args, standard input and output piped;
// with lcAll, in that locale (LC_ALL), else in the test's own.
class Kelmith {
 public:
  Kelmith(const std::string& dir, const std::vector<std::string>& args,
          const char* lcAll = nullptr) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (lcAll) setenv("LC_ALL", lcAll, 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("kelmith"));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kKelmith, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Kelmith() {
    CloseInput();
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Kelmith(const Kelmith&) = delete;
  Kelmith& operator=(const Kelmith&) = delete;

  pid_t pid() const { return pid_; }
  void Send(std::string_view keys) {
    while (!keys.empty() && in_ >= 0) {
      ssize_t n = write(in_, keys.data(), keys.size());
      if (n <= 0) break;
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Reads output until it holds marker (true) or timeoutMs pass or output ends.
  bool ReadUntil(std::string_view marker, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(marker) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    return true;
  }
  // Sends input, closes it, reads all output and waits for the end.
  int Finish(std::string_view input = {}) {
    Send(input);
    CloseInput();
    return WaitEnd();
  }
  // Reads all output and waits for the end, with standard input left open.
  int WaitEnd() {
    while (ReadSome(-1)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return DecodeStatus(status);
  }
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool waited_ = false;
  std::string output_;
};

struct RunResult {
  int code = -1;
  std::string out;
};

inline RunResult RunKelmith(const std::string& dir, const std::vector<std::string>& args,
                            std::string_view input = {}, const char* lcAll = nullptr) {
  Kelmith k(dir, args, lcAll);
  RunResult r;
  r.code = k.Finish(input);
  r.out = k.output();
  return r;
}

// Runs body in a forked child with its standard output captured; the child
// ends with exit code 99 when body returns.
inline RunResult RunForked(const std::function<void()>& body) {
  RunResult r;
  int out[2];
  if (pipe(out) != 0) return r;
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    body();
    _exit(99);
  }
  close(out[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = DecodeStatus(status);
  return r;
}

}  // namespace kt
