// Directory search lists: the list and its cursor, searches into DirEntry
// records, and BuildFileList on real directories.
#include "filelib/dirlist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

namespace {

// Each test starts with an empty list whose cursor is at entry 1. Faults are cleared before and
// after because they are set through calls that name no object, so one left unused could hit a
// later test.
class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearFaults();
    InitFileLibrary();
    ASSERT_TRUE(d.ok());
    InitEntryList(l, kEntryAllButSecond);
  }
  void TearDown() override {
    ClearEntryList(l);
    platform::ClearFaults();
  }
  // The names from the cursor to the end.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    // Moves the list's own cursor and leaves it behind the last entry, so a caller wanting the
    // whole list rewinds first.
    for (DirEntry* e = CurrentDirEntry(l); e; StepForward(l), e = CurrentDirEntry(l))
      names.emplace_back(e->Name.view());
    return names;
  }
  void AddName(const char* name) {
    DirEntry e;
    e.Name.len = static_cast<std::uint8_t>(std::strlen(name));
    std::memcpy(e.Name.data, name, e.Name.len);
    // The record is a local that dies on return, yet Walk reads the names later: the list has to
    // hold its own copy.
    AddEntry(l, &e);
  }
  NamesTempDir d;
  EntryList l;
};

using V = std::vector<std::string>;

TEST_F(DirListTest, CursorMovesDropsAndClears) {
  for (const char* n : {"A", "B", "C"}) {
    AddName(n);
    // AddEntry puts the new entry in front of the current one and makes it current. Without this
    // step the names would come out as C, B, A.
    StepForward(l);
  }
  // Index counts from 1 and stops at Total + 1, the place behind the last entry, where there is no
  // current entry.
  EXPECT_EQ(l.Index, 4u);
  EXPECT_EQ(l.Total, 3u);
  EXPECT_EQ(CurrentEntry(l), nullptr);
  StepForward(l);
  EXPECT_EQ(l.Index, 4u);
  RewindList(l);
  EXPECT_EQ(l.Index, 1u);
  StepBack(l);
  EXPECT_EQ(l.Index, 1u);
  EXPECT_EQ(Walk(), (V{"A", "B", "C"}));
  RewindList(l);
  StepForward(l);
  // Dropping B at index 2 makes its successor C current, so Index stays 2 while Total falls from 3
  // to 2.
  DropEntry(l);
  EXPECT_EQ(l.Index, 2u);
  EXPECT_EQ(l.Total, 2u);
  EXPECT_EQ(CurrentDirEntry(l)->Name.view(), "C");
  StepBack(l);
  EXPECT_EQ(Walk(), (V{"A", "C"}));
  DropEntry(l);  // behind the last: nothing
  EXPECT_EQ(l.Total, 2u);
  // A new entry goes in front of the current one.
  RewindList(l);
  AddName("Z");
  EXPECT_EQ(Walk(), (V{"Z", "A", "C"}));
  ClearEntryList(l);
  EXPECT_EQ(l.Total, 0u);
  EXPECT_EQ(l.Index, 1u);
  EXPECT_EQ(l.Ahead, nullptr);
  EXPECT_EQ(l.Behind, nullptr);
  EXPECT_EQ(l.EntrySize, kEntryAllButSecond);
}

TEST_F(DirListTest, FailedAllocationLeavesTheListAlone) {
  AddName("A");
  platform::FailAllocation(1);
  AddName("B");
  EXPECT_EQ(IoError, 203);
  EXPECT_EQ(l.Total, 1u);
  // There is no rewind here: the failed add must leave the cursor on A as well as the count at 1.
  EXPECT_EQ(Walk(), V{"A"});
}

TEST_F(DirListTest, BuildFileListInSearchOrder) {
  for (const char* n : {"c.txt", "a.txt", "b.txt"}) d.put(n);
  d.mkdir("sub.txt");
  d.put(".hid.txt");
  // 0x07 admits read-only, hidden and system files but not directories (0x10), so sub.txt is left
  // out and the hidden file makes four.
  BuildFileList(l, d.dos("*.TXT"), 0x07);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(l.Total, 4u);
  EXPECT_EQ(l.Index, 5u);
  EXPECT_EQ(CurrentEntry(l), nullptr);
  RewindList(l);
  EXPECT_EQ(Walk(), (V{"A.TXT", "B.TXT", "C.TXT", "HID~7BCE.TXT"}));
  RewindList(l);
  EXPECT_EQ(CurrentDirEntry(l)->Attr, 0x20);
  EXPECT_EQ(CurrentDirEntry(l)->Size, 1u);
  // Building again starts from an empty list.
  BuildFileList(l, d.dos("A.*"), 0x10);
  RewindList(l);
  EXPECT_EQ(Walk(), V{"A.TXT"});
}

