// The error reporter's messages for each kind of IoError.
#include <gtest/gtest.h>

#include "conlib/format.h"
#include "filelib/ioerror.h"
#include "linemover/dos_error_text.h"
#include "tests/support/library_globals.h"

namespace {

// Runs DosErrorText over codes, operations and file names and compares each whole message. The
// reporter reads the global IoError and builds its text from parts of the name; the tests also
// hold it to leaving IoError and NumWidth as they were.
struct ErrorCase {
  std::uint8_t code;
  std::uint8_t kind;
  const char* name;
  const char* text;
};

// A file message drops the directory, so C:\DOCS\LIST.TXT shows as C:LIST.TXT; a disk message
// keeps only the drive, which leaves two blanks for a /tmp name. Code 152 shows a device name as
// typed when there is no drive.
const ErrorCase kErrorCases[] = {
    {0, OpRead, "C:\\DOCS\\LIST.TXT", ""},
    {2, OpRead, "C:\\DOCS\\LIST.TXT", "File C:LIST.TXT not found!"},
    {3, OpWrite, "LIST.TXT", "File LIST.TXT not found!"},
    {2, OpRead, "", "File  not found!"},
    {2, OpRead, "/tmp/docs/list.txt", "File list.txt not found!"},
    {14, OpWrite, "C:\\DOCS\\KELMITH.MST", "Disk C: full!"},
    {14, OpWrite, "/tmp/KELMITH.MST", "Disk  full!"},
    {152, OpRead, "A:\\LIST.TXT", "Device A: not ready!"},
    {152, OpRead, "lpt1", "Device lpt1 not ready!"},
    {152, OpRead, "Nul", "Device Nul not ready!"},
    {152, OpRead, "LPT1:", "Device LPT1: not ready!"},
    {152, OpRead, "LIST.TXT", "Device  not ready!"},
    {5, OpWrite, "C:\\DOCS\\LIST.TXT", "Can't write C:LIST.TXT. Error DOS: 5!"},
    {150, OpRead, "B:X", "Can't read B:X. Error DOS: 150!"},
    {203, OpExecute, "RUN.EXE", "Can't execute RUN.EXE. Error DOS: 203!"},
    {255, OpRead, "a\\b\\c", "Can't read c. Error DOS: 255!"},
};

TEST(DosErrorText, EachKindOfErrorHasItsMessage) {
  const support::LibraryGlobals globals;
  for (const ErrorCase& c : kErrorCases) {
    IoError = c.code;
    EXPECT_EQ(DosErrorText(c.kind, c.name).view(), c.text)
        << "IoError " << int(c.code) << " name " << c.name;
    EXPECT_EQ(IoError, c.code) << "the reporter must leave IoError alone";
  }
}

TEST(DosErrorText, NumberHasNoBlanksAndTheFieldWidthSurvives) {
  const support::LibraryGlobals globals;
  // Used as a field width, 8 would put seven blanks before the 5.
  NumWidth = 8;
  IoError = 5;
  EXPECT_EQ(DosErrorText(OpRead, "X").view(), "Can't read X. Error DOS: 5!");
  EXPECT_EQ(NumWidth, 8);
}

}  // namespace
