// kelmith in the host's character set: a Cyrillic name and context given in
// UTF-8, the names it reports and asks about, and the C locale's bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/linemover/kelmith_harness.h"

namespace {

using kt::CountLine;
using kt::kBanner;
using kt::kWorking;

bool HasUtf8Locale() {
  const bool has = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, "C");
  return has;
}

TEST(KelmithCharset, CyrillicNameAndContext) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  kt::TempDir dir;
  kt::Populate(dir.path(), {{"Работа.log", "кот\nпёс\nкотик\n"}, {"Работа.MST", "old"}});
  const kt::RunResult r = kt::RunKelmith(dir.path(), {"Работа.log", "m", "кот"}, "y", "C.UTF-8");
  EXPECT_EQ(r.code, 0);
  // The names as the DOS world spells them (upper-cased, letters whole), in
  // UTF-8; the question keeps the name's case.
  EXPECT_EQ(r.out, kBanner + kWorking + "Работа.MST is exist. Overwrite? " + kWorking +
                       "РАБОТА.LOG is modified\r\n" + CountLine(2) +
                       "Strings with context is writed to РАБОТА.MST\r\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()),
            (kt::Snapshot{{"Работа.log", "пёс\n"}, {"Работа.MST", "кот\nкотик\n"}}));
}

TEST(KelmithCharset, TailWithACharacterTheCodePageLacksIsTakenAsGiven) {
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale";
  kt::TempDir dir;
  // The dash has no code page 866 form: names and context stay host bytes,
  // and only Latin letters are upper-cased for the report.
  kt::Populate(dir.path(), {{"Ящик—2024.txt", "a — b\nc\n"}});
  const kt::RunResult r = kt::RunKelmith(dir.path(), {"Ящик—2024.txt", "m", "—"}, "", "C.UTF-8");
  EXPECT_EQ(r.out, kBanner + kWorking + "Ящик—2024.TXT is modified\r\n" + CountLine(1) +
                       "Strings with context is writed to Ящик—2024.MST\r\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()),
            (kt::Snapshot{{"Ящик—2024.txt", "c\n"}, {"Ящик—2024.MST", "a — b\n"}}));
}

TEST(KelmithCharset, TheCLocaleWorksOnTheDosBytes) {
  // Code page 866 names and text, byte for byte: дом.txt holding кот.
  kt::TempDir dir;
  const std::string name = "\xA4\xAE\xAC.txt", kot = "\xAA\xAE\xE2";
  kt::Populate(dir.path(), {{name, kot + "\nx\n"}});
  const kt::RunResult r = kt::RunKelmith(dir.path(), {name, kot}, "", "C");
  EXPECT_EQ(r.out, kBanner + kWorking + CountLine(1) +
                       "Strings with context is writed to \x84\x8E\x8C.MST\r\n");
  EXPECT_EQ(kt::TakeSnapshot(dir.path()),
            (kt::Snapshot{{name, kot + "\nx\n"}, {"\xA4\xAE\xAC.MST", kot + "\n"}}));
}

}  // namespace
