// What the layer keeps between calls to spare the host: directories found
// before, and where the handles it opened stand. Both must follow the host
// whatever happens there meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/dos/identity.h"
#include "platform/dos/names/names.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

class LookupCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
  }
  void TearDown() override { ClearFaults(); }

  // Resolves name for lookup; the host path, or "" with code set.
  std::string PathOf(const std::string& name) {
    HostName h;
    code = ResolveName(name.c_str(), ResolveFor::Lookup, h);
    return code ? std::string() : h.path;
  }

  NamesTempDir d;
  std::uint8_t code = 0;
};

TEST_F(LookupCacheTest, AFoundDirectoryFollowsTheHostWhenItIsRenamedOrMadeAgain) {
  d.mkdir("Data");
  d.put("Data/a.txt");
  // Upper-cased as the programs spell names: every component is found by folding.
  const std::string name = FoldName(d.dos("Data\\a.txt"));
  EXPECT_EQ(PathOf(name), d.host("Data/a.txt"));
  // Found once, the directory costs no second lookup.
  const unsigned lookups = DirectoryLookups();
  EXPECT_EQ(PathOf(name), d.host("Data/a.txt"));
  EXPECT_EQ(PathOf(FoldName(d.dos("Data\\b.txt"))), "");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(DirectoryLookups(), lookups);

  // Renamed away by another program: the name is looked up again and is gone.
  ASSERT_EQ(::rename(d.host("Data").c_str(), d.host("Old").c_str()), 0);
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 3);

  // Made again, spelled otherwise: the new directory is the one found.
  d.mkdir("data");
  d.put("data/A.TXT");
  EXPECT_EQ(PathOf(name), d.host("data/A.TXT"));

  // Replaced by another directory under the same host name, with other files.
  ASSERT_EQ(::rename(d.host("data").c_str(), d.host("Older").c_str()), 0);
  d.mkdir("data");
  d.put("data/b.txt");
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(PathOf(FoldName(d.dos("Data\\b.txt"))), d.host("data/b.txt"));

  // A file where the directory was: no such path.
  ASSERT_EQ(::unlink(d.host("data/b.txt").c_str()), 0);
  ASSERT_EQ(::rmdir(d.host("data").c_str()), 0);
  d.put("data");
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 3);
}

