// The library's start-up, the DOS form of names and the name services.
#include "filelib/dosnames.h"

#include <gtest/gtest.h>

#include <string>

#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/dos/erase_hold.h"
#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/support/library_globals.h"
#include "tests/support/names_temp.h"

namespace {

class DosNamesTest : public ::testing::Test {
 protected:
  // InitFileLibrary is not called here. The heap test calls it itself, at the point from which it
  // expects HeapAlloc to report through IoError.
  void SetUp() override {
    platform::ClearFaults();
    ASSERT_TRUE(d.ok());
    support::LibraryGlobals::ResetResult();
  }
  void TearDown() override { platform::ClearFaults(); }
  NamesTempDir d;
  support::LibraryGlobals globals_;
};

TEST(MakeDosNameTest, WorkedRules) {
  struct Case {
    std::string name;
    const char* want;
  } cases[] = {
      {"C:\\WORK\\", "C:\\WORK"},
      {"C:\\", "C:\\"},
      {"\\", "\\"},
      {"WORK\\", "WORK\\"},
      {"MY FILE.TXT", "MYFILE.TXT"},
      {"/tmp/x/", "/tmp/x"},
      {"C:/", "C:/"},
      {" C: \\A B\\ ", "C:\\AB"},
      {"", ""},
  };
  for (const Case& c : cases) {
    DosName n = MakeDosName(c.name);
    EXPECT_FALSE(n.tooLong);
    EXPECT_STREQ(n.c_str(), c.want) << c.name;
  }
  // The limit of 255 counts what is left once the spaces are gone: 258 characters fit here. A
  // longer name comes back empty, not cut.
  EXPECT_FALSE(MakeDosName(std::string(255, 'a') + "   ").tooLong);
  DosName longer = MakeDosName(std::string(256, 'a'));
  EXPECT_TRUE(longer.tooLong);
  EXPECT_STREQ(longer.c_str(), "");
}

TEST(DriveOfNameTest, WorkedRules) {
  // Drives count from 0 for A, and 2 is the answer when no drive is named. Only a colon in second
  // place makes the first character a drive. The characters "[" and "`" are the neighbours of Z
  // and a in ASCII, so they test both edges of the letter ranges.
  struct Case {
    const char* name;
    std::uint8_t drive, error;
  } cases[] = {
      {"", 2, 0},   {":X", 2, 0},  {"a:x", 0, 0}, {"B:", 1, 0},  {"c", 2, 0},
      {"1x", 2, 0}, {"1:", 0, 15}, {"[:", 0, 15}, {"`:", 0, 15}, {"z:", 25, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t drive = 0, error = 0;
    DriveOfName(c.name, drive, error);
    EXPECT_EQ(error, c.error) << c.name;
    // After an error only the code counts, so the drive is not compared.
    if (!c.error) {
      EXPECT_EQ(drive, c.drive) << c.name;
    }
  }
}

TEST_F(DosNamesTest, HeapHookReportsFailedAllocations) {
  EXPECT_EQ(HeapErrorHook(10), 1);
  EXPECT_EQ(IoError, 203);
  EXPECT_EQ(HeapErrorHook(0), 2);
  EXPECT_EQ(IoError, 0);
  InitFileLibrary();
  EXPECT_EQ(IoError, 0);
  platform::FailAllocation(1);
  EXPECT_EQ(platform::HeapAlloc(100), nullptr);
  EXPECT_EQ(IoError, 203);
  // A successful allocation sets IoError back to 0, so a caller must look at the result of one
  // allocation before making the next.
  void* p = platform::HeapAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(IoError, 0);
  platform::HeapFree(p);
}

TEST_F(DosNamesTest, AttributesAndExistence) {
  d.put("a.txt");
  d.put("ro.txt", "x", 0444);
  d.mkdir("sub");
  EXPECT_EQ(GetFileAttr(d.dos("A.TXT")), 0x20);
  EXPECT_EQ(IoError, 0);
  // On failure the error code fills both bytes, 2 giving 0x0202, so a nonzero high byte tells an
  // error from an attribute.
  EXPECT_EQ(GetFileAttr(d.dos("NONE.TXT")), 0x0202);
  EXPECT_EQ(IoError, 2);
  EXPECT_EQ(GetFileAttr(std::string(300, 'a')), 0x0303);

  // One shared bit between mask and attributes is enough. A missing file or directory is a plain
  // "no" with IoError 0, whereas a bad drive letter is an error.
  struct Case {
    std::string name;
    std::uint8_t attrs;
    bool want;
    std::uint8_t io;
  } cases[] = {
      {d.dos("A.TXT"), 0x20, true, 0},
      {d.dos("A.TXT"), 0x01, false, 0},
      {d.dos("RO.TXT"), 0x01, true, 0},
      {d.dos("SUB"), 0x10, true, 0},
      {d.dos("SUB"), 0x20, false, 0},
      {d.dos("NONE.TXT"), 0x3F, false, 0},
      {d.dos("NODIR\\X"), 0x3F, false, 0},
      {"Q:X", 0x3F, false, 15},
      {"NUL", 0x3F, false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a call that left IoError untouched would show up.
    IoError = 99;
    EXPECT_EQ(FileExists(c.name, c.attrs), c.want) << c.name;
    EXPECT_EQ(IoError, c.io) << c.name;
  }
  SetFileAttr(d.dos("A.TXT"), 0x21);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(GetFileAttr(d.dos("A.TXT")), 0x21);
  SetFileAttr("NUL", 0x20);
  EXPECT_EQ(IoError, 5);
}

TEST_F(DosNamesTest, RenameFileRules) {
  d.put("a.txt", "a");
  d.put("b.txt", "b");
  RenameFile(d.dos("NONE.TXT"), d.dos("C.TXT"), 0x3F);
  EXPECT_EQ(IoError, 2);
  // A source whose attributes do not match the mask counts as not found. A.TXT has to outlive each
  // refused rename, because the successful one further down uses it.
  RenameFile(d.dos("A.TXT"), d.dos("C.TXT"), 0x10);  // a file, asked for directories
  EXPECT_EQ(IoError, 2);
  RenameFile(d.dos("A.TXT"), "1:C.TXT", 0x20);
  EXPECT_EQ(IoError, 15);
  RenameFile(d.dos("A.TXT"), "A:C.TXT", 0x20);
  EXPECT_EQ(IoError, 17);
  // An existing target is refused and not overwritten.
  RenameFile(d.dos("A.TXT"), d.dos("B.TXT"), 0x20);
  EXPECT_EQ(IoError, 5);
  EXPECT_TRUE(d.exists("a.txt"));
  RenameFile(d.dos("A.TXT"), d.dos("C.TXT"), 0x20);
  EXPECT_EQ(IoError, 0);
  EXPECT_FALSE(d.exists("a.txt"));
  EXPECT_TRUE(d.exists("C.TXT"));
  RenameFile(d.dos("C.TXT"), "NUL", 0x20);
  EXPECT_EQ(IoError, 5);
}

TEST_F(DosNamesTest, EraseFileRules) {
  d.mkdir("empty");
  d.mkdir("keep");
  d.put("ro.txt", "x", 0444);
  d.put("a.txt");
  EraseFile(d.dos("KEEP"), 0x20);
  EXPECT_EQ(IoError, 2);
  EXPECT_TRUE(d.exists("keep"));
  EraseFile(d.dos("EMPTY"), 0x10);
  EXPECT_EQ(IoError, 0);
  EXPECT_FALSE(d.exists("empty"));
  // The mask lets a read-only file be found, but does not override its protection: the result is 5
  // and not 2.
  EraseFile(d.dos("RO.TXT"), 0x21);
  EXPECT_EQ(IoError, 5);
  EXPECT_TRUE(d.exists("ro.txt"));
  EraseFile(d.dos("A.TXT"), 0x07);  // not read-only, hidden or system
  EXPECT_EQ(IoError, 2);
  EraseFile(d.dos("A.TXT"), 0x20);
  EXPECT_EQ(IoError, 0);
  // The erased file counts as gone at once, though its removal on the host may still be held back.
  // That is why the host is checked only after the held erase is carried out.
  EraseFile(d.dos("A.TXT"), 0x20);
  EXPECT_EQ(IoError, 2);
  platform::CarryOutHeldErase();  // as the next service or the program's end does
  EXPECT_FALSE(d.exists("a.txt"));
  EraseFile(d.dos("NODIR\\A.TXT"), 0x20);
  EXPECT_EQ(IoError, 3);
  EraseFile("NUL", 0xFF);
  EXPECT_EQ(IoError, 2);
}

TEST_F(DosNamesTest, ProgramPath) {
  PString p = GetProgramPath();
  EXPECT_EQ(p.view(), platform::ProgramPath());
  EXPECT_EQ(p.view().substr(0, 3), "C:\\");
  IoError = 0;
  // The path must also work as a name for the library's own services, so it has to be a DOS path
  // and not a host path.
  EXPECT_TRUE(FileExists(p, 0x20));
}

}  // namespace
