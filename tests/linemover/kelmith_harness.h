// Helpers of the line mover's tests: temporary directories, whole-file reads
// and writes, a directory snapshot, the built kelmith run as a child process
// with piped input and output, in-process code run in a forked child, and
// kelmith run so at a fake terminal.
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

#include "linemover/kelmith.h"
#include "platform/testing/fake_terminal.h"
#include "platform/testing/seams.h"
#include "tests/support/temp_dir.h"

namespace kt {

namespace fs = std::filesystem;

inline const char* const kKelmith = ZK_BUILD_DIR "/linemover/kelmith";

inline const std::string kBanner = "Kelmith version 1.00\r\nMoving of strings with context\r\n";
// The banner of the plain report (to a file or a pipe).
inline const std::string kPlainBanner = "Kelmith version 1.00\nMoving of strings with context\n";
inline const std::string kWorking = "\rWorking..." + std::string(60, ' ') + "\r";
inline std::string CountLine(long n) {
  return "\r" + std::to_string(n) + " string(s) is searched" + std::string(30, ' ') + "\r\n";
}
inline const std::string kUsage =
    "   This program moving strings with contexst from sourse file to new file.\r\n"
    "   Use call:\r\n"
    "      kelmith sourse_file [m] \"context\"\r\n"
    "      m - delete strings from sourse file\r\n";
// The usage text as it goes to standard error beside a plain report.
inline const std::string kPlainUsage =
    "   This program moving strings with contexst from sourse file to new file.\n"
    "   Use call:\n"
    "      kelmith sourse_file [m] \"context\"\n"
    "      m - delete strings from sourse file\n";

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
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      close(err[0]);
      close(err[1]);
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
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Kelmith() {
    CloseInput();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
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
    ReadErrors();
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return DecodeStatus(status);
  }
  const std::string& output() const { return output_; }
  // What went to standard error (read once the output has ended).
  const std::string& errors() const { return errors_; }

 private:
  void ReadErrors() {
    if (err_ < 0) return;
    char buf[65536];
    ssize_t n;
    while ((n = read(err_, buf, sizeof buf)) > 0) errors_.append(buf, static_cast<std::size_t>(n));
    close(err_);
    err_ = -1;
  }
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
  int err_ = -1;
  bool waited_ = false;
  std::string output_;
  std::string errors_;
};

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;  // standard error
};

inline RunResult RunKelmith(const std::string& dir, const std::vector<std::string>& args,
                            std::string_view input = {}, const char* lcAll = nullptr) {
  Kelmith k(dir, args, lcAll);
  RunResult r;
  r.code = k.Finish(input);
  r.out = k.output();
  r.err = k.errors();
  return r;
}

// Reads both descriptors to their ends, whichever has something, and closes them.
inline void DrainBoth(int outFd, std::string& out, int errFd, std::string& err) {
  pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* to[2] = {&out, &err};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (poll(p, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        to[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
      }
    }
  }
}

// Runs body in a forked child with its standard output and error captured;
// the child ends with exit code 99 when body returns.
inline RunResult RunForked(const std::function<void()>& body) {
  RunResult r;
  int out[2];
  int err[2];
  if (pipe(out) != 0) return r;
  if (pipe(err) != 0) return r;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    body();
    _exit(99);
  }
  close(out[1]);
  close(err[1]);
  DrainBoth(out[0], r.out, err[0], r.err);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = DecodeStatus(status);
  return r;
}

// kelmith in process, in a forked child, with a terminal (the fake one, 80
// columns) as its standard input and output: the screen form of its report,
// keys typed (then the input ends). With set, in that host character set.
inline RunResult RunAtATerminal(const std::string& dir, const std::vector<std::string>& args,
                                const std::string& keys, const char* set = nullptr) {
  return RunForked([&] {
    if (::chdir(dir.c_str()) != 0) _exit(98);
    if (set && !platform::UseHostCharset(set)) _exit(97);
    platform::InstallFakeTerminal(80, 25, true);
    if (!keys.empty()) platform::FakeType(keys);
    platform::FakeEndInput();
    std::vector<std::string> all = {"kelmith"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    KelmithMain(static_cast<int>(all.size()), argv.data());
  });
}

}  // namespace kt
