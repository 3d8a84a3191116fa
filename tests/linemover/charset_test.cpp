// kelmith in the host's character set: a Cyrillic name and context given in
// UTF-8, the names it reports and asks about, at a terminal and in a plain
// report, a Cyrillic name in a directory with a blank, and the C locale's
// bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/linemover/kelmith_harness.h"

namespace {

using kt::CountLine;
using kt::kBanner;
using kt::kPlainBanner;
using kt::kWorking;

bool HasUtf8Locale() {
  const bool has = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, "C");
  return has;
}

TEST(KelmithCharset, CyrillicNameAndContext) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  const kt::Snapshot before = {{"Работа.log", "кот\nпёс\nкотик\n"}, {"Работа.MST", "old"}};
  const kt::Snapshot after = {{"Работа.log", "пёс\n"}, {"Работа.MST", "кот\nкотик\n"}};
  {
    kt::TempDir dir;
    kt::Populate(dir.path(), before);
    const kt::RunResult r =
        kt::RunAtATerminal(dir.path(), {"Работа.log", "m", "кот"}, "y", "UTF-8");
    EXPECT_EQ(r.code, 0);
    // The names as the DOS world spells them (upper-cased, letters whole), in
    // UTF-8; the question keeps the name's case.
    EXPECT_EQ(r.out, kBanner + kWorking + "Работа.MST is exist. Overwrite? " + kWorking +
                         "РАБОТА.LOG is modified\r\n" + CountLine(2) +
                         "Strings with context is writed to РАБОТА.MST\r\n");
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
  }
  kt::TempDir dir;
  kt::Populate(dir.path(), before);
  const kt::RunResult r = kt::RunKelmith(dir.path(), {"Работа.log", "m", "кот"}, "y", "C.UTF-8");
  EXPECT_EQ(r.code, 0);
  // The names as the user gave them.
  EXPECT_EQ(r.out, kPlainBanner + "Работа.MST is exist. Overwrite? Y\n" +
                       "Работа.log is modified\n2 string(s) is searched\n" +
                       "Strings with context is writed to Работа.MST\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
}

