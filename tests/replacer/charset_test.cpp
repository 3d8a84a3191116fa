// Whole runs of the replacer with the host's character set chosen: the texts
// typed in code page 866 are looked for and written in the bytes the host's
// files use, and names are typed, shown and made in the DOS world's letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/seams.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::AfterDialogue;
using ztest::Answers;
using ztest::RunZorvane;
using ztest::TempDir;

// "кот" and "пёс" in three sets.
const std::string kKotUtf8 = "кот", kPyosUtf8 = "пёс";
const std::string kKotKoi8 = "\xCB\xCF\xD4", kPyosKoi8 = "\xD0\xA3\xD3";
const std::string kKotCp866 = "\xAA\xAE\xE2", kPyosCp866 = "\xAF\xF1\xE1";

TEST(ZorvaneCharset, TypedTextsAreLookedForInTheHostSet) {
  struct Case {
    const char* set;
    const char* changed;  // the one file whose bytes spell кот in the set
    std::string after;
    std::string kot, pyos;  // as the terminal sends them: in the set, UTF-8 in the C locale
  } cases[] = {
      {"UTF-8", "u.txt", "1 " + kPyosUtf8 + " 2 " + kPyosUtf8, kKotUtf8, kPyosUtf8},
      {"KOI8-R", "k.txt", "1 " + kPyosKoi8 + " 2 " + kPyosKoi8, kKotKoi8, kPyosKoi8},
      // The C locale: the DOS bytes, as a DOS program reads them.
      {"", "d.txt", "1 " + kPyosCp866 + " 2 " + kPyosCp866, kKotUtf8, kPyosUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    TempDir dir;
    const std::pair<const char*, std::string> files[] = {
        {"u.txt", "1 " + kKotUtf8 + " 2 " + kKotUtf8},
        {"k.txt", "1 " + kKotKoi8 + " 2 " + kKotKoi8},
        {"d.txt", "1 " + kKotCp866 + " 2 " + kKotCp866},
        {"a.txt", "cat"}};
    for (const auto& [name, content] : files) dir.Put(name, content);
    // The terminal speaks the locale's set; the editor holds code page 866.
    const ztest::RunResult r = RunZorvane(dir.path(), {Answers(c.kot, c.pyos, "*.txt", "*.txt")},
                                          [&] { platform::UseHostCharset(c.set); });
    for (const auto& [name, content] : files)
      EXPECT_EQ(dir.Get(name), name == std::string(c.changed) ? c.after : content) << name;
    EXPECT_NE(AfterDialogue(r.screen).find("Count of replace : 2"), std::string::npos) << r.screen;
  }
}

TEST(ZorvaneCharset, AsciiTextsAreTheSameBytesInEverySet) {
  for (const char* set : {"UTF-8", "CP1251", ""}) {
    SCOPED_TRACE(set);
    TempDir dir;
    dir.Put("a.txt", "a cat\r\n");
    RunZorvane(dir.path(), {Answers("cat\x1b[13;2u", "dog", "a.txt", "a.txt")},
               [&] { platform::UseHostCharset(set); });
    EXPECT_EQ(dir.Get("a.txt"), "a dog\n");
  }
}

TEST(ZorvaneCharset, CyrillicSourceMaskAndTarget) {
  TempDir dir;
  dir.Put("дом.txt", "кот");
  dir.Put("отчёт.txt", "кот");
  dir.Put("other.txt", "кот");
  // Typed о*.txt finds отчёт.txt, shown as ОТЧёТ.TXT; the target is made as
  // the DOS world spells it, in the host's set.
  const ztest::RunResult r = RunZorvane(dir.path(), {Answers("кот", "пёс", "о*.txt", "копия.*")},
                                        [] { platform::UseHostCharset("UTF-8"); });
  EXPECT_NE(AfterDialogue(r.screen).find("Count of replace in ОТЧёТ.TXT: .......... 1"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(dir.Get("КОПИЯ.TXT"), "пёс");
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"other.txt", "КОПИЯ.TXT", "дом.txt", "отчёт.txt"}));
  // A name typed as it is spelled on the host, and one made beside it.
  RunZorvane(dir.path(), {Answers("кот", "пёс", "дом.txt", "*.bak")},
             [] { platform::UseHostCharset("UTF-8"); });
  EXPECT_EQ(dir.Get("ДОМ.BAK"), "пёс");
  EXPECT_EQ(dir.Get("дом.txt"), "кот");
}

}  // namespace
