// Splitting names, full paths and target masks, as worked rules.
#include "filelib/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "tests/support/names_temp.h"

namespace {

TEST(PathPartTest, WorkedRules) {
  struct Case {
    const char* s;
    // One hex digit for each part, from the left: drive, directory, name, extension. The chosen
    // parts are joined in that order with nothing between them, so 0x1011 turns C:\DOS\EDIT.COM
    // into C:EDIT.COM. Blanks are dropped, and a part the name lacks adds nothing.
    std::uint16_t parts;
    const char* want;
  } cases[] = {
      {"C:\\DOS\\EDIT.COM", PartDrive, "C:"},
      {"C:\\DOS\\EDIT.COM", PartDir, "\\DOS\\"},
      {"C:\\DOS\\EDIT.COM", PartName, "EDIT"},
      {"C:\\DOS\\EDIT.COM", PartExt, ".COM"},
      {"C:\\DOS\\EDIT.COM", 0x1100, "C:\\DOS\\"},
      {"C:\\DOS\\EDIT.COM", 0x0011, "EDIT.COM"},
      {"C:\\DOS\\EDIT.COM", 0x1011, "C:EDIT.COM"},
      {"C:\\DOS\\EDIT.COM", 0x2000, "C:"},  // any bit of a digit selects its part
      {"EDIT", 0x0011, "EDIT"},
      {"EDIT", 0x0001, ""},
      {"A:NAME.TXT", 0x0100, ""},
      {"A:NAME.TXT", 0x0010, "NAME"},
      {"C:\\MY DIR\\MY FILE.TXT", 0x1111, "C:\\MYDIR\\MYFILE.TXT"},
      // '/' separates like '\'.
      {"/tmp/notes/*.txt", PartDrive, ""},
      {"/tmp/notes/*.txt", PartDir, "/tmp/notes/"},
      {"/tmp/notes/*.txt", PartName, "*"},
      {"/tmp/notes/*.txt", PartExt, ".txt"},
      {"../notes/list.txt", 0x0100, "../notes/"},
      {"C:\\A/B\\C.D", 0x0100, "\\A/B\\"},
      // Only a '.' after the last separator starts an extension.
      {"DIR.X\\LIST", PartName, "LIST"},
      {"DIR.X\\LIST", PartExt, ""},
      {"..\\FILE", 0x0011, "FILE"},
      {"NAME.", PartExt, "."},
      {"A.B.C", PartName, "A.B"},
      {"A.B.C", PartExt, ".C"},
      {"C:", 0x1111, "C:"},
      {"", 0x1111, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathPart(c.s, c.parts).view(), c.want) << c.s << " " << std::hex << c.parts;
}

TEST(PathPartTest, DeviceNamesInOrder) {
  ASSERT_EQ(DeviceNames.size(), 10u);
  EXPECT_EQ(DeviceNames.front(), "PRN");
  EXPECT_EQ(DeviceNames.back(), "NUL");
  EXPECT_TRUE(IsDeviceName("LPT4"));
  EXPECT_FALSE(IsDeviceName("COM3"));
  // The match is exact in case, so a name has to be upper-cased before it is looked up.
  EXPECT_FALSE(IsDeviceName("nul"));
}

class FullPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d.ok());
    d.mkdir("Work");
    cwd = std::make_unique<CwdGuard>(d.host("Work"));
    ASSERT_TRUE(cwd->ok());
    std::string dir;
    ASSERT_EQ(platform::DosCurrentDir(0, dir), 0);
    // The expected prefix is built from the DOS spelling of the current directory, not from the
    // host path.
    cur = "C:\\" + dir + "\\";
  }
  NamesTempDir d;
  // Declared after d and so destroyed before it. It is a pointer because the guard can be made
  // only once Work exists.
  std::unique_ptr<CwdGuard> cwd;
  std::string cur;
};

