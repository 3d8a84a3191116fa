// Both programs under a tight address-space limit (ulimit -v), from a limit
// where the dynamic loader gives up to one where the run completes: every
// start ends in the loader's message, the program's own memory message (exit
// code 0 for zorvane, 1 for kelmith) or a normal run (exit code 0), never in
// an abort of the C++ runtime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Outcome = support::ShellResult;

Outcome RunLimited(const std::string& dir, unsigned limitKiB, const std::string& command) {
  return support::RunShell("cd '" + dir + "' && ulimit -v " + std::to_string(limitKiB) +
                           " && exec " + command + " </dev/null");
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Kind { Loader, NoMemory, Completed, Other };

struct Program {
  const char* title;
  std::string command;
  std::string completed;    // the whole output of a run with enough memory
  std::string noMemory;     // how the memory message ends the output
  std::string dosNoMemory;  // how a report of DOS error 8 ends it
  int failedCode;           // the exit code of those two
  // How the memory message ends the output when memory runs out before the
  // program knows what its output is.
  std::string earlyNoMemory;
};

Kind Classify(const Program& p, const Outcome& r) {
  // The loader fails either at a library or at the thread storage it sets up
  // before the program runs; at the smallest limits it cannot even map
  // itself whole and dies of a fault before anything runs or is written.
  if (r.code == 127 && (r.out.find("error while loading shared libraries") != std::string::npos ||
                        r.out.find("cannot allocate TLS data structures") != std::string::npos))
    return Kind::Loader;
  if (r.code == 1000 + SIGSEGV && r.out.empty()) return Kind::Loader;
  if (r.out.find("terminate") != std::string::npos) return Kind::Other;
  if (r.code == 0 && r.out == p.completed) return Kind::Completed;
  if (r.code != p.failedCode) return Kind::Other;
  // The program's own message, or a DOS service that failed for want of
  // memory (error 8), reported as any failed file operation is.
  if (EndsWith(r.out, p.noMemory) || EndsWith(r.out, p.dosNoMemory) ||
      EndsWith(r.out, p.earlyNoMemory))
    return Kind::NoMemory;
  return Kind::Other;
}

using support::TempDir;

TEST(MemoryLimit, StartUpUnderUlimitV) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried here";
#endif
  const std::string bin = ZK_BUILD_DIR;
  const Program programs[] = {
      // To a pipe: the plain report, each error line on standard error too
      // (both are read here).
      {"kelmith", "'" + bin + "/linemover/kelmith' list.txt abc",
       "Kelmith version 1.00\nMoving of strings with context\n1 string(s) is searched\n"
       "Strings with context is writed to list.MST\n",
       "Not enought of memory!\nNot enought of memory!\n", "Error DOS: 8!\n", 1,
       "Not enought of memory!\a\r\n"},
      // Without a terminal zorvane stops at its screen check: start-up up to there.
      {"zorvane", "'" + bin + "/replacer/zorvane'", "\r\nScreen mode 2, 3 or 7 expected!\a\r\n",
       "Not enougth of memory!\a\r\n", " of write ZORVANE.TMP!\a", 0,
       "Not enougth of memory!\a\r\n"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.title);
    TempDir dir;
    unsigned noMemory = 0;
    bool completed = false;
    for (unsigned limit = 1024; limit <= 256 * 1024 && !completed; limit += 64) {
      std::ofstream(dir.path() + "/list.txt") << "one abc\ntwo\n";
      fs::remove(dir.path() + "/list.MST");
      const Outcome r = RunLimited(dir.path(), limit, p.command);
      const Kind k = Classify(p, r);
      ASSERT_TRUE(k != Kind::Other) << "ulimit -v " << limit << ": exit code " << r.code << "\n"
                                    << r.out;
      if (k == Kind::NoMemory) ++noMemory;
      completed = k == Kind::Completed;
    }
    EXPECT_TRUE(completed) << "no limit up to 256 MiB let the run complete";
    EXPECT_GT(noMemory, 0u) << "no limit met a failed allocation after the loader";
  }
}

}  // namespace
