// Test helpers for the replacer: a temporary directory with small file
// utilities, a plain reference replacement, and whole runs of the program in
// a forked child on the fake terminal.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/replacer/reference_replace.h"
#include "tests/support/temp_dir.h"

// Puts every field of the replacer's state back to its initial value (the
// buffers are kept), for tests that drive the steps in process.
void ResetReplacerState();

namespace ztest {

// A fresh directory under /tmp (tests/support/temp_dir.h) that also tells the
// DOS form of its files.
class TempDir : public support::TempDir {
 public:
  // The DOS form of a file in the directory: C:\TMP\...\NAME.
  std::string Dos(const std::string& name = "") const;
};

// The DOS form of a host path (C: is the host's root).
std::string DosPath(const std::string& hostPath);

struct RunResult {
  std::string screen;  // the fake screen at the end, rows joined with '\n'
  int exitCode = -1;
};

// Runs the whole program in a forked child: it changes into dir, installs the
// fake terminal (25 rows), calls setup (fault seams, heap budget), queues the
// bursts of keys (each read at once, then a pause, so a lone "\x1b" burst is
// Esc), and runs; once the program waits for a key and none is left, input
// ends (key reads report Esc).
RunResult RunZorvane(const std::string& dir, const std::vector<std::string>& bursts,
                     const std::function<void()>& setup = {}, int columns = 80);

// The keys of a whole dialogue: each answer followed by Enter, then confirm.
std::string Answers(std::string_view search, std::string_view replacement, std::string_view source,
                    std::string_view target, std::string_view confirm = " ");

// The screen text that follows the banner and dialogue.
std::string AfterDialogue(const std::string& screen);

}  // namespace ztest
