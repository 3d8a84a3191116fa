// The file library under injected faults: a copy made through the block
// reader and writer, or line by line, with every call of the services it
// uses failing in turn. A failure is always seen (IoError), and what reached
// the copy is the start of the source: never a silently short copy, never a
// byte twice.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "platform/testing/seams.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using platform::Service;

std::string Content(std::size_t n) {
  std::mt19937 rng(7);
  const char alphabet[] = "abc\r\n xyz";
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
  for (std::size_t i = 300; i < 900 && i < n; ++i) s[i] = 'L';  // one line longer than a piece
  return s;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

struct Copy {
  std::string written;  // what the copy holds afterwards
  bool failed = false;  // a call reported an error
};

void OpenOn(DosFile& f, std::uint8_t mode, const std::string& path, FileBuffer& b,
            std::vector<char>& block, std::uint32_t size) {
  InitFile(f, mode);
  SetFileName(f, path);
  OpenFile(f);
  block.assign(size ? size : 1, '\0');
  if (size) AttachBuffer(f, b, block.data(), size);
}

// src opened for reading and dst for writing, each with a buffer of its own.
struct CopyFiles {
  DosFile in, out;
  FileBuffer bi, bo;
  std::vector<char> ki, ko;
  bool Open(const ztest::TempDir& dir, std::uint32_t bufSize) {
    OpenOn(in, ModeRead, dir.Path("src"), bi, ki, bufSize);
    if (IoError) return false;
    OpenOn(out, ModeWrite, dir.Path("dst"), bo, ko, bufSize);
    if (IoError) CloseFile(in, 1);
    return IoError == 0;
  }
};

// Copies src to dst through PeekBlock (looking 3 bytes ahead, taking one byte
// or the short rest, as the replacer does) and WriteBlock.
Copy BlockCopy(const ztest::TempDir& dir, std::uint32_t bufSize) {
  CopyFiles files;
  if (!files.Open(dir, bufSize)) return {"", true};
  DosFile &in = files.in, &out = files.out;
  FileBuffer& bi = files.bi;
  Copy c;
  while (!c.failed) {
    bool atEnd = FileAtEnd(in);
    if (IoError) {
      c.failed = true;
      break;
    }
    if (atEnd) break;
    char* p = PeekBlock(in, 3);
    if (IoError) {
      c.failed = true;
      break;
    }
    if (p) {
      WriteBlock(out, 1, p);
      bi.Pos += 1;
    } else {
      WriteBlock(out, bi.Count - bi.Pos, bi.Data + bi.Pos);
      bi.Pos = bi.Count;
    }
    if (IoError) c.failed = true;
  }
  CloseFile(in, 1);
  CloseFile(out, 1);
  if (IoError) c.failed = true;
  c.written = dir.Get("dst");
  return c;
}

// Copies src to dst line by line; bufSize 0 reads and writes unbuffered.
Copy LineCopy(const ztest::TempDir& dir, std::uint32_t bufSize) {
  CopyFiles files;
  if (!files.Open(dir, bufSize)) return {"", true};
  DosFile &in = files.in, &out = files.out;
  Copy c;
  PString line;
  std::uint8_t code = 0;
  while (!c.failed) {
    bool atEnd = LinesAtEnd(in);
    if (IoError) {
      c.failed = true;
      break;
    }
    if (atEnd) break;
    ReadLine(in, line, code);
    if (IoError) {
      c.failed = true;
      break;
    }
    WriteLine(out, line, code);
    if (IoError) c.failed = true;
  }
  CloseFile(in, 1);
  CloseFile(out, 1);
  if (IoError) c.failed = true;
  c.written = dir.Get("dst");
  return c;
}

struct Fault {
  Service service;
  unsigned nth;
  int err;
  bool shortWrite;
};

// Runs copy once to count the calls, then once for every fault of services.
void Sweep(const std::function<Copy(const ztest::TempDir&)>& copy, const std::string& content,
           std::vector<Service> services) {
  std::vector<Fault> faults;
  {
    ztest::TempDir dir;
    dir.Put("src", content);
    platform::ClearFaults();
    Copy clean = copy(dir);
    ASSERT_FALSE(clean.failed);
    ASSERT_EQ(clean.written, content);
    for (Service s : services)
      for (unsigned nth = 1; nth <= platform::CallCount(s); ++nth) {
        faults.push_back({s, nth, EIO, false});
        if (s == Service::Write) {
          faults.push_back({s, nth, ENOSPC, false});
          faults.push_back({s, nth, 0, true});
        }
      }
  }
  ASSERT_FALSE(faults.empty());
  for (const Fault& f : faults) {
    ztest::TempDir dir;
    dir.Put("src", content);
    platform::ClearFaults();
    if (f.shortWrite)
      platform::InjectShortWrite(f.nth, 5);
    else
      platform::InjectFault(f.service, f.nth, f.err);
    IoError = 0;
    Copy c = copy(dir);
    platform::ClearFaults();
    SCOPED_TRACE(std::string(f.shortWrite ? "short write " : "fault ") +
                 std::to_string(static_cast<int>(f.service)) + " #" + std::to_string(f.nth));
    if (!c.failed)
      EXPECT_EQ(c.written, content) << "a fault went unreported";
    else
      EXPECT_TRUE(IsPrefix(c.written, content)) << c.written.size() << " bytes, not a prefix";
    EXPECT_EQ(dir.Get("src"), content);
  }
}

const std::vector<Service> kServices = {Service::Read, Service::Write, Service::Seek,
                                        Service::Ioctl, Service::Close};

TEST(LibraryFaults, BlockCopyNeverLosesBytesSilently) {
  const std::string content = Content(2500);
  for (std::uint32_t size : {16u, 2048u}) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    Sweep([size](const ztest::TempDir& d) { return BlockCopy(d, size); }, content, kServices);
  }
}

TEST(LibraryFaults, LineCopyNeverLosesBytesSilently) {
  const std::string content = Content(1200);
  for (std::uint32_t size : {0u, 7u, 600u}) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    Sweep([size](const ztest::TempDir& d) { return LineCopy(d, size); }, content, kServices);
  }
}

// The end test puts the handle back where it stood; when that fails, the
// handle is left at the end, and a reader that went on would take the rest
// of the file for empty: the failure is reported instead.
TEST(LibraryFaults, EndTestThatCannotPutTheHandleBackIsReported) {
  ztest::TempDir dir;
  dir.Put("src", std::string(100, 'x'));
  DosFile f;
  FileBuffer b;
  std::vector<char> block;
  OpenOn(f, ModeRead, dir.Path("src"), b, block, 40);
  ASSERT_EQ(IoError, 0);
  platform::ClearFaults();
  platform::InjectFault(Service::Seek, 3, EIO);  // the third seek puts the handle back
  EXPECT_FALSE(HandleAtEnd(f));
  EXPECT_EQ(IoError, 162);
  platform::ClearFaults();
  CloseFile(f, 1);
}

}  // namespace