TEST_F(DirListTest, BuildFileListFailures) {
  d.put("a.txt");
  d.put("b.txt");
  BuildFileList(l, d.dos("*.ZZZ"), 0x07);
  // Code 18, no more files, is reported only when nothing matched; a search that found files ends
  // with 0.
  EXPECT_EQ(IoError, 18);
  EXPECT_EQ(l.Total, 0u);
  BuildFileList(l, d.dos("NODIR\\*.*"), 0x07);
  EXPECT_EQ(IoError, 3);
  EXPECT_EQ(l.Total, 0u);
  // The first record is stored and the second allocation fails. What was gathered before an error
  // stays in the list, here and for the failed search step below.
  platform::FailAllocation(2);
  BuildFileList(l, d.dos("*.TXT"), 0x07);
  EXPECT_EQ(IoError, 203);
  EXPECT_EQ(l.Total, 1u);
  platform::InjectFault(platform::Service::FindNext, 1, EIO);
  BuildFileList(l, d.dos("*.TXT"), 0x07);
  EXPECT_EQ(IoError, 162);
  EXPECT_EQ(l.Total, 1u);
}

TEST_F(DirListTest, EntrySizeKeepsTheFirstBytesOfEachRecord) {
  d.put("abcdefgh.txt", "12345");
  struct Case {
    std::uint16_t size;
    std::uint8_t attr;
    // Cut to 24 bytes, a record still has its name and size, but attribute and date are not
    // carried over.
    bool hasDate;
  } cases[] = {{24, 0, false}, {kEntryAllButSecond, 0x20, true}, {sizeof(DirEntry), 0x20, true}};
  for (const Case& c : cases) {
    EntryList list;
    InitEntryList(list, c.size);
    BuildFileList(list, d.dos("*.*"), 0);
    RewindList(list);
    DirEntry* e = CurrentDirEntry(list);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Name.view(), "ABCDEFGH.TXT");  // 8 and 3 fill all 12 characters
    EXPECT_EQ(e->Size, 5u);
    EXPECT_EQ(e->Attr, c.attr);
    // Year counts from 1900 and DOS dates begin in 1980, so a value below 80 means that no date
    // was copied.
    EXPECT_EQ(e->Year >= 80, c.hasDate);
    ClearEntryList(list);
  }
}

TEST_F(DirListTest, SizesBeyondFourGigabytes) {
  int fd = ::open(d.host("big.dat").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(5ull << 30)), 0);
  ::close(fd);
  DirEntry e;
  FindFirstEntry(d.dos("BIG.DAT"), 0, e);
  ASSERT_EQ(IoError, 0);
  // Kept in 32 bits, this size would come out as 1 GiB.
  EXPECT_EQ(e.Size, 5ull << 30);
}

TEST_F(DirListTest, FindNextContinuesTheLastSearch) {
  for (const char* n : {"a", "b", "c"}) d.put(n);
  DirEntry first, other;
  FindFirstEntry(d.dos("*"), 0, first);
  ASSERT_EQ(IoError, 0);
  EXPECT_EQ(first.Name.view(), "A");
  // The search's state is not in the caller's record: other took no part in the first call and
  // still receives the second match.
  FindNextEntry(other);
  EXPECT_EQ(other.Name.view(), "B");
  FindNextEntry(first);
  EXPECT_EQ(first.Name.view(), "C");
  DirEntry unchanged = first;
  FindNextEntry(first);
  EXPECT_EQ(IoError, 18);
  EXPECT_EQ(first.Name.view(), unchanged.Name.view());
}

// DOS stores seconds halved and years from 1980: 22 becomes 44, and 16 becomes 96, counted from
// 1900. The last row has the highest year, 127 + 80 = 207.
TEST(UnpackDosTimeTest, DosDateAndTime) {
  struct Case {
    std::uint16_t time, date;
    int day, month, year, hour, minute, second;
  } cases[] = {
      {(10 << 11) | (30 << 5) | 22, (16 << 9) | (6 << 5) | 15, 15, 6, 96, 10, 30, 44},
      {0, (21 << 9) | (1 << 5) | 1, 1, 1, 101, 0, 0, 0},
      {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31, 31, 12, 207, 23, 59, 58},
  };
  for (const Case& c : cases) {
    DirEntry e;
    UnpackDosTime(c.time, c.date, e);
    EXPECT_EQ(e.Day, c.day);
    EXPECT_EQ(e.Month, c.month);
    EXPECT_EQ(e.Year, c.year);
    EXPECT_EQ(e.Hour, c.hour);
    EXPECT_EQ(e.Minute, c.minute);
    EXPECT_EQ(e.Second, c.second);
  }
}

}  // namespace