TEST_F(FullPathTest, WorkedRules) {
  struct Case {
    const char* name;
    // Fills in what name lacks: a.txt with C:\DEF\*.BAK takes the drive and directory but keeps
    // its own name and extension, while an empty name takes everything.
    const char* def;
    std::string want;
    // 77 is set before the call, so 77 afterwards means IoError was not touched. Names completed
    // from the current directory give 0, and the drive Q gives 15. Device names and names with a
    // directory of their own leave it alone.
    std::uint8_t io;
  } cases[] = {
      {"*.TXT", "", cur + "*.TXT", 0},
      {"", "", cur, 0},
      {"notes.txt", "", cur + "NOTES.TXT", 0},
      {"lpt1.txt", "", cur + "LPT1.TXT", 0},
      {"c:\\x\\nul", "", "NUL", 77},
      {"con:", "", "CON", 77},
      {"c:\\x\\nul.log", "", "C:\\X\\NUL.LOG", 77},
      {"COM3", "", cur + "COM3", 0},
      {"SUB\\X.TXT", "", "C:SUB\\X.TXT", 77},
      {"Q:X", "", "Q:X", 15},
      {"a.txt", "C:\\DEF\\*.BAK", "C:\\DEF\\A.TXT", 77},
      {"", "C:\\DEF\\*.BAK", "C:\\DEF\\*.BAK", 77},
      {"x", "d:\\y\\", "D:\\Y\\X", 77},
      {"/tmp/notes/*.txt", "", "C:/TMP/NOTES/*.TXT", 77},
      {"../notes/list.txt", "", "C:../NOTES/LIST.TXT", 77},
  };
  for (const Case& c : cases) {
    IoError = 77;
    EXPECT_EQ(FullPathName(c.name, c.def).view(), c.want) << c.name;
    EXPECT_EQ(IoError, c.io) << c.name;
  }
}

TEST_F(FullPathTest, RootDirectoryAndDeepDirectories) {
  {
    CwdGuard root("/");
    ASSERT_TRUE(root.ok());
    // At the root there is no directory text to insert, so just one backslash follows the drive.
    EXPECT_EQ(FullPathName("*.TXT", "").view(), "C:\\*.TXT");
  }
  // A current directory that leaves no room for the name is left out, never
  // cut: the drive alone stands for it, and the name still names the file.
  std::string rel = "Work";
  // Each step adds nine characters to the four of Work, so the loop stops at 256. Each level is
  // made in turn because its parent must exist first.
  while (rel.size() < 250) {
    rel += "/DDDDDDDD";
    d.mkdir(rel);
  }
  CwdGuard deep(d.host(rel));
  ASSERT_TRUE(deep.ok());
  IoError = 0;
  EXPECT_EQ(FullPathName("abcdefgh.txt", "").view(), "C:ABCDEFGH.TXT");
  EXPECT_EQ(IoError, 0);
  IoError = 0;
  // A name with its own directory does not need the current one, so its depth does not matter.
  EXPECT_EQ(FullPathName("C:\\ABCDEFGH.TXT", "").view(), "C:\\ABCDEFGH.TXT");
  EXPECT_EQ(IoError, 0);
}

TEST(ApplyMaskTest, WorkedRules) {
  struct Case {
    const char* mask;
    const char* name;
    const char* want;
  } cases[] = {
      {"*.BAK", "REPORT.TXT", "REPORT.BAK"},
      {"A*.*", "REPORT.TXT", "AEPORT.TXT"},
      {"??X.*", "R.TXT", "RX.TXT"},
      {"*.?", "REPORT.TXT", "REPORT.T"},
      {"C:\\OUT\\*.*", "X", "C:\\OUT\\X."},
      {"C:\\OUT\\", "ANY.TXT", "C:\\OUT\\"},
      {"C:\\OUT\\FIXED.TXT", "ANY.DAT", "C:\\OUT\\FIXED.TXT"},
      {"C:\\OUT\\*", "ANY.DAT", "C:\\OUT\\ANY"},
      {"/tmp/out/*.bak", "NOTES.TXT", "/tmp/out/NOTES.bak"},
      {"C:\\WORK\\*.TXT", "LONGFI~1.TXT", "C:\\WORK\\LONGFI~1.TXT"},
      {"C:\\DIR.X\\*.*", "LIST", "C:\\DIR.X\\LIST."},
  };
  for (const Case& c : cases) {
    IoError = 77;
    EXPECT_EQ(ApplyMask(c.mask, c.name).view(), c.want) << c.mask << " " << c.name;
    // The preset 77 must survive, since a result that fits leaves IoError alone.
    EXPECT_EQ(IoError, 77) << c.mask;
  }
}

TEST(ApplyMaskTest, AResultTooLongIsAnErrorNotACutName) {
  // The mask has 247 characters. Replacing *.* with the 12 of ABCDEFGH.TXT gives 256, one more
  // than the 255 that fit.
  std::string mask = "C:\\" + std::string(240, 'D') + "\\*.*";
  IoError = 0;
  EXPECT_EQ(ApplyMask(mask, "ABCDEFGH.TXT").view(), "");
  EXPECT_EQ(IoError, 3);
  IoError = 0;
  // The three characters of *.* go and the three of AB. come, the dot being the mask's own.
  EXPECT_EQ(ApplyMask(mask, "AB").size(), mask.size() - 3 + 3);
  EXPECT_EQ(IoError, 0);
}

}  // namespace
