// The name tables and found directories only spare the host work: after any
// mix of this layer's own services and other programs' changes, every answer
// must be the one the layer gives when it finds everything afresh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names/names.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

// DOS names the program side uses, and host names another program makes:
// several spellings of one DOS name, and names that need an alias.
const char* const kDosNames[] = {"A.TXT", "B.TXT", "C", "LONGNAME.TXT", "ZORVANE.TMP", "D.DAT"};
const char* const kHostNames[] = {
    "a.txt", "A.TXT",         "A.txt",         "b.txt",        "C", "c", "d.dat",
    "D.DAT", "longname.text", "Long Name.txt", "LONGNAME.TEXT"};

class NamesCacheDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
    d.mkdir("W");
    d.mkdir("V");
  }
  void TearDown() override { ClearFaults(); }

  std::string Dos(const std::string& leaf) const { return d.dos("W\\" + leaf); }

  // Everything the services tell of the directory: its listing, and what
  // each name of the program side and of the listing resolves to.
  std::string Answers() {
    std::string out;
    std::vector<std::string> names(std::begin(kDosNames), std::end(kDosNames));
    FindData fd;
    std::uint8_t code = DosFindFirst(Dos("*.*").c_str(), 0x37, fd);
    while (code == 0) {
      out += std::string(fd.name) + " " + std::to_string(fd.attr) + " " + std::to_string(fd.size) +
             "\n";
      names.emplace_back(fd.name);
      code = DosFindNext(fd);
    }
    out += "listing ends " + std::to_string(code) + "\n";
    for (const std::string& n : names) {
      HostName h;
      std::uint8_t rc = ResolveName(Dos(n).c_str(), ResolveFor::Lookup, h);
      std::uint16_t attr = 0;
      std::uint8_t ac = DosGetAttr(Dos(n).c_str(), attr);
      out += n + " -> " + std::to_string(rc) + " " + (rc ? "" : h.path) + " attr " +
             std::to_string(ac) + "/" + std::to_string(attr) + "\n";
    }
    return out;
  }

  // One step, by this layer or by another program; returns what it did.
  std::string Step(std::mt19937& rng) {
    auto pick = [&](auto& arr) { return std::string(arr[rng() % (sizeof(arr) / sizeof(arr[0]))]); };
    const std::string a = pick(kDosNames), b = pick(kDosNames);
    const std::string h = pick(kHostNames), h2 = pick(kHostNames);
    std::uint16_t handle = 0;
    switch (rng() % 10) {
      case 0:
        if (DosCreate(Dos(a).c_str(), 0x20, handle) == 0) DosClose(handle);
        return "create " + a;
      case 1:
        DosDelete(Dos(a).c_str());
        return "delete " + a;
      case 2:
        DosRename(Dos(a).c_str(), Dos(b).c_str());
        return "rename " + a + " " + b;
      case 3:
        DosSetAttr(Dos(a).c_str(), rng() % 2 ? 0x21 : 0x20);
        return "set attributes of " + a;
      case 4:
        if (DosOpen(Dos(a).c_str(), 0, handle) == 0) DosClose(handle);
        return "open " + a;
      case 5:
        d.put("W/" + h, std::string(rng() % 5, 'x'));
        return "host writes " + h;
      case 6:
        ::unlink(d.host("W/" + h).c_str());
        return "host removes " + h;
      case 7:
        ::rename(d.host("W/" + h).c_str(), d.host("W/" + h2).c_str());
        return "host renames " + h + " " + h2;
      case 8:
        ::chmod(d.host("W/" + h).c_str(), rng() % 2 ? 0444 : 0644);
        return "host changes the mode of " + h;
      default:
        // Another directory takes the place of the one found before.
        ::rename(d.host("W").c_str(), d.host("T").c_str());
        ::rename(d.host("V").c_str(), d.host("W").c_str());
        ::rename(d.host("T").c_str(), d.host("V").c_str());
        return "host swaps the directory";
    }
  }

  NamesTempDir d;
};

TEST_F(NamesCacheDifferential, KeptTablesAnswerAsAFreshLookDoes) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::string done;
    ForgetNameTables();
    Answers();
    for (int round = 0; round < 150; ++round) {
      // One to three steps between two comparisons, so that a table must
      // follow several changes in a row.
      for (unsigned k = 1 + rng() % 3; k > 0; --k) done += Step(rng) + "\n";
      const std::string kept = Answers();
      ForgetNameTables();
      const std::string fresh = Answers();
      ASSERT_EQ(kept, fresh) << "seed " << seed << ", after:\n" << done;
    }
    // The next seed starts from an empty directory.
    std::error_code ec;
    std::filesystem::remove_all(d.host("W"), ec);
    std::filesystem::remove_all(d.host("V"), ec);
    d.mkdir("W");
    d.mkdir("V");
  }
}

}  // namespace