// A Cyrillic name with a blank, in a directory with a blank: found as given,
// the moved lines beside it under its own name; the twins without blanks are
// left alone. Errors name the file by the path given, on standard error too.
TEST(KelmithCharset, CyrillicNameInADirectoryWithABlank) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string source = "sub dir/Отчёт 2026.txt";
  const kt::Snapshot before = {{"sub dir/Отчёт 2026.txt", "кот 1\nпёс 2\nкот 3\n"},
                               {"subdir/Отчёт2026.txt", "кот twin\n"},
                               {"sub dir/Отчёт2026.txt", "кот twin\n"}};
  kt::Snapshot after = before;
  after["sub dir/Отчёт 2026.txt"] = "пёс 2\n";
  after["sub dir/Отчёт 2026.MST"] = "кот 1\nкот 3\n";
  after["sub dir"] = after["subdir"] = "<dir>";
  {
    kt::TempDir dir;
    kt::Populate(dir.path(), before);
    const kt::RunResult r = kt::RunAtATerminal(dir.path(), {source, "m", "кот"}, "", "UTF-8");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kBanner + kWorking + "SUB DIR/ОТЧёТ 2026.TXT is modified\r\n" + CountLine(2) +
                         "Strings with context is writed to SUB DIR/ОТЧёТ 2026.MST\r\n");
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
  }
  kt::TempDir dir;
  kt::Populate(dir.path(), before);
  kt::RunResult r = kt::RunKelmith(dir.path(), {source, "m", "кот"}, "", "C.UTF-8");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kPlainBanner + source + " is modified\n2 string(s) is searched\n" +
                       "Strings with context is writed to sub dir/Отчёт 2026.MST\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);

  // Again: the .MST exists now, and no answer comes.
  r = kt::RunKelmith(dir.path(), {source, "пёс"}, "", "C.UTF-8");
  EXPECT_EQ(r.code, 1);
  const std::string asked = "sub dir/Отчёт 2026.MST is exist. Overwrite? N\n";
  EXPECT_EQ(r.out, kPlainBanner + "1 string(s) is searched\n" + asked);
  EXPECT_EQ(r.err, asked);
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
  r = kt::RunKelmith(dir.path(), {"sub dir/Отчёт2026.txt", "кот"}, "", "C.UTF-8");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(kt::ReadFile(dir / "sub dir/Отчёт2026.MST"), "кот twin\n");

  r = kt::RunKelmith(dir.path(), {"sub dir/Отчёт 2025.txt", "кот"}, "", "C.UTF-8");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kPlainBanner + "File sub dir/Отчёт 2025.txt not found!\n");
  EXPECT_EQ(r.err, "File sub dir/Отчёт 2025.txt not found!\n");
  r = kt::RunAtATerminal(dir.path(), {"sub dir/Отчёт 2025.txt", "кот"}, "", "UTF-8");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kBanner + "File Отчёт 2025.txt not found!\a\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(KelmithCharset, TailWithACharacterTheCodePageLacksIsTakenAsGiven) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  // The dash has no code page 866 form: names and context stay host bytes,
  // and only Latin letters are upper-cased for the report.
  const kt::Snapshot before = {{"Ящик—2024.txt", "a — b\nc\n"}};
  const kt::Snapshot after = {{"Ящик—2024.txt", "c\n"}, {"Ящик—2024.MST", "a — b\n"}};
  {
    kt::TempDir dir;
    kt::Populate(dir.path(), before);
    const kt::RunResult r =
        kt::RunAtATerminal(dir.path(), {"Ящик—2024.txt", "m", "—"}, "", "UTF-8");
    EXPECT_EQ(r.out, kBanner + kWorking + "Ящик—2024.TXT is modified\r\n" + CountLine(1) +
                         "Strings with context is writed to Ящик—2024.MST\r\n");
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
  }
  kt::TempDir dir;
  kt::Populate(dir.path(), before);
  const kt::RunResult r = kt::RunKelmith(dir.path(), {"Ящик—2024.txt", "m", "—"}, "", "C.UTF-8");
  EXPECT_EQ(r.out, kPlainBanner + "Ящик—2024.txt is modified\n1 string(s) is searched\n" +
                       "Strings with context is writed to Ящик—2024.MST\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
}

// The context's limit of 79 counts characters of the user's set, also in a
// tail code page 866 cannot spell: 40 emoji (160 bytes) are a context.
TEST(KelmithCharset, TheContextsLimitCountsCharacters) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x98\x80";
  const kt::Snapshot before = {{"e.txt", "a" + emoji + "b\nc\n"}};
  kt::TempDir dir;
  kt::Populate(dir.path(), before);
  const kt::RunResult r = kt::RunKelmith(dir.path(), {"e.txt", emoji}, "", "C.UTF-8");
  EXPECT_EQ(r.code, 0) << r.err;
  const kt::Snapshot after = {{"e.txt", "a" + emoji + "b\nc\n"}, {"e.MST", "a" + emoji + "b\n"}};
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
}

TEST(KelmithCharset, TheCLocaleWorksOnTheDosBytes) {
  // Code page 866 names and text, byte for byte: дом.txt holding кот.
  const std::string name = "\xA4\xAE\xAC.txt", kot = "\xAA\xAE\xE2";
  const kt::Snapshot after = {{name, kot + "\nx\n"}, {"\xA4\xAE\xAC.MST", kot + "\n"}};
  {
    kt::TempDir dir;
    kt::Populate(dir.path(), {{name, kot + "\nx\n"}});
    const kt::RunResult r = kt::RunAtATerminal(dir.path(), {name, kot}, "", "");
    EXPECT_EQ(r.out, kBanner + kWorking + CountLine(1) +
                         "Strings with context is writed to \x84\x8E\x8C.MST\r\n");
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
  }
  kt::TempDir dir;
  kt::Populate(dir.path(), {{name, kot + "\nx\n"}});
  const kt::RunResult r = kt::RunKelmith(dir.path(), {name, kot}, "", "C");
  EXPECT_EQ(r.out, kPlainBanner + "1 string(s) is searched\n" +
                       "Strings with context is writed to \xA4\xAE\xAC.MST\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()), after);
}

}  // namespace
