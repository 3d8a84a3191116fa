// The compact name storage answers as plain maps would: the host names of a
// directory with their folded lookups, and the aliases of a run, through
// growth, removals, names coming back and compaction.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/names/names.h"
#include "platform/dos/names/state.h"
#include "platform/dos/names/store.h"

using namespace platform;
using namespace platform::names;

namespace {

// The model: host name -> aliased.
using Model = std::map<std::string, bool>;

std::string ModelFirstFolded(const Model& m, const std::string& upper) {
  for (const auto& [host, aliased] : m)  // in byte order
    if (FoldName(host) == upper) return host;
  return "";
}

std::string ModelUnaliased(const Model& m, const std::string& upper) {
  for (const auto& [host, aliased] : m)
    if (!aliased && FoldName(host) == upper) return host;
  return "";
}

std::string HostOr(const NameStore& s, std::uint32_t id) {
  return id == kNoEntry ? "" : std::string(s.Host(id));
}

void ExpectSame(const NameStore& s, const Model& m, const std::vector<std::string>& pool) {
  ASSERT_EQ(s.Count(), m.size());
  for (const std::string& name : pool) {
    SCOPED_TRACE(name);
    const auto it = m.find(name);
    const std::uint32_t id = s.Find(name);
    ASSERT_EQ(id != kNoEntry, it != m.end());
    if (id != kNoEntry) {
      EXPECT_EQ(s.Aliased(id), it->second);
    }
    const std::string upper = FoldName(name);
    EXPECT_EQ(HostOr(s, s.FirstFolded(upper)), ModelFirstFolded(m, upper));
    EXPECT_EQ(HostOr(s, s.FindUnaliased(upper)), ModelUnaliased(m, upper));
  }
  std::set<std::string> live;
  for (std::uint32_t id = 0; id < s.End(); ++id)
    if (s.Live(id)) {
      EXPECT_TRUE(live.insert(std::string(s.Host(id))).second);
    }
  EXPECT_EQ(live.size(), m.size());
}

TEST(NameStore, AnswersAsMapsThroughGrowthRemovalsAndCompaction) {
  // Case twins, names that come back, and enough of them for the index to
  // grow and the store to compact several times.
  std::vector<std::string> pool;
  for (int i = 0; i < 600; ++i) {
    const std::string n = "f" + std::to_string(i) + ".txt";
    pool.push_back(n);
    if (i % 7 == 0) pool.push_back("F" + std::to_string(i) + ".TXT");
    if (i % 11 == 0) pool.push_back("F" + std::to_string(i) + ".txt");
  }
  std::mt19937 rng(17);
  NameStore s;
  Model m;
  for (int round = 0; round < 20000; ++round) {
    const std::string& name = pool[rng() % pool.size()];
    if (rng() % 3 == 0) {
      s.Remove(name);
      m.erase(name);
    } else {
      // One name of a set of twins at most is listed without an alias.
      const std::string twin = ModelUnaliased(m, FoldName(name));
      const bool aliased = rng() % 2 || (!twin.empty() && twin != name);
      s.Add(name, aliased);
      m[name] = aliased;
    }
    if (round % 2500 == 0) ExpectSame(s, m, pool);
  }
  ExpectSame(s, m, pool);
  // Names that come and go once each: the removed ones come to outnumber the
  // live ones, and the store is compacted under them.
  const std::uint32_t before = s.End();
  for (int i = 0; i < 2000; ++i) {
    const std::string once = "t" + std::to_string(i);
    s.Add(once, i % 2);
    s.Remove(once);
  }
  EXPECT_LT(s.End(), before + 2000);  // compacted on the way
  ExpectSame(s, m, pool);
  EXPECT_EQ(s.Find("t1999"), kNoEntry);
  // Emptied and filled again.
  for (const std::string& n : pool) s.Remove(n);
  m.clear();
  ExpectSame(s, m, pool);
  s.Add("late.txt", false);
  m["late.txt"] = false;
  ExpectSame(s, m, pool);
}

TEST(NameStore, LongAndOddNames) {
  NameStore s;
  const std::string longest(255, 'x');
  const std::string cyrillic = "\xA0\xA1.txt";  // code page 866 small letters
  s.Add(longest, true);
  s.Add(cyrillic, false);
  s.Add("", false);
  EXPECT_EQ(HostOr(s, s.Find(longest)), longest);
  EXPECT_EQ(HostOr(s, s.FirstFolded(std::string(255, 'X'))), longest);
  EXPECT_EQ(HostOr(s, s.FindUnaliased("\x80\x81.TXT")), cyrillic);
  EXPECT_EQ(s.FindUnaliased(std::string(255, 'X')), kNoEntry);  // it has an alias
  EXPECT_EQ(HostOr(s, s.Find("")), "");
  EXPECT_EQ(s.Count(), 3u);
}

TEST(AliasMemory, FindsEachAliasByHostAndByText) {
  AliasMemory mem;
  std::map<std::string, std::string> hostToAlias;
  for (unsigned i = 0; i < 3000; ++i) {
    // One stem for all (LONGNA.TEX), numbers of one to five digits.
    const std::string host =
        "long name " + std::to_string(i % 40) + "-" + std::to_string(i) + ".text";
    const unsigned n = i % 3 == 0 ? 10000 + i : 1 + i;
    mem.Remember(host, n);
    hostToAlias.emplace(host, AliasFor(host, n));
  }
  mem.Remember("long name 0-0.text", 99);  // a host keeps the alias it has
  for (const auto& [host, alias] : hostToAlias) {
    EXPECT_EQ(mem.AliasOf(host), alias);
    EXPECT_EQ(std::string(mem.HostOf(alias)), host);
  }
  for (const char* none : {"LONGNA~0.TEX", "LONGN~99.TXT", "LONG~X.TEX", "~", "", "LONGNA~1"})
    EXPECT_TRUE(mem.HostOf(none).empty()) << none;
  EXPECT_FALSE(mem.HasAliasFor("long name 0-3000.text"));
  EXPECT_EQ(mem.AliasOf("long name 0-3000.text"), "");
}

TEST(AliasMemory, AliasTextFollowsTheNumber) {
  struct Case {
    const char* host;
    unsigned n;
    const char* alias;
  } cases[] = {
      // The hashed forms: each round a hash of the name's own.
      {"longname.text", 0, "LON~8BB4.TEX"},
      {"longname.text", 1, "LON~8FDC.TEX"},
      {"longname.text", 12, "LON~961B.TEX"},
      // Then the counters.
      {"longname.text", kHashedAliases, "LONGNA~1.TEX"},
      {"longname.text", kHashedAliases + 11, "LONGN~12.TEX"},
      {"longname.text", kHashedAliases + 12344, "LO~12345.TEX"},
      {".hidden", kHashedAliases, "HIDDEN~1"},
      {"a b+c.d.e", kHashedAliases + 2, "ABCD~3.E"},
      {"longname.text", kHashedAliases + 1234566, "~1234567.TEX"},
      {"longname.text", kHashedAliases + 12345677, "~12345678.TEX"},
      {"x~y.txt", kHashedAliases + 1, "X~Y~2.TXT"},
  };
  for (const Case& c : cases) {
    AliasMemory mem;
    mem.Remember(c.host, c.n);
    EXPECT_EQ(AliasFor(c.host, c.n), c.alias);
    EXPECT_EQ(mem.AliasOf(c.host), c.alias);
    EXPECT_EQ(std::string(mem.HostOf(c.alias)), c.host);
  }
}

}  // namespace
