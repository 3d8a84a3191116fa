// Support of the fuzz targets; also the runtime's halt of the fuzz builds,
// which throws instead of ending the process.
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/runtime/runtime.h"

namespace platform {

// Exit procedures are not run: the process goes on with the next input.
void AddExitProc(ExitProc) {}
void RunExitProcs() {}
// The exception carries the exit code up to the target's catch, which can check it or drop the
// input. Thrown with no catch around it, it ends the whole run.
void Halt(int code) {
  throw fuzz::Halted{code};
}

}  // namespace platform

namespace fuzz {

namespace {

std::string scratch;

// The error_code form reports a failure instead of throwing, since an exception leaving an atexit
// handler would terminate the process.
void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

const std::string& ScratchDir() {
  // An empty name means the directory is not made yet, so creation and the exit handler happen
  // once. The process id keeps parallel fuzz processes apart.
  if (scratch.empty()) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch = std::string(base) + "/zk_fuzz_" + std::to_string(::getpid());
    ::mkdir(scratch.c_str(), 0700);
    std::atexit(&RemoveScratch);
  }
  return scratch;
}

std::string ScratchPath(const std::string& name) {
  return ScratchDir() + "/" + name;
}

void WriteFile(const std::string& name, std::string_view content) {
  std::ofstream out(ScratchDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(ScratchDir() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveFile(const std::string& name) {
  ::unlink((ScratchDir() + "/" + name).c_str());
}

void QuietOutput() {
  static bool done = false;
  if (done) return;
  done = true;
  // Text still buffered must leave before descriptor 1 is redirected, or it would go to the null
  // device too. Standard error stays open for Fail's message.
  std::fflush(stdout);
  int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::close(fd);
  }
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes):", detail.size());
    for (std::size_t i = 0; i < detail.size() && i < 200; ++i)
      std::fprintf(stderr, " %02x", static_cast<unsigned char>(detail[i]));
    std::fprintf(stderr, "\n");
  }
  // abort skips the atexit handlers, so the scratch files of the failing input stay on disk.
  std::abort();
}

}  // namespace fuzz