std::optional<FileIdentity> HostId(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

TEST_F(LookupCacheTest, ANameSpelledAsItsHostNameFollowsTheHost) {
  // Spelled as the host spells it, in a directory listed before, a name is
  // taken to its entry at once, through the directory a service held. Whatever
  // another program did there since must show all the same, to whichever
  // service asks first.
  struct Case {
    const char* what;
    void (*change)(const NamesTempDir&);
    std::uint8_t getCode;
    std::uint16_t attr;
    std::uint8_t openCode;
    const char* content;
    const char* idOf;  // host entry IdentifyFile names, or none
    std::uint8_t setCode;
    std::uint8_t createCode;
  } cases[] = {
      {"unchanged", [](const NamesTempDir&) {}, 0, 0x20, 0, "one", "Data/EXACT.TXT", 0, 0},
      {"replaced by a read-only file of another spelling",
       [](const NamesTempDir& t) {
         ::unlink(t.host("Data/EXACT.TXT").c_str());
         t.put("Data/exact.txt", "two", 0444);
       },
       0, 0x21, 0, "two", "Data/exact.txt", 0, 5},
      {"replaced by a directory",
       [](const NamesTempDir& t) {
         ::unlink(t.host("Data/EXACT.TXT").c_str());
         t.mkdir("Data/EXACT.TXT");
       },
       0, 0x10, 5, "", "Data/EXACT.TXT", 0, 5},
      {"removed", [](const NamesTempDir& t) { ::unlink(t.host("Data/EXACT.TXT").c_str()); }, 2, 0,
       2, "", nullptr, 2, 0},
      {"its directory made anew in its place",
       [](const NamesTempDir& t) {
         ::rename(t.host("Data").c_str(), t.host("Old").c_str());
         t.mkdir("Data");
         t.put("Data/EXACT.TXT", "four");
       },
       0, 0x20, 0, "four", "Data/EXACT.TXT", 0, 0},
  };
  const std::string name = d.dos("Data\\EXACT.TXT");
  enum Asker { kGetAttr, kOpen, kIdentify, kSetAttr, kCreate };
  for (const Case& c : cases) {
    for (Asker asker : {kGetAttr, kOpen, kIdentify, kSetAttr, kCreate}) {
      SCOPED_TRACE(std::string(c.what) + ", asked by service " + std::to_string(asker));
      std::error_code ec;
      std::filesystem::remove_all(d.host("Data"), ec);
      std::filesystem::remove_all(d.host("Old"), ec);
      d.mkdir("Data");
      d.put("Data/EXACT.TXT", "one");
      FindData fd;
      ASSERT_EQ(DosFindFirst(d.dos("Data\\*.*").c_str(), 0, fd), 0);
      ASSERT_STREQ(fd.name, "EXACT.TXT");
      // A service that works on the entry: its directory is held from now on.
      std::uint16_t before = 0;
      ASSERT_EQ(DosGetAttr(name.c_str(), before), 0);
      c.change(d);

      switch (asker) {
        case kGetAttr: {
          std::uint16_t attr = 0;
          EXPECT_EQ(DosGetAttr(name.c_str(), attr), c.getCode);
          if (c.getCode == 0) {
            EXPECT_EQ(attr, c.attr);
          }
          break;
        }
        case kOpen: {
          std::uint16_t h = 0;
          EXPECT_EQ(DosOpen(name.c_str(), 0, h), c.openCode);
          if (c.openCode != 0) break;
          char buf[16];
          std::uint32_t got = 0;
          EXPECT_EQ(DosRead(h, buf, sizeof buf, got), 0);
          EXPECT_EQ(std::string(buf, got), c.content);
          DosClose(h);
          break;
        }
        case kIdentify:
          EXPECT_EQ(IdentifyFile(name.c_str()), c.idOf ? HostId(d.host(c.idOf)) : std::nullopt);
          break;
        case kSetAttr:
          EXPECT_EQ(DosSetAttr(name.c_str(), 0x20), c.setCode);
          if (c.setCode == 0) {
            EXPECT_NE(d.mode(c.idOf) & 0200, 0u);
          }
          break;
        case kCreate: {
          std::uint16_t h = 0;
          EXPECT_EQ(DosCreate(name.c_str(), 0x20, h), c.createCode);
          if (c.createCode != 0) break;
          DosClose(h);
          // The file of the exact spelling, emptied or new.
          std::error_code size;
          EXPECT_EQ(std::filesystem::file_size(d.host("Data/EXACT.TXT"), size), 0u);
          EXPECT_FALSE(size);
          break;
        }
      }
    }
  }
}

// Where the handle stands as the host knows it.
std::uint64_t HostPosition(std::uint16_t h) {
  return static_cast<std::uint64_t>(::lseek(h, 0, SEEK_CUR));
}

TEST_F(LookupCacheTest, HandlePositionsAgreeWithTheHost) {
  std::uint16_t h = 0;
  d.put("pos.dat", "");
  ASSERT_EQ(DosOpen(d.dos("pos.dat").c_str(), 2, h), 0);
  std::uint32_t done = 0;
  ASSERT_EQ(DosWrite(h, "0123456789", 10, done), 0);
  std::uint64_t pos = 99;
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(HostPosition(h), 10u);

  struct Step {
    std::uint8_t whence;
    std::int64_t offset;
    std::uint64_t want;
  } steps[] = {{0, 3, 3}, {1, 0, 3}, {0, 3, 3}, {1, 4, 7}, {2, -2, 8}, {2, 5, 15}, {0, 0, 0}};
  for (const Step& s : steps) {
    ASSERT_EQ(DosSeek(h, s.whence, s.offset, pos), 0);
    EXPECT_EQ(pos, s.want);
    EXPECT_EQ(HostPosition(h), s.want);
  }
  // A refused move leaves the handle where it was.
  EXPECT_NE(DosSeek(h, 1, -5, pos), 0);
  EXPECT_EQ(HostPosition(h), 0u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 0u);

  // Reads move it by what they got, to the end and not beyond.
  char buf[32];
  ASSERT_EQ(DosRead(h, buf, 4, done), 0);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 4u);
  ASSERT_EQ(DosRead(h, buf, 32, done), 0);
  EXPECT_EQ(done, 6u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(HostPosition(h), 10u);

  // A failure the seam makes moves nothing; a short write moves by what went.
  InjectFault(Service::Read, 1, EIO);
  ASSERT_EQ(DosSeek(h, 0, 2, pos), 0);
  EXPECT_NE(DosRead(h, buf, 4, done), 0);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 2u);
  InjectShortWrite(1, 3);
  ASSERT_EQ(DosWrite(h, "abcdef", 6, done), 0);
  EXPECT_EQ(done, 3u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(HostPosition(h), 5u);
  ASSERT_EQ(DosClose(h), 0);

  // A handle number used again starts from nothing known.
  std::uint16_t again = 0;
  ASSERT_EQ(DosOpen(d.dos("pos.dat").c_str(), 2, again), 0);
  ASSERT_EQ(DosSeek(again, 1, 0, pos), 0);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(DosRead(again, buf, 10, done), 0);
  EXPECT_EQ(std::string(buf, done), "01abc56789");
  DosClose(again);
}

}  // namespace
