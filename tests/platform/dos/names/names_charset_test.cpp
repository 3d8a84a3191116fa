// Host names in the host's character set as the DOS world sees them: listed,
// typed, masked and made in code page 866, for UTF-8, KOI8-R and CP1251 hosts
// and the C locale; names that fit 8.3, names that need an alias, bytes that
// are no text of the host's set and characters code page 866 lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names/names.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

// Code page 866 spellings of the names below.
const std::string kDomUpper = "\x84\x8E\x8C";                // ДОМ
const std::string kOtchyotUpper = "\x8E\x92\x97\xF1\x92";    // ОТЧёТ (ё stays small)
const std::string kOtchyotCapital = "\x8E\x92\x97\xF0\x92";  // ОТЧЁТ
const std::string kOtchyotSmall = "\xAE\xE2\xE7\xF1\xE2";    // отчёт
const std::string kOtchetCp866 = "\xAE\xE2\xE7\xA5\xE2";     // отчет, as DOS wrote it
const std::string kOtchetUpper = "\x8E\x92\x97\x85\x92";     // ОТЧЕТ
const std::string kKopiyaUpper = "\x8A\x8E\x8F\x88\x9F";     // КОПИЯ
const std::string kOtch = "\x8E\x92\x97";                    // ОТЧ, an alias's letters

class NamesCharsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
  }
  void TearDown() override { UseHostCharset(""); }
  std::vector<std::string> Find(const std::string& mask) {
    std::vector<std::string> names;
    FindData fd;
    for (std::uint8_t c = DosFindFirst(mask.c_str(), 0, fd); c == 0; c = DosFindNext(fd))
      names.emplace_back(fd.name);
    return names;
  }
  std::string Leaf(const std::string& dosName) {
    HostName h;
    return ResolveName(dosName.c_str(), ResolveFor::Lookup, h) ? std::string() : h.leaf;
  }
  // Makes the DOS name dosName, empty, and closes it.
  void Make(const std::string& dosName) {
    std::uint16_t handle = 0;
    ASSERT_EQ(DosCreate(dosName.c_str(), 0x20, handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
  }
  NamesTempDir d;
};

TEST_F(NamesCharsetTest, HostNamesAreListedInCodePage866) {
  struct Case {
    const char* set;
    std::vector<std::string> hostNames;
    std::vector<std::string> listed;  // in the order a search gives
  } cases[] = {
      {"UTF-8",
       {"дом.txt", "отчёт.txt", "Отчёт за май.txt", kOtchetCp866 + ".txt", "a€b.txt"},
       // An alias of the converted letters; a character code page 866 lacks
       // stands as '_' there; code page 866 bytes are taken as they are.
       {"A_B~5176.TXT", kDomUpper + ".TXT", kOtch + "~FDE4.TXT", kOtchetUpper + ".TXT",
        kOtchyotUpper + ".TXT"}},
      {"KOI8-R",
       {"\xC4\xCF\xCD.txt", "\xCF\xD4\xDE\xA3\xD4.txt",
        "\xEF\xD4\xDE\xA3\xD4 \xDA\xC1 \xCD\xC1\xCA.txt"},
       {kDomUpper + ".TXT", kOtch + "~541D.TXT", kOtchyotUpper + ".TXT"}},
      {"CP1251",
       {"\xE4\xEE\xEC.txt", "\xEE\xF2\xF7\xB8\xF2.txt",
        "\xCE\xF2\xF7\xB8\xF2 \xE7\xE0 \xEC\xE0\xE9.txt"},
       {kDomUpper + ".TXT", kOtch + "~7B8B.TXT", kOtchyotUpper + ".TXT"}},
      // The C locale: every name is its bytes, which fit 8.3 from 80h up too.
      {"",
       {"дом.txt", kOtchetCp866 + ".txt"},
       {kOtchetUpper + ".TXT", "\xD0\xB4\xD0\xBE\xD0\xBC.TXT"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(UseHostCharset(c.set));
    const std::string dir = "set" + std::to_string(++n);
    d.mkdir(dir);
    for (const std::string& h : c.hostNames) d.put(dir + "/" + h);
    const std::vector<std::string> listed = Find(d.dos(dir + "/*.*"));
    EXPECT_EQ(listed, c.listed);
    // Each listed name opens its own file.
    std::vector<std::string> back;
    for (const std::string& dos : listed) back.push_back(Leaf(d.dos(dir + "/" + dos)));
    std::sort(back.begin(), back.end());
    std::vector<std::string> hosts = c.hostNames;
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(back, hosts);
  }
}

TEST_F(NamesCharsetTest, TypedNamesAndMasksFindHostNames) {
  ASSERT_TRUE(UseHostCharset("UTF-8"));
  for (const char* n : {"отчёт.txt", "Отчёт за май.txt", "дом.txt", "a€b.txt", "other.txt"})
    d.put(n);
  // Typed in small letters, in capitals with Ё, or by its listed name.
  EXPECT_EQ(Leaf(d.dos(kOtchyotSmall + ".txt")), "отчёт.txt");
  EXPECT_EQ(Leaf(d.dos(kOtchyotCapital + ".TXT")), "отчёт.txt");
  EXPECT_EQ(Leaf(d.dos(kOtchyotUpper + ".TXT")), "отчёт.txt");
  // о*.txt: the names that begin with о or О, the alias among them.
  EXPECT_EQ(Find(d.dos("\xAE*.txt")),
            (std::vector<std::string>{kOtch + "~FDE4.TXT", kOtchyotUpper + ".TXT"}));
  EXPECT_EQ(Find(d.dos(kOtchyotCapital + ".TXT")),
            std::vector<std::string>{kOtchyotUpper + ".TXT"});
  // The host's own bytes name the file too (a tail taken as the host gave it).
  EXPECT_EQ(Leaf(d.dos("a€b.txt")), "a€b.txt");
  // The '_' of an alias stands for no character a name can be typed with.
  EXPECT_EQ(Leaf(d.dos("A_B.TXT")), "");
  EXPECT_EQ(Leaf(d.dos("A_B~5176.TXT")), "a€b.txt");
}

TEST_F(NamesCharsetTest, NamesTheProgramsMakeAreInTheHostSet) {
  struct Case {
    const char* set;
    std::string made;     // host name of КОПИЯ.TXT
    std::string renamed;  // host name of отчёт.MST
  } cases[] = {
      {"UTF-8", "КОПИЯ.TXT", "отчёт.MST"},
      {"KOI8-R", "\xEB\xEF\xF0\xE9\xF1.TXT", "\xCF\xD4\xDE\xA3\xD4.MST"},
      {"", kKopiyaUpper + ".TXT", kOtchyotSmall + ".MST"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(UseHostCharset(c.set));
    const std::string dir = "made" + std::to_string(++n);
    d.mkdir(dir);
    Make(d.dos(dir + "/" + kKopiyaUpper + ".TXT"));
    EXPECT_TRUE(d.exists(dir + "/" + c.made));
    ASSERT_EQ(DosRename(d.dos(dir + "/" + kKopiyaUpper + ".TXT").c_str(),
                        d.dos(dir + "/" + kOtchyotSmall + ".MST").c_str()),
              0);
    EXPECT_TRUE(d.exists(dir + "/" + c.renamed));
    EXPECT_FALSE(d.exists(dir + "/" + c.made));
  }
}

}  // namespace
