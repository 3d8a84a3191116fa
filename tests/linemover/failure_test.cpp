// A file operation that fails half-way ends the run with its message and exit
// code 1, and no line is lost: each one is still in the source or in a work
// file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "filelib/dosnames.h"
#include "linemover/line_select.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/testing/seams.h"
#include "tests/linemover/kelmith_harness.h"

namespace {

using platform::Service;

// Big enough for two reads through a 64000-byte buffer.
std::string Source(std::string& kept, std::string& moved) {
  std::string all;
  for (int i = 0; all.size() < 100000; ++i) {
    std::string line = (i % 3 == 0 ? "take " : "leave ") + std::to_string(i) + "\r\n";
    (i % 3 == 0 ? moved : kept) += line;
    all += line;
  }
  return all;
}

// What a name holds after the failure.
enum class Holds { Unchecked, Nothing, All, Kept, Moved };

struct FaultCase {
  const char* title;
  bool deleteMode;
  Service service;
  unsigned nth;
  int err;
  const char* message;
  Holds source, out, mst, final;  // list.txt, KELMITH.OUT, KELMITH.MST, list.MST
};

TEST(MoveLinesFailures, EveryLineIsStillSomewhere) {
  using H = Holds;
  // In delete mode the moved lines take their name first, and the source is
  // replaced last: until then a failure leaves it whole and drops KELMITH.OUT.
  // A rename that fails leaves the old file where it was and keeps the new
  // content under the work file's name.
  const FaultCase cases[] = {
      {"second read", true, Service::Read, 2, EIO, "Can't read list.txt. Error DOS: 162!", H::All,
       H::Unchecked, H::Unchecked, H::Nothing},
      {"first write", false, Service::Write, 1, EIO, "Can't write KELMITH.MST. Error DOS: 162!",
       H::All, H::Nothing, H::Unchecked, H::Nothing},
      {"renaming KELMITH.MST", true, Service::Rename, 1, EACCES,
       "Can't write KELMITH.MST. Error DOS: 5!", H::All, H::Nothing, H::Moved, H::Nothing},
      {"erasing the source", true, Service::Delete, 1, EACCES,
       "Can't write list.txt. Error DOS: 5!", H::All, H::Nothing, H::Nothing, H::Moved},
      {"renaming KELMITH.OUT", true, Service::Rename, 2, EACCES,
       "Can't write KELMITH.OUT. Error DOS: 5!", H::All, H::Kept, H::Nothing, H::Moved},
  };
  for (const FaultCase& c : cases) {
    kt::TempDir dir;
    std::string kept, moved;
    const std::string all = Source(kept, moved);
    kt::WriteFile(dir / "list.txt", all);
    kt::RunResult r = kt::RunForked([&] {
      InitFileLibrary();
      StartUp();
      Kelmith.CommandLine.assign(dir / "list.txt" + (c.deleteMode ? " m" : "") + " \"take\"");
      ParseCommandLine();
      platform::InjectFault(c.service, c.nth, c.err);
      MoveLines();
    });
    EXPECT_EQ(r.code, 1) << c.title;
    std::string tail = std::string(c.message) + "\a\r\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.title;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.title << ": " << r.out;

    kt::Snapshot snap = kt::TakeSnapshot(dir.path());
    auto expect = [&](const char* name, Holds what) {
      if (what == H::Unchecked) return;
      if (what == H::Nothing) {
        EXPECT_EQ(snap.count(name), 0u) << c.title << ": " << name;
        return;
      }
      const std::string& want = what == H::All ? all : what == H::Kept ? kept : moved;
      EXPECT_TRUE(snap.count(name) && snap[name] == want) << c.title << ": " << name;
    };
    expect("list.txt", c.source);
    expect("KELMITH.OUT", c.out);
    expect("KELMITH.MST", c.mst);
    expect("list.MST", c.final);
  }
}

// Another program puts a file of its own at the source's name while the
// lines are read: the commit leaves that file, and every line stays
// somewhere (the kept ones in KELMITH.OUT).
std::string g_replacedSource;

TEST(MoveLinesFailures, ASourceReplacedMeanwhileIsLeftAlone) {
  kt::TempDir dir;
  std::string kept, moved;
  const std::string all = Source(kept, moved);
  kt::WriteFile(dir / "list.txt", all);
  g_replacedSource = dir / "list.txt";
  kt::RunResult r = kt::RunForked([&] {
    InitFileLibrary();
    StartUp();
    Kelmith.CommandLine.assign(dir / "list.txt" + " m \"take\"");
    ParseCommandLine();
    platform::InjectHook(Service::Read, 1, [] {
      kt::WriteFile(g_replacedSource + ".new", "theirs\n");
      ::rename((g_replacedSource + ".new").c_str(), g_replacedSource.c_str());
    });
    MoveLines();
  });
  EXPECT_EQ(r.code, 1);
  const std::string tail = "Can't write KELMITH.OUT. Error DOS: 5!\a\r\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  kt::Snapshot snap = kt::TakeSnapshot(dir.path());
  EXPECT_EQ(snap["list.txt"], "theirs\n");
  EXPECT_EQ(snap["KELMITH.OUT"], kept);
  EXPECT_EQ(snap["list.MST"], moved);
}

// The line-by-line form takes a failed end-of-file test for a failed read.
TEST(MoveLinesFailures, FailedEndTestIsAReadFailure) {
  kt::TempDir dir;
  kt::WriteFile(dir / "list.txt", "take 1\nleave 2\n");
  kt::RunResult r = kt::RunForked([&] {
    InitFileLibrary();
    StartUp();
    Kelmith.SourceName.assign(dir / "list.txt");
    Kelmith.MovedName.assign(dir / "KELMITH.MST");
    Kelmith.ContextText = "take";
    InitFile(Kelmith.SourceFile, ModeRead);
    SetFileName(Kelmith.SourceFile, Kelmith.SourceName);
    OpenFile(Kelmith.SourceFile);
    InitFile(Kelmith.MovedFile, ModeWrite);
    SetFileName(Kelmith.MovedFile, Kelmith.MovedName);
    OpenFile(Kelmith.MovedFile);
    platform::InjectFault(Service::Ioctl, 2, EIO);
    SelectLinesByLine();
  });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kt::kBanner + "Can't read list.txt. Error DOS: 162!\a\r\n");
}

}  // namespace
